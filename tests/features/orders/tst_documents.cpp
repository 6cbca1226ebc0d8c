/*
 * Tests the document features of orders with Qt Test, from the repository and number store up to
 * the documents and preview screens. A test registers canned answers by method and path, then
 * drives either a repository or a widget tree built on a provider container, and compares both
 * what is shown and what was requested. Time moves through a shared fake clock, so the search
 * wait, the retry pause and the 30 s limit are stepped through by hand. A request must have
 * reached the backend before the clock is advanced past its limit. Cleanup fails a test that sent
 * a request the backend counts as unexpected.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/pdf_preview.h"
#include "core/widgets/state_view.h"
#include "features/orders/data/doc_numbers_store.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/data/documents_repository.h"
#include "features/orders/presentation/document_preview_screen.h"
#include "features/orders/presentation/documents_screen.h"
#include "l10n/s.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_documents {

namespace {

const QString token = u"token-1"_s;

// Builds an order as the server sends it: n = 3 gives id o3, number ORD-1003 and customer c3. The
// total is text here, which is why chooseOrder() swaps in a number. Without a customer the order
// keeps customerId c0 but has no customer object.
Json orderJson(int n, bool withCustomer = true)
{
    const QString id = u"o"_s + QString::number(n);
    Json order { { "id", id }, { "orderNumber", u"ORD-"_s + QString::number(1000 + n) },
        { "customerId", withCustomer ? u"c"_s + QString::number(n) : u"c0"_s },
        { "status", "CONTRACT" }, { "totalAmount", "250.50" },
        { "createdAt", "2026-01-02T10:00:00Z" }, { "updatedAt", "2026-01-03T10:00:00Z" } };
    if (withCustomer)
        order["customer"] = Json { { "id", u"c"_s + QString::number(n) },
            { "fullName", u"Клиент "_s + QString::number(n) }, { "createdAt", "2025-12-01T10:00:00Z" },
            { "updatedAt", "2025-12-01T10:00:00Z" } };
    return order;
}

// A page of orders from o<first> on; the order named in withoutCustomer has none.
Json ordersPage(int count, qint64 total, int withoutCustomer = -1)
{
    Json orders = Json::array();
    for (int i = 1; i <= count; ++i)
        orders.push_back(orderJson(i, i != withoutCustomer));
    // Adding 19 before the division by 20 rounds the page count up: 57 orders give 76 / 20 = 3
    // pages, 3 orders give 22 / 20 = 1.
    return Json { { "orders", orders }, { "page", 1 }, { "pageSize", 20 }, { "total", total },
        { "pages", (total + 19) / 20 } };
}

QByteArray smallPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends painter and then writer before the bytes are returned. The PDF is
        // completed only when painting ends, so returning from inside the scope could hand out an
        // unfinished file.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(200, 200, u"Договор"_s);
    }
    return bytes;
}

FakeReply pdfReply()
{
    return FakeReply::text(smallPdf(), 200, "application/pdf");
}

// Taking the exception by its own type, through auto, keeps the full object in the pointer. A
// parameter of type std::exception would slice off the status or the wrapped cause.
std::exception_ptr failureOf(auto exception)
{
    return std::make_exception_ptr(exception);
}

// Turns the outcome of an action into text that can be compared. An exception of another type gets
// the prefix "other: ", so it cannot pass for a DocNumberUnavailable with the same message, and an
// action that succeeds gives "no failure".
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DocNumberUnavailable &e) {
        return e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
    return u"no failure"_s;
}

using OptionalType = std::optional<DocumentType>;
using OptionalText = std::optional<QString>;

} // namespace

} // namespace tst_documents
// The macro specialises a template of Qt's global namespace, so the test namespace is closed
// before it and opened again after it. The declared type is what lets the data tables carry an
// optional document kind.
Q_DECLARE_METATYPE(tst_documents::OptionalType)
namespace tst_documents {

// Qt Test runs the private slots: a slot ending in _data fills the table for the slot of the same
// name, which then runs once for each row, with init() and cleanup() around every run. A new test
// must therefore be declared among the slots. QObject has to stay the first base class, as moc
// requires.
class TestDocuments : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Data
    void kindFromCode_data();
    void kindFromCode();
    void savedDocumentTitle_data();
    void savedDocumentTitle();
    void savedListKeepsObjectsInOrder();
    void previewAsksForKindInRussian();
    void repositoryFailures();
    void previewKeysShareOneFetch();
    void documentNumbers_data();
    void documentNumbers();
    void issuedNumbers_data();
    void issuedNumbers();
    void numberStoreOnlyWhileSignedIn();

    // Documents page
    void searchWaitsForTypingToStop();
    void pickerShowsFirstPageAndCustomerless();
    void retryAcceptsOneTapInTwoSeconds();
    void savedDocumentsOpenOnlyKnownKinds();

    // Preview page
    void errorTexts_data();
    void errorTexts();
    void previewFailuresOnScreen_data();
    void previewFailuresOnScreen();
    void fileNames_data();
    void fileNames();
    void savingRunsOnceAndReloadsSavedList();

private:
    // A number store whose server answers the number route with status and body; status 0: no
    // server at all.
    BackendDocNumbersStore numberStore(const QString &method, int status, const QString &body)
    {
        // Status 0 returns before the body is parsed, as the rows without a server carry no JSON
        // text. The client differs from the fixture's only in its address; credentials store and
        // clock are the same.
        if (status == 0)
            return BackendDocNumbersStore(
                std::make_shared<BackendApiClient>(unreachableBaseUrl(), m_store, m_clock));
        m_backend->on(method, u"/api/documents/doc-number"_s,
            FakeReply::json(jsonParse(body.toUtf8()), status));
        return BackendDocNumbersStore(m_client);
    }

    // Builds the provider graph the screens read from, with clock, client, database, connectivity,
    // sign-in and language replaced. Passing nullopt for auth gives the cleared, signed-out state,
    // and an empty baseUrl selects the fixture's client. The locale is fixed to Russian because
    // the tests compare Russian texts.
    std::unique_ptr<ProviderContainer> makeContainer(
        std::optional<AuthState> auth = signedInAs(u"MANAGER"_s), QString baseUrl = {})
    {
        auto client = baseUrl.isEmpty() ? m_client
                                         : std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        // The state is resolved here and captured by value below, since the provider may call the
        // factory after this function has returned.
        const AuthState state = auth.value_or(AuthState::cleared());
        return std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                backendApiClientProvider.overrideWithValue(client),
                appDatabaseProvider.overrideWithValue(m_database),
                isOnlineProvider.overrideWithValue(true),
                authProvider.overrideWith([state] { return std::make_shared<FixedAuth>(state); }),
                localeProvider.overrideWith(
                    [] { return std::make_shared<LocaleNotifier>(QLocale(QLocale::Russian)); }),
            },
            &noRetry);
    }

    // The documents page in a window of its own.
    DocumentsScreen *showScreen()
    {
        // The screen works on a reference to the container, so the container is created first and
        // kept in a member. The window is the screen's parent and deletes it: the returned pointer
        // is valid only until m_window is reset, and callers must not delete it.
        m_container = makeContainer();
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 900);
        auto *screen = new DocumentsScreen(*m_container, m_window.get());
        screen->resize(900, 900);
        m_window->show();
        return screen;
    }

    // Puts the order into the selection provider directly, without a click in the picker. The
    // events processed at the end let the page react before the test goes on.
    void chooseOrder(const Json &order)
    {
        Json clientForm = order; // as the orders repository hands it out
        clientForm["totalAmount"] = 250.5;
        m_container->read(selectedDocumentsOrderProvider.notifier())->choose(Order::fromJson(clientForm));
        QCoreApplication::processEvents();
    }

    // Counts from the start of the current test, so the tests compare it with running totals and
    // not with the number of new requests.
    int orderListRequests() const { return int(m_backend->requests(u"GET"_s, u"/api/orders"_s).size()); }

    // Waits until the requests have come and their answers have reached the screen.
    void settle(int requests)
    {
        QVERIFY(m_backend->waitForRequests(requests));
        QVERIFY(waitForLoads(*m_container));
    }

    // Declaration order matters: members are destroyed in reverse, so the window and its screens
    // go before the container they refer to.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
};

void TestDocuments::init()
{
    QVERIFY(openBackendAndDatabase(token));
}

void TestDocuments::cleanup()
{
    // Widgets go first because they use the container, and the container goes before the database
    // it was given is closed. The backend may be absent if init() failed early, hence the check
    // before it is asked for unexpected requests.
    m_window.reset();
    m_container.reset();
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    closeBackendAndDatabase();
}

void TestDocuments::kindFromCode_data()
{
    QTest::addColumn<OptionalText>("code");
    QTest::addColumn<OptionalType>("kind");
    // Letter case is ignored, so CONTRACT_JUR matches, but blanks are not trimmed: " contract"
    // gives no kind, just like an unknown code or no code at all.
    QTest::newRow("capitals") << OptionalText(u"CONTRACT_JUR"_s) << OptionalType(DocumentType::contractJur);
    QTest::newRow("leading blank") << OptionalText(u" contract"_s) << OptionalType();
    QTest::newRow("none") << OptionalText() << OptionalType();
    QTest::newRow("unknown") << OptionalText(u"offer"_s) << OptionalType();
    QTest::newRow("invoice only") << OptionalText(u"invoice_only"_s) << OptionalType(DocumentType::invoiceOnly);
}

void TestDocuments::kindFromCode()
{
    QFETCH(OptionalText, code);
    QFETCH(OptionalType, kind);
    QCOMPARE(documentTypeFromApiValue(code), kind);
}

void TestDocuments::savedDocumentTitle_data()
{
    // The rows fix the order in which a title is found: the trimmed title, then the name of the
    // kind, then the raw type text, then nothing. So "   " on a quote falls back to "Смета", while
    // type "offer" without a title shows "offer". Numbers are read as text, 42 becoming "42".
    QTest::addColumn<QString>("json");
    QTest::addColumn<OptionalType>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("known kind, no title")
        << uR"({"id":"d1","type":"INVOICE","title":null,"fileUrl":null,"createdAt":"2026-01-10T09:30:00Z"})"_s
        << OptionalType(DocumentType::invoice) << u"Счёт"_s;
    QTest::newRow("unknown kind") << uR"({"type":"offer"})"_s << OptionalType() << u"offer"_s;
    QTest::newRow("neither") << uR"({"id":"d3"})"_s << OptionalType() << QString();
    QTest::newRow("number as title") << uR"({"type":"act","title":42})"_s
                                     << OptionalType(DocumentType::act) << u"42"_s;
    QTest::newRow("title trimmed") << uR"({"type":"quote","title":"  Смета № 7 "})"_s
                                   << OptionalType(DocumentType::quote) << u"Смета № 7"_s;
    QTest::newRow("blank title") << uR"({"type":"quote","title":"   "})"_s
                                 << OptionalType(DocumentType::quote) << u"Смета"_s;
    QTest::newRow("type as number") << uR"({"type":5})"_s << OptionalType() << u"5"_s;
}

void TestDocuments::savedDocumentTitle()
{
    QFETCH(QString, json);
    QFETCH(OptionalType, kind);
    QFETCH(QString, title);
    const SavedDocument document = SavedDocument::fromJson(jsonParse(json.toUtf8()));
    QCOMPARE(document.type, kind);
    QCOMPARE(document.displayTitle(), title);
    // Only this row carries a creation time, so only here is the parsed value compared; the
    // trailing Z must be read as UTC.
    if (QString(QTest::currentDataTag()) == u"known kind, no title"_s) {
        QVERIFY(document.createdAt);
        QCOMPARE(*document.createdAt, DateTime::utc(2026, 1, 10, 9, 30));
    }
}

void TestDocuments::savedListKeepsObjectsInOrder()
{
    // The slash of the order id has to travel as %2F, or a/b would be split into two path segments
    // and miss this route. Of the five list entries the number, the text and the null are dropped,
    // which leaves two documents in their original order.
    m_backend->on(u"GET"_s, u"/api/orders/a%2Fb/documents"_s,
        FakeReply::json(Json::array({ Json { { "type", "quote" } }, 7, "text",
            Json { { "type", "act" }, { "title", "Акт 3" } }, nullptr })));
    DocumentsRepository repository(m_client, m_clock);
    const QList<SavedDocument> documents = runTask(repository.fetchSavedDocuments(u"a/b"_s));
    QCOMPARE(documents.size(), 2);
    QCOMPARE(documents[0].displayTitle(), u"Смета"_s);
    QCOMPARE(documents[1].displayTitle(), u"Акт 3"_s);
}

void TestDocuments::previewAsksForKindInRussian()
{
    // The served bytes are kept for the comparison. Calling smallPdf() again could give a
    // different file, because a PDF records when it was made.
    const QByteArray pdf = smallPdf();
    m_backend->on(u"GET"_s, u"/api/pdf/preview/17"_s, FakeReply::text(pdf, 200, "application/pdf"));
    DocumentsRepository repository(m_client, m_clock);
    QCOMPARE(runTask(repository.fetchPreview(u"17"_s, DocumentType::contractJur)), pdf);
    const RecordedRequest request = m_backend->requests().constLast();
    QCOMPARE(request.rawQuery, u"type=contract_jur&lang=ru"_s);
    QCOMPARE(request.header("Accept"), QByteArray("application/pdf"));

    // Generation sends the kind in the query and an empty JSON object as body. The blank in the
    // order id must arrive as %20 in the path.
    m_backend->on(u"POST"_s, u"/api/pdf/generate/o%201"_s, FakeReply::json(Json { { "id", "d9" } }, 201));
    runTask(repository.generateDocument(u"o 1"_s, DocumentType::invoiceOnly));
    const RecordedRequest generate = m_backend->requests().constLast();
    QCOMPARE(generate.rawQuery, u"type=invoice_only"_s);
    QCOMPARE(generate.json(), Json::object());
}

void TestDocuments::repositoryFailures()
{
    DocumentsRepository repository(m_client, m_clock);

    m_backend->on(u"GET"_s, u"/api/orders/o1/documents"_s, FakeReply::json(Json { { "message", "boom" } }, 500));
    try {
        runTask(repository.fetchSavedDocuments(u"o1"_s));
        QFAIL("no failure");
    } catch (const DocumentException &e) {
        QCOMPARE(e.message(), u"Не удалось загрузить список документов"_s);
        // The exception's own message stays short for the user, while toString() adds the cause in
        // brackets. Only the beginning is compared, so the wording after the status 500 is left
        // open.
        QVERIFY(e.toString().startsWith(u"DocumentException: Не удалось загрузить список документов (BackendApiException(500): "_s));
    }

    // A generation answered with a list is refused like any other failure.
    m_backend->on(u"POST"_s, u"/api/pdf/generate/o1"_s, FakeReply::json(Json::array()));
    try {
        runTask(repository.generateDocument(u"o1"_s, DocumentType::act));
        QFAIL("no failure");
    } catch (const DocumentException &e) {
        QCOMPARE(e.message(), u"Не удалось сгенерировать документ"_s);
    }

    // Past 30 s a preview fails as a time-out, not wrapped.
    auto gate = std::make_shared<FakeGate>();
    // The gate holds the answer back, so nothing but the clock can end this request.
    m_backend->on(u"GET"_s, u"/api/pdf/preview/o1"_s, pdfReply().heldBy(gate));
    bool timedOut = false;
    // Repository and flag are passed as parameters and not captured, because a coroutine keeps its
    // parameters in its own frame, while captures live in the lambda object. Only NetworkException
    // is caught: if the time-out came wrapped in a DocumentException, the flag would stay false
    // and the test would fail.
    auto task = [](DocumentsRepository &repo, bool &flag) -> QCoro::Task<void> {
        try {
            co_await repo.fetchPreview(u"o1"_s, DocumentType::act);
        } catch (const NetworkException &e) {
            flag = e.isTimeout();
        }
    };
    QCoro::Task<void> running = task(repository, timedOut);
    // The request must be waiting at the server before the clock moves; advanced earlier, the 30 s
    // might pass before the limit has started to run.
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Stops 1 ms short of the limit and lets events run, so a time-out that comes too early shows
    // up. The next millisecond makes it exactly 30000 ms.
    m_clock->advance(std::chrono::milliseconds(29999));
    QCoreApplication::processEvents();
    QVERIFY(!timedOut);
    m_clock->advance(std::chrono::milliseconds(1));
    QVERIFY(waitUntil([&] { return timedOut; }));
    // Releases the held answer so that it does not stay waiting into cleanup.
    gate->open();
}

void TestDocuments::previewKeysShareOneFetch()
{
    const DocumentPreviewRequest a { u"17"_s, DocumentType::contractJur };
    // The id is joined at run time to get a string with its own storage, which shows that keys
    // compare and hash by content. Equal keys must also hash alike, or the two observers below
    // would not share one entry.
    const DocumentPreviewRequest b { QString(u"1"_s) + u"7"_s, DocumentType::contractJur };
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(a == DocumentPreviewRequest { u"17"_s, DocumentType::contract }));

    m_backend->on(u"GET"_s, u"/api/pdf/preview/17"_s, pdfReply());
    auto container = makeContainer();
    QObject owner;
    int loaded = 0;
    // A loading state adds 0 and a loaded value adds 1, so the total of 2 means both observers
    // received the bytes, although the backend saw one request.
    const auto count = [&loaded](const AsyncValue<QByteArray> &value) { loaded += value.hasValue(); };
    observe(&owner, *container, documentPreviewProvider(a), count);
    observe(&owner, *container, documentPreviewProvider(b), count);
    QVERIFY(waitUntil([&] { return loaded == 2; }));
    QCOMPARE(m_backend->requestCount(), 1);
}

void TestDocuments::documentNumbers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("outcome");
    const QString offline = u"Номер документа выдаётся только при связи с сервером. Смету можно сформировать и сейчас."_s;
    // Only a non-empty text counts as a number; "" and a bare 12 are treated like a lost
    // connection. For 403 the server's message is replaced by a fixed one, for 404 it is passed
    // on, and 500 gives the offline text.
    QTest::newRow("number") << 200 << uR"({"number":"12/2025"})"_s << u"12/2025"_s;
    QTest::newRow("empty text") << 200 << uR"({"number":""})"_s << offline;
    QTest::newRow("a number") << 200 << uR"({"number":12})"_s << offline;
    QTest::newRow("403") << 403 << uR"({"message":"Недостаточно прав"})"_s
                         << u"Номер договора выдаёт руководитель или администратор."_s;
    QTest::newRow("404") << 404 << uR"({"message":"Заказ не найден"})"_s << u"Заказ не найден"_s;
    QTest::newRow("500") << 500 << uR"({"message":"x"})"_s << offline;
    QTest::newRow("no connection") << 0 << QString() << offline;
}

void TestDocuments::documentNumbers()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    BackendDocNumbersStore store = numberStore(u"POST"_s, status, body);
    QString result;
    const QString message
        = messageOf([&] { result = runTask(store.assign(u"o1"_s, DocumentType::invoiceOnly)); });
    // An empty result stands for a failure, so the message is compared instead. Should assign()
    // return an empty number without throwing, the message would be "no failure" and still not
    // match any row.
    QCOMPARE(result.isEmpty() ? message : result, outcome);
    // With status 0 the client talks to another address, so m_backend has recorded nothing and
    // there is no last request to take.
    if (status != 0)
        QCOMPARE(m_backend->requests().constLast().json(),
            Json({ { "orderId", "o1" }, { "docType", "invoice_only" } }));
}

// Reading the number issued so far never fails: anything but a number is none.
void TestDocuments::issuedNumbers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("outcome"); // empty: none
    QTest::newRow("issued") << 200 << uR"({"number":"12/2026"})"_s << u"12/2026"_s;
    QTest::newRow("none yet") << 200 << uR"({"number":null})"_s << QString();
    QTest::newRow("empty text") << 200 << uR"({"number":""})"_s << QString();
    QTest::newRow("403") << 403 << uR"({"message":"Недостаточно прав"})"_s << QString();
    QTest::newRow("no connection") << 0 << QString() << QString();
}

void TestDocuments::issuedNumbers()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    BackendDocNumbersStore store = numberStore(u"GET"_s, status, body);
    const std::optional<QString> number
        = runTask(store.issued(u"o 1"_s, DocumentType::contractJur));
    QCOMPARE(number.value_or(QString()), outcome);
    if (status == 0)
        return;
    // The lookup names order and kind in the query, and the blank in "o 1" must survive encoding
    // and decoding. The final check makes sure that reading never sends the POST by which a number
    // is assigned.
    const RecordedRequest request = m_backend->requests().constLast();
    QCOMPARE(request.queryValue(u"orderId"_s), u"o 1"_s);
    QCOMPARE(request.queryValue(u"docType"_s), u"contract_jur"_s);
    QVERIFY(m_backend->requests(u"POST"_s, u"/api/documents/doc-number"_s).isEmpty());
}

void TestDocuments::numberStoreOnlyWhileSignedIn()
{
    // The temporary container lives until the end of the full expression, so the store is tested
    // while its container still exists.
    QVERIFY(!makeContainer(std::nullopt)->read(docNumbersStoreProvider));
    QVERIFY(makeContainer()->read(docNumbersStoreProvider));
}

void TestDocuments::searchWaitsForTypingToStop()
{
    m_backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(ordersPage(3, 3)));
    DocumentsScreen *screen = showScreen();
    settle(1);
    // An empty search is left out of the query altogether instead of being sent as empty text.
    QVERIFY(!m_backend->requests().constLast().queryValue(u"search"_s));

    auto *search = requireChild<QLineEdit>(screen, u"documents-search"_s);
    search->setFocus();
    // Each key restarts the wait: six characters with 120 ms after each take 720 ms without a
    // single load. The last key is then 120 ms old, and another 180 ms bring it to 300 ms, when
    // one request with the whole text is due.
    for (const QChar c : u"ORD-10"_s) {
        typeText(search, QString(c));
        m_clock->advance(std::chrono::milliseconds(120));
    }
    QCOMPARE(orderListRequests(), 1);
    m_clock->advance(std::chrono::milliseconds(180));
    settle(2);
    QCOMPARE(orderListRequests(), 2);
    QCOMPARE(m_backend->requests().constLast().queryValue(u"search"_s), OptionalText(u"ORD-10"_s));

    // Back to the applied text within the wait: nothing to load.
    typeText(search, u"1"_s);
    m_clock->advance(std::chrono::milliseconds(100));
    QTest::keyClick(search, Qt::Key_Backspace);
    // The clock runs well past the 300 ms used above, and the short real wait then gives a request
    // sent by mistake time to arrive before the count is compared.
    m_clock->advance(std::chrono::milliseconds(400));
    QTest::qWait(50);
    QCOMPARE(orderListRequests(), 2);
}

void TestDocuments::pickerShowsFirstPageAndCustomerless()
{
    m_backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(ordersPage(20, 57, 4)));
    // Choosing an order loads its saved documents, so this route is needed as soon as the fourth
    // row is clicked. That load is also the second request awaited below.
    m_backend->on(u"GET"_s, u"/api/orders/o4/documents"_s, FakeReply::json(Json::array()));
    DocumentsScreen *screen = showScreen();
    settle(1);
    QCOMPARE(requireChild<QLabel>(screen, u"documents-orders-note"_s)->text(),
        u"Показаны первые 20 из 57 — уточните поиск"_s);
    const QList<ListTile *> rows = screen->findChildren<ListTile *>(u"documents-order-row"_s);
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows[0]->title(), u"Заказ ORD-1001"_s);
    QCOMPARE(rows[0]->subtitle(), u"Клиент 1"_s);
    // Rows count from 0 and orders from 1, so rows[3] is o4, the order built without a customer.
    QCOMPARE(rows[3]->subtitle(), u"Без клиента"_s);
    QVERIFY(!requireChild<QToolButton>(screen, u"documents-change-order"_s)->isVisible());

    QTest::mouseClick(rows[3], Qt::LeftButton);
    settle(2);
    QCOMPARE(requireChild<ListTile>(screen, u"documents-order-card"_s)->title(), u"Заказ ORD-1004"_s);
    QVERIFY(requireChild<StateView>(screen, u"documents-saved-state"_s)->isVisible());
    QCOMPARE(requireChild<StateView>(screen, u"documents-saved-state"_s)->title(),
        u"Сохранённых документов пока нет"_s);

    // The choice outlives the page; the swap action brings the picker back.
    m_window.reset();
    // The second page uses the same container, which holds the choice, so its card appears without
    // another click.
    m_window = std::make_unique<QWidget>();
    auto *again = new DocumentsScreen(*m_container, m_window.get());
    m_window->show();
    QCoreApplication::processEvents();
    QCOMPARE(requireChild<ListTile>(again, u"documents-order-card"_s)->title(), u"Заказ ORD-1004"_s);
    auto *swap = requireChild<QToolButton>(again, u"documents-change-order"_s);
    QVERIFY(swap->isVisible());
    QTest::mouseClick(swap, Qt::LeftButton);
    QTRY_VERIFY(!m_container->read(selectedDocumentsOrderProvider));
    requireChild<QLineEdit>(again, u"documents-search"_s);
}

void TestDocuments::retryAcceptsOneTapInTwoSeconds()
{
    // A refusal: a server failure would be answered from the cache.
    m_backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(Json { { "message", "нет" } }, 403));
    DocumentsScreen *screen = showScreen();
    settle(1);
    auto *state = requireChild<StateView>(screen, u"documents-orders-state"_s);
    QCOMPARE(state->title(), u"Не удалось загрузить список заказов."_s);
    // The taps fall at 0, 300 and 600 ms, and only the first one may send a request, which makes
    // two with the initial load.
    for (int tap = 0; tap < 3; ++tap) {
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        m_clock->advance(std::chrono::milliseconds(300));
    }
    settle(2);
    QCOMPARE(orderListRequests(), 2);
    QCOMPARE(state->title(), u"Не удалось загрузить список заказов."_s);
    // The loop left the clock at 900 ms after the accepted tap; 1100 ms more make exactly 2000 ms,
    // from where the next tap counts again.
    m_clock->advance(std::chrono::milliseconds(1100));
    QTest::mouseClick(state->retryButton(), Qt::LeftButton);
    settle(3);
    QCOMPARE(orderListRequests(), 3);
}

void TestDocuments::savedDocumentsOpenOnlyKnownKinds()
{
    m_backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(ordersPage(1, 1)));
    // One document has an unknown kind and a time without zone, the other a known kind and no
    // time. The late hour, 22:30, would reveal a zone shift, as the day must stay 14.01.2026.
    m_backend->on(u"GET"_s, u"/api/orders/o1/documents"_s,
        FakeReply::json(Json::array({ Json { { "type", "offer" }, { "createdAt", "2026-01-14T22:30:00" } },
            Json { { "type", "quote" }, { "title", "Смета № 3" }, { "createdAt", nullptr } } })));
    m_backend->on(u"GET"_s, u"/api/pdf/preview/o1"_s, pdfReply());
    DocumentsScreen *screen = showScreen();
    settle(1);
    chooseOrder(orderJson(1));
    settle(2);
    const QList<ListTile *> saved = screen->findChildren<ListTile *>(u"documents-saved-item"_s);
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0]->title(), u"offer"_s);
    QCOMPARE(saved[0]->subtitle(), u"14.01.2026"_s);
    QCOMPARE(saved[1]->subtitle(), u"Смета"_s);
    QCOMPARE(requireChild<ListTile>(screen, u"documents-order-card"_s)->title(), u"Заказ ORD-1001 · Клиент 1"_s);

    QTest::mouseClick(saved[0], Qt::LeftButton);
    // Gives a preview opened by mistake time to appear. A saved document of unknown kind is
    // listed, but a click on it must do nothing.
    QTest::qWait(20);
    QVERIFY(!screen->findChild<DocumentPreviewScreen *>());

    QTest::mouseClick(saved[1], Qt::LeftButton);
    auto *preview = requireChild<DocumentPreviewScreen>(screen, u"document-preview-screen"_s);
    // The heading names the kind, "Смета", and not the stored title "Смета № 3".
    QCOMPARE(requireChild<QLabel>(preview, u"document-preview-title"_s)->text(), u"Смета"_s);
    QCOMPARE(requireChild<QLabel>(preview, u"document-preview-subtitle"_s)->text(), u"Заказ ORD-1001 · Клиент 1"_s);
    QVERIFY(waitUntil([&] { return preview->findChild<PdfPreview *>(); }));
    QCOMPARE(preview->findChild<PdfPreview *>()->fileName(), u"quote_o1.pdf"_s);
}

void TestDocuments::errorTexts_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    const QString access = u"Нет доступа. Войдите в систему заново."_s;
    const QString missing = u"Документ для этого заказа не найден."_s;
    const QString connection = u"Не удалось загрузить документ.\nПроверьте подключение к серверу."_s;
    const QString timeout = u"Не удалось загрузить документ: превышен таймаут.\nПопробуйте ещё раз."_s;
    // Wraps a cause in a DocumentException as a failed preview load does, so the rows can check
    // that the text is chosen by the inner error.
    const auto wrapped = [](std::exception_ptr cause) {
        return failureOf(DocumentException(u"Не удалось загрузить предпросмотр документа"_s, cause));
    };
    QTest::newRow("401") << failureOf(BackendApiException(401, u"x"_s)) << access;
    QTest::newRow("403 wrapped") << wrapped(failureOf(BackendApiException(403, u"x"_s))) << access;
    QTest::newRow("404") << failureOf(BackendApiException(404, u"x"_s)) << missing;
    // A known status outranks digits in the message, so 500 with the text "404" is a connection
    // problem. Without a status the message is searched, but only for the whole number: "404" in a
    // sentence matches, "4041" does not.
    QTest::newRow("500 mentioning 404") << wrapped(failureOf(BackendApiException(500, u"404"_s))) << connection;
    QTest::newRow("time-out")
        << failureOf(NetworkException(NetworkException::Kind::Timeout, u"slow"_s)) << timeout;
    QTest::newRow("socket") << failureOf(NetworkException(NetworkException::Kind::Socket, u"refused"_s)) << connection;
    QTest::newRow("text 404") << failureOf(std::runtime_error("answer 404 from proxy")) << missing;
    QTest::newRow("text 4041") << failureOf(std::runtime_error("code 4041")) << connection;
    QTest::newRow("text 403 wrapped") << wrapped(failureOf(std::runtime_error("proxy said 403"))) << access;
}

void TestDocuments::errorTexts()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    QCOMPARE(DocumentPreviewScreen::humanError(S::load(QLocale(QLocale::Russian)), error), text);
}

void TestDocuments::previewFailuresOnScreen_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("403") << 403 << u"Нет доступа. Войдите в систему заново."_s;
    QTest::newRow("500") << 500 << u"Не удалось загрузить документ.\nПроверьте подключение к серверу."_s;
    QTest::newRow("over 30 s") << 0 << u"Не удалось загрузить документ: превышен таймаут.\nПопробуйте ещё раз."_s;
}

void TestDocuments::previewFailuresOnScreen()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    auto gate = std::make_shared<FakeGate>();
    // Status 0 marks the time-out row: a valid PDF is held by the gate and never arrives in time.
    // The other rows answer at once and leave the gate unused.
    m_backend->on(u"GET"_s, u"/api/pdf/preview/o1"_s,
        status ? FakeReply::json(Json { { "message", "x" } }, status) : pdfReply().heldBy(gate));
    m_container = makeContainer();
    m_window = std::make_unique<QWidget>();
    auto *screen = new DocumentPreviewScreen(*m_container, u"o1"_s, DocumentType::act, QString(), m_window.get());
    m_window->show();
    // An empty subtitle creates no label at all, not a blank one.
    QVERIFY(!screen->findChild<QLabel *>(u"document-preview-subtitle"_s));
    if (!status) {
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // Reaches the limit that repositoryFailures() steps through to the millisecond, here to
        // see what the screen makes of it.
        m_clock->advance(std::chrono::seconds(30));
    }
    auto *state = requireChild<StateView>(screen, u"document-preview-state"_s);
    QVERIFY(waitUntil([&] { return state->state() == StateView::State::Error; }));
    QCOMPARE(state->title(), text);
    gate->open();
}

void TestDocuments::fileNames_data()
{
    QTest::addColumn<DocumentType>("kind");
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<QString>("fileName");
    // The name is the kind's code, an underscore and the cleaned order id. Unsuitable characters
    // become one underscore each: "Заказ-7" turns into five underscores and "-7", giving six in a
    // row after "invoice". The id part is cut to 64 characters, and an empty id becomes
    // "document".
    QTest::newRow("slash") << DocumentType::contractJur << u"ab/12"_s << u"contract_jur_ab_12.pdf"_s;
    QTest::newRow("long") << DocumentType::act << QString(100, u'x') << u"act_"_s + QString(64, u'x') + u".pdf"_s;
    QTest::newRow("blanks") << DocumentType::quote << u"   "_s << u"quote____.pdf"_s;
    QTest::newRow("empty") << DocumentType::invoiceOnly << QString() << u"invoice_only_document.pdf"_s;
    QTest::newRow("cyrillic") << DocumentType::invoice << u"Заказ-7"_s << u"invoice______-7.pdf"_s;
}

void TestDocuments::fileNames()
{
    QFETCH(DocumentType, kind);
    QFETCH(QString, orderId);
    QFETCH(QString, fileName);
    QCOMPARE(DocumentPreviewScreen::fileName(kind, orderId), fileName);
}

void TestDocuments::savingRunsOnceAndReloadsSavedList()
{
    std::atomic<int> generated = 0;
    m_backend->on(u"GET"_s, u"/api/orders"_s, FakeReply::json(ordersPage(1, 1)));
    // The list stays empty until a generation request has arrived, so the new item can only appear
    // if the page loads the list again after saving.
    m_backend->on(u"GET"_s, u"/api/orders/o1/documents"_s, [&generated](const RecordedRequest &) {
        Json list = Json::array();
        if (generated > 0)
            list.push_back(Json { { "type", "consent" }, { "createdAt", "2026-01-15T09:00:00Z" } });
        return FakeReply::json(list);
    });
    m_backend->on(u"GET"_s, u"/api/pdf/preview/o1"_s, pdfReply());
    auto gate = std::make_shared<FakeGate>();
    // The counter goes up when the request arrives, while the answer waits at the gate. This keeps
    // the save running long enough to examine the busy state and click a second time.
    m_backend->on(u"POST"_s, u"/api/pdf/generate/o1"_s, [&generated, gate](const RecordedRequest &) {
        ++generated;
        return FakeReply::json(Json { { "id", "d1" } }, 201).heldBy(gate);
    });
    DocumentsScreen *screen = showScreen();
    settle(1);
    chooseOrder(orderJson(1));
    settle(2);
    QTest::mouseClick(requireChild<ListTile>(screen, u"documents-kind-consent"_s), Qt::LeftButton);
    auto *preview = requireChild<DocumentPreviewScreen>(screen, u"document-preview-screen"_s);
    auto *save = requireChild<QToolButton>(preview, u"document-preview-save"_s);
    QVERIFY(save->isEnabled());

    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(preview->isSaving());
    QVERIFY(!save->isEnabled());
    QVERIFY(requireChild<QWidget>(preview, u"document-preview-saving"_s)->isVisible());
    // The second click falls while the first save is still held, and the count of one POST further
    // down proves that it started nothing.
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    gate->open();
    QVERIFY(waitUntil([&] { return !preview->isSaving(); }));
    QCOMPARE(latestSnackText(preview), u"Документ сохранён"_s);
    QCOMPARE(int(m_backend->requests(u"POST"_s, u"/api/pdf/generate/o1"_s).size()), 1);

    // Returning to the documents page must show the reloaded list, in which the untitled consent
    // appears under the name of its kind.
    QTest::mouseClick(requireChild<QToolButton>(preview, u"document-preview-back"_s), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return screen->findChildren<ListTile *>(u"documents-saved-item"_s).size() == 1; }));
    QCOMPARE(screen->findChildren<ListTile *>(u"documents-saved-item"_s)[0]->title(), u"Согласие на ПД"_s);
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after the
// definition, as the last line does.
LAPIDOR_TEST_MAIN(TestDocuments)
} // namespace tst_documents
#include "tst_documents.moc"
