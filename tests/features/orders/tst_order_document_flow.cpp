/*
 * Runs the order document flow from opening a document to closing its PDF view, with a fake
 * backend, clock, printer and share sheet standing in for the real services. A test sets the
 * server's answers, starts the flow with open(), waits for the view over the host widget, presses
 * its buttons and reads the bytes the fake printer received back through poppler's command-line
 * tools. The slots share the fixture that init() rebuilds for every row, so changes to the
 * server's answers must come after init() and before open(). Refusals take the other path: the run
 * ends without a view and a timed notice is shown on the host. The last slots call the helper
 * functions directly, without a full run.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/platform/print_service_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/theme_controller.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/data/payments_local_datasource.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/order_detail_screen.h"
#include "features/orders/presentation/order_document_data.h"
#include "features/orders/presentation/order_document_flow.h"
#include "features/orders/presentation/order_pdf_view_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_print_service.h"
#include "support/fake_secure_store.h"
#include "support/fake_share_service.h"
#include "support/fixed_auth.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_order_document_flow {

namespace {

// The versions and events paths contain "o-1", the id sampleOrder() gives its order; change one
// and the other must follow, or the requests reach paths with no answer set.
const QString docNumberPath = u"/api/documents/doc-number"_s;
const QString versionsPath = u"/api/orders/o-1/versions"_s;
const QString paymentsPath = u"/api/finance/payments"_s;
const QString kpEventsPath = u"/api/orders/o-1/kp-events"_s;

// The line total is computed from quantity and price, so a line cannot disagree with itself: qty 1
// at 700 gives 700. The order id is fixed to "o-1" to match sampleOrder().
OrderItem docLine(const QString &name, double qty, double unit)
{
    OrderItem item;
    item.id = name + u"-line"_s;
    item.orderId = u"o-1"_s;
    item.code = u"PM-1"_s;
    item.name = name;
    item.uom = u"шт"_s;
    item.qty = qty;
    item.unitPrice = unit;
    item.totalPrice = qty * unit;
    return item;
}

// A legal entity's order of 1000 BYN: a stela and its installation.
Order sampleOrder()
{
    // Many expected texts rest on these figures: the lines add up to 700 + 300 = 1000, which is
    // also totalAmount, becomes 100000 kopecks in the sent event, and leaves 600 due after a
    // payment of 400.
    Order order;
    order.id = u"o-1"_s;
    order.orderNumber = u"ORD-1001"_s;
    order.customerId = u"c-1"_s;
    order.status = OrderStatus::contract;
    order.totalAmount = 1000;
    order.currency = u"BYN"_s;
    Customer customer;
    customer.id = u"c-1"_s;
    customer.fullName = u"ООО «Мемориал-Строй»"_s;
    customer.phone = u"+375 17 388-41-20"_s;
    order.customer = customer;
    order.items = { docLine(u"Стела гранитная"_s, 1, 700), docLine(u"Установка памятника"_s, 1, 300) };
    return order;
}

// A null QString as code becomes an empty string in the JSON, which is how the tests describe a
// field without a code. Passing active as false describes a field that is switched off.
Json fieldJson(const QString &id, const QString &code, const QString &label, bool active = true)
{
    return Json { { "id", id.toStdString() }, { "entity", "customer" },
        { "label", label.toStdString() }, { "type", "text" }, { "options", Json::array() },
        { "sort", 1 }, { "active", active }, { "code", code.toStdString() },
        { "sensitive", false }, { "required", false } };
}

// The amount is passed as Json and goes in unchanged. There is no createdAt or updatedAt here;
// cachePayments() adds them for the rows it puts in the cache.
Json paymentJson(const QString &id, const Json &amount, const QString &currency,
    const QString &status = u"COMPLETED"_s)
{
    return Json { { "id", id.toStdString() }, { "orderId", "o-1" }, { "amount", amount },
        { "method", "CASH" }, { "status", status.toStdString() },
        { "currency", currency.toStdString() }, { "reference", nullptr },
        { "paidAt", "2026-01-10T10:00:00.000Z" } };
}

// Despite the name, the format argument selects the encoder, so "JPG" yields JPEG bytes. The
// pixels of a new QImage are uninitialised until fill(), and RGB32 has no alpha channel.
QByteArray pngOf(QSize size, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PDF written to a file of its own, read back with poppler's tools.
struct PdfReadBack
{
    // Must be declared before path: members are initialised in declaration order, and path is
    // derived from this directory. The directory and the PDF in it are removed with the object, so
    // the object has to live as long as the tools are run on it.
    QTemporaryDir dir;
    QString path;

    explicit PdfReadBack(const QByteArray &bytes)
        : path(dir.filePath(u"doc.pdf"_s))
    {
        // The QFile closes when the constructor ends, which flushes the bytes to disk before a
        // tool is started on the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the PDF");
    }

    // A tool that fails or needs more than 30 seconds only logs a warning, and whatever it printed
    // is still returned. The caller's comparison then fails on the missing text, with the warning
    // in the log to explain it.
    QString run(const QString &tool, QStringList args) const
    {
        QProcess process;
        process.start(tool, args);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            qWarning().noquote() << tool << "failed:" << process.readAllStandardError();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Blanks collapsed: justified gaps and line breaks read back as single spaces.
    QString text() const
    {
        return run(u"pdftotext"_s, { u"-enc"_s, u"UTF-8"_s, path, u"-"_s }).simplified();
    }

    // The pictures placed on the pages (an alpha mask is no picture of its own).
    int images() const
    {
        int count = 0;
        // In the listing the third column is the type. The heading row has "type" there, the row
        // of dashes is a single column and a mask is listed as "smask", so none of them adds to
        // the count.
        for (const QString &line : run(u"pdfimages"_s, { u"-list"_s, path }).split(u'\n')) {
            const QStringList columns = line.simplified().split(u' ');
            count += columns.size() > 2 && columns[2] == u"image"_s;
        }
        return count;
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after each row of a slot, and a slot's _data partner
// supplies its rows. Q_OBJECT in a .cpp file is why the generated .moc is included at the end.
class TestOrderDocumentFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    // Has to exist before makeContainer(), which reads its base URL, and is released after the
    // container that talks to it.
    std::unique_ptr<FakeBackend> m_server;
    std::shared_ptr<FakeClock> m_clock;
    // Belongs to the test object and not to the per-row fixture, so each container made here opens
    // the same database file.
    QTemporaryDir m_databaseDir;
    std::shared_ptr<FakePrintService> m_print;
    std::shared_ptr<FakeShareService> m_share;
    // Runs hold this by reference, so it may be replaced only before open() is called.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_host;
    // A real order detail asks the server for its own things.
    bool m_detailShown = false;

    // Builds a container whose outside services are the fixture's fakes. It may be called again
    // within a test to change the session or the connectivity; the new container then replaces the
    // one init() made, while the server, clock, printer and share fakes stay the same objects.
    void makeContainer(AuthState session, bool online = true)
    {
        auto secrets = std::make_shared<FakeSecureStore>();
        // The token must equal the one init() tells the server to require, otherwise requests are
        // not accepted.
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        // Copied into a local, like the database path below, so that the database factory captures
        // its own values and does not reach back through the test object.
        auto clock = m_clock;
        // A file of the test's own, never the user's database.
        const QString databasePath = m_databaseDir.filePath(u"lapidor.db"_s);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
            isOnlineProvider.overrideWithValue(online),
            appDatabaseProvider.overrideWith([clock, databasePath](Ref &) {
                return std::make_shared<AppDatabase>(createDatabaseConnection(databasePath), clock);
            }),
            printServiceProvider.overrideWithValue(std::shared_ptr<PrintService>(m_print)),
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
        });
    }

    // The answers of a server with nothing special: a number, no versions yet, no payments, no
    // custom fields, the organisation's requisites, ERIP not set up.
    void serveDefaults()
    {
        // Whatever the request asks for, the number is "7/2026", so tests using these defaults
        // cannot tell a contract's number from an invoice's. serveKeptNumbers() is for tests that
        // must.
        m_server->on(u"POST"_s, docNumberPath, FakeReply::json(Json { { "number", "7/2026" } }));
        // A null number means that none has been issued yet. Reading and issuing share one path
        // and differ only in the method.
        m_server->on(u"GET"_s, docNumberPath, FakeReply::json(Json { { "number", nullptr } }));
        m_server->on(u"GET"_s, versionsPath, FakeReply::json(Json { { "items", Json::array() } }));
        m_server->on(u"POST"_s, versionsPath, FakeReply::json(Json::object()));
        servePayments(Json::array());
        m_server->on(u"GET"_s, u"/api/custom-fields/fields"_s, FakeReply::json(Json::array()));
        m_server->on(u"GET"_s, u"/api/custom-fields/values"_s,
            FakeReply::json(Json { { "values", Json::object() } }));
        m_server->on(u"GET"_s, u"/api/settings/orgRequisites"_s,
            FakeReply::json(Json { { "value",
                { { "companyName", "ООО «Гранит-Мастер»" }, { "unp", "190000001" },
                    { "bankName", "ОАО «Приорбанк»" },
                    { "account", "BY20PJCB30120123451000000933" } } } }));
        // With a null value here and no invoices below, ERIP counts as not set up; serveErip()
        // sets new answers for both paths.
        m_server->on(u"GET"_s, u"/api/settings/erip"_s, FakeReply::json(Json { { "value", nullptr } }));
        m_server->on(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s, FakeReply::json(Json::array()));
        m_server->on(u"POST"_s, kpEventsPath, FakeReply::json(Json::object()));
    }

    // As the server keeps them: one number per order and kind, both contract forms sharing
    // one; the numbers issued so far can be read without issuing one.
    void serveKeptNumbers()
    {
        // Both handlers take the lock before they touch the map or the counter. Starting from 11
        // makes the first number issued "12/2026", which cannot be confused with the "7/2026" of
        // the defaults.
        struct Book
        {
            std::mutex lock;
            std::map<std::string, std::string> numbers;
            int last = 11;
        };
        // Shared ownership, because the two handlers stored in the server go on using the book
        // after this function has returned.
        auto book = std::make_shared<Book>();
        // Order and kind are joined into one key. "contract_jur" is folded into "contract", so
        // both forms give "o-1|contract" and therefore share one number, while an invoice gets
        // "o-1|invoice".
        const auto key = [](const QString &orderId, const QString &kind) {
            return orderId.toStdString() + '|'
                + (kind == u"contract_jur"_s ? u"contract"_s : kind).toStdString();
        };
        m_server->on(u"POST"_s, docNumberPath, [book, key](const RecordedRequest &request) {
            const Json body = request.json();
            // A request without a docType is taken as one for the contract, here and in the
            // reading handler below; the two must agree or a number issued by one would not be
            // found by the other.
            const std::string id = key(asString(body["orderId"]),
                body.contains("docType") ? asString(body["docType"]) : u"contract"_s);
            std::lock_guard guard(book->lock);
            // try_emplace leaves an existing entry alone and reports whether it added one, so the
            // counter moves only for a new key. The first contract request stores "12/2026", a
            // second returns the same text, and the next new kind gets "13/2026".
            auto [it, added] = book->numbers.try_emplace(id);
            if (added)
                it->second = std::to_string(++book->last) + "/2026";
            return FakeReply::json(Json { { "number", it->second } });
        });
        m_server->on(u"GET"_s, docNumberPath, [book, key](const RecordedRequest &request) {
            const std::string id = key(request.queryValue(u"orderId"_s).value_or(QString()),
                request.queryValue(u"docType"_s).value_or(u"contract"_s));
            std::lock_guard guard(book->lock);
            // find() and not operator[], which would insert an empty entry; the next POST would
            // then see the key as known and answer with an empty number.
            const auto it = book->numbers.find(id);
            return FakeReply::json(Json {
                { "number", it == book->numbers.end() ? Json(nullptr) : Json(it->second) } });
        });
    }

    // Without a total the list is reported as complete. A total larger than the number of items
    // describes a truncated list, such as one payment sent with a total of 730.
    void servePayments(const Json &items, std::optional<int> total = std::nullopt)
    {
        m_server->on(u"GET"_s, paymentsPath,
            FakeReply::json(Json { { "items", items },
                { "total", total.value_or(int(items.size())) }, { "page", 1 }, { "pageSize", 500 },
                { "pages", 1 } }));
    }

    // The payments as the synchronisation left them in the container's cache.
    void cachePayments(const QList<Json> &payments)
    {
        // Writes through the current container, so a test that needs its own container has to make
        // it first.
        const auto local = m_container->read(paymentsLocalDatasourceProvider);
        // Taken by value because each payment gets two timestamps before it is stored.
        for (Json payment : payments) {
            payment["createdAt"] = "2026-01-10T10:00:00.000Z";
            payment["updatedAt"] = "2026-01-10T10:00:00.000Z";
            runTask(local->cachePayment(asString(payment["id"]), cachedPaymentJson(payment)));
        }
    }

    // ERIP set up, with one open server invoice whose QR is qrBase64.
    void serveErip(const QString &qrBase64)
    {
        m_server->on(u"GET"_s, u"/api/settings/erip"_s,
            FakeReply::json(Json { { "value",
                { { "servicePath", "Расчёт → Ритуальные услуги → Гранит-Мастер" },
                    { "serviceCode", "4445551" }, { "accountPrefix", "" }, { "payDays", 5 } } } }));
        m_server->on(u"GET"_s, u"/api/orders/o-1/erip-invoices"_s,
            FakeReply::json(Json::array({ Json { { "id", "inv-1" }, { "invoiceNo", "EP-5501" },
                { "accountNo", "990077001" }, { "amount", 600 }, { "currency", "BYN" },
                { "status", 1 }, { "statusLabel", "Ожидает оплаты" }, { "isOpen", true },
                { "invoiceUrl", "https://pay.example.by/inv-1" },
                { "createdAt", "2026-01-14T08:00:00.000Z" } } })));
        m_server->on(u"GET"_s, u"/api/erip-invoices/inv-1/qr"_s,
            FakeReply::json(Json { { "qrBase64", qrBase64.toStdString() } }));
    }

    // One run of the flow: the task, and whether it has ended (shared with the task, which
    // must not hold the run itself).
    struct Run
    {
        // Starts as false and turns true only when the flow returns normally. Being shared, the
        // flag stays valid for the coroutine whichever of run and task goes first.
        std::shared_ptr<bool> ended = std::make_shared<bool>(false);
        QCoro::Task<void> task;
        bool finished() const { return *ended; }
    };

    // Order and flag are taken by value, so they live in the coroutine's frame across suspensions.
    // The host and the container are only referred to and must outlive the run. If the flow
    // throws, the flag is never set and a wait on finished() times out.
    static QCoro::Task<void> openAndMark(QWidget *host, ProviderContainer &container, Order order,
        DocumentType type, std::shared_ptr<bool> ended)
    {
        co_await openOrderDocument(host, container, std::move(order), type);
        *ended = true;
    }

    // QCoro tasks start at once, so the flow has already run up to its first suspension when this
    // returns. The server's answers and the container must therefore be final before the call.
    // Without a host argument the document opens over m_host.
    std::shared_ptr<Run> open(DocumentType type, Order order = sampleOrder(), QWidget *host = nullptr)
    {
        auto run = std::make_shared<Run>();
        run->task = openAndMark(
            host ? host : m_host.get(), *m_container, std::move(order), type, run->ended);
        return run;
    }

    // The view the flow opened over the host, once the document is built.
    OrderPdfViewScreen *waitForView()
    {
        // The search covers the host's whole subtree and takes the first view it finds, so an
        // earlier view must be closed before the next run. After 20 seconds without one the result
        // is null, which callers check before using it.
        OrderPdfViewScreen *view = nullptr;
        waitUntil([&] { return (view = m_host->findChild<OrderPdfViewScreen *>()) != nullptr; },
            20000);
        return view;
    }

    void press(OrderPdfViewScreen *view, const QString &action)
    {
        auto *button = requireChild<QPushButton>(view, u"pdf-preview-"_s + action);
        // Print jobs and shared files are counted together, so one helper serves both buttons. The
        // press is complete when the sum has grown by exactly one; until then the last job could
        // still be an earlier document.
        const qsizetype before = m_print->jobs().size() + m_share->sharedFiles().size();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_print->jobs().size() + m_share->sharedFiles().size(), before + 1);
    }

    // The bytes the view was given, as the printer received them; the view is closed after.
    QByteArray printAndClose(OrderPdfViewScreen *view, const std::shared_ptr<Run> &run)
    {
        press(view, u"print"_s);
        const QByteArray pdf = m_print->jobs().constLast().pdf;
        // The flow ends only once its view is closed, so going back comes before the wait for the
        // run. Tests that open several documents in a row depend on this.
        QTest::mouseClick(requireChild<QToolButton>(view, u"page-back"_s), Qt::LeftButton);
        waitUntil([&] { return run->finished(); });
        return pdf;
    }

    QString viewTitle(OrderPdfViewScreen *view)
    {
        return requireChild<QLabel>(view, u"page-title"_s)->accessibleName();
    }

private Q_SLOTS:
    // One theme serves the whole test run; the rest of the fixture is rebuilt for every row.
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }

    void init()
    {
        // Reset for each row, so that a test which shows an order detail does not switch off the
        // check for unexpected requests in later ones.
        m_detailShown = false;
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        m_print = std::make_shared<FakePrintService>();
        m_share = std::make_shared<FakeShareService>();
        // The server, clock, printer and share service must already exist, as the container takes
        // its overrides from them.
        makeContainer(signedInAs(u"MANAGER"_s));
        serveDefaults();
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 800);
        m_host->show();
        // The buttons are pressed with simulated mouse clicks, so the host has to be on screen
        // before a test begins.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        // Widgets go first because they were built with references to the container, then the
        // container, and the server last, since its list of unexpected requests is still read in
        // between.
        m_host.reset();
        m_container.reset();
        QVERIFY2(m_detailShown || m_server->unexpectedRequests().isEmpty(),
            qPrintable(m_server->unexpectedRequests().join(u'\n')));
        m_server.reset();
    }

    // Follows custom values from field ids to codes to printed lines. The value of "unp" is stored
    // with blanks around it: the expected "УНП 192837465," has its comma directly after the
    // digits, so the trailing blank must be trimmed, as collapsing blanks in the read-back text
    // would still leave one.
    void legalContractPrintsRequisitesFromFieldsKeyedById()
    {
        // As the server stores them: values under field ids; one field without a code and one
        // switched off are not requisites.
        m_server->on(u"GET"_s, u"/api/custom-fields/fields"_s,
            FakeReply::json(Json::array({ fieldJson(u"f-1"_s, u"unp"_s, u"УНП"_s),
                fieldJson(u"f-2"_s, u"bank"_s, u"Банк"_s),
                fieldJson(u"f-3"_s, u"account"_s, u"Счёт"_s),
                fieldJson(u"f-4"_s, u"bik"_s, u"БИК"_s),
                fieldJson(u"f-5"_s, u"legal_address"_s, u"Юр. адрес"_s),
                fieldJson(u"f-6"_s, u"signer"_s, u"Подписант"_s),
                fieldJson(u"f-7"_s, u"sign_basis"_s, u"Основание"_s),
                fieldJson(u"f-8"_s, u"email"_s, u"Почта"_s, false),
                fieldJson(u"f-9"_s, QString(), u"Заметка"_s) })));
        m_server->on(u"GET"_s, QRegularExpression(u"/api/custom-fields/values"_s),
            [](const RecordedRequest &request) {
                // Only a request for the customer's values gets data. Values asked for any other
                // entity come back empty, so the requisites below can have come only from the
                // customer.
                if (request.queryValue(u"entity"_s) != u"customer"_s)
                    return FakeReply::json(Json { { "values", Json::object() } });
                return FakeReply::json(Json { { "values",
                    { { "f-1", " 192837465 " }, { "f-2", "ОАО «Белагропромбанк»" },
                        { "f-3", "BY61BAPB30122418400100000000" }, { "f-4", "BAPBBY2X" },
                        { "f-5", "г. Минск, ул. Кирова, 8" },
                        { "f-6", "директора Савицкого А. Н." }, { "f-7", "Устава" },
                        { "f-8", "old@memorial.by" }, { "f-9", "unp" } } } });
            });

        auto run = open(DocumentType::contractJur);
        OrderPdfViewScreen *view = waitForView();
        QVERIFY(view);
        QCOMPARE(viewTitle(view), u"Договор юрлица № 7/2026"_s);
        const QString text = PdfReadBack(printAndClose(view, run)).text();
        for (const QString &expected :
            { u"ДОГОВОР № 7/2026"_s, u"ООО «Мемориал-Строй», УНП 192837465, в лице директора Савицкого А. Н., действующего на основании Устава"_s,
                u"Банк: ОАО «Белагропромбанк»"_s, u"Расчётный счёт: BY61BAPB30122418400100000000"_s,
                u"БИК: BAPBBY2X"_s, u"Юридический адрес: г. Минск, ул. Кирова, 8"_s,
                // The switched-off field prints nothing.
                u"E-mail: _______________"_s, u"ООО «Гранит-Мастер», УНП 190000001"_s })
            QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_s + text));
        // Checked apart from the blank e-mail line, since the old address could otherwise turn up
        // elsewhere in the text unnoticed.
        QVERIFY(!text.contains(u"old@memorial.by"_s));

        // The version of the estimate printed on it.
        const QList<RecordedRequest> versions = m_server->requests(u"POST"_s, versionsPath);
        // Exactly one version is recorded for the document, and its snapshot carries the number
        // printed on it. The document type is sent as "contract_jur", both here and in the request
        // for the number; joining the two contract forms is left to the server.
        QCOMPARE(versions.size(), 1);
        QCOMPARE(versions.first().json()["snapshot"]["docType"], Json("contract_jur"));
        QCOMPARE(versions.first().json()["snapshot"]["docNumber"], Json("7/2026"));
        QCOMPARE(m_server->requests(u"POST"_s, docNumberPath).first().json(),
            Json({ { "orderId", "o-1" }, { "docType", "contract_jur" } }));
    }

    // Opened twice, the contract keeps its number; the invoice and the act have numbers of
    // their own and cite the contract's; the quote cites it once it exists and issues none.
    void documentsAgreeOnTheContractNumber()
    {
        serveKeptNumbers();
        // The quote stands first and last on purpose: before any contract its reference is a blank
        // line, and afterwards it reads "12/2026". The contract appears twice in a row to show
        // that a second opening does not use up "13/2026", which goes to the invoice.
        const QList<DocumentType> order { DocumentType::quote, DocumentType::contract,
            DocumentType::contract, DocumentType::invoice, DocumentType::act, DocumentType::quote };
        QStringList titles;
        QStringList texts;
        for (DocumentType type : order) {
            auto run = open(type);
            OrderPdfViewScreen *view = waitForView();
            QVERIFY(view);
            titles << viewTitle(view);
            texts << PdfReadBack(printAndClose(view, run)).text();
        }
        QCOMPARE(titles,
            QStringList({ u"Смета № ORD-1001"_s, u"Договор № 12/2026"_s, u"Договор № 12/2026"_s,
                u"Счёт № 13/2026"_s, u"Акт № 14/2026"_s, u"Смета № ORD-1001"_s }));
        // Each pair holds an index into the list of opened documents and a text expected in it;
        // invoice and act appear twice, for their own number and for the contract's.
        const QList<QPair<int, QString>> expected {
            { 0, u"Приложение № 1 к договору № _______________"_s }, { 1, u"ДОГОВОР № 12/2026"_s },
            { 2, u"ДОГОВОР № 12/2026"_s }, { 3, u"№ 13/2026"_s },
            { 3, u"Назначение платежа: Оплата по договору № 12/2026"_s }, { 4, u"№ 14/2026"_s },
            { 4, u"Договор: № 12/2026"_s }, { 5, u"Приложение № 1 к договору № 12/2026"_s }
        };
        for (const auto &[index, text] : expected)
            QVERIFY2(texts[index].contains(text), qPrintable(text + u"\n---\n"_s + texts[index]));
        // Contract twice, invoice and act each with the contract's: the quotes only read.
        QCOMPARE(m_server->requests(u"POST"_s, docNumberPath).size(), 6);
        // One read for each of the two quotes; the other documents obtain the contract's number by
        // POST.
        QCOMPARE(m_server->requests(u"GET"_s, docNumberPath).size(), 2);
    }

    void invoiceCarriesTheEripBlockAndTheAmountDue_data()
    {
        QTest::addColumn<QString>("qrBase64");
        // The expected count includes the logo: 2 means logo and QR, 1 means the logo alone
        // because the QR was left out.
        QTest::addColumn<int>("images");
        const auto base64 = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); };
        QTest::newRow("readable QR") << base64(pngOf(QSize(160, 160))) << 2;
        // Only the width is over the limit, by a single pixel, so one side too large is enough.
        // The two rows below fail at different stages: the first decodes from Base64 but is no
        // picture, the second is not Base64 at all. In each case the invoice is still built.
        QTest::newRow("QR larger than 2048: left out") << base64(pngOf(QSize(2049, 16))) << 1;
        QTest::newRow("garbage bytes: left out") << base64("GIF89a but not really a picture") << 1;
        QTest::newRow("not Base64: left out") << u"@@@ not base64 @@@"_s << 1;
    }

    void invoiceCarriesTheEripBlockAndTheAmountDue()
    {
        QFETCH(QString, qrBase64);
        QFETCH(int, images);
        // With 1000 ordered and 400 BYN paid, 600 remains due. Counting the 50 USD would give 450
        // paid, and counting the refund 700, so either mistake changes both printed sums.
        serveErip(qrBase64);
        // 400 paid in the order's currency; the dollars and the refund do not count.
        servePayments(Json::array({ paymentJson(u"p-1"_s, 400, u"BYN"_s),
            paymentJson(u"p-2"_s, 50, u"USD"_s),
            paymentJson(u"p-3"_s, 300, u"BYN"_s, u"REFUNDED"_s) }));

        auto run = open(DocumentType::invoice);
        OrderPdfViewScreen *view = waitForView();
        QVERIFY(view);
        QCOMPARE(viewTitle(view), u"Счёт № 7/2026"_s);
        // Kept in a variable because the same file is read twice, once for its text and once for
        // its pictures.
        const PdfReadBack pdf(printAndClose(view, run));
        const QString text = pdf.text();
        // The phone in the form every screen shows it.
        for (const QString &expected : { u"Телефон: +375 (17) 388-41-20"_s,
                 u"Оплачено: 400.00 BYN"_s, u"К ОПЛАТЕ: 600.00 BYN"_s,
                 u"Оплата через ЕРИП"_s, u"Номер для оплаты: 990077001"_s,
                 u"Сумма: 600.00 BYN"_s, u"Код услуги: 4445551"_s })
            QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_s + text));
        // The logo, and the QR when it could be read.
        QCOMPARE(pdf.images(), images);
    }

    void refusalsShowTheirTextForSixSeconds_data()
    {
        // The type travels as an int and is cast back in the test. The situation is a plain key
        // which the test body turns into changes of the order, the server's answers or the
        // session.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("notice");
        QTest::newRow("contract without the customer record")
            << int(DocumentType::contract) << u"customer missing"_s
            << u"Данные заказчика недоступны (запись скрыта или повреждена): Договор без реквизитов стороны сделки не формируется. Восстановите клиента в справочнике."_s;
        QTest::newRow("act without the customer record")
            << int(DocumentType::act) << u"customer missing"_s
            << u"Данные заказчика недоступны (запись скрыта или повреждена): Акт без реквизитов стороны сделки не формируется. Восстановите клиента в справочнике."_s;
        QTest::newRow("truncated payments")
            << int(DocumentType::invoice) << u"truncated"_s
            << u"Платежей по заказу больше, чем помещается в одну выборку: сумму «Оплачено» подтвердить нельзя. Документ не сформирован."_s;
        QTest::newRow("number refused")
            << int(DocumentType::invoice) << u"number 403"_s
            << u"Счёт не сформирован: Номер договора выдаёт руководитель или администратор."_s;
        QTest::newRow("number without connection")
            << int(DocumentType::act) << u"number 503"_s
            << u"Акт не сформирован: Номер документа выдаётся только при связи с сервером. Смету можно сформировать и сейчас."_s;
        QTest::newRow("no organisation") << int(DocumentType::consent) << u"signed out"_s
                                         << u"Согласие на ПД не сформирован: Организация не определена."_s;
    }

    void refusalsShowTheirTextForSixSeconds()
    {
        QFETCH(int, type);
        QFETCH(QString, situation);
        QFETCH(QString, notice);
        // A copy for this row: the customer can be removed from it without affecting other tests.
        Order order = sampleOrder();
        if (situation == u"customer missing")
            order.customer.reset();
        else if (situation == u"truncated")
            servePayments(Json::array({ paymentJson(u"p-1"_s, 400, u"BYN"_s) }), 730);
        else if (situation == u"number 403")
            m_server->on(u"POST"_s, docNumberPath, FakeReply::json(Json::object(), 403));
        else if (situation == u"number 503")
            m_server->on(u"POST"_s, docNumberPath, FakeReply::json(Json::object(), 503));
        else if (situation == u"signed out")
            makeContainer(AuthState::cleared());

        auto run = open(DocumentType(type), order);
        // The run ends while the notice is still up: the clock has not been moved yet, so the flow
        // does not wait for the notice to go away.
        QVERIFY(waitUntil([&] { return run->finished(); }));
        QCOMPARE(latestSnackText(m_host.get()), notice);
        QVERIFY(!m_host->findChild<OrderPdfViewScreen *>());
        // A missing customer is found before anything is asked of the server, so no document
        // number is used up for a refused document.
        if (situation == u"customer missing")
            QCOMPARE(m_server->requestCount(), 0);
        // Holds for every row: the refusal comes before the organisation's requisites are fetched.
        QCOMPARE(m_server->requests(u"GET"_s, u"/api/settings/orgRequisites"_s).size(), 0);

        // The notice must survive 5999 ms and go at 5999 + 1 = 6000 ms. Its disappearance is
        // polled, as the widget may need a turn of the event loop after the clock has moved.
        m_clock->advance(5999ms);
        QCOMPARE(latestSnackText(m_host.get()), notice);
        m_clock->advance(1ms);
        QTRY_COMPARE(latestSnackText(m_host.get()), QString());
    }

    // Payments read from the cache are not a truncated list: the document is built from them.
    void documentBuiltOnCachedPayments_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("payments"); // how the payments service fails
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("expected"); // a text of the document
        QTest::newRow("quote, payments 503")
            << int(DocumentType::quote) << u"503"_s << true << u"Стела гранитная"_s;
        QTest::newRow("quote, payments time-out")
            << int(DocumentType::quote) << u"time-out"_s << true << u"Стела гранитная"_s;
        // The server would answer 502 if it were asked, so with the connection reported as off the
        // document can only come from local data.
        QTest::newRow("quote, offline")
            << int(DocumentType::quote) << u"502"_s << false << u"Стела гранитная"_s;
        QTest::newRow("invoice, payments 503: paid from the cache")
            << int(DocumentType::invoice) << u"503"_s << true << u"Оплачено: 400.00 BYN"_s;
    }

    void documentBuiltOnCachedPayments()
    {
        QFETCH(int, type);
        QFETCH(QString, payments);
        QFETCH(bool, online);
        QFETCH(QString, expected);
        // Must come before the cache is filled, because cachePayments() writes through the
        // container in use at that moment.
        makeContainer(signedInAs(u"MANAGER"_s), online);
        // The completed 400 is what the invoice row expects as paid; if the refunded 100 were
        // counted too, it would print 500.00.
        cachePayments({ paymentJson(u"p-1"_s, 400, u"BYN"_s),
            paymentJson(u"p-2"_s, 100, u"BYN"_s, u"REFUNDED"_s) });
        // Holds back the payments answer in the time-out row. In the other rows nothing waits on
        // it, and opening it later has no effect on them.
        auto gate = std::make_shared<FakeGate>();
        if (payments == u"time-out")
            m_server->on(
                u"GET"_s, paymentsPath, FakeReply::json(Json::object()).stalled(u"gate"_s, gate));
        else
            m_server->on(u"GET"_s, paymentsPath, FakeReply::empty(payments.toInt()));

        auto run = open(DocumentType(type));
        if (payments == u"time-out") {
            // The clock may move only once the request is waiting at the gate. Advanced earlier,
            // the 30 seconds would have passed before the request was made and would not count
            // towards its time-out.
            QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
            m_clock->advance(30s);
        }
        OrderPdfViewScreen *view = waitForView();
        // Opened before the check below, which leaves the test on failure and would otherwise keep
        // the stalled answer waiting.
        gate->open();
        QVERIFY2(view, qPrintable(latestSnackText(m_host.get())));
        const QByteArray pdf = printAndClose(view, run);
        QVERIFY(pdf.startsWith("%PDF"));
        const QString text = PdfReadBack(pdf).text();
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_s + text));
    }

    void quoteWithoutCustomerRecordIsBuiltWithADash()
    {
        Order order = sampleOrder();
        // The same loss makes a contract or an act refuse. A quote is still built, with a dash in
        // the text where there is nothing to print.
        order.customer.reset();
        auto run = open(DocumentType::quote, order);
        OrderPdfViewScreen *view = waitForView();
        QVERIFY(view);
        QCOMPARE(viewTitle(view), u"Смета № ORD-1001"_s);
        const QString text = PdfReadBack(printAndClose(view, run)).text();
        QVERIFY2(text.contains(u"—"_s), qPrintable(text));
        // A quote takes no number and records no version.
        QCOMPARE(m_server->requests(u"POST"_s, docNumberPath).size(), 0);
        QCOMPARE(m_server->requests(u"POST"_s, versionsPath).size(), 0);
    }

    // Printing and sharing each count as sending the quote, so two presses record two events. The
    // figures come from sampleOrder(): 1000 BYN × 100 = 100000 kopecks, and two lines.
    void quotePrintedAndSharedRecordsTwoSentEvents()
    {
        auto run = open(DocumentType::quote);
        OrderPdfViewScreen *view = waitForView();
        QVERIFY(view);
        press(view, u"print"_s);
        press(view, u"share"_s);
        // Polled, because press() waits only for the print job or the shared file, and the event
        // may reach the server later.
        QTRY_COMPARE(m_server->requests(u"POST"_s, kpEventsPath).size(), 2);
        for (const RecordedRequest &request : m_server->requests(u"POST"_s, kpEventsPath)) {
            const Json event = request.json()["event"];
            QCOMPARE(event["type"], Json("SENT"));
            QCOMPARE(event["channel"], Json("APP"));
            QCOMPARE(event["totalKopecks"], Json(100000));
            QCOMPARE(event["lines"], Json(2));
        }
        QTest::mouseClick(requireChild<QToolButton>(view, u"page-back"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return run->finished(); }));
        // Counted again after the view is closed, to show that closing it records no third event.
        QCOMPARE(m_server->requests(u"POST"_s, kpEventsPath).size(), 2);
        QCOMPARE(latestSnackText(m_host.get()), QString());
    }

    void otherDocumentsRecordNoSentEvent()
    {
        auto run = open(DocumentType::contract);
        OrderPdfViewScreen *view = waitForView();
        QVERIFY(view);
        press(view, u"share"_s);
        // Prints as well, so both ways of sending are covered, and waits for the run to end before
        // the events are counted.
        printAndClose(view, run);
        QCOMPARE(m_server->requests(u"POST"_s, kpEventsPath).size(), 0);
    }

    void sentEventNotRecordedShowsItsNotice()
    {
        // Only recording the event fails. The quote itself is still shared, which press()
        // confirms, and the notice appears while the view is open.
        m_server->on(u"POST"_s, kpEventsPath, FakeReply::json(Json::object(), 500));
        auto run = open(DocumentType::quote);
        OrderPdfViewScreen *view = waitForView();
        QVERIFY(view);
        press(view, u"share"_s);
        QTRY_COMPARE(latestSnackText(m_host.get()),
            u"Отправка КП не записана в историю — отметьте её в «История КП»."_s);
        QTest::mouseClick(requireChild<QToolButton>(view, u"page-back"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return run->finished(); }));
    }

    void eripQrDecodeRule_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // The limit is inclusive: 2048 on both sides is accepted. The rows for 2049 wide and 3000
        // high each break it on one side only, so both dimensions must be checked.
        QTest::newRow("2048 × 2048 PNG") << pngOf(QSize(2048, 2048)) << true;
        QTest::newRow("JPEG, handed on as PNG") << pngOf(QSize(120, 120), "JPG") << true;
        QTest::newRow("2049 wide") << pngOf(QSize(2049, 10)) << false;
        QTest::newRow("3000 high") << pngOf(QSize(10, 3000)) << false;
        // The first 40 bytes hold the 8-byte signature and the 25-byte header chunk, 33 in all, so
        // the size can still be read but the pixels cannot. Checking the header alone would let
        // this picture through.
        QTest::newRow("PNG cut short") << pngOf(QSize(200, 200)).left(40) << false;
        QTest::newRow("text") << QByteArray("hello, not a picture") << false;
    }

    void eripQrDecodeRule()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QByteArray png;
        // A refusal is reported by throwing std::runtime_error. The catch branch passes only for
        // rows marked as not accepted; a normal return passes only for the accepted ones.
        try {
            png = decodeEripQrImage(QString::fromLatin1(bytes.toBase64()));
        } catch (const std::runtime_error &) {
            QVERIFY(!accepted);
            return;
        }
        QVERIFY(accepted);
        // The result must be PNG whatever came in, so the JPEG row shows that the picture is
        // encoded anew and not passed through. The line after it makes sure that the bytes decode
        // as a whole picture.
        QVERIFY(png.startsWith("\x89PNG"));
        QVERIFY(!QImage::fromData(png, "PNG").isNull());
    }

    void customValuesMapToCodes()
    {
        // One field with a code, one without and one switched off. Only the first can turn its id
        // into a code.
        const QList<CustomField> fields {
            *CustomField::fromMap(u"f-1"_s, fieldJson(u"f-1"_s, u"unp"_s, u"УНП"_s)),
            *CustomField::fromMap(u"f-2"_s, fieldJson(u"f-2"_s, QString(), u"Без кода"_s)),
            *CustomField::fromMap(u"f-3"_s, fieldJson(u"f-3"_s, u"bik"_s, u"БИК"_s, false)),
        };
        // A key that is no field id is kept: it may already be a code. The field id wins over
        // a code of the same name.
        const QMap<QString, QString> byCode = customValuesByCode(fields,
            { { u"f-1"_s, u"111"_s }, { u"f-2"_s, u"x"_s }, { u"f-3"_s, u"BIK-OFF"_s },
                { u"unp"_s, u"999"_s }, { u"signer"_s, u"директор"_s } });
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(byCode,
            (QMap<QString, QString> { { u"unp"_s, u"111"_s }, { u"signer"_s, u"директор"_s } }));
    }

    void passportLine_data()
    {
        // A null QString in the list stands for a value the customer does not have.
        QTest::addColumn<QStringList>("passport"); // number, issued by, date, personal number
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << QStringList { u"MP1234567"_s, u"Фрунзенским РУВД"_s, u"01.02.2015"_s, u"3120389A001PB1"_s }
                             << u"MP1234567, выдан Фрунзенским РУВД от 01.02.2015"_s;
        QTest::newRow("no office") << QStringList { u"MP1234567"_s, QString(), u"01.02.2015"_s, QString() }
                                   << u"MP1234567 от 01.02.2015"_s;
        // The personal number is printed only when it is all there is: in the first row it is
        // given too, yet does not appear in the line.
        QTest::newRow("personal number only") << QStringList { QString(), QString(), QString(), u"3120389A001PB1"_s }
                                              << u"личный № 3120389A001PB1"_s;
        QTest::newRow("nothing") << QStringList { QString(), QString(), QString(), QString() } << QString();
    }

    void passportLine()
    {
        QFETCH(QStringList, passport);
        QFETCH(QString, line);
        Customer customer;
        // Null becomes an absent optional, so the function sees a missing value and not an empty
        // text.
        const auto given = [](const QString &text) {
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        };
        customer.passportNumber = given(passport[0]);
        customer.passportIssuedBy = given(passport[1]);
        customer.passportIssueDate = given(passport[2]);
        customer.passportIdNumber = given(passport[3]);
        // An absent line is compared as an empty string, which is what the row with nothing given
        // expects.
        QCOMPARE(customerPassportLine(customer).value_or(QString()), line);
    }

    void staleWhenTheDetailShowsAnotherOrder()
    {
        // Switches off the check in cleanup(), because the detail screen sends requests for which
        // no answers are set.
        m_detailShown = true;
        // Declared before the detail, so it is destroyed after the screen that was built with it.
        AppRouter router(*m_container, nullptr, u"/"_s);
        OrderDetailScreen detail(*m_container, router, u"o-2"_s);
        // The button sits two levels below the detail, so the check has to climb through the
        // parents to find it. The detail itself, passed further down, counts as inside too.
        auto *card = new QWidget(&detail);
        auto *button = new QPushButton(card);
        QVERIFY(orderDocumentStale(button, u"o-1"_s));
        QVERIFY(!orderDocumentStale(button, u"o-2"_s));
        QVERIFY(!orderDocumentStale(&detail, u"o-2"_s));
        // Outside any order detail nothing is stale.
        QWidget loose;
        // A widget without a detail above it and a null pointer both give false, so documents
        // opened from elsewhere are not suppressed.
        QVERIFY(!orderDocumentStale(&loose, u"o-1"_s));
        QVERIFY(!orderDocumentStale(nullptr, u"o-1"_s));
    }

    void screenSwitchedWhileBuildingShowsNothing()
    {
        m_detailShown = true;
        AppRouter router(*m_container, nullptr, u"/"_s);
        auto *detail = new OrderDetailScreen(*m_container, router, u"o-2"_s, m_host.get());
        // The host lies inside a detail for "o-2" while the document is for "o-1". The flow must
        // then end without a view and without a notice.
        auto *card = new QWidget(detail);
        auto run = open(DocumentType::quote, sampleOrder(), card);
        QVERIFY(waitUntil([&] { return run->finished(); }));
        QVERIFY(!m_host->findChild<OrderPdfViewScreen *>());
        QCOMPARE(latestSnackText(m_host.get()), QString());
        // Deleted by hand because its parent m_host lives until cleanup(), by which time the local
        // router it was built with is gone.
        delete detail;
    }
};

LAPIDOR_TEST_MAIN(TestOrderDocumentFlow)
} // namespace tst_order_document_flow
#include "tst_order_document_flow.moc"
