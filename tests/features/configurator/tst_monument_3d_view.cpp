/*
 * Runs the 3D monument view against a fake web page and a fake clock and compares the statements
 * that reach the page with the expected ones. A test builds a view on a provider container whose
 * overrides hand it the fakes, lets pending work run with settle(), ends the page load or answers
 * a held statement, and then reads the recorded calls. Exports and screenshots are coroutines, so
 * they are started without waiting and their outcome is read from a shared record while the test
 * moves the clock or calls the page's handler. A kept page outlives its view, so cleanup has to
 * release it before the next test.
 */
#include "core/platform/web_view_provider.h"
#include "core/state/providers.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/preview_box.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "support/fake_clock.h"
#include "support/fake_web_view.h"
#include "support/fixed_auth.h"

#include <QGuiApplication>
#include <QLabel>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_monument_3d_view {

namespace {

// The result of a task the test lets run while it drives the page.
template<typename T>
struct Outcome
{
    // Set last in collect(), on success and on a caught error alike, so a test checks it before it
    // reads value or the error fields.
    bool done = false;
    std::optional<T> value;
    QString error;
    QString errorType;
};

// Turns the end of a task into plain fields. The record is shared, because the coroutine may
// finish after the view, or even the test function that started it, is gone. The two specific
// errors are caught ahead of std::exception, so the general branch cannot take them and lose the
// distinction.
template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (const Monument3DStateError &e) {
        out->errorType = u"state"_s;
        out->error = QString::fromUtf8(e.what());
    } catch (const Monument3DTimeoutError &e) {
        out->errorType = u"timeout"_s;
        out->error = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        out->errorType = u"other"_s;
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

// Starts the task without waiting for it. A QCoro task runs at once up to its first suspension,
// and dropping the Task object does not stop the coroutine. A task that fails without suspending
// is therefore already done when this returns, which exportBeforeReadyFails relies on.
template<typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    QCoro::Task<void> driver = collect(std::move(task), out);
    Q_UNUSED(driver);
    return out;
}

// Starts from a default state each time, so two configs of equal width have equal content and two
// of different width differ by nothing else the test put in.
Monument3DConfig configWithWidth(double width)
{
    ConfiguratorState state;
    state.monument.stelaWidthCm = width;
    return buildMonument3DConfig(state);
}

// The expected text is built with the same toJsonString() as the real one. These tests therefore
// check which config is sent, when and how often, not how its JSON is laid out.
QString monumentCall(double width)
{
    return u"window.setMonument(%1);"_s.arg(configWithWidth(width).toJsonString());
}

void settle()
{
    FakeWebViewService::settle();
}

// Keeps the order of sending, so index 0 is the earliest request and index 1 the one that followed
// it.
QStringList glbCalls(FakeWebPage *page)
{
    QStringList out;
    for (const QString &s : page->calls())
        if (s.startsWith(u"window.exportGLB("_s))
            out.append(s);
    return out;
}

// The prefix "window.exportGLB(" has 17 characters and the ending ");" has 2, hence 19. For
// "window.exportGLB(12);" with its 21 characters, mid(17, 2) gives "12". Any change to the
// statement's wording must be matched here, or the ids come out wrong.
qint64 glbIdIn(const QString &statement)
{
    return statement.mid(17, statement.size() - 19).toLongLong();
}

} // namespace

class TestMonument3DView : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeWebViewService> m_web;
    // The views are built with a reference to this container, so cleanup deletes them before it
    // resets the pointer.
    std::unique_ptr<ProviderContainer> m_container;
    // Some tests delete their view themselves. The QPointer then turns null, and cleanup's delete
    // on a null pointer does nothing instead of freeing the view twice.
    QList<QPointer<Monument3DView>> m_views;

    Monument3DView *makeView(bool persistent = true, double width = 60)
    {
        auto *view = new Monument3DView(*m_container, configWithWidth(width), persistent);
        view->resize(400, 300);
        m_views.append(view);
        return view;
    }

    // A fresh page that loads: ready after its load with the three texts delivered.
    Monument3DView *readyView(bool persistent = true)
    {
        // Leaves the view at a known point: loaded, its three texts answered, and the page's
        // record empty, so that a test sees only the statements it causes itself.
        Monument3DView *view = makeView(persistent);
        settle();
        m_web->lastPage()->finishLoad();
        settle();
        // QVERIFY contains a bare return, which would not compile in a function that returns a
        // pointer. The lambda gives it a void function to return from.
        [&] { QVERIFY(view->state() && view->state()->ready()); }();
        m_web->lastPage()->clearStatements();
        return view;
    }

    // Finds the state object as a child of the view. Unlike view->state(), this also works while
    // the web view has not been created and state() still returns null.
    static Monument3DViewState *stateObject(Monument3DView *view)
    {
        return view->findChild<Monument3DViewState *>();
    }

    // Pretends that the application was hidden and came back, by emitting the signal directly.
    // Hiding releases a kept page that no persistent view shows; the second signal ends the
    // pretence so that later tests start from an active application.
    void releaseKeepAlive()
    {
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so page counts and clock time
    // start afresh.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_web = std::make_shared<FakeWebViewService>();
        auto clock = m_clock;
        // The fakes are handed over as their interface types, while the members keep the concrete
        // types for control. The user is signed in from the start, which gives
        // signOutClearsStorageAndReleases a session to end.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(m_web)),
            authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"ADMIN"_s)); }),
        });
    }

    // The order matters: views go first, because hiding the application does not release a page
    // that a persistent view still shows. The count must then be 0, or a kept page would reach the
    // next test.
    void cleanup()
    {
        for (const auto &view : std::exchange(m_views, {}))
            delete view.data();
        settle();
        releaseKeepAlive();
        settle();
        QCOMPARE(m_web->keepAlivesAlive(), 0);
        m_container.reset();
        m_web.reset();
    }

    void freshPageGetsTheThreeTextsAfterItsLoad()
    {
        Monument3DView *view = makeView();
        settle();
        FakeWebPage *page = m_web->lastPage();
        QVERIFY(view->state());
        QVERIFY(!view->state()->ready()); // the readiness test fails before the load
        QVERIFY(page->hasHandler(u"onGlb"_s));
        page->finishLoad();
        settle();
        QVERIFY(view->state()->ready());
        const QStringList calls = page->calls();
        // Exactly three statements, in the order monument, engraving, plot. Of the engraving only
        // the beginning is compared, and the default state yields an explicit null for the plot
        // instead of no call.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0], monumentCall(60));
        QVERIFY(calls[1].startsWith(u"window.setEngraving({\"on\":true,"_s));
        QCOMPARE(calls[2], u"window.setPlot(null);"_s);
    }

    void noStatementWithoutChange()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        // A separate object with equal content. Nothing may be sent, so the comparison has to be
        // by content and not by identity.
        view->setConfig(configWithWidth(60));
        settle();
        QCOMPARE(page->calls(), QStringList());
        view->setConfig(configWithWidth(70));
        settle();
        // Only the monument text changed with the width; the engraving and plot texts are as
        // delivered before and are not repeated.
        QCOMPARE(page->calls(), QStringList { monumentCall(70) });
    }

    // The older push stops after its answer without recording its text: the newer one delivers.
    void overtakenPushIsNotRecorded()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        // A held page collects statements without answering, which lets the test choose the order
        // of the answers.
        page->setHeld(true);
        view->setConfig(configWithWidth(70));
        settle();
        view->setConfig(configWithWidth(80));
        settle();
        // The second push does not wait for the first, so both are on the way at once.
        QCOMPARE(page->pendingCount(), 2);
        QCOMPARE(page->pendingStatement(0), monumentCall(70));
        QCOMPARE(page->pendingStatement(1), monumentCall(80));
        page->answer(1); // the newer answers first
        settle();
        page->answer(0);
        settle();
        QCOMPARE(page->pendingCount(), 0);
        page->clearStatements();
        // Shows that 80 is what the view recorded. Had the late answer for 70 been recorded over
        // it, this config would look new and be sent again.
        view->setConfig(configWithWidth(80));
        settle();
        QCOMPARE(page->calls(), QStringList());
        // The opposite check: 70 must count as undelivered although the page did answer it, so one
        // new statement is waiting.
        view->setConfig(configWithWidth(70));
        settle();
        QCOMPARE(page->pendingCount(), 1);
        page->setHeld(false);
    }

    void undeliveredTextIsSentAgain()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        page->setHeld(true);
        view->setConfig(configWithWidth(70));
        settle();
        QCOMPARE(page->pendingCount(), 1);
        m_clock->advance(5000ms); // no answer within 5 s
        settle();
        page->clearStatements();
        // The same config as before. It is sent again because the timed-out push left no record of
        // delivery.
        view->setConfig(configWithWidth(70));
        settle();
        QCOMPARE(page->calls(), QStringList { monumentCall(70) });
        page->setHeld(false);
        settle();
        page->clearStatements();
        // By now the repeated push has been answered and recorded, so a third equal config stays
        // silent.
        view->setConfig(configWithWidth(70));
        settle();
        QCOMPARE(page->calls(), QStringList());
    }

    void failedStatementIsSentAgain()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        // Matches on the width as the config's JSON writes it, with one decimal, so only the
        // statement for 70 fails.
        page->failStatementsContaining(u"\"w\":70.0"_s);
        view->setConfig(configWithWidth(70));
        settle();
        view->setConfig(configWithWidth(70));
        settle();
        // Two identical statements, because an error from the page counts as not delivered, just
        // like a missing answer.
        QCOMPARE(page->calls(), (QStringList { monumentCall(70), monumentCall(70) }));
    }

    // One request in the page at a time; ids increase; a number or its decimal text answers.
    void glbQueueOfTwo()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        // Both exports start together, yet one statement goes out. The second waits until the
        // first is finished.
        auto first = start(view->state()->exportGlb());
        auto second = start(view->state()->exportGlb());
        settle();
        QCOMPARE(glbCalls(page).size(), 1);
        const qint64 id1 = glbIdIn(glbCalls(page)[0]);

        // The handler exists and is called, but the id belongs to no waiting request, so the first
        // export goes on waiting and the second is not sent.
        QVERIFY(page->callHandler(u"onGlb"_s, { u"b25l"_s, id1 + 7 })); // not outstanding
        settle();
        QVERIFY(!first->done);
        QCOMPARE(glbCalls(page).size(), 1);

        // Numbers from a page may arrive as doubles. The id is reduced to a whole number: for id
        // 5, the value 5.4 still answers request 5.
        page->callHandler(u"onGlb"_s, { u"b25l"_s, double(id1) + 0.4 });
        settle();
        QVERIFY(first->done);
        QCOMPARE(*first->value, QByteArray("one"));
        // Completing the first export is what sends the second.
        QCOMPARE(glbCalls(page).size(), 2);
        const qint64 id2 = glbIdIn(glbCalls(page)[1]);
        QVERIFY(id2 > id1);

        page->callHandler(u"onGlb"_s, { u"dHdv"_s, QString::number(id2) });
        settle();
        QVERIFY(second->done);
        QCOMPARE(*second->value, QByteArray("two"));
    }

    // The rows hold only the first argument of the handler. The id is known once the request has
    // been sent, so the test appends it.
    void glbFailures_data()
    {
        QTest::addColumn<QVariantList>("answer");
        QTest::addColumn<QString>("errorType");
        // Both rows expect "other": an answer with a matching id that cannot be decoded ends the
        // export with an error at once, rather than leaving it to the timeout.
        QTest::newRow("not base64") << QVariantList { u"@@not base64@@"_s } << u"other"_s;
        QTest::newRow("non-latin text") << QVariantList { u"Ы"_s } << u"other"_s;
    }
    void glbFailures()
    {
        QFETCH(QVariantList, answer);
        QFETCH(QString, errorType);
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        auto result = start(view->state()->exportGlb());
        settle();
        answer.append(glbIdIn(glbCalls(page)[0]));
        page->callHandler(u"onGlb"_s, answer);
        settle();
        QVERIFY(result->done);
        QCOMPARE(result->errorType, errorType);
    }

    void exportBeforeReadyFails()
    {
        Monument3DView *view = makeView();
        settle();
        auto result = start(stateObject(view)->exportGlb());
        // There is no settle() before this check, so the refusal has to come before the task first
        // suspends.
        QVERIFY(result->done);
        QCOMPARE(result->errorType, u"state"_s);
        QCOMPARE(result->error, u"3D ещё не загружено"_s);
    }

    // After 20 s a request is given up: the next is sent and a late answer is ignored.
    void glbAbandonedAfterTwentySeconds()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        auto first = start(view->state()->exportGlb());
        settle();
        // The first export started at 0 s and the second joins at 10 s. At 20 s the first has used
        // up its time, while the second is sent and still waiting.
        m_clock->advance(10s);
        auto second = start(view->state()->exportGlb());
        settle();
        QCOMPARE(glbCalls(page).size(), 1);
        const qint64 id1 = glbIdIn(glbCalls(page)[0]);
        m_clock->advance(10s);
        settle();
        QVERIFY(first->done);
        QCOMPARE(first->errorType, u"timeout"_s);
        QCOMPARE(first->error, u"Экспорт 3D-модели не завершился"_s);
        QCOMPARE(glbCalls(page).size(), 2);
        const qint64 id2 = glbIdIn(glbCalls(page)[1]);

        // The answer carries the abandoned id. It must not be taken for the second request,
        // although that is the one now in the page.
        page->callHandler(u"onGlb"_s, { u"b25l"_s, id1 }); // late
        settle();
        QVERIFY(!second->done);
        page->callHandler(u"onGlb"_s, { u"dHdv"_s, id2 });
        settle();
        QCOMPARE(*second->value, QByteArray("two"));
    }

    void disposeFailsPendingExport()
    {
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        auto result = start(view->state()->exportGlb());
        settle();
        // The page pointer stays usable after this because the page is kept alive beyond the view,
        // so its calls and handlers can still be read.
        delete view;
        settle();
        QVERIFY(result->done);
        QCOMPARE(result->errorType, u"state"_s);
        QCOMPARE(result->error, u"3D view disposed"_s);
        // The kept page is told to rest, loses its handler and, with no preview left, its storage.
        QVERIFY(page->calls().contains(u"window.setActive(false);"_s));
        QVERIFY(!page->hasHandler(u"onGlb"_s));
        QCOMPARE(page->cacheClears(), 1);
    }

    // A kept page whose functions exist makes the next view ready without a load.
    void keptAlivePageIsReadyAtOnce()
    {
        Monument3DView *first = readyView();
        FakeWebPage *page = m_web->lastPage();
        delete first;
        settle();
        QCOMPARE(m_web->keepAlivesAlive(), 1);
        page->clearStatements();

        // A width other than the first view's 60 makes it clear whose config reaches the page.
        Monument3DView *second = makeView(true, 90);
        settle();
        QCOMPARE(m_web->lastPage(), page);
        QCOMPARE(m_web->keepAlivesCreated(), 1);
        QVERIFY(second->state() && second->state()->ready());
        const QStringList calls = page->calls();
        // Two statements bring the reused page into the new view's state, then the three texts
        // follow. They are sent in full because a new view has no record of what an earlier one
        // delivered.
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[0], u"window.setActive(true);"_s);
        QCOMPARE(calls[1], u"window.setStudio(false);"_s);
        QCOMPARE(calls[2], monumentCall(90));
        QVERIFY(calls[3].startsWith(u"window.setEngraving("_s));
        QCOMPARE(calls[4], u"window.setPlot(null);"_s);
    }

    void viewTakesThePageLoadedAhead_data()
    {
        QTest::addColumn<bool>("loadedFirst");
        QTest::newRow("loaded") << true;
        QTest::newRow("still loading") << false;
    }

    // The page loaded ahead goes to the next persistent view whether or not its load has ended:
    // one page, never a second load, and the frame that showed it ahead goes.
    void viewTakesThePageLoadedAhead()
    {
        QFETCH(bool, loadedFirst);
        QWidget window;
        window.resize(400, 300);
        window.show();
        // Loads a page before there is a view; the window only gives it a parent to be shown in.
        Monument3DView::warmUp(*m_container, &window);
        settle();
        FakeWebPage *ahead = m_web->lastPage();
        QVERIFY(ahead);
        const QPointer<QWidget> frame = window.findChild<QWidget *>(u"fake-web-view"_s);
        QVERIFY(frame);
        if (loadedFirst) {
            ahead->finishLoad();
            settle();
            // Once loaded, the frame goes by itself. In the other row it is still there when the
            // view takes the page over, and must be gone afterwards.
            QTRY_VERIFY(!frame);
        }

        Monument3DView *view = makeView(true, 70);
        settle();
        // The list holds the page loaded ahead and nothing else, so the view took it and created
        // no second one.
        QCOMPARE(m_web->pages(), QList<FakeWebPage *> { ahead });
        QCOMPARE(m_web->keepAlivesCreated(), 1);
        QVERIFY(!frame);
        QCOMPARE(view->state()->ready(), loadedFirst);
        if (!loadedFirst) {
            ahead->finishLoad();
            settle();
            QVERIFY(view->state()->ready());
        }
        // One call in both rows, and for 70: the page loaded ahead got no monument before the view
        // arrived.
        QCOMPARE(ahead->calls().filter(u"window.setMonument("_s), QStringList { monumentCall(70) });
    }

    void commandsBeforeTheWebViewAreForgotten()
    {
        // Holds back the creation of the web view, so that state() is null while the state object
        // already exists.
        m_web->setCreateAtOnce(false);
        Monument3DView *view = makeView();
        QVERIFY(!view->state());
        Monument3DViewState *state = stateObject(view);
        state->setStudio(true);
        state->setView(u"top"_s);
        // The commands were dropped, not queued: the values stay at their defaults and, further
        // down, no studio call follows the load.
        QVERIFY(!state->studio());
        QCOMPARE(state->currentView(), u"three"_s);
        m_web->finishCreate();
        settle();
        m_web->lastPage()->finishLoad();
        settle();
        QVERIFY(!m_web->lastPage()->calls().contains(u"window.setStudio(true);"_s));

        view->state()->setStudio(true);
        view->state()->setView(u"side"_s);
        view->state()->setAutoRotate(true);
        settle();
        // The first three calls are the texts sent after the load, so the comparison starts at the
        // fourth.
        QCOMPARE(m_web->lastPage()->calls().mid(3),
            (QStringList { u"window.setStudio(true);"_s, u"window.setView(\"side\");"_s,
                u"window.setAutoRotate(true);"_s }));
    }

    void pauseAndResumeOnlyPersistentViews()
    {
        readyView(true);
        FakeWebPage *kept = m_web->lastPage();
        readyView(false);
        FakeWebPage *oneOff = m_web->lastPage();
        QVERIFY(kept != oneOff);
        // A static call that reaches persistent views alone. The one-off view is just as ready,
        // yet its page gets no statement.
        Monument3DViewState::pauseAllPersistent();
        Monument3DViewState::resumeAllPersistent();
        settle();
        QCOMPARE(kept->calls(),
            (QStringList { u"window.setActive(false);"_s, u"window.setActive(true);"_s }));
        QCOMPARE(oneOff->calls(), QStringList());
    }

    void screenshotRestoresTheView_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("taken") << false;
        QTest::newRow("failed") << true;
    }
    void screenshotRestoresTheView()
    {
        QFETCH(bool, fails);
        Monument3DView *view = readyView();
        FakeWebPage *page = m_web->lastPage();
        if (fails)
            page->setScreenshot(std::nullopt, u"no surface"_s);
        // The shot itself is taken in the view "three", so only a different starting view shows
        // that the old one is put back.
        view->state()->setView(u"top"_s);
        settle();
        page->clearStatements();
        auto shot = start(view->state()->captureScreenshot());
        settle();
        QCOMPARE(page->screenshotsTaken(), 0);
        // The wait between the view change and the shot is 450 ms: nothing at 449, the picture one
        // millisecond later.
        m_clock->advance(449ms);
        settle();
        QCOMPARE(page->screenshotsTaken(), 0);
        m_clock->advance(1ms);
        settle();
        QCOMPARE(page->screenshotsTaken(), 1);
        QVERIFY(shot->done);
        // The same two statements are expected in both rows, so the view is restored after a
        // failure too. The && lets a page without setSnapshotMode still change its view.
        QCOMPARE(page->calls(),
            (QStringList { u"window.setSnapshotMode && window.setSnapshotMode(true); window.setView(\"three\");"_s,
                u"window.setSnapshotMode && window.setSnapshotMode(false); window.setView(\"top\");"_s }));
        if (fails) {
            QVERIFY(!shot->error.isEmpty());
            QVERIFY(!shot->value);
        } else {
            // Two optionals are nested here: the outer one tells that the task returned, the inner
            // one that there is a picture.
            QCOMPARE(shot->value->value(), QByteArray("PNG"));
        }
    }

    void screenshotBeforeReadyIsNone()
    {
        Monument3DView *view = makeView();
        settle();
        auto shot = start(stateObject(view)->captureScreenshot());
        QVERIFY(shot->done);
        // Unlike exportGlb, an early screenshot is no error: the task returns normally with an
        // empty result, and does so without suspending.
        QVERIFY(shot->value && !shot->value->has_value());
    }

    void keepAliveReleasedWhenHidden()
    {
        delete readyView();
        settle();
        QCOMPARE(m_web->keepAlivesAlive(), 1);
        // Not while a persistent view still shows the page.
        Monument3DView *view = makeView();
        settle();
        // No settle() follows these signals, so holding on to the page or letting it go is decided
        // within the emit itself.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
        QCOMPARE(m_web->keepAlivesAlive(), 1);
        delete view;
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        QCOMPARE(m_web->keepAlivesAlive(), 0);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

    void signOutClearsStorageAndReleases()
    {
        Monument3DView *view = readyView();
        m_container->read(authProvider.notifier())->setState(AuthState::cleared());
        settle();
        QCOMPARE(m_web->storageClears(), 1);
        QCOMPARE(m_web->keepAlivesAlive(), 1); // the preview still shows it
        delete view;
        settle();
        // Without the sign-out the page would have stayed for the next view, as in
        // keptAlivePageIsReadyAtOnce. Here the release waits for the last preview to close.
        QCOMPARE(m_web->keepAlivesAlive(), 0);
    }

    // The box holds one kept view while the monument is on and the hint while it is off. The
    // first view waits for the box's first frame.
    void previewBoxHoldsOneViewWhileOn()
    {
        PreviewBox box(*m_container);
        QVERIFY(!box.view3d());
        // The config is given before the box is visible. It is remembered, and the view appears
        // after the first frame without a second call.
        box.showDesign(configWithWidth(60));
        QVERIFY(!box.view3d());
        QCOMPARE(m_web->viewsCreated(), 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(box.view3d());
        QPointer<Monument3DView> view = box.view3d();
        settle();
        m_web->lastPage()->finishLoad();
        settle();
        box.showDesign(configWithWidth(75));
        settle();
        // A changed config goes to the existing view; the counts below confirm that no other view
        // or page was made.
        QCOMPARE(box.view3d(), view.data());
        QCOMPARE(m_web->viewsCreated(), 1);
        QCOMPARE(m_web->keepAlivesCreated(), 1);
        QCOMPARE(m_web->lastPage()->calls().last(), monumentCall(75));
        auto *hint = box.findChild<QLabel *>(u"configurator-preview-hint"_s);
        QVERIFY(hint->isHidden());
        box.showHint();
        // The view is deleted within showHint(), with no event processing in between. A pointer to
        // it kept elsewhere must therefore be guarded.
        QVERIFY(!view);
        QVERIFY(!box.view3d());
        QVERIFY(!hint->isHidden());
        QCOMPARE(hint->text(), u"Включите «Памятник» для 3D-превью"_s);
    }

    void missingEngineShowsANotice()
    {
        m_web->setFailCreate(true);
        Monument3DView *view = makeView();
        settle();
        // Failure leaves the view itself in place, with no state and with a label instead of the
        // page.
        QVERIFY(!view->state());
        auto *notice = view->findChild<QLabel *>(u"monument-3d-notice"_s);
        QVERIFY(notice);
        QCOMPARE(notice->text(), u"3D-просмотр недоступен"_s);
    }
};

LAPIDOR_TEST_MAIN(TestMonument3DView)
} // namespace tst_monument_3d_view
#include "tst_monument_3d_view.moc"
