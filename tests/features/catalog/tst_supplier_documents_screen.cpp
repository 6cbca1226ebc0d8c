/*
 * Exercises the three widgets that show supplier drawings: the paged documents screen, the preview
 * of the shipped package, and the expandable drawing card with its picture. The documents tests
 * register a backend handler, open the screen, click its controls and then compare the cards, the
 * page label and the requests the backend recorded. The preview tests read the package from the
 * folder in LAPIDOR_DATA_DIR, while the card tests build widgets directly from a sample drawing.
 * Widgets are found by object name, so those names are part of what is tested. Loading is
 * asynchronous, so results that depend on it are awaited with QTRY macros before plain comparisons
 * follow.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/catalog/presentation/supplier_asset_picture.h"
#include "features/catalog/presentation/supplier_catalog_preview_screen.h"
#include "features/catalog/presentation/supplier_documents_screen.h"
#include "features/catalog/presentation/supplier_drawing_card.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_supplier_documents_screen {

namespace {

const QString token = u"access-1"_s;
// Used both to register replies and to pick out recorded requests, so the counts cover the
// documents listing alone.
const QString documentsPath = u"/api/catalog/supplier-documents"_s;

std::string documentId(char digit)
{
    return "vessanstone:document:" + std::string(64, digit);
}

// A server document whose drawing passes the reader's rules.
Json serverDocument(char digit, const std::string &name)
{
    // The manufacturer is null and no evidence is given, a pair the reader accepts. The outer
    // fields repeat the payload because the two have to agree.
    const std::string id = documentId(digit);
    const Json payload { { "sourceId", id }, { "sourceSha256", std::string(64, digit) },
        { "name", name }, { "supplierId", "vessanstone" }, { "manufacturerId", nullptr },
        { "unit", "mm" },
        { "components", Json::array({ { { "name", "Стела" }, { "sourcePage", 1 } } }) },
        { "price", nullptr }, { "priceStatus", "unknown" }, { "availability", "unknown" },
        { "sourcePaths", { "drawings/a.pdf" } } };
    return Json { { "sourceId", id }, { "supplierId", "vessanstone" },
        { "manufacturerId", nullptr }, { "sourceSha256", std::string(64, digit) },
        { "payload", payload } };
}

// Two pages: the first of ten drawings (enough to scroll), the last of one.
FakeReply documentsReply(const RecordedRequest &request)
{
    // No afterId means the first page. Its ten ids run from '0' to '9', and its cursor is the id
    // of '9', the last one, as the client demands. The second page holds 'a', which sorts after
    // '9', so its id lies beyond the cursor.
    const std::optional<QString> after = request.queryValue(u"afterId"_s);
    if (!after) {
        Json items = Json::array();
        for (char digit = '0'; digit <= '9'; ++digit)
            items.push_back(serverDocument(digit, "Чертёж " + std::string(1, digit)));
        return FakeReply::json(Json { { "items", items }, { "nextCursor", documentId('9') } });
    }
    if (*after == QString::fromStdString(documentId('9'))) {
        return FakeReply::json(Json { { "items", Json::array({ serverDocument('a', "Последний") }) },
            { "nextCursor", nullptr } });
    }
    // Any other cursor is answered with an error, so a screen that sends a wrong one shows a
    // failure and not a plausible page.
    return FakeReply::json(Json { { "message", "нет такой страницы" } }, 400);
}

SupplierComponentPreview component(const QString &name, std::optional<qint64> quantity,
    const QString &dimensions, qint64 page)
{
    return SupplierComponentPreview { name, quantity, dimensions, page };
}

// Fills every section of an opened card: a picture, overall size, notes, components with and
// without a quantity, and sources.
SupplierDrawingPreview sampleDrawing()
{
    SupplierDrawingPreview drawing;
    drawing.previewAsset = u"assets/vessan-"_s + QString(64, u'0') + u".webp"_s; // not shipped
    drawing.overall = component(u"Габариты комплекса"_s, std::nullopt, u"ширина 600 мм"_s, 3);
    // The second note carries markup to show that it appears literally, tags included.
    drawing.notes = { u"Первая заметка"_s, u"<b>вторая</b>"_s };
    drawing.components = { component(u"Стела"_s, 1, u"1000 × 500 × 80 мм"_s, 1),
        component(u"Цветник"_s, std::nullopt, u"Размеры уточняются по чертежу"_s, 2) };
    drawing.sourceId = QString::fromStdString(documentId('1'));
    drawing.name = u"Памятник с цветником"_s;
    // The second source looks like a link; the card must show it as selectable text that cannot be
    // followed.
    drawing.sourcePaths = { u"drawings/a.pdf"_s, u"file:///etc/passwd"_s };
    drawing.manufacturerConfirmed = true;
    return drawing;
}

QStringList visibleCardNames(const QWidget *root)
{
    QStringList names;
    // Visibility is asked relative to root, so the answer does not depend on whether the window
    // itself is on screen. Cards hidden by the search still exist as children and have to be
    // filtered out here.
    for (const SupplierDrawingCard *card : root->findChildren<SupplierDrawingCard *>())
        if (card->isVisibleTo(root))
            names << card->title();
    return names;
}

} // namespace

class TestSupplierDocumentsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pagesForwardAndBackReadingEachPage();
    void failureKeepsThePageAndRetryReloadsIt();
    void failedReloadKeepsTheDocuments_data();
    void failedReloadKeepsTheDocuments();
    void anotherSessionStartsAgainOnPageOne();
    void emptyPageSaysSo();

    void previewCountsAndSearches_data();
    void previewCountsAndSearches();
    void previewFailsOnAnUnreadablePackage();

    void closedCardShowsNameAndMaker();
    void openedCardShowsEverything();
    void drawingWithoutComponentsKeepsTheHeading();
    void picturesComeOnlyFromOurAssets_data();
    void picturesComeOnlyFromOurAssets();

private:
    // The documents page, shown and sized so that the first page scrolls.
    SupplierDocumentsScreen *openDocuments();
    // Counts the requests for one page; std::nullopt stands for the first page, whose request has
    // no afterId.
    int requestsAfter(const std::optional<QString> &afterId) const;
    QStringList cardIds(const QWidget *root) const;

    // Members are destroyed in reverse order, so window, container and backend go in the same
    // order in which cleanup releases them.
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
};

void TestSupplierDocumentsScreen::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_backend->requireBearerToken(token);
    auto store = std::make_shared<FakeSecureStore>();
    store->set(storagekeys::backendAccessToken, token);
    m_clock = std::make_shared<FakeClock>();
    auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
    // The client and session are replaced for the whole container. Several tests count requests
    // exactly, and a failed load repeated on its own would upset those counts, hence noRetry.
    m_container = std::make_unique<ProviderContainer>(
        std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            backendApiClientProvider.overrideWithValue(client),
            authProvider.overrideWith(
                [] { return std::make_shared<FixedAuth>(signedInAs(u"WORKER"_s)); }),
        },
        noRetry);
}

void TestSupplierDocumentsScreen::cleanup()
{
    // The screen was given a reference to the container, so the window goes first. The backend
    // goes last, after its record of unexpected requests has been checked.
    m_window.reset();
    m_container.reset();
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_backend.reset();
}

// The handler must be registered before this call, since showing the screen leads to the first
// request. The returned pointer is owned by m_window and is valid until that is replaced or reset.
SupplierDocumentsScreen *TestSupplierDocumentsScreen::openDocuments()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(480, 500);
    auto *screen = new SupplierDocumentsScreen(*m_container, m_window.get());
    // The window has no layout, so the screen is given its size by hand.
    screen->resize(m_window->size());
    m_window->show();
    return screen;
}

int TestSupplierDocumentsScreen::requestsAfter(const std::optional<QString> &afterId) const
{
    int count = 0;
    for (const RecordedRequest &request : m_backend->requests(u"GET"_s, documentsPath))
        if (request.queryValue(u"afterId"_s) == afterId)
            ++count;
    return count;
}

// Shortens each id to its last character, so '0' to '9' mark the first page and 'a' the second.
// Hidden cards are counted too, which means a page change must remove the old cards and not merely
// hide them.
QStringList TestSupplierDocumentsScreen::cardIds(const QWidget *root) const
{
    QStringList ids;
    for (const SupplierDrawingCard *card : root->findChildren<SupplierDrawingCard *>())
        ids << card->sourceId().right(1);
    return ids;
}

void TestSupplierDocumentsScreen::pagesForwardAndBackReadingEachPage()
{
    m_backend->on(u"GET"_s, documentsPath, documentsReply);
    SupplierDocumentsScreen *screen = openDocuments();
    auto *back = requireChild<QPushButton>(screen, u"supplier-documents-back"_s);
    auto *next = requireChild<QPushButton>(screen, u"supplier-documents-next"_s);
    auto *pageNumber = requireChild<QLabel>(screen, u"supplier-documents-page"_s);
    auto *scroll = requireChild<QScrollArea>(screen, u"supplier-documents-scroll"_s);

    // Waits for the first answer; the plain checks below rely on the page being complete.
    QTRY_COMPARE(cardIds(screen).size(), 10);
    QCOMPARE(cardIds(screen).first(), u"0"_s);
    QCOMPARE(pageNumber->text(), u"Страница 1"_s);
    QVERIFY(!back->isEnabled());
    QVERIFY(next->isEnabled());
    QCOMPARE(m_backend->requests(u"GET"_s, documentsPath).first().queryValue(u"limit"_s), u"50"_s);

    // The controls sit under the cards: the user has scrolled down to them.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE(cardIds(screen), QStringList { u"a"_s });
    // The view was at the bottom when the button was clicked, so 0 shows that a new page starts at
    // its top.
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    QCOMPARE(pageNumber->text(), u"Страница 2"_s);
    QCOMPARE(requestsAfter(QString::fromStdString(documentId('9'))), 1);
    QVERIFY(back->isEnabled());
    QVERIFY(!next->isEnabled()); // the last page
    // One cursor is kept per page reached: std::nullopt for page one and the id of '9' for page
    // two.
    QCOMPARE(screen->cursors().size(), 2);
    // The picture goes to the temporary folder for viewing; nothing is compared with it.
    const QDir out(QDir::temp().filePath(u"lapidor-test-output/catalog"_s));
    out.mkpath(u"."_s);
    renderToPng(m_window.get(), out.filePath(u"supplier_documents_last_page.png"_s));

    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE(cardIds(screen).size(), 10);
    QCOMPARE(pageNumber->text(), u"Страница 1"_s);
    QCOMPARE(requestsAfter(std::nullopt), 2); // read again, not kept
    QVERIFY(!back->isEnabled());
    QVERIFY(next->isEnabled());
}

void TestSupplierDocumentsScreen::failureKeepsThePageAndRetryReloadsIt()
{
    // The flags and the gate are shared pointers because the handler stays in the backend until
    // cleanup, after this function's locals are gone.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<FakeGate>();
    auto held = std::make_shared<std::atomic<bool>>(false);
    // The flags are read when a request arrives, so one handler can answer normally, fail, or hold
    // its reply as the test moves on.
    m_backend->on(u"GET"_s, documentsPath, [failing, gate, held](const RecordedRequest &request) {
        FakeReply reply = *failing ? FakeReply::json(Json { { "message", "сбой" } }, 500)
                                   : documentsReply(request);
        return *held ? reply.heldBy(gate) : reply;
    });
    SupplierDocumentsScreen *screen = openDocuments();
    auto *next = requireChild<QPushButton>(screen, u"supplier-documents-next"_s);
    auto *back = requireChild<QPushButton>(screen, u"supplier-documents-back"_s);
    auto *refresh = requireChild<QToolButton>(screen, u"supplier-documents-refresh"_s);
    auto *state = requireChild<StateView>(screen, u"supplier-documents-state"_s);
    QTRY_VERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE(cardIds(screen), QStringList { u"a"_s });
    const QString secondCursor = QString::fromStdString(documentId('9'));

    // Reloading keeps the page, with refresh and "Далее" off until the answer comes.
    *failing = true;
    *held = true;
    QVERIFY(refresh->isEnabled());
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Once the gate has a waiting reply the reload is surely under way, and the checks below see
    // the screen in the middle of it.
    QTRY_COMPARE(gate->waiting(), 1);
    QVERIFY(!state->isVisible());
    QCOMPARE(cardIds(screen), QStringList { u"a"_s });
    QVERIFY(!refresh->isEnabled());
    QVERIFY(!next->isEnabled());
    // Releases the held reply, which carries the 500 status chosen when the request came in.
    gate->open();

    auto *failed = requireChild<ReloadFailureBanner>(screen, u"supplier-documents-reload-failed"_s);
    QTRY_VERIFY(failed->isVisible());
    QVERIFY(failed->text().startsWith(u"Не удалось загрузить документы"_s));
    // The server's own message must not reach the user; the banner words the failure itself.
    QVERIFY(!labelTexts(screen).join(u'\n').contains(u"сбой"_s));
    QCOMPARE(cardIds(screen), QStringList { u"a"_s });
    QVERIFY(!state->isVisible());
    QVERIFY(!next->isEnabled()); // the last page
    QVERIFY(back->isEnabled());
    QVERIFY(refresh->isEnabled());
    // A failed reload does not lose the place: the cursor of page two is still the current one.
    QCOMPARE(screen->cursors().size(), 2);

    *failing = false;
    *held = false;
    QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(!failed->isVisible());
    QCOMPARE(cardIds(screen), QStringList { u"a"_s });
    // Three requests for page two: the first visit, the refresh that failed and the retry.
    QCOMPARE(requestsAfter(secondCursor), 3);
    QCOMPARE(requireChild<QLabel>(screen, u"supplier-documents-page"_s)->text(), u"Страница 2"_s);
}

void TestSupplierDocumentsScreen::failedReloadKeepsTheDocuments_data()
{
    QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
    QTest::addColumn<QString>("reason");
    // The two rows give different reasons in the banner: one server answers with status 500, the
    // other cannot be reached at all.
    QTest::newRow("server error")
        << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
    QTest::newRow("server unreachable")
        << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
}

// A reload that fails keeps the very cards and says why above them; a first failure shows the
// failure page instead.
void TestSupplierDocumentsScreen::failedReloadKeepsTheDocuments()
{
    QFETCH(bool, offline);
    QFETCH(QString, reason);
    auto failing = std::make_shared<std::atomic<bool>>(false);
    m_backend->on(u"GET"_s, documentsPath, [failing](const RecordedRequest &request) {
        return *failing ? FakeReply::json(Json { { "message", "сбой" } }, 500)
                        : documentsReply(request);
    });
    SupplierDocumentsScreen *screen = openDocuments();
    QTRY_COMPARE(cardIds(screen).size(), 10);
    // The widget pointers are kept so that a later comparison can tell the same cards from equal
    // ones built anew.
    const QList<SupplierDrawingCard *> shown = screen->findChildren<SupplierDrawingCard *>();
    auto *failed = requireChild<ReloadFailureBanner>(screen, u"supplier-documents-reload-failed"_s);
    auto *state = requireChild<StateView>(screen, u"supplier-documents-state"_s);
    QVERIFY(!failed->isVisible());

    // Offline needs no failing reply, since a backend that has stopped listening gives no answer.
    if (offline)
        m_backend->stopListening();
    else
        *failing = true;
    QTest::mouseClick(
        requireChild<QToolButton>(screen, u"supplier-documents-refresh"_s), Qt::LeftButton);
    QTRY_VERIFY(failed->isVisible());
    QCOMPARE(failed->text(), u"Не удалось загрузить документы: "_s + reason);
    QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
    // Equal pointers in equal order prove that the cards were left alone during the failed reload.
    QCOMPARE(screen->findChildren<SupplierDrawingCard *>(), shown);
    QVERIFY(shown.first()->isVisible());
    QVERIFY(!state->isVisible());

    // Another page's first load fails on the failure page.
    QTest::mouseClick(
        requireChild<QPushButton>(screen, u"supplier-documents-next"_s), Qt::LeftButton);
    // The failure still applies here, so page two has no earlier cards to keep. The error page
    // takes over, and the banner and the first page's cards go.
    QTRY_COMPARE(state->state(), StateView::State::Error);
    QVERIFY(state->isVisible());
    QVERIFY(!failed->isVisible());
    QVERIFY(cardIds(screen).isEmpty());
    if (offline)
        m_backend->startListening();
}

void TestSupplierDocumentsScreen::anotherSessionStartsAgainOnPageOne()
{
    m_backend->on(u"GET"_s, documentsPath, documentsReply);
    SupplierDocumentsScreen *screen = openDocuments();
    auto *next = requireChild<QPushButton>(screen, u"supplier-documents-next"_s);
    auto *signedOut = requireChild<QLabel>(screen, u"supplier-documents-signed-out"_s);
    QTRY_VERIFY(next->isEnabled());
    QVERIFY(!signedOut->isVisible());
    QTest::mouseClick(next, Qt::LeftButton);
    QTRY_COMPARE(cardIds(screen), QStringList { u"a"_s });

    auto auth = m_container->read(authProvider.notifier());
    AuthState other = signedInAs(u"MANAGER"_s);
    // The tenant is changed in the session and in its user together, so the two stay consistent.
    other.tenantId = u"t-2"_s;
    other.user->tenantId = u"t-2"_s;
    auth->setState(other);
    // Checked without waiting: the return to page one happens while the new state is being set,
    // before any answer arrives. Just the first page's empty cursor is left.
    QCOMPARE(screen->cursors(), QList<std::optional<QString>> { std::nullopt });
    QCOMPARE(requireChild<QLabel>(screen, u"supplier-documents-page"_s)->text(), u"Страница 1"_s);
    QTRY_COMPARE(cardIds(screen).size(), 10);
    // The first page was asked for once in each session, so the new tenant does not get the old
    // one's cards.
    QCOMPARE(requestsAfter(std::nullopt), 2);

    // Signed out: no page, and nothing is asked of the server.
    const int asked = m_backend->requestCount();
    auth->setState(AuthState::cleared());
    QVERIFY(signedOut->isVisible());
    QCOMPARE(signedOut->text(), u"Войдите в организацию"_s);
    // Gives a stray request time to reach the backend before the count is compared; without the
    // pause the check could pass too early.
    QTest::qWait(20);
    QCOMPARE(m_backend->requestCount(), asked);
}

void TestSupplierDocumentsScreen::emptyPageSaysSo()
{
    m_backend->on(u"GET"_s, documentsPath,
        FakeReply::json(Json { { "items", Json::array() }, { "nextCursor", nullptr } }));
    SupplierDocumentsScreen *screen = openDocuments();
    auto *state = requireChild<StateView>(screen, u"supplier-documents-state"_s);
    QTRY_COMPARE(state->state(), StateView::State::Empty);
    QCOMPARE(state->title(), u"Документы пока не загружены"_s);
    // With no next cursor there is nowhere to go, but refresh stays on so that documents added
    // later can be fetched.
    QVERIFY(!requireChild<QPushButton>(screen, u"supplier-documents-next"_s)->isEnabled());
    QVERIFY(requireChild<QToolButton>(screen, u"supplier-documents-refresh"_s)->isEnabled());
}

void TestSupplierDocumentsScreen::previewCountsAndSearches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown"); // empty: the no-match text

    // The expected names come from the shipped package, in its own order, so the rows follow the
    // asset when it changes.
    const QStringList all = [] {
        QStringList names;
        for (const SupplierDrawingPreview &drawing : loadSupplierCatalogPreview().drawings)
            names << drawing.name;
        return names;
    }();
    QTest::newRow("empty") << QString() << all;
    QTest::newRow("spaces only") << u"   "_s << all;
    // The query is in capitals with spaces around it, and must find the same names as the trimmed
    // lower-case word.
    QTest::newRow("case and spaces ignored")
        << u"  ГОРИЗОНТАЛЬНЫЙ "_s << all.filter(u"горизонтальный"_s, Qt::CaseInsensitive);
    QTest::newRow("no match") << u"обелиск из мрамора"_s << QStringList();
}

void TestSupplierDocumentsScreen::previewCountsAndSearches()
{
    QFETCH(QString, query);
    QFETCH(QStringList, shown);

    const SupplierCatalogPreview package = loadSupplierCatalogPreview();
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 700);
    auto *screen = new SupplierCatalogPreviewScreen(*m_container, m_window.get());
    screen->resize(m_window->size());
    m_window->show();
    auto *state = requireChild<StateView>(screen, u"supplier-preview-state"_s);
    // Nothing has run the event loop since the screen was made, so it must still be loading.
    QCOMPARE(state->state(), StateView::State::Loading);

    // Read once the page has shown.
    QTRY_VERIFY(screen->findChild<QLabel *>(u"supplier-preview-count"_s));
    auto *count = requireChild<QLabel>(screen, u"supplier-preview-count"_s);
    const QString countText
        = u"Проверено чертежей: %1. Это часть каталога. Изделия ещё не добавлены в каталог организации."_s
              .arg(package.drawings.size());
    QCOMPARE(count->text(), countText);
    // The filter works as the text is set, so the visible cards are compared at once.
    requireChild<QLineEdit>(screen, u"supplier-preview-search"_s)->setText(query);
    QCOMPARE(visibleCardNames(screen), shown);
    // The no-match text shows exactly when the filter leaves no card.
    QCOMPARE(requireChild<QLabel>(screen, u"supplier-preview-no-match"_s)->isVisibleTo(screen),
        shown.isEmpty());
    QCOMPARE(count->text(), countText); // always the whole package
}

void TestSupplierDocumentsScreen::previewFailsOnAnUnreadablePackage()
{
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(u"assets"_s));
    QFile broken(data.filePath(u"assets/vessan-reviewed-preview.json"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // This is well-formed JSON, but a package marked as imported is refused by the reader.
    broken.write(R"({"schemaVersion": 1, "scope": "reviewed-pdf-subset", "imported": true})");
    // Closed here so that the content is on disk before the screen reads it.
    broken.close();
    const QByteArray shipped = qgetenv("LAPIDOR_DATA_DIR");
    qputenv("LAPIDOR_DATA_DIR", data.path().toUtf8());
    // A failing check returns from the function early, and the guard puts the old folder back in
    // that case too. It was declared after the temporary folder, so it runs before that folder is
    // removed.
    const auto restore = qScopeGuard([shipped] { qputenv("LAPIDOR_DATA_DIR", shipped); });

    m_window = std::make_unique<QWidget>();
    auto *screen = new SupplierCatalogPreviewScreen(*m_container, m_window.get());
    m_window->show();
    auto *state = requireChild<StateView>(screen, u"supplier-preview-state"_s);
    // An unreadable package is shown as the Empty state and not as Error, with its own title and
    // without a retry button.
    QTRY_COMPARE(state->state(), StateView::State::Empty);
    QCOMPARE(state->title(), u"Не удалось прочитать материалы производителя"_s);
    QVERIFY(!state->retryButton()->isVisibleTo(screen));
    QVERIFY(screen->findChildren<SupplierDrawingCard *>().isEmpty());
}

void TestSupplierDocumentsScreen::closedCardShowsNameAndMaker()
{
    SupplierDrawingPreview drawing = sampleDrawing();
    SupplierDrawingCard confirmed(drawing);
    // The drawing changes after the first card was built, and that card must keep its own
    // subtitle.
    drawing.manufacturerConfirmed = false;
    SupplierDrawingCard unconfirmed(drawing);
    QCOMPARE(confirmed.title(), u"Памятник с цветником"_s);
    QCOMPARE(confirmed.subtitle(), u"Завод указан в чертеже"_s);
    QCOMPARE(unconfirmed.subtitle(), u"Связь изделия с заводом требует проверки"_s);
    QVERIFY(!confirmed.body()); // built on the first opening only
    QCOMPARE(confirmed.objectName(), u"drawing-card-"_s + drawing.sourceId);
}

void TestSupplierDocumentsScreen::openedCardShowsEverything()
{
    SupplierDrawingCard card(sampleDrawing());
    card.resize(480, 400);
    card.show();
    // The space key on the header opens the card, so it can be used without a mouse.
    QTest::keyClick(card.header(), Qt::Key_Space);
    QVERIFY(card.isExpanded());
    QWidget *body = card.body();
    QVERIFY(body);

    // The comparison fixes both the wording and the order of the sections. A component with
    // quantity 1 reads "1 шт.", and one with no quantity says so. The overall entry's own name
    // does not appear.
    QCOMPARE(labelTexts(body),
        (QStringList {
            u"Изображение недоступно"_s,
            u"Визуализация производителя. Материал и состав поставки уточняются."_s,
            u"Цена, наличие и комплектация поставки требуют уточнения."_s,
            u"Габариты: ширина 600 мм\nСтраница 3. Неподписанные размеры требуют уточнения."_s,
            u"Детали на чертеже"_s,
            u"Стела — 1 шт.\n1000 × 500 × 80 мм\nСтраница 1"_s,
            u"Цветник — количество не указано\nРазмеры уточняются по чертежу\nСтраница 2"_s,
            u"Первая заметка"_s,
            u"<b>вторая</b>"_s,
            u"Источник: drawings/a.pdf"_s,
            u"Источник: file:///etc/passwd"_s,
        }));
    QVERIFY(requireChild<QLabel>(body, u"drawing-components-heading"_s)->font().bold());
    // Index 1 picks the note with the tags and the source that looks like a link, the two texts
    // where a rich text label would differ visibly.
    for (const QString &name : { u"drawing-note-1"_s, u"drawing-source-1"_s })
        QCOMPARE(requireChild<QLabel>(body, name)->textFormat(), Qt::PlainText);
    for (const QString &name : { u"drawing-source-0"_s, u"drawing-source-1"_s }) {
        auto *source = requireChild<QLabel>(body, name);
        QVERIFY(source->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(!source->openExternalLinks());
        QVERIFY(!source->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
    }

    // Closing keeps the body; opening again does not build a second one.
    QTest::keyClick(card.header(), Qt::Key_Space);
    QVERIFY(!card.isExpanded());
    QTest::keyClick(card.header(), Qt::Key_Space);
    // The same pointer after closing and reopening shows that the body was reused.
    QCOMPARE(card.body(), body);
}

void TestSupplierDocumentsScreen::drawingWithoutComponentsKeepsTheHeading()
{
    SupplierDrawingPreview drawing = sampleDrawing();
    // Without a picture its caption goes too, and the overall size and the notes leave no empty
    // labels. The price line and the components heading remain.
    drawing.previewAsset.reset();
    drawing.overall.reset();
    drawing.components.clear();
    drawing.notes.clear();
    drawing.sourcePaths = { u"drawings/b.pdf"_s };
    SupplierDrawingCard card(drawing);
    card.setExpanded(true);
    QCOMPARE(labelTexts(card.body()),
        (QStringList { u"Цена, наличие и комплектация поставки требуют уточнения."_s,
            u"Детали на чертеже"_s, u"Источник: drawings/b.pdf"_s }));
}

void TestSupplierDocumentsScreen::picturesComeOnlyFromOurAssets_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("ours"); // a name of the asset form
    QTest::addColumn<bool>("shown");

    // value() throws if the first shipped drawing has no picture, so the rows cannot be built from
    // an empty name.
    const QString shipped = loadSupplierCatalogPreview().drawings.first().previewAsset.value();
    QTest::newRow("shipped") << shipped << true << true;
    // The name has the right form but no such file exists, so it yields a path and still shows no
    // picture.
    QTest::newRow("not shipped") << u"assets/vessan-"_s + QString(64, u'e') + u".webp"_s << true
                                 << false;
    QTest::newRow("upper-case digest") << u"assets/vessan-"_s + QString(64, u'E') + u".webp"_s
                                       << false << false;
    // This path would lead back into the assets folder, yet it is refused: the form of the name
    // decides, not where it ends up.
    QTest::newRow("climbs out") << u"assets/../assets/vessan-"_s + QString(64, u'e') + u".webp"_s
                                << false << false;
    QTest::newRow("absolute") << u"/tmp/vessan-"_s + QString(64, u'e') + u".webp"_s << false
                              << false;
    QTest::newRow("other folder") << u"photos/vessan-"_s + QString(64, u'e') + u".webp"_s << false
                                  << false;
    QTest::newRow("short digest") << u"assets/vessan-abc.webp"_s << false << false;
}

void TestSupplierDocumentsScreen::picturesComeOnlyFromOurAssets()
{
    QFETCH(QString, asset);
    QFETCH(bool, ours);
    QFETCH(bool, shown);

    // Judges the name alone and does not look for the file; the "not shipped" row gets a path as
    // well.
    const std::optional<QString> path = supplierAssetPicturePath(asset);
    QCOMPARE(path.has_value(), ours);
    if (path)
        QCOMPARE(*path, QDir(qEnvironmentVariable("LAPIDOR_DATA_DIR")).filePath(asset));
    SupplierAssetPicture picture(asset, 240);
    QCOMPARE(picture.isPictureShown(), shown);
    // The height is the one asked for whether or not there is a picture, so a missing file does
    // not change the space taken in the card.
    QCOMPARE(picture.height(), 240);
    // The placeholder label exists exactly when no picture is shown.
    QCOMPARE(bool(picture.findChild<QLabel *>(u"supplier-picture-missing"_s)), !shown);
}

LAPIDOR_TEST_MAIN(TestSupplierDocumentsScreen)
} // namespace tst_supplier_documents_screen
#include "tst_supplier_documents_screen.moc"
