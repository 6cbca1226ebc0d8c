/*
 * Drives the AR share from the exported model to the deleted upload: the datasource's publish and
 * remove calls, the dialog with its link and QR code, and the two screens that start a share.
 * Tests of the datasource, the dialog and the full-screen page use a container and a bare widget
 * made by init(), while the configurator tests start the program through AppScreenFixture with its
 * own backend and clock. In both cases the web page is a fake: a test loads it, reads the export
 * request sent to it and answers with that request's number. A share's task ends only after its
 * dialog has closed and the deletion has been answered, so the tests close the dialog before they
 * wait for the task.
 */
#include "core/async/detached.h"
#include "core/config/backend_config_provider.h"
#include "core/platform/barcode_source.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/platform/web_view_provider.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "features/configurator/data/ar_share_datasource.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/monument_3d_actions.h"
#include "features/configurator/presentation/widgets/ar_share.h"
#include "features/configurator/presentation/widgets/monument_3d_fullscreen.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "qr_reading.h"
#include "support/app_screen_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/fake_web_view.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_ar_share {

namespace {

// The tests compare the whole wording, so a change to the program's message has to be repeated
// here.
const QString notDeletedWarning = u"AR-модель не удалена: публичная ссылка ещё активна и по ней видны ФИО, "
                                  u"даты, эпитафия и портрет. Не передавайте ссылку и сообщите администратору."_s;

// A GLB-sized payload: its bytes only matter to the multipart check.
QByteArray glbBytes(qsizetype size = 64)
{
    // The mark overwrites the first four bytes, so the array keeps the size asked for. Tests rely
    // on that for the upload limit and for telling two answers apart by length.
    QByteArray bytes(size, ' ');
    bytes.replace(0, 4, "glTF");
    return bytes;
}

// Rethrows the stored exception to sort it by type. An ArShareException gives its bare message,
// and another standard exception gets the prefix "other: ", so a comparison shows both the text
// and the kind of failure.
QString textOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ArShareException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
}

// Runs the task and gives its failure's text; fails the test when it succeeds.
template<class T>
QString failureOf(QCoro::Task<T> task)
{
    // The task's value is dropped. A task that succeeds gives the marker text below, which matches
    // none of the expected messages.
    try {
        runTask(std::move(task));
    } catch (...) {
        return textOf(std::current_exception());
    }
    return u"<no failure>"_s;
}

} // namespace

// The fakes are shared pointers handed to the containers, so a test can steer them and read what
// they recorded while the program code uses them. Qt Test calls init() and cleanup() around each
// test and around each row of a table.
class TestArShare : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Belongs to m_container only. The configurator tests have to advance m_app.clock instead,
    // because openConfigurator() does not pass this one on.
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeClipboard> m_clipboard;
    std::shared_ptr<FakeUrlLauncher> m_launcher;
    std::shared_ptr<FakeWebViewService> m_web;
    // May be replaced in the middle of a test by another call of makeContainer(), for example to
    // point the datasource at an unreachable server. The fakes survive that.
    std::unique_ptr<ProviderContainer> m_container;
    // The parent for the pages and dialogs outside the configurator tests. Destroying it stands
    // for the user leaving the screen.
    std::unique_ptr<QWidget> m_screen;
    // Started by openConfigurator() alone. In the other tests its container stays empty, and
    // cleanup() uses that to decide whether to stop it.
    AppScreenFixture m_app;

    void makeContainer(const QString &baseUrl)
    {
        // The stored token is what puts "Bearer token-1" on the requests, which the publish test
        // looks for.
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"token-1"_s);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(baseUrl),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            clipboardServiceProvider.overrideWithValue(std::shared_ptr<ClipboardService>(m_clipboard)),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(m_launcher)),
            webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(m_web)),
        });
    }
    // Read from the container on each call, so after makeContainer() has run again it works with
    // the new address.
    std::shared_ptr<ArShareDatasource> datasource() const
    {
        return m_container->read(arShareDatasourceProvider);
    }
    // Sets the server's answer and has to run before the upload starts. Without a url the key is
    // left out of the body, which makes the datasource build the link itself; a blank url is sent
    // as it is, to test that it counts as missing.
    void answerPublish(const QString &id, const std::optional<QString> &url = std::nullopt)
    {
        nlohmann::ordered_json body { { "id", id.toStdString() } };
        if (url)
            body["url"] = url->toStdString();
        body["expiresAt"] = "2026-01-15T15:00:00.000Z";
        m_backend->on(u"POST"_s, u"/api/ar-share"_s, FakeReply::json(body, 201));
    }
    // The bytes are captured by value because the exporter runs after this function has returned.
    // It gives out a copy, so it can be called more than once.
    static ArExporter exporterOf(QByteArray bytes)
    {
        return [bytes]() -> QCoro::Task<QByteArray> { co_return QByteArray(bytes); };
    }
    // Gives null while no dialog exists. It goes through m_screen, so it must not be called once a
    // test has destroyed the screen.
    ArShareDialog *dialog() const { return m_screen->window()->findChild<ArShareDialog *>(); }
    // Starts a share over the screen and waits until its dialog shows.
    QCoro::Task<void> startShareWithDialog()
    {
        // The share is still running when this returns: it waits for the dialog to close. The
        // caller has to keep the task, press the close button and then run the task to its end, or
        // the deletion is not covered by the test.
        QCoro::Task<void> share = shareArQr(m_screen.get(), *m_container, exporterOf(glbBytes()));
        if (!waitUntil([this] { return dialog() && dialog()->isVisible(); }))
            failTest(u"the AR dialog did not show"_s);
        return share;
    }
    // Counts deletions on any path, so one sent for a wrong id is noticed as well.
    int deletes() const
    {
        int count = 0;
        for (const RecordedRequest &request : m_backend->requests())
            count += request.method == u"DELETE" ? 1 : 0;
        return count;
    }

    // The full-screen page over the screen, its scene ready.
    Monument3DFullscreen *openFullscreen()
    {
        // The page is opened before lastPage() is asked, so that the newest web page is its own. A
        // test that also needs the page of an earlier view has to fetch it before calling this.
        auto *page = new Monument3DFullscreen(*m_container, Monument3DConfig {});
        openPageOver(m_screen.get(), page);
        m_web->lastPage()->finishLoad();
        FakeWebViewService::settle();
        // Fails at the point of the cause; otherwise a scene that never got ready would show up
        // later as a confusing failure of an export.
        if (!page->view()->state() || !page->view()->state()->ready())
            failTest(u"the full-screen scene did not become ready"_s);
        return page;
    }
    // The configurator as the program shows it, its preview ready, over the fixture's backend.
    CatalogConfiguratorScreen *openConfigurator()
    {
        // The fixture is set up first and the catalog answer registered before the start, so the
        // answer is there when the configurator asks for its items.
        m_app.init();
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "page", 1 }, { "pages", 1 } }));
        AppScreenFixture::Options options;
        // The web, clipboard and launcher fakes are the same objects the other tests use, so
        // m_web->lastPage() also finds the configurator's preview. The clock is not among them.
        options.overrides = {
            webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(m_web)),
            clipboardServiceProvider.overrideWithValue(std::shared_ptr<ClipboardService>(m_clipboard)),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(m_launcher)),
        };
        m_app.start(u"/configurator"_s, options);
        auto *screen = m_app.view->findChild<CatalogConfiguratorScreen *>();
        if (!screen)
            failTest(u"the configurator did not open"_s);
        // The screen has to finish building and pending events have to run before the preview's
        // web page is asked for and loaded. The second settle lets the loaded scene become ready.
        screen->finishBuild();
        FakeWebViewService::settle();
        m_web->lastPage()->finishLoad();
        FakeWebViewService::settle();
        if (!screen->preview3d() || !screen->preview3d()->state()->ready())
            failTest(u"the preview did not become ready"_s);
        return screen;
    }
    // The counterpart of dialog() for the program's own window, which has no connection with
    // m_screen.
    ArShareDialog *appDialog() const { return m_app.view->window()->findChild<ArShareDialog *>(); }

    // The ids of the GLB requests sent to the page, in order.
    static QList<int> glbRequests(const FakeWebPage *page)
    {
        // Takes the number out of each statement that holds a call such as "exportGLB(7)", here 7,
        // and skips the rest. The page has to hand that number back with its answer, so tests
        // cannot invent one.
        QList<int> ids;
        static const QRegularExpression call(u"exportGLB\\((\\d+)\\)"_s);
        for (const QString &statement : page->calls()) {
            const QRegularExpressionMatch match = call.match(statement);
            if (match.hasMatch())
                ids.append(match.captured(1).toInt());
        }
        return ids;
    }
    // Counts statements, not occurrences: a statement that holds the text twice adds one.
    static int countContaining(const QStringList &statements, const QString &text)
    {
        return int(std::count_if(statements.begin(), statements.end(),
            [&](const QString &statement) { return statement.contains(text); }));
    }

private Q_SLOTS:
    void init()
    {
        // The fakes have to exist before makeContainer() runs, since it copies their pointers, and
        // the backend before its address is read.
        m_backend = std::make_unique<FakeBackend>();
        m_clock = std::make_shared<FakeClock>();
        m_clipboard = std::make_shared<FakeClipboard>();
        m_launcher = std::make_shared<FakeUrlLauncher>();
        m_web = std::make_shared<FakeWebViewService>();
        makeContainer(m_backend->baseUrl());
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(900, 800);
        m_screen->show();
        // The dialog tests check visibility and keyboard focus, which need a window that is really
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    }
    void cleanup()
    {
        // The program is stopped first, while the shared web fake and this test's own container
        // still exist.
        if (m_app.container)
            m_app.stop();
        // The order matters: pages and dialogs were given a reference to the container, so the
        // widgets go first, the pending events run next, and the container follows.
        m_screen.reset();
        FakeWebViewService::settle();
        m_container.reset();
        m_web.reset();
        // Requests that the fake lists as unexpected fail the test here, even when its own checks
        // passed. A test therefore also has to register answers for requests it causes only
        // indirectly, such as a token refresh.
        QVERIFY(m_backend->unexpectedRequests().isEmpty());
        m_backend.reset();
    }

    // ---- publish ----

    void publishUploadsOneFilePartAndGivesTheServersLink()
    {
        // The blanks around the address are deliberate: the handle compared below holds the link
        // without them.
        answerPublish(u"a1"_s, u"  https://ar.example.by/ar/a1  "_s);
        const QByteArray glb = glbBytes(1000);
        const ArShareHandle handle = runTask(datasource()->publish(glb));
        QCOMPARE(handle, (ArShareHandle { u"a1"_s, u"https://ar.example.by/ar/a1"_s }));
        const QList<RecordedRequest> posts = m_backend->requests(u"POST"_s, u"/api/ar-share"_s);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].header("authorization"), QByteArray("Bearer token-1"));
        // The upload has to consist of the file alone, with no further form fields.
        QCOMPARE(posts[0].parts.size(), 1);
        const RecordedPart &part = posts[0].parts[0];
        QCOMPARE(part.name, u"file"_s);
        QCOMPARE(part.fileName, u"monument.glb"_s);
        QCOMPARE(part.contentType, u"model/gltf-binary"_s);
        QCOMPARE(part.content, glb);
    }

    void theSizeLimitIsInclusive()
    {
        answerPublish(u"big"_s);
        // 31 * 1024 * 1024 = 32505856, the limit that the message gives as about 31 MB.
        QCOMPARE(arShareMaxBytes, 32505856);
        const ArShareHandle handle = runTask(datasource()->publish(glbBytes(arShareMaxBytes)), 30000);
        QCOMPARE(handle.id, u"big"_s);
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/ar-share"_s).at(0).parts.at(0).content.size(),
            arShareMaxBytes);
        // Forgets the accepted upload, so that the count of 0 below speaks only for the refused
        // one.
        m_backend->clearRequests();

        // One byte over the limit is refused before anything is sent. 32505857 / 1048576 rounds to
        // 31.0, so the message shows the same figure as the maximum.
        QCOMPARE(failureOf(datasource()->publish(glbBytes(arShareMaxBytes + 1))),
            u"Модель слишком тяжёлая для AR-выгрузки: 31.0 МБ (максимум ~31 МБ). Упростите сцену и "
            u"попробуйте снова."_s);
        QCOMPARE(m_backend->requestCount(), 0);
        // 40 MiB and 100 KiB are 40.098 MiB, shown as 40.1. This fixes both the divisor of 1048576
        // and the single decimal.
        QVERIFY(arShareTooLargeMessage(40 * 1024 * 1024 + 100 * 1024)
                    .startsWith(u"Модель слишком тяжёлая для AR-выгрузки: 40.1 МБ "_s));
    }

    void refusalsAreWordedByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // 401 and 403 lead to the same advice, to log in again, so they share one text.
        const QString session = u"AR-выгрузка недоступна: сессия не авторизована. Войдите и повторите."_s;
        QTest::newRow("401") << 401 << session;
        QTest::newRow("403") << 403 << session;
        QTest::newRow("413") << 413
                             << u"Сервер отклонил модель: слишком большой файл. Упростите сцену и попробуйте снова."_s;
        // Statuses without a text of their own fall into one general message that names the code.
        QTest::newRow("500") << 500 << u"AR-выгрузка не удалась (HTTP 500). Проверьте связь и повторите."_s;
        QTest::newRow("409") << 409 << u"AR-выгрузка не удалась (HTTP 409). Проверьте связь и повторите."_s;
    }
    void refusalsAreWordedByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // The body carries a message too, but none of the expected texts contains it: the wording
        // depends on the status alone.
        m_backend->on(u"POST"_s, u"/api/ar-share"_s, FakeReply::json({ { "message", "нет" } }, status));
        // A 401 is answered by a refresh first; none is possible here, so it stays a 401.
        m_backend->on(u"POST"_s, u"/api/auth/refresh"_s, FakeReply::json({ { "message", "нет" } }, 401));
        QCOMPARE(failureOf(datasource()->publish(glbBytes())), message);
    }

    void aReplyWithoutIdFails_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("empty id") << QByteArray("{\"id\":\"\",\"url\":\"https://x.by/ar/1\"}");
        QTest::newRow("no id") << QByteArray("{\"url\":\"https://x.by/ar/1\"}");
        // A number is not turned into text. Without a text id the model could be neither addressed
        // nor deleted later, so the share has to fail.
        QTest::newRow("id not text") << QByteArray("{\"id\":7}");
    }
    void aReplyWithoutIdFails()
    {
        QFETCH(QByteArray, reply);
        // Sent as raw bytes with a JSON content type, so the rows can hold exactly the body to be
        // parsed.
        m_backend->on(u"POST"_s, u"/api/ar-share"_s, FakeReply::text(reply, 201, "application/json"));
        // Through the whole share: a failure, no dialog, and nothing to delete.
        const QString failure = failureOf(shareArQr(m_screen.get(), *m_container, exporterOf(glbBytes())));
        QCOMPARE(failure, u"AR-выгрузка не удалась: сервер не вернул идентификатор модели."_s);
        QVERIFY(!dialog());
        // The server did answer 201, but without an id there is nothing that a deletion could
        // name.
        QCOMPARE(deletes(), 0);
    }

    void aMissingUrlIsMadeOnTheServersOrigin_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("origin");
        QTest::newRow("api") << u"https://crm.example.by/api"_s << u"https://crm.example.by"_s;
        // The trailing slashes go first and the "/api" after them. In the other order the ending
        // would not be recognised in "/api///".
        QTest::newRow("trailing slashes") << u"https://crm.example.by/api///"_s << u"https://crm.example.by"_s;
        QTest::newRow("no api") << u"https://crm.example.by/"_s << u"https://crm.example.by"_s;
        // Only the last segment is removed, so a backend that lives below a path keeps that path:
        // "/crm/api" becomes "/crm".
        QTest::newRow("deeper") << u"https://example.by/crm/api"_s << u"https://example.by/crm"_s;
        // The ending has to be the whole segment "/api". Cutting the text out wherever it appears
        // would leave "x" here.
        QTest::newRow("api only at the end") << u"https://example.by/apix"_s << u"https://example.by/apix"_s;
    }
    void aMissingUrlIsMadeOnTheServersOrigin()
    {
        QFETCH(QString, base);
        QFETCH(QString, origin);
        QCOMPARE(deriveBase(base), origin);
        // Over the loopback backend, whose base ends in "/api".
        answerPublish(u"m-7"_s, u"   "_s);
        // A blank url counts as missing, so the link is put together from the server's origin,
        // "/ar/" and the id, here "/ar/m-7".
        const ArShareHandle handle = runTask(datasource()->publish(glbBytes()));
        QCOMPARE(handle.url, m_backend->origin() + u"/ar/m-7"_s);
        // The base that later decides whether a link may be opened is the one the link was built
        // on, so a link made here passes that check.
        QCOMPARE(datasource()->viewerBase(), m_backend->origin());
    }

    // ---- delete ----

    void deletionCountsAGoneModelAsDeleted_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("204") << 204 << true;
        QTest::newRow("200") << 200 << true;
        // The aim is that the model is no longer there, and a 404 says just that. Treating it as a
        // failure would warn about a public link that is already dead.
        QTest::newRow("404") << 404 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("403") << 403 << false;
    }
    void deletionCountsAGoneModelAsDeleted()
    {
        QFETCH(int, status);
        QFETCH(bool, deleted);
        // The id "a/1" has to arrive as "a%2F1". With a bare slash the path would have one more
        // segment and name another resource.
        m_backend->on(u"DELETE"_s, u"/api/ar-share/a%2F1"_s,
            status == 204 ? FakeReply::empty(204) : FakeReply::json({ { "message", "x" } }, status));
        QCOMPARE(runTask(datasource()->remove(ArShareHandle { u"a/1"_s, u"u"_s })), deleted);
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/ar-share/a%2F1"_s).size(), 1);
    }

    void aDeletionThatCannotReachTheServerIsAFailure()
    {
        makeContainer(unreachableBaseUrl());
        // A failed connection gives false and not an exception, so the caller has a single way to
        // learn that the model may still be public.
        QCOMPARE(runTask(datasource()->remove(ArShareHandle { u"a1"_s, u"u"_s }), 30000), false);
    }

    // ---- the share and its dialog ----

    void theDialogShowsTheLinkAndTheModelIsDeletedWhenItCloses()
    {
        answerPublish(u"a1"_s);
        m_backend->on(u"DELETE"_s, u"/api/ar-share/a1"_s, FakeReply::empty(204));
        // From here until the close button is pressed the share waits, so the checks of the dialog
        // run while the model still exists on the server.
        QCoro::Task<void> share = startShareWithDialog();
        const QString link = m_backend->origin() + u"/ar/a1"_s;
        ArShareDialog *shown = dialog();
        QCOMPARE(shown->title(), u"Просмотр в AR"_s);
        QCOMPARE(shown->link(), link);
        QCOMPARE(requireChild<QTextEdit>(shown, u"ar-link"_s)->toPlainText(), link);
        // Keyboard focus starts on the link, and Tab goes on to the buttons.
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == shown->findChild<QTextEdit *>(u"ar-link"_s); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), requireChild<QPushButton>(shown, u"ar-copy"_s));
        QVERIFY(requireChild<QTextEdit>(shown, u"ar-link"_s)->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(labelTexts(shown).contains(u"Клиент сканирует QR камерой телефона (Android) — памятник появится "
                                           u"в AR в натуральную величину. iPhone — скоро."_s));
        QVERIFY(labelTexts(shown).contains(u"Ссылка публичная и открывается без пароля; модель удаляется при "
                                           u"закрытии этого окна (не позже чем через 6 ч). По ней видны ФИО, "
                                           u"даты, эпитафия и портрет — не передавайте её посторонним."_s));
        // A phone's reader finds the link in the code.
        QWidget *code = requireChild<QWidget>(shown, u"ar-qr-code"_s);
        // The code has to be square and at most 260 pixels wide, whatever the length of the link.
        QVERIFY(code->width() <= 260 && code->height() == code->width());
        // Reads the rendered pixels back, so colours, margin and scaling are tested together with
        // the content. The list must hold exactly one code.
        QCOMPARE(readQrCodeTexts(code->grab().toImage()), QStringList { link });
        // The model must not be deleted while the dialog is open, because a client may still be
        // loading it.
        QCOMPARE(deletes(), 0);

        // Two presses of "Закрыть": one close, one deletion.
        QPushButton *close = requireChild<QPushButton>(shown, u"ar-close"_s);
        // The second click comes before the event loop has run again, as a quick double press
        // would. Closing has to tolerate it without a second DELETE.
        close->click();
        close->click();
        // The task ends after the deletion has been answered, so the request count below is final.
        runTask(std::move(share));
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/ar-share/a1"_s).size(), 1);
        QVERIFY(latestSnackText(m_screen->window()).isEmpty());
    }

    void aScreenClosedDuringTheUploadDeletesTheModelWithoutADialog()
    {
        // The gate holds back the server's answer, which keeps the upload pending for as long as
        // the test needs.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"POST"_s, u"/api/ar-share"_s,
            FakeReply::json({ { "id", "late" } }, 201).heldBy(gate));
        m_backend->on(u"DELETE"_s, u"/api/ar-share/late"_s, FakeReply::empty(204));
        QCoro::Task<void> share = shareArQr(m_screen.get(), *m_container, exporterOf(glbBytes()));
        // Makes sure that the request has reached the server. Destroying the screen earlier would
        // test a share that had not uploaded anything.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // The share is still waiting for its answer and now has no widget to return to. It must
        // notice this by itself, as nothing else holds the id of the model.
        m_screen.reset();
        gate->open();
        // The link was never shown to anyone, so the model has to be removed at once. The dialog
        // is not searched for, since dialog() needs the screen that has just been destroyed.
        runTask(std::move(share));
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/ar-share/late"_s).size(), 1);
    }

    void aFailedDeletionWarnsForTenSeconds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("warned");
        QTest::newRow("500") << 500 << true;
        // A model that is already gone needs no warning, in line with the deletion rule for 404.
        QTest::newRow("404: gone already") << 404 << false;
    }
    void aFailedDeletionWarnsForTenSeconds()
    {
        QFETCH(int, status);
        QFETCH(bool, warned);
        answerPublish(u"a1"_s);
        m_backend->on(u"DELETE"_s, u"/api/ar-share/a1"_s, FakeReply::json({ { "message", "x" } }, status));
        QCoro::Task<void> share = startShareWithDialog();
        requireChild<QPushButton>(dialog(), u"ar-close"_s)->click();
        runTask(std::move(share));
        QCOMPARE(latestSnackText(m_screen.get()), warned ? notDeletedWarning : QString());
        if (!warned)
            return;
        // 9.9 seconds leave the warning in place, and the 100 ms that follow complete the ten. The
        // two steps catch a notice that goes too early as well as one that stays.
        m_clock->advance(std::chrono::milliseconds(9900));
        QCOMPARE(latestSnackText(m_screen.get()), notDeletedWarning);
        m_clock->advance(std::chrono::milliseconds(100));
        // The notice may be gone altogether or merely hidden; both count as no longer shown.
        QVERIFY(!SnackBar::current(m_screen.get()) || !SnackBar::current(m_screen.get())->isVisible());
    }

    void exportFailuresPassOnWithNothingPublished()
    {
        ArExporter failing = []() -> QCoro::Task<QByteArray> {
            // The co_return after it is never reached, but it makes the lambda a coroutine. The
            // exception is then stored in the task and appears when the task is awaited, as with a
            // real export.
            throw ArUnavailable(u"3D-модель ещё не готова"_s);
            co_return QByteArray();
        };
        // The prefix shows that the exporter's own exception comes through unchanged and is not
        // wrapped in an ArShareException. The screens need its type to choose their wording.
        QCOMPARE(failureOf(shareArQr(m_screen.get(), *m_container, failing)),
            u"other: 3D-модель ещё не готова"_s);
        QCOMPARE(m_backend->requestCount(), 0);
    }

    void copyPutsTheLinkOnTheClipboard()
    {
        answerPublish(u"a1"_s);
        m_backend->on(u"DELETE"_s, u"/api/ar-share/a1"_s, FakeReply::empty(204));
        QCoro::Task<void> share = startShareWithDialog();
        requireChild<QPushButton>(dialog(), u"ar-copy"_s)->click();
        QCOMPARE(m_clipboard->text(), m_backend->origin() + u"/ar/a1"_s);
        QCOMPARE(latestSnackText(m_screen.get()), u"Ссылка скопирована"_s);
        // The dialog has to be closed even though the copy is all that matters here, or the share
        // would never end.
        requireChild<QPushButton>(dialog(), u"ar-close"_s)->click();
        runTask(std::move(share));
    }

    void openLaunchesOnlyAllowedLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("viewerBase");
        QTest::addColumn<bool>("allowed");
        const QString base = u"https://crm.example.by"_s;
        QTest::newRow("https on the origin") << u"https://crm.example.by/ar/a1"_s << base << true;
        // 443 is the default for https, so both forms name the same origin. A plain comparison of
        // the two texts would refuse this link.
        QTest::newRow("explicit default port") << u"https://crm.example.by:443/ar/a1"_s << base << true;
        QTest::newRow("host in capitals") << u"https://CRM.example.by/ar/a1"_s << base << true;
        QTest::newRow("other host") << u"https://evil.example/ar/a1"_s << base << false;
        // The allowed host is only the beginning of this one, so comparing by prefix would accept
        // a foreign host.
        QTest::newRow("sub-domain") << u"https://crm.example.by.evil.example/ar/a1"_s << base << false;
        QTest::newRow("other port") << u"https://crm.example.by:8443/ar/a1"_s << base << false;
        // The text before the @ is a user name, and the host is what follows it. The comparison
        // has to use the parsed host, not the start of the link.
        QTest::newRow("user info") << u"https://crm.example.by@evil.example/ar/a1"_s << base << false;
        QTest::newRow("http on an https origin") << u"http://crm.example.by/ar/a1"_s << base << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << base << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << base << false;
        QTest::newRow("intent") << u"intent://crm.example.by/ar/a1"_s << base << false;
        QTest::newRow("not a link") << u"ссылка"_s << base << false;
        // Plain http is accepted on a loopback address only, which is where a local backend runs.
        // The row for an http backend elsewhere is refused although link and base match.
        QTest::newRow("http on a loopback backend") << u"http://127.0.0.1:8787/ar/a1"_s
                                                    << u"http://127.0.0.1:8787"_s << true;
        QTest::newRow("http on localhost") << u"http://localhost:8787/ar/a1"_s << u"http://localhost:8787"_s
                                           << true;
        // On loopback the port still has to match, since another port can belong to another
        // program.
        QTest::newRow("loopback, other port") << u"http://127.0.0.1:9999/ar/a1"_s
                                              << u"http://127.0.0.1:8787"_s << false;
        QTest::newRow("http backend not on loopback") << u"http://crm.example.by/ar/a1"_s
                                                      << u"http://crm.example.by"_s << false;
    }
    void openLaunchesOnlyAllowedLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, viewerBase);
        QFETCH(bool, allowed);
        // The rule is tested by itself first and then through the button, so a failure shows
        // whether the rule or the dialog's use of it is at fault.
        QCOMPARE(arLinkMayOpen(link, viewerBase), allowed);

        // The dialog's button: the browser gets the allowed link, anything else a notice.
        auto *shown = new ArShareDialog(m_screen.get(), *m_container, link, viewerBase);
        shown->open();
        requireChild<QPushButton>(shown, u"ar-open"_s)->click();
        // The launcher is made anew for each row, so the list holds only what this click sent. A
        // refused link must not reach the launcher at all.
        QCOMPARE(m_launcher->launched(), allowed ? QList<QUrl> { QUrl(link) } : QList<QUrl> {});
        QCOMPARE(latestSnackText(m_screen.get()),
            allowed ? QString() : u"Не удалось открыть браузер — скопируйте ссылку вручную"_s);
        shown->reject();
    }

    void aBrowserThatDoesNotOpenIsReported()
    {
        const QString link = m_backend->origin() + u"/ar/a1"_s;
        // The launcher can fail in two ways, by answering false or by throwing, and the user has
        // to see the same notice for both.
        for (const bool throws : { false, true }) {
            m_launcher->setResult(false);
            m_launcher->setFailure(throws ? std::optional<QString>(u"no browser"_s) : std::nullopt);
            auto *shown = new ArShareDialog(m_screen.get(), *m_container, link, m_backend->origin());
            shown->open();
            requireChild<QPushButton>(shown, u"ar-open"_s)->click();
            QVERIFY(waitUntil([&] { return !latestSnackText(m_screen.get()).isEmpty(); }));
            QCOMPARE(latestSnackText(m_screen.get()), u"Не удалось открыть браузер — скопируйте ссылку вручную"_s);
            shown->reject();
            // Without this the second round would find the notice of the first and pass without
            // having waited for its own.
            SnackBar::current(m_screen.get())->dismiss();
        }
        // Both attempts did reach the launcher, so the notices come from failed launches and not
        // from the link check.
        QCOMPARE(m_launcher->launched().size(), 2);
    }

    // ---- the full-screen page ----

    void theViewButtonsAndTheTurntableDriveTheScene()
    {
        Monument3DFullscreen *page = openFullscreen();
        FakeWebPage *web = m_web->lastPage();
        // Drops what was sent while the scene loaded, so the counts below cover the button presses
        // alone.
        web->clearStatements();
        const QList<std::pair<QString, QString>> buttons {
            { u"front"_s, u"Спереди"_s }, { u"three"_s, u"¾"_s }, { u"side"_s, u"Сбоку"_s }, { u"top"_s, u"Сверху"_s } };
        for (const auto &[view, label] : buttons) {
            QPushButton *button = requireChild<QPushButton>(page, u"fullscreen-view-"_s + view);
            QCOMPARE(button->text(), label);
            button->click();
            // The whole call with its quoted name is compared, and the count of 1 also shows that
            // one press does not send it twice.
            QCOMPARE(countContaining(web->calls(), u"window.setView(\""_s + view + u"\")"_s), 1);
        }
        QCOMPARE(requireChild<PageHeader>(page, QString())->title(), u"3D-просмотр"_s);
        auto *turntable = requireChild<QToolButton>(page, u"fullscreen-turntable"_s);
        QCOMPARE(turntable->toolTip(), u"Автоповорот"_s);
        turntable->click();
        QVERIFY(page->autoRotate() && turntable->isChecked());
        turntable->click();
        QVERIFY(!page->autoRotate() && !turntable->isChecked());
        // Each press sends one call with the new value, so the page's flag, the button and the
        // scene stay in step.
        QCOMPARE(countContaining(web->calls(), u"window.setAutoRotate(true)"_s), 1);
        QCOMPARE(countContaining(web->calls(), u"window.setAutoRotate(false)"_s), 1);
    }

    void theFullScreenPagePausesThePersistentViewsWhileItIsOpen()
    {
        auto *preview = new Monument3DView(*m_container, Monument3DConfig {}, true, m_screen.get());
        preview->show();
        // Has to be fetched now: once the full-screen page is open, lastPage() refers to that page
        // instead.
        FakeWebPage *previewPage = m_web->lastPage();
        previewPage->finishLoad();
        FakeWebViewService::settle();
        previewPage->clearStatements();

        // A QPointer turns null when the page is destroyed, which is how the wait below sees that
        // closing has finished.
        QPointer<Monument3DFullscreen> page = openFullscreen();
        QCOMPARE(previewPage->calls(), QStringList { u"window.setActive(false);"_s });
        page->close();
        QVERIFY(waitUntil([&] { return !page; }));
        FakeWebViewService::settle();
        // The full list is compared: one pause and one resume, with nothing sent in between or
        // repeated.
        QCOMPARE(previewPage->calls(), (QStringList { u"window.setActive(false);"_s, u"window.setActive(true);"_s }));
    }

    void aNarrowWindowPutsTheViewButtonsInARowBelowTheHeader()
    {
        Monument3DFullscreen *page = openFullscreen();
        auto *row = requireChild<QScrollArea>(page, u"fullscreen-view-row"_s);
        auto *front = requireChild<QPushButton>(page, u"fullscreen-view-front"_s);
        auto *header = requireChild<PageHeader>(page, QString());
        // At the initial width of 900 the buttons sit in the header. The same button object is
        // looked for in both places, so it is moved between them and not created again, and the
        // pointer stays valid.
        QVERIFY(!page->narrow() && !row->isVisible() && header->isAncestorOf(front));
        m_screen->resize(480, 800);
        QVERIFY(page->narrow() && row->isVisible() && row->isAncestorOf(front) && front->isVisible());
        QCOMPARE(row->height(), 48);
        // The turntable and AR stay in the header.
        QVERIFY(header->isAncestorOf(requireChild<QToolButton>(page, u"fullscreen-turntable"_s)));
        QVERIFY(header->isAncestorOf(requireChild<QPushButton>(page, u"fullscreen-ar"_s)));
        // Widening the window has to undo the change completely, so the layout depends on the
        // current width and not on what came before.
        m_screen->resize(900, 800);
        QVERIFY(!page->narrow() && !row->isVisible() && header->isAncestorOf(front));
    }

    void arFromTheFullScreenPageSharesItsSceneOnce()
    {
        answerPublish(u"fs1"_s);
        m_backend->on(u"DELETE"_s, u"/api/ar-share/fs1"_s, FakeReply::empty(204));
        Monument3DFullscreen *page = openFullscreen();
        FakeWebPage *web = m_web->lastPage();
        auto *ar = requireChild<ArButton>(page, u"fullscreen-ar"_s);
        QCOMPARE(ar->text(), u"AR"_s);
        ar->click();
        ar->click();
        // Two clicks and one direct call. The call goes past the button, so it shows that the page
        // itself refuses a second share and does not rely on the button being disabled.
        launchDetached(page->ar(), u"second press"_s);
        QVERIFY(page->busy() && ar->isBusy() && !ar->isEnabled());
        FakeWebViewService::settle();
        const QList<int> requests = glbRequests(web);
        QCOMPARE(requests.size(), 1);
        // The page answers with the model as base64 text and the number of the request it belongs
        // to.
        QVERIFY(web->callHandler(u"onGlb"_s, { QString::fromLatin1(glbBytes().toBase64()), requests[0] }));
        QVERIFY(waitUntil([this] { return dialog() && dialog()->isVisible(); }));
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/ar-share"_s).at(0).parts.at(0).content, glbBytes());
        requireChild<QPushButton>(dialog(), u"ar-close"_s)->click();
        // The page stays busy through the export, the upload, the open dialog and the deletion, so
        // no second share can start while the first model is still public.
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QVERIFY(!ar->isBusy() && ar->isEnabled());
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/ar-share/fs1"_s).size(), 1);
    }

    void anExportTimeOutOffersARetry()
    {
        answerPublish(u"fs2"_s);
        m_backend->on(u"DELETE"_s, u"/api/ar-share/fs2"_s, FakeReply::empty(204));
        Monument3DFullscreen *page = openFullscreen();
        FakeWebPage *web = m_web->lastPage();
        requireChild<ArButton>(page, u"fullscreen-ar"_s)->click();
        // The export has to be under way before the clock moves, so that the twenty seconds count
        // for it.
        FakeWebViewService::settle();
        m_clock->advance(std::chrono::seconds(20));
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QCOMPARE(latestSnackText(m_screen.get()), u"Экспорт занимает больше 20 секунд — повторите или уменьшите модель"_s);
        SnackBar *notice = SnackBar::current(m_screen.get());
        QCOMPARE(notice->actionButton()->text(), u"Повторить"_s);
        // Kept until dismissed.
        m_clock->advance(std::chrono::seconds(60));
        // The same notice object is still current a minute later. An offer to retry must not
        // vanish before the user has seen it.
        QCOMPARE(SnackBar::current(m_screen.get()), notice);
        QVERIFY(m_backend->requests(u"POST"_s, u"/api/ar-share"_s).isEmpty());

        notice->actionButton()->click();
        QVERIFY(page->busy());
        FakeWebViewService::settle();
        const QList<int> requests = glbRequests(web);
        // The statements were not cleared, so both requests are in the list. Their numbers must
        // differ, as the number is the only way to tell a late answer from the current one.
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[1] != requests[0]);
        // The late answer to the abandoned request is ignored; the new one is shared.
        web->callHandler(u"onGlb"_s, { QString::fromLatin1(glbBytes(10).toBase64()), requests[0] });
        // The late answer has 10 bytes and this one 64, so the content of the upload below shows
        // which of the two was used.
        web->callHandler(u"onGlb"_s, { QString::fromLatin1(glbBytes().toBase64()), requests[1] });
        QVERIFY(waitUntil([this] { return dialog() && dialog()->isVisible(); }));
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/ar-share"_s).at(0).parts.at(0).content, glbBytes());
        requireChild<QPushButton>(dialog(), u"ar-close"_s)->click();
        QVERIFY(waitUntil([&] { return !page->busy(); }));
    }

    void otherFullScreenFailuresAreWorded()
    {
        // Here the refusal comes from the server after a complete export, so the message has to
        // travel from the datasource up to the page's notice.
        m_backend->on(u"POST"_s, u"/api/ar-share"_s, FakeReply::json({ { "message", "x" } }, 413));
        Monument3DFullscreen *page = openFullscreen();
        FakeWebPage *web = m_web->lastPage();
        requireChild<ArButton>(page, u"fullscreen-ar"_s)->click();
        FakeWebViewService::settle();
        web->callHandler(u"onGlb"_s, { QString::fromLatin1(glbBytes().toBase64()), glbRequests(web).at(0) });
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QCOMPARE(latestSnackText(m_screen.get()),
            u"Сервер отклонил модель: слишком большой файл. Упростите сцену и попробуйте снова."_s);
        // A page whose scene is not there: the state error in the general wording.
        QCOMPARE(arFailureText(std::make_exception_ptr(Monument3DStateError("3D-виджет ещё не готов")), false),
            u"AR не удался: 3D-виджет ещё не готов"_s);
        // The text of an ArUnavailable is shown as it stands, without the general "AR не удался"
        // in front that the state error gets.
        QCOMPARE(arFailureText(std::make_exception_ptr(ArUnavailable(u"3D-модель ещё не готова"_s)), true),
            u"3D-модель ещё не готова"_s);
    }

    // ---- the configurator's header ----

    void theHeaderOffersFullScreenAndArWhileTheMonumentIsOn()
    {
        CatalogConfiguratorScreen *screen = openConfigurator();
        auto *fullscreen = requireChild<QToolButton>(screen, u"configurator-fullscreen-3d"_s);
        auto *ar = requireChild<ArButton>(screen, u"configurator-ar"_s);
        QCOMPARE(fullscreen->toolTip(), u"Полноэкранный 3D"_s);
        QCOMPARE(ar->text(), u"AR"_s);
        QVERIFY(fullscreen->isVisible() && ar->isVisible());

        // Full screen over the configurator; its preview pauses meanwhile.
        FakeWebPage *preview = m_web->lastPage();
        preview->clearStatements();
        fullscreen->click();
        QPointer<Monument3DFullscreen> page = screen->findChild<Monument3DFullscreen *>();
        // The page is a child of the configurator and covers exactly its area, not the whole
        // program window.
        QVERIFY(page && page->isVisible() && page->geometry() == screen->rect());
        // Comparing the JSON text checks that the full-screen scene shows the design as it is now
        // and not a default one.
        QCOMPARE(page->view()->config().toJsonString(), screen->buildConfig().toJsonString());
        QCOMPARE(preview->calls(), QStringList { u"window.setActive(false);"_s });
        FakeWebViewService::settle();
        requireChild<QToolButton>(page, u"page-back"_s)->click();
        QVERIFY(waitUntil([&] { return !page; }));
        FakeWebViewService::settle();
        QCOMPARE(preview->calls().last(), u"window.setActive(true);"_s);

        // Changes the state directly, so the buttons have to follow the model and not a click on
        // some switch.
        screen->model()->update([](ConfiguratorState &s) { s.sections.monumentOn = false; });
        QVERIFY(!fullscreen->isVisible() && !ar->isVisible());
        // Reached without its button (a press just before the switch): no view, a notice.
        auto *actions = requireChild<Monument3DActions>(screen, u"configurator-3d-actions"_s);
        // The task has to end by itself without a 3D view: a notice appears, and the busy flag
        // must not stay set, as that would block later shares.
        runTask(actions->showArQr());
        QCOMPARE(latestSnackText(m_app.view->window()), u"3D-модель ещё не готова"_s);
        QVERIFY(!screen->model()->state().output.arBusy);
    }

    void arFromTheHeaderSharesThePreviewOnce()
    {
        CatalogConfiguratorScreen *screen = openConfigurator();
        // Answers go to the fixture's backend here. The one made by init() is not used by the
        // configurator.
        m_app.backend->on(u"POST"_s, u"/api/ar-share"_s, FakeReply::json({ { "id", "c1" } }, 201));
        m_app.backend->on(u"DELETE"_s, u"/api/ar-share/c1"_s, FakeReply::empty(204));
        FakeWebPage *preview = m_web->lastPage();
        auto *ar = requireChild<ArButton>(screen, u"configurator-ar"_s);
        auto *actions = requireChild<Monument3DActions>(screen, u"configurator-3d-actions"_s);
        ar->click();
        // Calls the action directly, past the disabled button, so the guard against a second share
        // has to sit in the action and its busy flag.
        launchDetached(actions->showArQr(), u"second press"_s);
        QVERIFY(screen->model()->state().output.arBusy && ar->isBusy() && !ar->isEnabled());
        FakeWebViewService::settle();
        const QList<int> requests = glbRequests(preview);
        QCOMPARE(requests.size(), 1);
        preview->callHandler(u"onGlb"_s, { QString::fromLatin1(glbBytes().toBase64()), requests[0] });
        QVERIFY(waitUntil([this] { return appDialog() && appDialog()->isVisible(); }));
        QCOMPARE(appDialog()->link(), m_app.backend->origin() + u"/ar/c1"_s);
        requireChild<QPushButton>(appDialog(), u"ar-close"_s)->click();
        // The flag in the model's state is cleared only after the dialog has closed and the
        // deletion has ended, and the button follows it.
        QVERIFY(waitUntil([&] { return !screen->model()->state().output.arBusy; }));
        QVERIFY(!ar->isBusy() && ar->isEnabled());
        // A press, a second call and the closing together make one upload and one deletion.
        QCOMPARE(m_app.requests(u"DELETE"_s, u"/api/ar-share/c1"_s).size(), 1);
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/ar-share"_s).size(), 1);
    }

    void aShareOfAnEarlierModelNeitherReportsNorClearsTheFlag()
    {
        CatalogConfiguratorScreen *screen = openConfigurator();
        QWidget *window = m_app.view->window();
        requireChild<ArButton>(screen, u"configurator-ar"_s)->click();
        FakeWebViewService::settle();
        // The export times out under the same model: the retry notice, the flag cleared.
        m_app.clock->advance(std::chrono::seconds(20));
        QVERIFY(waitUntil([&] { return !screen->model()->state().output.arBusy; }));
        QCOMPARE(latestSnackText(window), u"Экспорт занимает больше 20 секунд — повторите или уменьшите модель"_s);
        // Clears the first notice, so that the empty text at the end can only mean that the second
        // share reported nothing.
        SnackBar::current(window)->dismiss();

        // Now a model is applied while the export runs: its end is not this design's business.
        requireChild<ArButton>(screen, u"configurator-ar"_s)->click();
        QVERIFY(screen->model()->state().output.arBusy);
        CatalogItem model;
        model.id = u"m1"_s;
        model.code = u"ПВ-1"_s;
        model.group = u"monuments-single"_s;
        model.name = u"Стела"_s;
        screen->model()->applyPickedModel(model);
        // Applying a model starts a new design, whose busy flag is clear although the old export
        // is still running.
        QVERIFY(!screen->model()->state().output.arBusy);
        // Stands for a share of the new design that has started meanwhile. If the old share
        // cleared the flag without checking whose it is, the last checks would see false.
        screen->model()->update([](ConfiguratorState &s) { s.output.arBusy = true; });
        // Lets the old export reach its limit of twenty seconds. This time it has to end silently,
        // leaving both the flag and the notices alone.
        m_app.clock->advance(std::chrono::seconds(20));
        FakeWebViewService::settle();
        QVERIFY(screen->model()->state().output.arBusy);
        QVERIFY(latestSnackText(window).isEmpty());
    }
};

LAPIDOR_TEST_MAIN(TestArShare)
} // namespace tst_ar_share
#include "tst_ar_share.moc"
