/*
 * Drives the catalogue item form as a user would and checks what it sends, stores and shows, with
 * an in-process fake backend, a database file in a temporary directory and a router that opens and
 * closes the page. init() prepares the server's data for a test, start() builds the provider
 * container, router and view on top of it, and open() pushes the form and waits until it is
 * usable. Tests then type, click or emit a child widget's signal, and read the result from the
 * form, the recorded requests or the database file. Data placed in m_items must be there before
 * start(), because the backend's threads read it from then on. The tests of number parsing,
 * validators and norm comparison call plain functions and need no start().
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/platform/image_picker_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/snack_bar.h"
#include "features/catalog/data/catalog_local_datasource.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/create_catalog_item_dto.h"
#include "features/catalog/presentation/attributes_editor.h"
#include "features/catalog/presentation/catalog_form_fields.h"
#include "features/catalog/presentation/catalog_form_screen.h"
#include "features/catalog/presentation/catalog_form_state.h"
#include "features/catalog/presentation/catalog_form_validators.h"
#include "features/catalog/presentation/catalog_image_manager.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/tag_editor.h"
#include "features/production/domain/material_norm.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_image_picker.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_form {

namespace {

// One value serves both ends: init() makes the backend demand it and start() puts it in the secure
// store for the API client. If the two differed, requests would be refused.
const QString token = u"token-1"_s;
// The form shows this text after the prefix "Ошибка: ", so the snack bar is compared with both
// joined.
const QString offlineRefusal = u"Товар недоступен офлайн — откройте его при подключении к сети"_s;

// A stored item as the server sends it: numbers the way a server writes them (1500, not 1500.0).
Json itemJson(const QString &id, double price = 1500)
{
    // Tests lean on these exact values: the price 1500 is shown as "1500.0", the attributes hold
    // one visible key (color) beside costPrice and materialNorms, and only two of the dimensions
    // are filled. Changing one here means changing the expectations that quote it.
    return Json { { "id", id.toStdString() }, { "code", "ST-1" }, { "group", "monuments-single" },
        { "name", "Стела прямая" }, { "description", "Полированная" }, { "uom", "pcs" },
        { "basePrice", price }, { "minStep", 1 }, { "vatRate", 20 },
        { "images", Json::array({ "https://img.example/a.jpg", "https://img.example/b.jpg" }) },
        { "tags", Json::array({ "акция", "гранит" }) },
        { "attributes",
            Json { { "color", "black" }, { "costPrice", 800 },
                { "materialNorms", Json::array({ Json { { "materialId", "m1" }, { "qtyPerUnit", 2 } } }) } } },
        { "material", "Гранит" }, { "stoneName", "Габбро" },
        { "dimensions", Json { { "stelaW", 600 }, { "stelaH", 1000.5 } } }, { "weight", 120 },
        { "productionDays", 14 }, { "warrantyYears", 25 }, { "inStock", true },
        { "components", Json::array({ "Стела" }) }, { "priceFrom", nullptr },
        { "priceTo", nullptr }, { "productFamily", "ST" },
        { "createdAt", "2024-01-01T00:00:00Z" }, { "updatedAt", "2024-01-01T00:00:00Z" } };
}

} // namespace

// State is rebuilt around each test function and each of its data rows, so no row sees the items,
// requests or cached entities of another.
class TestCatalogForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Has to stay alive as long as the client built in start(), which is given this server's base
    // URL.
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<AppDatabase> m_database;
    // The router is handed this container by reference, so the container has to outlive m_router.
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<RouterView> m_view;
    std::shared_ptr<FakeImagePicker> m_picker;
    QMap<QString, Json> m_items; // the server's catalogue, read and written by its threads
    // The backend's handlers take this lock. Tests fill m_items without it, which holds only
    // because they do so before start(), when no client exists to send a request.
    std::mutex m_itemsLock;

    // Works as a small server with memory: what a PUT or POST stores is what later GETs return, so
    // a test can watch a saved value come back through a reload. Routes that only one test needs
    // are added in that test.
    void serveCatalogue()
    {
        // The order matters, since tests pick a group by its position: index 1 is "fences", which
        // the create test expects in the request body.
        m_backend->on(u"GET"_s, u"/api/catalog/groups"_s,
            FakeReply::json(Json::array({ Json { { "id", "monuments-single" }, { "name", "Одиночные" } },
                Json { { "id", "fences" }, { "name", "Ограды" } } })));
        // The pattern requires a slash and an id after "items", so it doesn't take requests for
        // the plain list address. The id is the first capture.
        m_backend->on(u"GET"_s, QRegularExpression(u"^/api/catalog/items/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_itemsLock);
                // An id that isn't in the map gets a 404 with a message, not an empty object.
                return m_items.contains(r.captures[0]) ? FakeReply::json(m_items[r.captures[0]])
                                                        : FakeReply::json(Json { { "message", "нет" } }, 404);
            });
        m_backend->on(u"PUT"_s, QRegularExpression(u"^/api/catalog/items/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_itemsLock);
                // Taken by reference, so the loop below edits the stored item itself and the
                // answer already carries the result.
                Json &stored = m_items[r.captures[0]];
                // Kept in a named variable because items() only refers to the object it walks and
                // doesn't own it.
                const Json changes = r.json();
                // The merge is by top-level key. A nested object such as attributes or dimensions
                // is replaced whole, and a null is stored as null instead of removing the key.
                for (const auto &[key, value] : changes.items())
                    stored[key] = value;
                return FakeReply::json(stored);
            });
        m_backend->on(u"POST"_s, u"/api/catalog/items"_s, [this](const RecordedRequest &r) {
            const std::lock_guard lock(m_itemsLock);
            // The id comes from the request body, so the client chooses it; the server side adds
            // nothing but the two timestamps.
            Json created = r.json();
            created["createdAt"] = "2024-01-02T00:00:00Z";
            created["updatedAt"] = "2024-01-02T00:00:00Z";
            m_items[QString::fromStdString(created["id"].get<std::string>())] = created;
            return FakeReply::json(created);
        });
        // Query parameters are ignored: the whole catalogue comes back as one page out of one, in
        // order of id because QMap keeps its keys sorted.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_itemsLock);
            Json items = Json::array();
            for (const Json &item : m_items)
                items.push_back(item);
            return FakeReply::json(Json { { "items", items }, { "pages", 1 } });
        });
    }

    // Must follow init(), whose backend, clock and database path it uses. The role and the
    // connection state hold for the whole test; a test that needs seeded cache rows calls
    // seedCache() after this and before open().
    void start(const QString &role = u"ADMIN"_s, bool online = true)
    {
        m_picker = std::make_shared<FakeImagePicker>();
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        // Opens the file at m_path, the same one queueRows() and cachedRow() later read through
        // connections of their own.
        m_database = std::make_shared<AppDatabase>(createDatabaseConnection(m_path), m_clock);
        // Only the edges are replaced here: clock, sign-in, API client, database, connectivity and
        // image picker. The providers in between run as in the application. The role is captured
        // by copy, so the factory doesn't depend on when it is called.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith([role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
            backendApiClientProvider.overrideWithValue(client),
            appDatabaseProvider.overrideWithValue(m_database),
            isOnlineProvider.overrideWithValue(online),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)),
        });
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        // The catalogue itself is not under test: a bare page stands under the form.
        registry->registerScreen(u"catalog"_s, [](const PageContext &) {
            auto *page = new QWidget;
            page->setObjectName(u"catalog-page"_s);
            return page;
        });
        // Starting at /catalog leaves one entry on the stack, the baseline pageClosed() compares
        // with.
        m_router = std::make_shared<AppRouter>(*m_container, registry, u"/catalog"_s);
        m_view = std::make_unique<RouterView>(m_router);
        m_view->resize(900, 800);
        // The view must really be shown: open() waits for a visible widget, and the focus checks
        // need a window on screen.
        m_view->show();
    }

    // Opens the form over the catalogue; waits for its item when it edits one.
    CatalogFormScreen *open(const QString &location)
    {
        // Pushing changes the router's stack; the events run next give the view a chance to build
        // the page before it is asked for.
        m_router->push(location);
        QCoreApplication::processEvents();
        auto *form = qobject_cast<CatalogFormScreen *>(m_view->currentPage());
        // qFatal ends the whole program. QVERIFY can't stand here because it returns without a
        // value, while this method has to return a pointer.
        if (!form)
            qFatal("the form did not open");
        // Two things must have arrived: at least one group in the combo box, and the scroll area
        // that holds the fields. Offline both come from the cache, so without seedCache() this
        // wait would run out.
        if (!waitUntil([form] {
                auto *groups = form->findChild<QComboBox *>(u"catalog-form-group"_s);
                return groups->count() > 0
                    && form->findChild<QWidget *>(u"catalog-form-scroll"_s)->isVisible();
            }))
            qFatal("the form did not load");
        return form;
    }

    // Keys are the part of the object name after "catalog-form-": "base-price" finds
    // "catalog-form-base-price".
    QLineEdit *edit(QWidget *form, const QString &key) const
    {
        return requireChild<QLineEdit>(form, u"catalog-form-"_s + key);
    }

    void replaceText(QWidget *form, const QString &key, const QString &text)
    {
        retypeText(edit(form, key), text);
    }

    // The offline cache as an earlier session left it.
    void seedCache(const Json &item)
    {
        // Read through the container, so start() has to come first. The rows go in through the
        // data source itself, which gives them the form that the application later reads.
        const auto local = m_container->read(catalogLocalDatasourceProvider);
        runTask(local->bulkCacheItems(local->wipeGuard(), { CatalogItem::fromJson(item) }));
        // Just one group is cached, so an offline form has a single choice, at index 0.
        runTask(local->bulkCacheGroups(local->wipeGuard(),
            { CatalogGroup::fromJson(Json { { "id", "monuments-single" }, { "name", "Одиночные" } }) }));
    }

    // The stack holds the catalogue alone once the form has gone; while the form is open there are
    // two entries.
    bool pageClosed() const { return m_router->stack().size() == 1; }

    // Null while no such dialog exists, so tests use it both to find the dialog and to wait for it
    // to come or go. Look it up again after a dialog has closed instead of keeping the old
    // pointer.
    InWindowDialog *leaveDialog() const
    {
        return m_view->findChild<InWindowDialog *>(u"catalog-form-leave-dialog"_s);
    }

    // Gives the pending offline changes as text in the order they were queued, for example "UPDATE
    // i1".
    QStringList queueRows() const
    {
        // A separate read-only connection sees only committed data, so a row found here was really
        // written to the file and isn't just held in the application's memory.
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(file, "SELECT operation || ' ' || entity_id FROM offline_queue ORDER BY id");
        QStringList rows;
        while (query.executeStep())
            rows << QString::fromStdString(query.getColumn(0).getString());
        return rows;
    }

    // Reads by path and not through m_database, so the check doesn't depend on the code it is
    // checking.
    std::optional<Json> cachedRow(const QString &id) const
    {
        return readCachedJson(m_path, u"catalog_item"_s, id);
    }

private Q_SLOTS:
    void init()
    {
        // A new directory per run means an empty database: nothing cached and nothing queued.
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(u"lapidor.db"_s);
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        m_clock = std::make_shared<FakeClock>();
        // This object is shared by the tests, so items added by the previous one have to go before
        // the default item is stored.
        m_items.clear();
        m_items[u"i1"_s] = itemJson(u"i1"_s);
        serveCatalogue();
    }

    // Takes things down from the outside in: view, router, container, database, backend and last
    // the directory, so nothing is destroyed while something still standing uses it.
    void cleanup()
    {
        // Cache writes of answers already in run before a read: let them end with the database.
        if (m_database) {
            QCoreApplication::processEvents();
            runTask(m_database->getCachedEntities(u"catalog_group"_s));
        }
        // The view goes first because its pages use the router and the container; the events it
        // leaves behind are run while both still exist.
        m_view.reset();
        QCoreApplication::processEvents();
        m_router.reset();
        m_container.reset();
        m_database.reset();
        m_backend.reset();
        // Removes the database file, so the connections to it must be closed by now.
        m_dir.reset();
    }

    // Each text is read twice, as a real number and as a whole one; the two columns hold what each
    // reader should return.
    void numbersRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("real");
        QTest::addColumn<QVariant>("whole");
        // An invalid QVariant stands for "no number", which keeps it apart from a number that
        // happens to be zero.
        const QVariant none;
        // Spaces around the number are ignored and a comma counts as the decimal point, giving
        // 1.5, which is not a whole number.
        QTest::newRow("comma") << u" 1,5 "_s << QVariant(1.5) << none;
        QTest::newRow("point") << u"1.5"_s << QVariant(1.5) << none;
        // The value is integral, 2000, yet the whole-number reader refuses it because it doesn't
        // accept exponent notation.
        QTest::newRow("exponent") << u"2e3"_s << QVariant(2000.0) << none;
        QTest::newRow("whole") << u"14"_s << QVariant(14.0) << QVariant(qint64(14));
        QTest::newRow("signed") << u"-3"_s << QVariant(-3.0) << QVariant(qint64(-3));
        QTest::newRow("empty") << u"  "_s << none << none;
        // The names of infinity and not-a-number are refused as text, so such values can't get
        // into a price or a size.
        QTest::newRow("inf") << u"inf"_s << none << none;
        QTest::newRow("nan") << u"nan"_s << none << none;
        QTest::newRow("hex") << u"0x10"_s << none << none;
        // Too large for a double, so it counts as unreadable instead of becoming infinity.
        QTest::newRow("overflow") << u"1e999"_s << none << none;
        QTest::newRow("letters") << u"12abc"_s << none << none;
        // The largest 64-bit integer is about 9.2e18, so there is no whole value here, while a
        // double holds the number rounded to 1e20.
        QTest::newRow("beyond 64 bits") << u"99999999999999999999"_s << QVariant(1e20) << none;
    }

    void numbersRead()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, real);
        QFETCH(QVariant, whole);
        const std::optional<double> readReal = parseOptionalDouble(text);
        // Presence is compared first, so the value is dereferenced only when one was read and one
        // was expected.
        QCOMPARE(readReal.has_value(), real.isValid());
        if (readReal)
            QCOMPARE(*readReal, real.toDouble());
        const std::optional<qint64> readWhole = parseOptionalInt(text);
        QCOMPARE(readWhole.has_value(), whole.isValid());
        if (readWhole)
            QCOMPARE(*readWhole, whole.toLongLong());
    }

    // The first column names the rule to run. Together the rows mark the edges of each range and
    // the difference between an empty field and an unreadable one.
    void validators_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString badFormat = u"Неверный формат"_s;
        const QString nonNegative = u"Введите неотрицательное число"_s;
        const QString positive = u"Введите положительное число"_s;
        const QString vat = u"Введите число от 0 до 100"_s;
        QTest::newRow("price empty") << u"base"_s << QString() << u"Введите цену"_s;
        // For the required price, spaces are a format error and not an empty field; the optional
        // rule below accepts the same two spaces.
        QTest::newRow("price spaces") << u"base"_s << u"  "_s << badFormat;
        QTest::newRow("price inf") << u"base"_s << u"inf"_s << badFormat;
        QTest::newRow("price negative") << u"base"_s << u"-1"_s << u"Цена не может быть отрицательной"_s;
        QTest::newRow("price comma") << u"base"_s << u"1,5"_s << QString();
        QTest::newRow("price zero") << u"base"_s << u"0"_s << QString();
        QTest::newRow("optional spaces") << u"optional"_s << u"  "_s << QString();
        QTest::newRow("optional text") << u"optional"_s << u"abc"_s << nonNegative;
        QTest::newRow("optional negative") << u"optional"_s << u"-0.5"_s << nonNegative;
        // The lower price is fixed at 15000 in validators(). An equal upper price passes, while
        // 14999,5 is read as 14999.5 and fails.
        QTest::newRow("to equal") << u"to"_s << u"15000"_s << QString();
        QTest::newRow("to smaller") << u"to"_s << u"14999,5"_s << u"«Цена до» не может быть меньше «Цена от»"_s;
        // Unreadable text is reported as such before any comparison with the lower price.
        QTest::newRow("to unreadable") << u"to"_s << u"nan"_s << nonNegative;
        // Zero is refused for a step or a dimension but accepted for a price; an empty step or
        // dimension is accepted too.
        QTest::newRow("step zero") << u"step"_s << u"0"_s << positive;
        QTest::newRow("step empty") << u"step"_s << QString() << QString();
        // Both ends of the range, 0 and 100, are allowed; 100.5 is the first row past the upper
        // one.
        QTest::newRow("vat 100") << u"vat"_s << u"100"_s << QString();
        QTest::newRow("vat 0") << u"vat"_s << u"0"_s << QString();
        QTest::newRow("vat 100.5") << u"vat"_s << u"100.5"_s << vat;
        QTest::newRow("vat text") << u"vat"_s << u"x"_s << vat;
        QTest::newRow("dimension zero") << u"dimension"_s << u"0"_s << positive;
        QTest::newRow("dimension empty") << u"dimension"_s << QString() << QString();
        QTest::newRow("dimension hex") << u"dimension"_s << u"0x1F"_s << positive;
    }

    void validators()
    {
        QFETCH(QString, validator);
        QFETCH(QString, text);
        QFETCH(QString, message);
        std::optional<QString> result;
        // Names not matched by a branch fall to the last one, dimensionValidator(), so a new rule
        // needs a branch of its own here.
        if (validator == u"base"_s)
            result = basePriceValidator(text);
        else if (validator == u"optional"_s)
            result = optionalDecimalValidator(text);
        else if (validator == u"to"_s)
            result = priceToValidator(text, u"15000"_s);
        else if (validator == u"step"_s)
            result = minStepValidator(text);
        else if (validator == u"vat"_s)
            result = vatRateValidator(text);
        else
            result = dimensionValidator(text);
        // Acceptance is an empty optional, turned into an empty string to match the column.
        QCOMPARE(result.value_or(QString()), message);
    }

    void materialNormsCompareAsNorms()
    {
        CatalogItem item = CatalogItem::fromJson(itemJson(u"i1"_s));
        // The snapshot plays the part of the values as loaded; dirtiness is found by comparing the
        // current values with it.
        const CatalogFormValues snapshot = catalogFormValuesFrom(item, defaultCatalogFormValues());
        CatalogFormValues now = snapshot;
        // The same norm written anew (2 as 2.0): unchanged.
        now.attributes = withMaterialNorms(now.attributes, materialNormsFrom(now.attributes));
        QVERIFY(!isCatalogFormDirty(snapshot, now));
        // Indexing the first norm relies on itemJson() carrying exactly one, "m1" with a quantity
        // of 2. Raising it to 2.5 is a real change and must show.
        QList<MaterialNorm> norms = materialNormsFrom(now.attributes);
        norms[0].qtyPerUnit = 2.5;
        now.attributes = withMaterialNorms(now.attributes, norms);
        QVERIFY(isCatalogFormDirty(snapshot, now));
    }

    // Dirty means "differs from what was loaded", not "was touched": typing a letter and deleting
    // it ends clean. For photos and tags the order is part of the value, so the same entries
    // rearranged count as a change.
    void changeTracking_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("loaded, nothing changed") << u"none"_s << false;
        QTest::newRow("a character typed") << u"type"_s << true;
        QTest::newRow("a character typed and deleted") << u"type and delete"_s << false;
        QTest::newRow("photos reordered") << u"images"_s << true;
        QTest::newRow("tags reordered") << u"tags"_s << true;
        QTest::newRow("attribute added and removed") << u"attribute"_s << false;
        QTest::newRow("attribute changed") << u"attribute value"_s << true;
        QTest::newRow("availability picked") << u"availability"_s << true;
    }

    void changeTracking()
    {
        QFETCH(QString, change);
        QFETCH(bool, dirty);
        start();
        CatalogFormScreen *form = open(u"/catalog/i1/edit"_s);
        // The base price is shown with a decimal part even when it is whole, unlike the cost price
        // and the dimensions below.
        QCOMPARE(edit(form, u"base-price"_s)->text(), u"1500.0"_s);
        QCOMPARE(edit(form, u"cost-price"_s)->text(), u"800"_s);
        QCOMPARE(edit(form, u"stela-w"_s)->text(), u"600"_s);
        // Filling the fields on load must not count as an edit, or leaving an untouched form would
        // ask for confirmation.
        QVERIFY(!form->isDirty());
        auto *images = requireChild<CatalogImageManager>(form, u"catalog-form-images"_s);
        auto *tags = requireChild<TagEditor>(form, u"catalog-form-tags"_s);
        auto *attributes = requireChild<AttributesEditor>(form, u"catalog-form-attributes"_s);
        if (change == u"type"_s || change == u"type and delete"_s) {
            QLineEdit *name = edit(form, u"name"_s);
            name->setFocus();
            // Moves the cursor to the end without selecting. Typed over a selection, the letter
            // would replace the name, and Backspace could not bring it back.
            name->end(false);
            typeText(name, u"ы"_s);
            QVERIFY(form->isDirty());
            if (change == u"type and delete"_s)
                QTest::keyClick(name, Qt::Key_Backspace);
        } else if (change == u"images"_s) {
            // The signal is emitted directly in place of a user's gesture, so this checks how the
            // form takes the new list, not how the manager produces it.
            Q_EMIT images->imagesChanged({ u"https://img.example/b.jpg"_s, u"https://img.example/a.jpg"_s });
        } else if (change == u"tags"_s) {
            Q_EMIT tags->tagsChanged({ u"гранит"_s, u"акция"_s });
        } else if (change == u"attribute"_s) {
            // The editor reports only the attributes it shows, without the cost price or the
            // norms. The form has to put those two back itself; otherwise returning to the single
            // color below would still differ from the snapshot.
            Q_EMIT attributes->attributesChanged(Json { { "color", "black" }, { "size", 3 } });
            QVERIFY(form->isDirty());
            Q_EMIT attributes->attributesChanged(Json { { "color", "black" } });
        } else if (change == u"attribute value"_s) {
            Q_EMIT attributes->attributesChanged(Json { { "color", "white" } });
        } else if (change == u"availability"_s) {
            auto *box = requireChild<QComboBox>(form, u"catalog-form-availability"_s);
            QCOMPARE(box->currentText(), u"В наличии"_s);
            // Setting the index from code doesn't emit activated(), which Qt reserves for a user's
            // choice, so the test emits it as well.
            box->setCurrentIndex(2);
            Q_EMIT box->activated(2);
        }
        QCOMPARE(form->isDirty(), dirty);
        // The cost price and the norms never pass through the attributes editor and survive it.
        QCOMPARE(form->fields()->values().attributes.contains("costPrice"), true);
        QCOMPARE(form->fields()->values().attributes.contains("materialNorms"), true);
    }

    // Each row makes one edit, saves, and names the single key of the request body to compare.
    void savedValues_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        // Emptied numeric fields don't all end alike: the VAT rate becomes 0 and the step 1, while
        // an emptied description is sent as null.
        QTest::newRow("empty VAT") << u"ADMIN"_s << u"vat"_s << u"vatRate"_s << Json(0.0);
        QTest::newRow("empty step") << u"ADMIN"_s << u"step"_s << u"minStep"_s << Json(1.0);
        QTest::newRow("cleared description") << u"ADMIN"_s << u"description"_s << u"description"_s << Json(nullptr);
        // Days must be whole, so "14.5" can't be read as a number of days and is sent as null, not
        // rounded to 14.
        QTest::newRow("decimal days") << u"ADMIN"_s << u"days"_s << u"productionDays"_s << Json(nullptr);
        QTest::newRow("comma price") << u"ADMIN"_s << u"price"_s << u"basePrice"_s << Json(1999.5);
        QTest::newRow("no attributes left") << u"ADMIN"_s << u"attributes"_s << u"attributes"_s << Json(nullptr);
        // A manager doesn't see the cost price, yet saving another field must send it on
        // unchanged, or every such save would erase it.
        QTest::newRow("cost price kept for a manager")
            << u"MANAGER"_s << u"price"_s << u"attributes"_s
            << Json { { "color", "black" }, { "costPrice", 800.0 },
                   { "materialNorms", Json::array({ Json { { "materialId", "m1" }, { "qtyPerUnit", 2 } } }) } };
        // The combo box can't show this unit and falls back to "шт.", but as long as the user
        // doesn't pick one, the stored unit is what gets saved.
        QTest::newRow("unit outside the four") << u"ADMIN"_s << u"uom"_s << u"uom"_s << Json("компл");
        // The new depth joins the two dimensions already stored; fields left empty add no key.
        QTest::newRow("dimensions") << u"ADMIN"_s << u"dimension"_s << u"dimensions"_s
                                    << Json { { "stelaW", 600.0 }, { "stelaH", 1000.5 }, { "tumbaD", 80.0 } };
    }

    void savedValues()
    {
        QFETCH(QString, role);
        QFETCH(QString, change);
        QFETCH(QString, key);
        QFETCH(Json, value);
        // Drops the cost price and the norms from the stored item. The form keeps those through an
        // edit, so with them present the attributes could never become null.
        if (change == u"attributes"_s)
            m_items[u"i1"_s]["attributes"] = Json { { "color", "black" } };
        if (change == u"uom"_s)
            m_items[u"i1"_s]["uom"] = "компл";
        start(role);
        CatalogFormScreen *form = open(u"/catalog/i1/edit"_s);
        // isHidden() tells whether the widget itself was hidden, while isVisible() would also
        // depend on its ancestors.
        QCOMPARE(requireChild<QLineEdit>(form, u"catalog-form-cost-price"_s)->parentWidget()->isHidden(),
            role != u"ADMIN"_s);
        // One edit per row. The description is set to spaces, which must be saved as null, and the
        // unit branch changes nothing and only checks what the box displays.
        if (change == u"vat"_s)
            replaceText(form, u"vat-rate"_s, QString());
        else if (change == u"step"_s)
            replaceText(form, u"min-step"_s, QString());
        else if (change == u"description"_s)
            requireChild<QPlainTextEdit>(form, u"catalog-form-description"_s)->setPlainText(u"   "_s);
        else if (change == u"days"_s)
            replaceText(form, u"production-days"_s, u"14.5"_s);
        else if (change == u"price"_s)
            replaceText(form, u"base-price"_s, u"1999,5"_s);
        else if (change == u"attributes"_s)
            Q_EMIT requireChild<AttributesEditor>(form, u"catalog-form-attributes"_s)->attributesChanged(Json::object());
        else if (change == u"uom"_s)
            QCOMPARE(
                requireChild<QComboBox>(form, u"catalog-form-unit"_s)->currentText(), u"шт."_s);
        else if (change == u"dimension"_s)
            replaceText(form, u"tumba-d"_s, u"80"_s);

        QTest::mouseClick(requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);
        // The page closes only after a successful save, so the request is complete and can be
        // inspected from here on.
        QVERIFY(waitUntil([this] { return pageClosed(); }));
        const QList<RecordedRequest> puts = m_backend->requests(u"PUT"_s, u"/api/catalog/items/i1"_s);
        QCOMPARE(puts.size(), 1);
        const Json body = puts[0].json();
        // The body is the full item whichever field was edited, not just the difference. A field
        // added to or dropped from the request changes this count.
        QCOMPARE(int(body.size()), 24);
        // Checked before the lookup: reading a missing key from a const Json is undefined, and a
        // key sent as null must still count as present.
        QVERIFY(body.contains(key.toStdString()));
        QCOMPARE(body[key.toStdString()], value);
        // The message is looked for on the view, not on the form, because the form's page is
        // already gone.
        QVERIFY(waitUntil([this] { return SnackBar::current(m_view.get()) != nullptr; }));
        QCOMPARE(SnackBar::current(m_view.get())->text(), u"Позиция обновлена"_s);
    }

    void invalidInputStaysAndSendsNothing()
    {
        start();
        CatalogFormScreen *form = open(u"/catalog/create"_s);
        // A new form opens with the cursor in its first field, so the user can type at once.
        QCOMPARE(QApplication::focusWidget(), edit(form, u"code"_s));
        // Tab follows the visual order.
        QTest::keyClick(edit(form, u"code"_s), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit(form, u"name"_s));
        QTest::keyClick(edit(form, u"name"_s), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), requireChild<QComboBox>(form, u"catalog-form-group"_s));
        QCOMPARE(requireChild<QComboBox>(form, u"catalog-form-unit"_s)->currentText(), u"шт."_s);
        QCOMPARE(requireChild<QComboBox>(form, u"catalog-form-availability"_s)->currentText(), u"В наличии"_s);
        QCOMPARE(edit(form, u"min-step"_s)->text(), u"1.0"_s);
        QCOMPARE(edit(form, u"vat-rate"_s)->text(), u"21.0"_s);
        typeText(edit(form, u"code"_s), u"ST-9"_s);
        // Read as 100.5, just over the upper limit of 100.
        replaceText(form, u"vat-rate"_s, u"100,5"_s);
        // Enter in a field submits the form: the rules run and hold it.
        QTest::keyClick(edit(form, u"vat-rate"_s), Qt::Key_Return);
        // All the errors appear after one attempt: the check doesn't stop at the first field that
        // fails.
        QCOMPARE(requireChild<QLabel>(form, u"catalog-form-name-error"_s)->text(), u"Введите название"_s);
        QCOMPARE(requireChild<QLabel>(form, u"catalog-form-vat-rate-error"_s)->text(), u"Введите число от 0 до 100"_s);
        QCOMPARE(requireChild<QLabel>(form, u"catalog-form-group-error"_s)->text(), u"Выберите группу"_s);
        QCOMPARE(requireChild<QLabel>(form, u"catalog-form-base-price-error"_s)->text(), u"Введите цену"_s);
        QVERIFY(!pageClosed());
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/catalog/items"_s).size(), 0);
    }

    void saveWithErrorsGoesToTheFirst_data()
    {
        // An empty name and an unpicked group each break a rule, and a depth of "0" breaks the
        // positive-number rule, whereas an empty depth is fine. The first row therefore adds up to
        // three errors.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("depth"); // the stela's, far down the form
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("summary");
        // With several errors the target is the topmost field. The noun in the summary follows the
        // count: "3 поля" here, "1 поле" in the rows below.
        QTest::newRow("name, group, depth")
            << QString() << false << u"0"_s << u"catalog-form-name"_s << u"Исправьте 3 поля"_s;
        QTest::newRow("group") << u"Стела"_s << false << QString() << u"catalog-form-group"_s
                               << u"Исправьте 1 поле"_s;
        QTest::newRow("depth") << u"Стела"_s << true << u"0"_s << u"catalog-form-stela-d"_s
                               << u"Исправьте 1 поле"_s;
    }

    // Pressed at the bottom, the save goes to the first field in error, focuses it and says
    // under the button how many need attention.
    void saveWithErrorsGoesToTheFirst()
    {
        QFETCH(QString, name);
        QFETCH(bool, group);
        QFETCH(QString, depth);
        QFETCH(QString, first);
        QFETCH(QString, summary);
        start();
        // Lower than the usual 800, so that the form has to scroll and the fields at the top leave
        // the view when it is at the bottom.
        m_view->resize(900, 500);
        CatalogFormScreen *form = open(u"/catalog/create"_s);
        // Code and price get valid values in every row, which keeps them out of the error count.
        typeText(edit(form, u"code"_s), u"ST-9"_s);
        typeText(edit(form, u"name"_s), name);
        typeText(edit(form, u"base-price"_s), u"990"_s);
        typeText(edit(form, u"stela-d"_s), depth);
        // Emitting activated(1) is enough to choose the group, since the form takes the index from
        // the signal.
        if (group)
            Q_EMIT requireChild<QComboBox>(form, u"catalog-form-group"_s)->activated(1);
        auto *scroll = requireChild<QScrollArea>(form, u"catalog-form-scroll"_s);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::mouseClick(
            requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);

        auto *target = requireChild<QWidget>(form, first);
        QVERIFY(waitUntil([target] { return target->hasFocus(); }));
        // Position relative to the visible part of the scroll area: a negative y would mean the
        // field is cut off at the top. Its bottom edge is checked too, so the whole field must be
        // in view.
        const QPoint top = target->mapTo(scroll->viewport(), QPoint(0, 0));
        QVERIFY2(top.y() >= 0 && top.y() + target->height() <= scroll->viewport()->height(),
            qPrintable(QString::number(top.y())));
        QCOMPARE(requireChild<QLabel>(form, u"catalog-form-summary"_s)->text(), summary);
        QVERIFY(requireChild<QLabel>(form, u"catalog-form-summary"_s)->isVisible());
        QVERIFY(!pageClosed());
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/catalog/items"_s).size(), 0);
    }

    void createdUnderTheIdItsPhotoWasUploadedWith()
    {
        // The id in this answer, "m7", is what the form must remember as an upload that belongs to
        // no saved item yet.
        m_backend->on(u"POST"_s, u"/api/media/upload"_s,
            FakeReply::json(Json { { "id", "m7" }, { "url", "https://img.example/m7.jpg" } }));
        start();
        CatalogFormScreen *form = open(u"/catalog/create"_s);
        // Queued before the click, so the picker already has an answer when the form asks for a
        // file.
        m_picker->queueAnswer(PickedFile::inMemory(QByteArray("\xff\xd8\xff"), u"IMG_1.jpg"_s, u"image/jpeg"_s));
        QTest::mouseClick(requireChild<QAbstractButton>(form, u"image-add"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_view->findChild<ListTile *>(u"image-source-gallery"_s) != nullptr; }));
        Q_EMIT m_view->findChild<ListTile *>(u"image-source-gallery"_s)->activated();
        // The upload runs in the background. Saving before it has finished would test a form that
        // doesn't yet know the photo's address.
        QVERIFY(waitUntil([form] { return form->unsavedUploads() == QStringList { u"m7"_s }; }));

        typeText(edit(form, u"code"_s), u"ST-9"_s);
        typeText(edit(form, u"name"_s), u"Стела"_s);
        typeText(edit(form, u"base-price"_s), u"990"_s);
        auto *group = requireChild<QComboBox>(form, u"catalog-form-group"_s);
        Q_EMIT group->activated(1);
        QTest::mouseClick(requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return pageClosed(); }));

        const QList<RecordedRequest> uploads = m_backend->requests(u"POST"_s, u"/api/media/upload"_s);
        QCOMPARE(uploads.size(), 1);
        // The id is read from the multipart field "objectId". It must equal the id in the later
        // create request, because the photo is uploaded before the item exists and would otherwise
        // be tied to an item nobody creates.
        QString uploadedFor;
        for (const RecordedPart &part : uploads[0].parts)
            if (part.name == u"objectId"_s)
                uploadedFor = QString::fromUtf8(part.content);
        const Json created = m_backend->requests(u"POST"_s, u"/api/catalog/items"_s).value(0).json();
        QCOMPARE(QString::fromStdString(created["id"].get<std::string>()), uploadedFor);
        QCOMPARE(created["group"], Json("fences"));
        QCOMPARE(created["images"], Json::array({ "https://img.example/m7.jpg" }));
        // The photo now belongs to the item: nothing is deleted.
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/media/m7"_s).size(), 0);
        QCOMPARE(SnackBar::current(m_view.get())->text(), u"Позиция создана"_s);
    }

    void offlineCreateQueuesAndCaches()
    {
        start(u"ADMIN"_s, false);
        seedCache(itemJson(u"i1"_s)); // groups come from the cache offline
        CatalogFormScreen *form = open(u"/catalog/create"_s);
        // The id is a random UUID made on the device, known before saving. The queue entry and the
        // cached row are both looked up by it.
        const QString id = form->effectiveItemId();
        QVERIFY(QUuid::fromString(id).version() == QUuid::Random);
        typeText(edit(form, u"code"_s), u"ST-9"_s);
        typeText(edit(form, u"name"_s), u"Стела"_s);
        typeText(edit(form, u"base-price"_s), u"990"_s);
        auto *group = requireChild<QComboBox>(form, u"catalog-form-group"_s);
        group->setCurrentIndex(0);
        Q_EMIT group->activated(0);
        QTest::mouseClick(requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return pageClosed(); }));
        // Exactly one entry: the save adds a single CREATE, and seeding the cache beforehand adds
        // none.
        QCOMPARE(queueRows(), QStringList { u"CREATE "_s + id });
        const std::optional<Json> row = cachedRow(id);
        QVERIFY(row);
        // The item is readable from the cache at once, even though the server hasn't heard of it.
        QCOMPARE((*row)["basePrice"], Json(990.0));
        QCOMPARE(SnackBar::current(m_view.get())->text(), u"Позиция создана"_s);
    }

    void offlineEditOfAnUncachedItemIsRefused()
    {
        // Loaded from the cache, which is then wiped before the save.
        start(u"ADMIN"_s, false);
        seedCache(itemJson(u"i1"_s));
        CatalogFormScreen *form = open(u"/catalog/i1/edit"_s);
        replaceText(form, u"base-price"_s, u"1600"_s);
        {
            // The braces close this second connection before the save starts, so it can't hold a
            // lock on the file that the form is about to use.
            SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
            file.exec("DELETE FROM cached_entities WHERE entity_type = 'catalog_item'");
        }
        QTest::mouseClick(requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([form] { return !form->isSaving(); }));
        // A refused save must leave no trace in the queue and lose no input: the page stays open
        // and the typed 1600 is still in its field.
        QCOMPARE(SnackBar::current(form)->text(), u"Ошибка: "_s + offlineRefusal);
        QVERIFY(!pageClosed());
        QCOMPARE(queueRows(), QStringList());
        QCOMPARE(edit(form, u"base-price"_s)->text(), u"1600"_s);
    }

    void offlineEditQueuesAndCaches()
    {
        start(u"ADMIN"_s, false);
        seedCache(itemJson(u"i1"_s));
        CatalogFormScreen *form = open(u"/catalog/i1/edit"_s);
        replaceText(form, u"base-price"_s, u"1600"_s);
        QTest::mouseClick(requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return pageClosed(); }));
        // The change waits in the queue for the server while the cached copy already shows the new
        // price, so offline reads agree with what the user saved.
        QCOMPARE(queueRows(), QStringList { u"UPDATE i1"_s });
        QCOMPARE((*cachedRow(u"i1"_s))["basePrice"], Json(1600.0));
    }

    void leaveGuard_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("question"); // empty: leaves at once
        // An empty question means the form closes without a dialog.
        QTest::newRow("clean") << QString() << QString();
        QTest::newRow("one character")
            << u"type"_s << u"Изменения в форме не сохранены и будут потеряны. Продолжить?"_s;
        // The wording depends on what would be lost: typed changes alone, or uploaded photos,
        // whose count also decides the grammatical form of the verb and pronoun.
        QTest::newRow("one upload") << u"1 upload"_s
                                    << u"Изменения в форме не сохранены. Загружено 1 фото, которое будет удалено. Продолжить?"_s;
        QTest::newRow("two uploads")
            << u"2 uploads"_s
            << u"Изменения в форме не сохранены. Загружено 2 фото, которые будут удалены. Продолжить?"_s;
    }

    void leaveGuard()
    {
        QFETCH(QString, change);
        QFETCH(QString, question);
        // The first deletion fails on purpose. That must neither stop the second photo from being
        // deleted nor keep the page open.
        m_backend->on(u"DELETE"_s, u"/api/media/m1"_s, FakeReply::empty(500));
        m_backend->on(u"DELETE"_s, u"/api/media/m2"_s, FakeReply::empty(204));
        start();
        CatalogFormScreen *form = open(u"/catalog/create"_s);
        auto *images = requireChild<CatalogImageManager>(form, u"catalog-form-images"_s);
        if (change == u"type"_s)
            typeText(edit(form, u"code"_s), u"A"_s);
        // Runs zero, one or two times depending on the row. The photos are announced by signal
        // only, so no upload request is involved.
        for (int i = 1; i <= (change == u"2 uploads"_s ? 2 : change == u"1 upload"_s ? 1 : 0); ++i) {
            const QString media = u"m%1"_s.arg(i);
            Q_EMIT images->uploaded(Json { { "id", media.toStdString() }, { "url", "https://img.example/" + media.toStdString() } });
            Q_EMIT images->uploaded(Json { { "id", media.toStdString() } }); // reported twice, kept once
        }
        // Photos are counted by id, so announcing one twice doesn't make it two in the question.
        QCOMPARE(form->unsavedUploads().size(), change.startsWith(u'2') ? 2 : change.startsWith(u'1') ? 1 : 0);

        QTest::mouseClick(requireChild<QToolButton>(form, u"catalog-form-back"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
        // For an untouched form the test ends here; the rest needs a dialog to answer.
        if (question.isEmpty()) {
            QVERIFY(pageClosed());
            QVERIFY(!leaveDialog());
            return;
        }
        QVERIFY(!pageClosed());
        InWindowDialog *dialog = leaveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Выйти без сохранения?"_s);
        QCOMPARE(dialog->text(), question);
        // Staying keeps everything; Escape on the form asks again rather than leaving.
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"catalog-form-leave-stay"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !leaveDialog(); }));
        QVERIFY(!pageClosed());
        // Focus goes back into a field first, so that Escape is pressed inside the form and not in
        // the closed dialog.
        edit(form, u"code"_s)->setFocus();
        QTest::keyClick(edit(form, u"code"_s), Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return leaveDialog() != nullptr; }));
        QVERIFY(!pageClosed());

        // The dialog is looked up anew, as the one answered before has been closed.
        QTest::mouseClick(requireChild<QPushButton>(leaveDialog(), u"catalog-form-leave-confirm"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return pageClosed(); }));
        // Collected right after the page closes, with no further waiting, so the form has to send
        // its deletions before it leaves. When text was typed but nothing uploaded, the list must
        // be empty.
        QStringList deleted;
        for (const RecordedRequest &request : m_backend->requests())
            if (request.method == u"DELETE"_s)
                deleted << request.path;
        // Sorted so that the check doesn't depend on the order in which the deletions reached the
        // server.
        deleted.sort();
        const int uploads = change.startsWith(u'2') ? 2 : change.startsWith(u'1') ? 1 : 0;
        QStringList expected;
        for (int i = 1; i <= uploads; ++i)
            expected << u"/api/media/m%1"_s.arg(i);
        QCOMPARE(deleted, expected);
    }

    void savedPriceReachesTheOpenViews()
    {
        // A second item with another price makes the lookup by id meaningful: taking whichever
        // item comes first would not prove that i1 was refreshed.
        m_items[u"i2"_s] = itemJson(u"i2"_s, 700);
        m_items[u"i2"_s]["code"] = "VZ-2";
        start();
        // The grid, the comparison and an item page are open.
        ProviderSubscription grid = m_container->listen(catalogLoadMoreProvider, [](auto, auto &) { });
        ProviderSubscription compared = m_container->listen(comparisonItemsProvider, [](auto, auto &) { });
        ProviderSubscription item = m_container->listen(catalogItemProvider(u"i1"_s), [](auto, auto &) { });
        // Without this the comparison would hold no items and its price would stay at -1.
        m_container->read(comparisonProvider.notifier())->toggleItem(u"i1"_s);
        // Returns -1 when i1 is not in the list, a value no item here has as a price.
        const auto priceOf = [](const QList<CatalogItem> &items) {
            for (const CatalogItem &i : items)
                if (i.id == u"i1"_s)
                    return i.basePrice;
            return -1.0;
        };
        // Reads all three places at one moment, with -1 for one that has no value yet. The waits
        // below pass only when grid, comparison and item page agree.
        const auto prices = [&] {
            const auto gridState = m_container->read(catalogLoadMoreProvider);
            const auto comparison = m_container->read(comparisonItemsProvider);
            const auto one = m_container->read(catalogItemProvider(u"i1"_s));
            return QList<double> { gridState.hasValue() ? priceOf(gridState.value().items) : -1,
                comparison.hasValue() ? priceOf(comparison.value()) : -1,
                one.hasValue() ? one.value().basePrice : -1 };
        };
        // Waiting for the old price first proves the views had loaded it, so the 1750 seen later
        // comes from a refresh after the save and not from a late first load.
        QVERIFY(waitUntil([&] { return prices() == QList<double>({ 1500, 1500, 1500 }); }));

        CatalogFormScreen *form = open(u"/catalog/i1/edit"_s);
        replaceText(form, u"base-price"_s, u"1750"_s);
        QTest::mouseClick(requireChild<QPushButton>(form, u"catalog-form-submit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return prices() == QList<double>({ 1750, 1750, 1750 }); }));
        // The save reloads the catalogue summary too: its answer must arrive before the test
        // ends, or its waiting request outlives the container (a leak on a slow machine).
        QVERIFY(waitUntil([&] { return !m_container->read(catalogMetaProvider).isLoading(); }));
    }
};

// The test class is declared in a source file, so the meta-object code generated for it has to be
// included at the end of that same file.
LAPIDOR_TEST_MAIN(TestCatalogForm)
} // namespace tst_catalog_form
#include "tst_catalog_form.moc"
