/*
 * Drives the catalogue item page in a real window, with a fake backend, clock, clipboard, launcher
 * and order flow behind it. init() builds the fakes and a manager's container; a test then fills
 * m_data, may rebuild the container for another role, and calls open(), which creates the router,
 * window and screen. Item and variant providers answer from m_data, while favourites and deletion
 * go through the real repository to the fake backend. cleanup() takes it all down from the window
 * inwards. The last tests cover the dimension rows, component icons and manufacturer card without
 * opening the page.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/presentation/catalog_detail_header.h"
#include "features/catalog/presentation/catalog_detail_screen.h"
#include "features/catalog/presentation/catalog_detail_sections.h"
#include "core/theme/kit_colors.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "features/catalog/presentation/image_zoom_overlay.h"
#include "features/catalog/presentation/manufacturer_card.h"
#include "features/catalog/presentation/variant_blocks.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "support/fake_backend.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_order_flow.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/qtest_json.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_detail_screen {

namespace {

// The same value goes into the secure store and into the backend's bearer check, so requests made
// by the client are accepted.
const QString token = u"access-1"_s;

// Derives the name from the id, so a title such as "Памятник i2" tells which item is on screen.
// The default price of 1250 counts as a known price; tests pass 0 to get an item without one.
CatalogItem item(const QString &id, const QString &code, double basePrice = 1250)
{
    CatalogItem item;
    item.id = id;
    item.code = code;
    item.group = u"monuments"_s;
    item.name = u"Памятник "_s + id;
    item.uom = u"шт"_s;
    item.basePrice = basePrice;
    return item;
}

// The data the overridden providers answer with.
struct Catalogue
{
    // Keyed by item id; an id that is absent makes the item provider fail.
    QMap<QString, CatalogItem> items;
    // Answered for whichever family is asked for, so a test can hold only one family at a time.
    QList<CatalogItem> variants;
    // Read each time the variants are loaded, so a test can change it and reload to switch between
    // failure and success.
    bool variantsFail = false;
};

// Named coroutines: a coroutine lambda's captures die with the lambda.
QCoro::Task<CatalogItem> answerItem(std::shared_ptr<Catalogue> data, QString id)
{
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it, not the code that calls the function.
    if (!data->items.contains(id))
        throw StateError(u"Позиция не найдена"_s);
    co_return data->items.value(id);
}

QCoro::Task<QList<CatalogItem>> answerItems(QList<CatalogItem> items)
{
    co_return items;
}

QCoro::Task<QList<CatalogItem>> answerVariants(std::shared_ptr<Catalogue> data)
{
    if (data->variantsFail)
        throw StateError(u"Нет связи"_s);
    co_return QList<CatalogItem>(data->variants); // a copy: co_return moves an lvalue away
}

QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // isVisibleTo() leaves out labels hidden by themselves or by a parent inside the window,
        // even when the window itself is not shown.
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

class TestCatalogDetailScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<Catalogue> m_data;
    std::shared_ptr<OrderFlowLog> m_orders;
    std::shared_ptr<FakeUrlLauncher> m_launcher;
    std::shared_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<QWidget> m_window;
    // Not owned: the screen is a child of m_window and dies with it.
    CatalogDetailScreen *m_screen = nullptr;

    // Replaces the container that init() made. Call it before open(), because the router and the
    // screen are given references to the current container and must not outlive it.
    void makeContainer(const QString &role, bool withOrderFlow = false)
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        auto repository = std::make_shared<CatalogRepositoryImpl>(
            std::make_shared<CatalogBackendDatasource>(client, m_clock), nullptr, true, m_clock);
        auto entries = std::make_shared<FeatureEntries>();
        // Without this the feature entries stay empty, and the page must then offer no button for
        // adding to an order.
        if (withOrderFlow) {
            recordAddToOrder(*entries, m_orders);
        }
        // The provider lambdas hold their own shared pointer to the data instead of reaching
        // through the test object. They still see later changes to m_data, since both point to the
        // same Catalogue.
        auto data = m_data;
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
                secureStorageProvider.overrideWithValue(store),
                networkImageCacheDirProvider.overrideWithValue(m_images.path()),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                authProvider.overrideWith([role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
                catalogRepositoryProvider.overrideWithValue(repository),
                featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
                urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(m_launcher)),
                clipboardServiceProvider.overrideWithValue(std::shared_ptr<ClipboardService>(m_clipboard)),
                catalogItemProvider.overrideWith([data](const QString &id) {
                    return FutureProvider<CatalogItem>::Builder(
                        [data, id](Ref &) { return answerItem(data, id); });
                }),
                catalogVariantsProvider.overrideWith([data](const QString &) {
                    // The family name is ignored; the tests rely on m_data holding the right
                    // variants.
                    return FutureProvider<QList<CatalogItem>>::Builder(
                        [data](Ref &) { return answerVariants(data); });
                }),
                catalogSimilarItemsProvider.overrideWith([](const CatalogSimilarItemsKey &) {
                    // No similar items, so that section has nothing to add to what a test finds on
                    // the page.
                    return FutureProvider<QList<CatalogItem>>::Builder(
                        [](Ref &) { return answerItems({}); });
                }),
            },
            &noRetry);
    }

    // The item's page over `under` (or as the first page when it is empty).
    CatalogDetailScreen *open(const QString &id, const QString &under = u"/catalog"_s)
    {
        // With `under` set, the stack starts as that page with the item pushed on top; when it is
        // empty, the item's page is the only entry. The registry can stay empty because the screen
        // is created by hand below.
        m_router = std::make_unique<AppRouter>(*m_container, std::make_shared<ScreenRegistry>(),
            under.isEmpty() ? u"/catalog/"_s + id : under);
        if (!under.isEmpty())
            m_router->push(u"/catalog/"_s + id);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 900);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new CatalogDetailScreen(*m_container, *m_router, id, m_window.get());
        layout->addWidget(m_screen);
        m_window->show();
        // QVERIFY leaves a function with a plain return, which does not fit one that returns a
        // pointer. qFatal stops the whole run instead, so a test that expects a load failure
        // cannot use open().
        if (!waitUntil([this] { return m_screen->header() != nullptr; }))
            qFatal("the item did not load");
        // Gives pending layout and paint events a turn, so that sizes and positions are settled
        // before a test clicks or measures.
        QCoreApplication::processEvents();
        return m_screen;
    }

    QString snackText() const
    {
        return latestSnackText(m_window.get());
    }

    // Handles the events queued by the click before returning. Results that need a backend reply
    // can come later still, so callers wait for those with waitUntil().
    void tap(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Chooses a variant and lets the debounce end.
    void selectVariant(const QString &id)
    {
        // The order matters: the choice starts the debounce, and moving the fake clock by exactly
        // that length ends it without any real waiting.
        m_screen->selection().selectVariant(id);
        m_clock->advance(CatalogVariantSelection::debounce);
        QCoreApplication::processEvents();
    }

    // Two members of family PM-12. Only i1 can be loaded as a route item; i2 is known just as a
    // variant. They differ in name, price, stone and photos, so a test can tell which of the two a
    // value came from.
    void setFamily()
    {
        CatalogItem route = item(u"i1"_s, u"PM-12-1"_s);
        route.productFamily = u"PM-12"_s;
        route.stoneName = u"Габбро"_s;
        CatalogItem variant = item(u"i2"_s, u"PM-12-2"_s, 1800);
        variant.productFamily = u"PM-12"_s;
        variant.stoneName = u"Шанси Блэк"_s;
        variant.images = { m_backend->origin() + u"/img/v2-a.jpg"_s, m_backend->origin() + u"/img/v2-b.jpg"_s };
        m_data->items.insert(route.id, route);
        m_data->variants = { route, variant };
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        m_backend->on(u"GET"_s, u"/api/favorites/check"_s, FakeReply::json(Json { { "favorite", false } }));
        // Pictures are answered with an empty 404. The tests count photos and move between them,
        // but do not look at their pixels.
        m_backend->on(u"GET"_s, QRegularExpression(u"^/img/"_s), FakeReply::empty(404));
        m_backend->allowWithoutToken(u"GET"_s, QRegularExpression(u"^/img/"_s));
        m_data = std::make_shared<Catalogue>();
        m_orders = std::make_shared<OrderFlowLog>();
        m_launcher = std::make_shared<FakeUrlLauncher>();
        m_clipboard = std::make_shared<FakeClipboard>();
        // Comes last because the container takes the backend's address and the shared fakes at
        // this point.
        makeContainer(u"MANAGER"_s);
    }

    void cleanup()
    {
        // Users go before what they use: the screen refers to the router and container, the router
        // refers to the container, and the container's client talks to the backend. Resetting the
        // container first would leave the others with dangling references.
        m_window.reset();
        m_screen = nullptr;
        m_router.reset();
        m_container.reset();
        m_backend.reset();
    }

    // The only test that fills the registry with the app's own screens. It checks that the path
    // picks the route, that the route yields this screen class, and that the id from the path
    // reaches it.
    void routeReachesTheScreen()
    {
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        m_data->items.insert(u"i1"_s, item(u"i1"_s, u"PM-1"_s));
        AppRouter router(*m_container, registry, u"/catalog"_s);
        router.push(u"/catalog/i1"_s);
        QCOMPARE(router.current().name, u"catalog-detail"_s);
        const PageContext context { *m_container, router, router.current() };
        // Declared after the router, so the page is destroyed first and never outlives the router
        // it refers to.
        std::unique_ptr<QWidget> page(registry->createScreen(context));
        auto *screen = qobject_cast<CatalogDetailScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->routeItemId(), u"i1"_s);
    }

    void costAndMarginForOwnersOnly_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<double>("basePrice");
        QTest::addColumn<QString>("margin"); // empty: no margin block
        QTest::addColumn<bool>("negative");
        // With a cost of 800 and a price of 1000 the margin is 1000 - 800 = 200, and 200 / 1000
        // gives 20%.
        QTest::newRow("owner") << u"ADMIN"_s << 1000.0 << u"Маржа: 200 BYN (20%)"_s << false;
        // 0 - 800 = -800, and as there is no price to divide by, the share is shown as 0%.
        QTest::newRow("owner, no base price") << u"ADMIN"_s << 0.0 << u"Маржа: -800 BYN (0%)"_s << true;
        QTest::newRow("manager") << u"MANAGER"_s << 1000.0 << QString() << false;
    }

    void costAndMarginForOwnersOnly()
    {
        QFETCH(QString, role);
        QFETCH(double, basePrice);
        QFETCH(QString, margin);
        QFETCH(bool, negative);
        // The role is fixed when the container is built, so the manager's container from init()
        // has to be replaced before the page opens.
        makeContainer(role);
        CatalogItem it = item(u"i1"_s, u"PM-1"_s, basePrice);
        // Only what is written for people shows, for the owner too: the cost has its own box.
        it.attributes = Json { { "costPrice", 800 }, { "Полировка", "5 сторон" },
            { "materialNorms", Json { { "granite", 0.12 } } }, { "availability", "unknown" },
            { "priceStatus", "unknown" }, { "_importedFrom", "1c" },
            { "Покрытие", Json::array({ "лак" }) }, { "Высота", 120 } };
        m_data->items.insert(it.id, it);
        open(it.id);

        // An empty margin text in the row doubles as the mark of a role that must not see cost and
        // margin.
        const bool owner = !margin.isEmpty();
        QCOMPARE(bool(m_screen->findChild<QWidget *>(u"detail-margin-box"_s)), owner);
        QStringList keys;
        for (const QLabel *key : m_screen->findChildren<QLabel *>(u"detail-attribute-key"_s))
            keys << key->text();
        // Two of the eight attributes remain. Internal keys, the underscore key and the array
        // value are dropped, while a plain number such as 120 stays. Comparing lists also fixes
        // the order: as written, not alphabetical.
        QCOMPARE(keys, QStringList({ u"Полировка"_s, u"Высота"_s }));
        // The labels below exist for owners only, so the manager's row has to end here.
        if (!owner)
            return;
        QCOMPARE(requireChild<QLabel>(m_screen, u"detail-cost"_s)->text(), u"Себестоимость: 800 BYN"_s);
        auto *marginLabel = requireChild<QLabel>(m_screen, u"detail-margin"_s);
        QCOMPARE(marginLabel->text(), margin);
        QCOMPARE(marginLabel->palette().color(QPalette::WindowText),
            negative ? kit::negativeColor() : kit::positiveColor());
    }

    // Takes a chosen variant through a failed reload and back. While the family cannot be loaded,
    // price and actions must be gone, so that nobody acts on values that may no longer hold.
    void failedFamilyReloadShowsTheErrorBlockAndNoActions()
    {
        setFamily();
        open(u"i1"_s);
        QVERIFY(m_screen->findChild<QWidget *>(u"detail-actions"_s));
        selectVariant(u"i2"_s);
        QCOMPARE(m_screen->header()->title(), u"Памятник i2"_s);
        QCOMPARE(requireChild<QLabel>(m_screen, u"detail-price"_s)->text(), u"1 800 BYN"_s);

        // Set before invalidate(), since the flag is read when the provider runs again.
        m_data->variantsFail = true;
        m_container->invalidate(catalogVariantsProvider(u"PM-12"_s));
        QVERIFY(waitUntil([this] { return m_screen->findChild<VariantLoadErrorBlock *>() != nullptr; }));
        QVERIFY(!m_screen->findChild<QWidget *>(u"detail-actions"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"detail-price"_s));

        // "Повторить" loads the family again.
        m_data->variantsFail = false;
        // The flag is already cleared, so this press leads to a load that succeeds. Pressed
        // earlier, it would only bring the error block back.
        tap(requireChild<QPushButton>(m_screen, u"variant-retry"_s));
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"detail-actions"_s) != nullptr; }));
        // The choice of i2 must survive both the failure and the reload, rather than fall back to
        // the route item.
        QCOMPARE(m_screen->selection().selectedId(), std::optional<QString>(u"i2"_s));
        QCOMPARE(m_screen->header()->title(), u"Памятник i2"_s);
    }

    // Separates identity from looks: the favourite is stored under the id of the route item i1,
    // but with the name and first photo of the variant on show. Editing opens i1 as well.
    void withAVariantShownFavoriteAndEditActOnTheRouteItem()
    {
        m_backend->on(u"POST"_s, u"/api/favorites"_s, FakeReply::json(Json { { "id", "f1" } }));
        setFamily();
        open(u"i1"_s);
        selectVariant(u"i2"_s);
        QToolButton *heart = m_screen->header()->favoriteButton();
        // The heart is not taken to be there as soon as the page loads, so the test waits for it
        // before clicking.
        QVERIFY(waitUntil([heart] { return heart->isVisible(); }));
        tap(heart);
        QVERIFY(waitUntil([this] { return !snackText().isEmpty(); }));
        QCOMPARE(snackText(), u"Добавлено в избранное"_s);
        const QList<RecordedRequest> posts = m_backend->requests(u"POST"_s, u"/api/favorites"_s);
        // Exactly one request, so a single click does not add the favourite twice.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json()["itemId"], Json("i1"));
        QCOMPARE(posts.first().json()["itemName"], Json("Памятник i2"));
        QCOMPARE(posts.first().json()["itemImage"], Json((m_backend->origin() + u"/img/v2-a.jpg"_s).toStdString()));

        tap(m_screen->header()->menuButton());
        tap(requireChild<QWidget>(m_window.get(), u"catalog-menu-edit"_s));
        QCOMPARE(m_router->location(), u"/catalog/i1/edit"_s);
    }

    void addingToAnOrder_data()
    {
        QTest::addColumn<double>("basePrice");
        QTest::addColumn<bool>("added");
        // A base price of 0 means the price is on request, so nothing may reach the order and a
        // notice explains why.
        QTest::newRow("no price") << 0.0 << false;
        QTest::newRow("priced") << 1250.0 << true;
    }

    void addingToAnOrder()
    {
        QFETCH(double, basePrice);
        QFETCH(bool, added);
        // The default container has no order feature, and without it the button pressed below
        // would not exist.
        makeContainer(u"MANAGER"_s, true);
        CatalogItem it = item(u"i1"_s, u"PM-1"_s, basePrice);
        it.attributes = Json { { "costPrice", 700.5 } };
        m_data->items.insert(it.id, it);
        open(it.id);
        tap(requireChild<QPushButton>(m_screen, u"detail-add-to-order"_s));
        // When nothing should be added the condition holds at once, and the checks below look at
        // the state right after the click. Otherwise it waits for the recorded call.
        QVERIFY(waitUntil([&] { return !added || !m_orders->calls.isEmpty(); }));
        if (!added) {
            QVERIFY(m_orders->calls.isEmpty());
            QCOMPARE(snackText(), u"Цена по запросу — задайте цену позиции в каталоге"_s);
            return;
        }
        QCOMPARE(m_orders->calls.size(), 1);
        // Spells out the whole line: one piece, the price from basePrice and the cost from the
        // costPrice attribute, with its fraction kept at 700.5.
        AddOrderItemDto expected;
        expected.catalogItemId = u"i1"_s;
        expected.quantity = 1;
        expected.code = u"PM-1"_s;
        expected.name = u"Памятник i1"_s;
        expected.uom = u"шт"_s;
        expected.unitPrice = 1250;
        expected.costPrice = 700.5;
        QCOMPARE(m_orders->calls.first(), QList<AddOrderItemDto> { expected });
    }

    void actionsShownOnlyWithTheirFeature()
    {
        CatalogItem it = item(u"i1"_s, u"PM-1"_s);
        it.images = { m_backend->origin() + u"/img/1.jpg"_s };
        it.material = u"Гранит"_s;
        it.stoneName = u"Габбро"_s;
        m_data->items.insert(it.id, it);
        open(it.id);
        // init() made the container without feature entries, so both buttons that depend on them
        // must be absent, while sharing and configuring still work.
        QVERIFY(!m_screen->findChild<QWidget *>(u"detail-add-to-order"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"detail-stela-form"_s));

        tap(requireChild<QPushButton>(m_screen, u"detail-share"_s));
        // Three lines: name, formatted price, then material and stone joined by a space.
        QCOMPARE(m_clipboard->text(), u"Памятник i1\n1 250 BYN\nГранит Габбро"_s);
        QCOMPARE(snackText(), u"Текст скопирован в буфер обмена"_s);

        tap(requireChild<QPushButton>(m_screen, u"detail-configure"_s));
        QCOMPARE(m_router->location(), u"/configurator"_s);
        // The item id travels as the route's extra value, since the path itself does not carry it.
        QCOMPARE(m_router->current().extra, QVariant(u"i1"_s));
    }

    void deleting_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("deleted") << 200 << u"Позиция удалена"_s;
        QTest::newRow("refused") << 403 << QString();
    }

    // Two quick presses delete once; the page leaves only when it worked.
    void deleting()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        // Holds back the reply to DELETE, so the request is surely still running when the second
        // press and the busy check happen.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"DELETE"_s, u"/api/catalog/items/i1"_s,
            (status == 200 ? FakeReply::json(Json::object()) : FakeReply::json(Json { { "message", "Forbidden" } }, status)).heldBy(gate));
        m_data->items.insert(u"i1"_s, item(u"i1"_s, u"PM-1"_s));
        open(u"i1"_s);
        m_screen->showDeleteDialog();
        QCoreApplication::processEvents();
        auto *dialog = requireChild<InWindowDialog>(m_window.get(), u"detail-delete-dialog"_s);
        QCOMPARE(dialog->title(), u"Удалить позицию?"_s);
        auto *confirm = requireChild<QPushButton>(dialog, u"detail-delete-confirm"_s);
        // Clicked directly instead of through tap(), which would process events between the two
        // presses.
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(dialog->isBusy());
        // Waits until the request has arrived before the gate opens; the count is checked again
        // after the reply, when a second request would have shown up.
        QVERIFY(waitUntil([this] { return m_backend->requests(u"DELETE"_s, u"/api/catalog/items/i1"_s).size() == 1; }));
        gate->open();
        QVERIFY(waitUntil([this] { return !snackText().isEmpty(); }));
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/catalog/items/i1"_s).size(), 1);
        // An empty notice marks the refused row: the user gets an error message and the page stays
        // at /catalog/i1. After a success the router is back at /catalog, the page that open() put
        // underneath.
        if (!notice.isEmpty()) {
            QCOMPARE(snackText(), notice);
            QCOMPARE(m_router->location(), u"/catalog"_s);
        } else {
            QVERIFY(snackText().startsWith(u"Ошибка: "_s));
            QCOMPARE(m_router->location(), u"/catalog/i1"_s);
        }
    }

    void backLeavesThePage_data()
    {
        QTest::addColumn<QString>("under");
        QTest::addColumn<QStringList>("stack");
        // There is a page below, so going back uncovers it and leaves /home alone on the stack.
        QTest::newRow("opened from the catalogue") << u"/home"_s << QStringList { u"/home"_s };
        // A null string makes the item the first page. With nothing to return to, back must lead
        // to the catalogue rather than leave an empty stack.
        QTest::newRow("opened first") << QString() << QStringList { u"/catalog"_s };
    }

    void backLeavesThePage()
    {
        QFETCH(QString, under);
        QFETCH(QStringList, stack);
        m_data->items.insert(u"i1"_s, item(u"i1"_s, u"PM-1"_s));
        open(u"i1"_s, under);
        tap(m_screen->header()->backButton());
        QStringList locations;
        for (const RouteMatch &match : m_router->stack())
            locations << match.location;
        QCOMPARE(locations, stack);
    }

    void loadFailureShowsTheFrameWithRetry()
    {
        // Built by hand because open() aborts the run when no header appears, and here the first
        // load is meant to fail.
        m_router = std::make_unique<AppRouter>(*m_container, std::make_shared<ScreenRegistry>(), u"/catalog/gone"_s);
        m_window = std::make_unique<QWidget>();
        m_screen = new CatalogDetailScreen(*m_container, *m_router, u"gone"_s, m_window.get());
        m_window->resize(600, 700);
        m_window->show();
        QVERIFY(waitUntil([this] { return visibleTexts(m_screen).contains(u"Ошибка загрузки: Позиция не найдена"_s); }));
        // The frame keeps its title during the error, so the user still sees which part of the app
        // this is.
        QVERIFY(visibleTexts(m_screen).contains(u"Каталог"_s));
        // Added before the retry, so that the second load finds the item and the header can
        // appear.
        m_data->items.insert(u"gone"_s, item(u"gone"_s, u"PM-9"_s));
        tap(m_screen->findChild<StateView *>()->retryButton());
        QVERIFY(waitUntil([this] { return m_screen->header() != nullptr; }));
    }

    void photosDotsAndZoomCounter_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("openAt");
        QTest::addColumn<int>("dots");
        QTest::addColumn<QString>("counter");
        // A single photo needs neither dots nor a counter, so both are expected to be empty.
        QTest::newRow("one photo") << 1 << 0 << 0 << QString();
        // Positions count from 0 but the counter from 1, so opening at 1 reads "2 / 3".
        QTest::newRow("three photos") << 3 << 1 << 3 << u"2 / 3"_s;
    }

    void photosDotsAndZoomCounter()
    {
        QFETCH(int, photos);
        QFETCH(int, openAt);
        QFETCH(int, dots);
        QFETCH(QString, counter);
        CatalogItem it = item(u"i1"_s, u"PM-1"_s);
        for (int i = 0; i < photos; ++i)
            it.images << m_backend->origin() + u"/img/%1.jpg"_s.arg(i);
        m_data->items.insert(it.id, it);
        open(it.id);
        QCOMPARE(m_screen->header()->pageDotCount(), dots);
        // Moves the pager first, so the zoom has to open at the photo on show and not at the first
        // one.
        m_screen->header()->setCurrentIndex(openAt);
        auto *pager = requireChild<QWidget>(m_screen, u"detail-pager"_s);
        tap(pager);
        auto *zoom = requireChild<ImageZoomOverlay>(m_window.get(), u"zoom-overlay"_s);
        QCOMPARE(zoom->currentIndex(), openAt);
        QCOMPARE(zoom->counterText(), counter);
        QTest::keyClick(zoom, Qt::Key_Plus);
        QVERIFY(zoom->zoom() > 1.0);
        // Twelve more presses are meant to run into the upper limit; the zoom must stop exactly
        // there and not pass it.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(zoom, Qt::Key_Plus);
        QCOMPARE(zoom->zoom(), ImageZoomOverlay::maxZoom);
        QTest::keyClick(zoom, Qt::Key_Right);
        // Moving right stops at the last photo. With one photo min(0 + 1, 0) stays 0; with three,
        // opened at 1, min(2, 2) gives 2.
        QCOMPARE(zoom->currentIndex(), std::min(openAt + 1, photos - 1));
        // The guard turns null once the overlay is deleted, so the wait below proves it is really
        // gone and not just hidden. The raw pointer must not be used after Escape.
        QPointer<ImageZoomOverlay> guard(zoom);
        QTest::keyClick(zoom, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !guard; }));
    }

    void photolessItemOpensNoZoom()
    {
        m_data->items.insert(u"i1"_s, item(u"i1"_s, u"PM-1"_s));
        open(u"i1"_s);
        tap(requireChild<QWidget>(m_screen, u"detail-pager"_s));
        QVERIFY(!m_window->findChild<ImageZoomOverlay *>());
        // The photo area starts at the top, as high as 4/3 of its width allows (at most 720).
        CatalogDetailHeader *header = m_screen->header();
        // The header's top left corner in screen coordinates: y = 0 means that no bar or margin
        // lies above the photo.
        QCOMPARE(header->mapTo(m_screen, QPoint()).y(), 0);
        QCOMPARE(header->height(), CatalogDetailHeader::expandedHeight(header->width()));
    }

    void dimensionRows_data()
    {
        QTest::addColumn<Json>("dimensions");
        QTest::addColumn<QStringList>("rows");
        // One known size is enough for a row, and a missing one shows as a dash in its place.
        QTest::newRow("height only") << Json { { "stelaH", 1200 } } << QStringList { u"Стела: — × 1200 × — мм"_s };
        // Whole numbers print without decimals, even when given as 600.0, while 80.5 keeps its
        // fraction. Each part gets its own row, in the order stela, tumba, tsvetnik.
        QTest::newRow("all parts") << Json { { "stelaW", 600.0 }, { "stelaH", 1200 }, { "stelaD", 80.5 },
            { "tumbaW", 700 }, { "tsvetnikD", 1000 } }
                                   << QStringList { u"Стела: 600 × 1200 × 80.5 мм"_s,
                                          u"Тумба: 700 × — × — мм"_s, u"Цветник: — × — × 1000 мм"_s };
        // A null counts as missing, so the stela has no size left and gets no row; keys that name
        // no part, such as weight, are ignored.
        QTest::newRow("nulls and others") << Json { { "stelaW", nullptr }, { "weight", 5 } } << QStringList {};
    }

    void dimensionRows()
    {
        QFETCH(Json, dimensions);
        QFETCH(QStringList, rows);
        QStringList shown;
        // The namespace is needed: inside the class the plain name would find this test method
        // instead of the function under test.
        for (const DimensionRow &row : lapidor::dimensionRows(dimensions))
            shown << row.label + u": "_s + row.text;
        QCOMPARE(shown, rows);
    }

    void componentIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("stela") << u"Стела гранитная"_s << u"view_column"_s;
        // Upper case checks that matching ignores case, and the row above that the word may stand
        // within a longer name.
        QTest::newRow("pedestal") << u"ТУМБА"_s << u"table_bar"_s;
        QTest::newRow("flower bed") << u"Цветник"_s << u"local_florist"_s;
        QTest::newRow("fence") << u"Ограда"_s << u"fence"_s;
        QTest::newRow("slab") << u"Плитка"_s << u"crop_landscape"_s;
        // A name that matches no known part gets the general icon.
        QTest::newRow("other") << u"Ваза"_s << u"extension"_s;
    }

    void componentIcons()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(componentIcon(name), icon);
    }

    void manufacturerContacts()
    {
        const auto manufacturer = CatalogManufacturer::fromJson(Json { { "id", "m1" },
            { "name", "Гранит-Мастер" }, { "website", "https://granit.example/" },
            { "contactsUrl", "https://granit.example/" }, { "phone", "+375291234567" },
            { "email", "info@granit.example" }, { "verifiedAt", "2025-03-05" } });
        QVERIFY(manufacturer);
        QWidget window;
        auto *card = new ManufacturerCard(*m_container, *manufacturer, &window);
        window.resize(500, 500);
        window.show();
        // Four contact values are given but the website and the contacts address are the same, so
        // they make one entry: 4 - 1 = 3.
        QCOMPARE(card->contacts().size(), 3);
        QCOMPARE(requireChild<QLabel>(card, u"manufacturer-contact-0"_s)->text(), u"https://granit.example/"_s);
        QCOMPARE(requireChild<QLabel>(card, u"manufacturer-contact-1"_s)->text(), u"+375291234567"_s);
        QCOMPARE(requireChild<QLabel>(card, u"manufacturer-contact-2"_s)->text(), u"info@granit.example"_s);
        QCOMPARE(requireChild<QLabel>(card, u"manufacturer-verified"_s)->text(), u"Контакты проверены: 05.03.2025"_s);

        // Entry 1 is the phone and entry 2 the mail address. Both are shown as plain text but must
        // be opened with the tel: and mailto: schemes.
        tap(requireChild<QToolButton>(card, u"manufacturer-open-1"_s));
        tap(requireChild<QToolButton>(card, u"manufacturer-open-2"_s));
        QVERIFY(waitUntil([this] { return m_launcher->launched().size() == 2; }));
        QCOMPARE(m_launcher->launched(), (QList<QUrl> { QUrl(u"tel:+375291234567"_s), QUrl(u"mailto:info@granit.example"_s) }));
        QVERIFY(!SnackBar::current(&window));

        // Not opened, or failing: the user is told to copy it.
        for (const bool throws : { false, true }) {
            // The launcher first reports that nothing was opened, then fails with an error. Both
            // must end in the same notice.
            m_launcher->setResult(false);
            m_launcher->setFailure(throws ? std::optional<QString>(u"no handler"_s) : std::nullopt);
            tap(requireChild<QToolButton>(card, u"manufacturer-open-0"_s));
            QVERIFY(waitUntil([&] { return SnackBar::current(&window) != nullptr; }));
            QCOMPARE(SnackBar::current(&window)->text(), u"Не удалось открыть контакт. Скопируйте его из карточки."_s);
            // Removed so that the second round waits for a new notice; the old one would satisfy
            // its check at once.
            delete SnackBar::current(&window);
        }
    }

    void manufacturerWithOnlyAName()
    {
        const auto manufacturer = CatalogManufacturer::fromJson(Json { { "id", "m1" }, { "name", "Камнерез" } });
        QVERIFY(manufacturer);
        ManufacturerCard card(*m_container, *manufacturer);
        QVERIFY(card.contacts().isEmpty());
        // The heading, the name and the advice to ask the manufacturer remain, and nothing is
        // shown in place of the missing contacts or check date.
        QCOMPARE(labelTexts(&card), (QStringList { u"Производитель"_s, u"Камнерез"_s,
                                        u"Цену, наличие, состав поставки и доставку уточните у производителя."_s }));
        QVERIFY(!card.findChild<QToolButton *>());
    }
};

LAPIDOR_TEST_MAIN(TestCatalogDetailScreen)
} // namespace tst_catalog_detail_screen
#include "tst_catalog_detail_screen.moc"
