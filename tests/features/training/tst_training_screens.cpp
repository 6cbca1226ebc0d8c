/*
 * Drives the training screen and its test page against a fake backend and checks both what they
 * show and what they send. Each test begins with freshly seeded answers in a shared Server object,
 * adjusts them under its mutex where needed, then opens the screen in a host widget and waits for
 * its sections. Clicks and keys go to child widgets found by object name, and the recorded
 * requests are compared with the expected ones. Answers for the first load must be in place before
 * the screen opens, and the screen must be gone before the app fixture stops.
 */
#include "core/theme/material_icons.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "features/training/presentation/training_screen.h"
#include "features/training/presentation/training_test_screen.h"
#include "support/app_screen_fixture.h"
#include "support/keyed_creations.h"
#include "support/qtest_json.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_training_screens {

namespace {

// What the fake server holds and answers; a status other than 200 fails that read.
struct Server
{
    // Request handlers and test bodies both take this before touching the fields below. A test
    // holds it in a short inner scope, so that it is released before the screen is driven and a
    // handler can answer.
    std::mutex mutex;
    Json lessons = Json::array();
    Json assignments = Json::array();
    Json scenarios = Json::array();
    Json results = Json::array();
    Json me = Json::object();
    std::map<std::string, int> failing; // path tail → status
    // Answers the marking of a lesson: 200 gives a body with "read" set, another value gives an
    // error message under that status.
    int markStatus = 200;
    // Read when a start request arrives, so a test can change the mode or the questions between
    // two attempts.
    Json testStart = Json::object();
    int startStatus = 200;
    int submitStatus = 200;
    // While this is set, submit replies are held until the test opens the gate; null lets them go
    // at once.
    std::shared_ptr<FakeGate> submitGate;
};

// Lets answers be written as JSON text. Malformed text makes parse throw, so a typo in the seed
// stops the test instead of passing for an empty list.
Json parsed(const char *text)
{
    return Json::parse(text);
}

} // namespace

// QtTest runs the private slots as test functions, with init and cleanup around each one. A slot
// named like another with "_data" added supplies that one's rows. Q_OBJECT in a .cpp file needs
// the .moc include at the end.
class TestTrainingScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the handlers, which hold their own copy of the pointer; replaced by a new one in
    // init.
    std::shared_ptr<Server> m_server;
    // The window that the screen and the pages opened over it live in. Destroying it takes those
    // child widgets with it.
    std::unique_ptr<QWidget> m_host;
    // Plain pointer into the widgets under m_host, valid from open() until cleanup clears it.
    TrainingScreen *m_screen = nullptr;
    QStringList m_opened; // pages asked of the drill and attestation makers

    // Registers a handler for each training request. It must run after m_server has been replaced,
    // because the handlers take hold of the object it points to at this moment.
    void serveBackend()
    {
        auto server = m_server;
        // Builds the handler of one GET from its path tail and the Server field it serves. The
        // field is read through the member pointer at request time, so a refetch gets whatever the
        // test has put there since.
        const auto read = [server](const char *tail, Json Server::*member) {
            return [server, tail, member](const RecordedRequest &) {
                const std::lock_guard lock(server->mutex);
                // A tail listed here wins over the data: failing["lessons"] = 500 fails that read
                // while the other four still answer.
                if (const auto failing = server->failing.find(tail);
                    failing != server->failing.end())
                    return FakeReply::json(Json { { "message", "сбой" } }, failing->second);
                return FakeReply::json((*server).*member);
            };
        };
        m_app.backend->on(u"GET"_s, u"/api/training/lessons"_s, read("lessons", &Server::lessons));
        m_app.backend->on(
            u"GET"_s, u"/api/training/assignments"_s, read("assignments", &Server::assignments));
        m_app.backend->on(
            u"GET"_s, u"/api/training/scenarios"_s, read("scenarios", &Server::scenarios));
        m_app.backend->on(u"GET"_s, u"/api/training/results"_s, read("results", &Server::results));
        m_app.backend->on(u"GET"_s, u"/api/training/me"_s, read("me", &Server::me));
        // One pattern serves whichever lesson id is in the path. The reply changes neither lessons
        // nor me, so a test that expects the new state after a mark has to put it there itself.
        m_app.backend->on(u"POST"_s, QRegularExpression(u"^/api/training/lessons/([^/]+)/read$"_s),
            [server](const RecordedRequest &) {
                const std::lock_guard lock(server->mutex);
                if (server->markStatus != 200)
                    return FakeReply::json(Json { { "message", "сбой" } }, server->markStatus);
                return FakeReply::json(Json { { "read", true } });
            });
        m_app.backend->on(
            u"POST"_s, u"/api/training/test/start"_s, [server](const RecordedRequest &) {
                const std::lock_guard lock(server->mutex);
                if (server->startStatus != 200)
                    return FakeReply::json(Json { { "message", "сбой" } }, server->startStatus);
                return FakeReply::json(server->testStart);
            });
        // Scores as the real server does: q1 is right only with the option at position 2.
        m_app.backend->on(
            u"POST"_s, u"/api/training/test/submit"_s, [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                FakeReply reply;
                if (server->submitStatus != 200) {
                    reply = FakeReply::json(Json { { "message", "сбой" } }, server->submitStatus);
                } else {
                    const Json answers = request.json()["answers"];
                    // The whole selection must match: [2] scores 1 of 1 with no blocking errors,
                    // while [0], [0, 2] or no q1 at all scores 0 with two. The contains check
                    // comes first because a const object must not be indexed by a missing key.
                    const bool right
                        = answers.contains("q1") && answers["q1"] == Json::array({ 2 });
                    reply = FakeReply::json(Json { { "score", right ? 1 : 0 }, { "total", 1 },
                        { "blockingErrors", right ? 0 : 2 }, { "passed", right } });
                }
                // The reply is complete before it is held, so a held submit has already been
                // scored.
                return server->submitGate ? reply.heldBy(server->submitGate) : reply;
            });
    }

    // Fills the answers that most expectations below rest on. The odd records are deliberate cases
    // for the screen's fallbacks, so changing one here changes what several tests compare.
    void seed()
    {
        const std::lock_guard lock(m_server->mutex);
        m_server->lessons = parsed(R"([
            {"id":"l1","title":"Первый звонок","body":"Представьтесь.","read":true},
            {"id":"l2","title":"Замер на месте","body":"Замерщик выезжает до расчёта.","read":false}])");
        // Covers the kinds and states a tile has to tell apart: a2 has an empty title, a4 is a
        // finished test, and a5 has a kind and a status the screen has no words for.
        m_server->assignments = parsed(R"([
            {"id":"a1","kind":"test","ref":"basics","title":"Тест по основам","status":"assigned"},
            {"id":"a2","kind":"drill","ref":"s1","title":"","status":"in_progress"},
            {"id":"a3","kind":"lesson","ref":"l2","title":"Замер","status":"assigned"},
            {"id":"a4","kind":"test","ref":"basics","title":"Старый тест","status":"done"},
            {"id":"a5","kind":"call","ref":"c1","title":"Звонок","status":"later"}])");
        m_server->scenarios = parsed(R"([
            {"id":"s1","title":"Звонок вдовы","goal":"Записать на замер"},
            {"id":"s2","title":"Торг","goal":""}])");
        // "quiz" is a kind without a Russian name, so the second result shows how an unknown kind
        // is printed.
        m_server->results = parsed(R"([
            {"id":"r1","kind":"test","passed":true,"score":7,"total":8},
            {"id":"r2","kind":"quiz","passed":false,"score":1,"total":2}])");
        m_server->me = parsed(R"({"name":"Павел","progress":{"lessonsTotal":6,"lessonsRead":1,
            "testPassed":false,"drillsPassed":2,"drillsNeeded":3,"clearedForCalls":false}})");
        // The number 12 sits among the options of q1 on purpose. It gets no checkbox, yet "Через
        // год" after it must keep position 2, which is the one the fake server scores as right.
        m_server->testStart = parsed(R"({"attemptId":"t1","mode":"practice","questions":[
            {"id":"q1","question":"Когда ставят памятник?","options":["Сразу",12,"Через год"]},
            {"id":"q2","question":"Какие камни?","options":["Гранит","Мрамор"]},
            {"id":"q3","question":"Предоплата?","options":["По договору"]}]})");
    }

    // Starts the app under the given role and puts the training screen into a new host. It returns
    // without waiting for data; tests follow it with loaded() or a wait of their own.
    void open(const QString &role, bool withPages = true)
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 1400);
        // A widget counts as visible only when its ancestors are shown too, so the isVisible
        // checks need a shown host.
        m_host->show();
        TrainingPages pages;
        if (withPages) {
            // Stands in for the drill page: it notes which scenario was asked for and returns a
            // bare widget, so a test sees the id that was passed without building a real drill.
            pages.drill = [this](ProviderContainer &, QString scenarioId) -> QWidget * {
                m_opened.append(u"drill:"_s + scenarioId);
                auto *page = new QWidget;
                page->setObjectName(u"drill-page"_s);
                return page;
            };
            pages.attestations = [this](ProviderContainer &) -> QWidget * {
                m_opened.append(u"attestations"_s);
                auto *page = new QWidget;
                page->setObjectName(u"attestations-page"_s);
                return page;
            };
        }
        // The screen works with the fixture's container, which is why cleanup removes the host
        // before stopping the app.
        m_screen = new TrainingScreen(*m_app.container, pages);
        openPageOver(m_host.get(), m_screen);
    }

    // Waits for one known widget from each of the five reads. It suits the seeded data; a test
    // that empties or fails a section has to wait for that section's own message instead, or this
    // would run out of time.
    bool loaded()
    {
        return waitUntil([this] {
            return m_screen->findChild<QWidget *>(u"training-progress"_s)
                && m_screen->findChild<QWidget *>(u"lesson-l2"_s)
                && m_screen->findChild<QWidget *>(u"assignment-a1"_s)
                && m_screen->findChild<QWidget *>(u"scenario-s1"_s)
                && m_screen->findChild<QWidget *>(u"result-0"_s);
        });
    }

    // Looks the tile up afresh at each call, so no pointer is kept across a refetch that may
    // rebuild the list.
    ListTile *tile(const QString &name) { return requireChild<ListTile>(m_screen, name); }

    // Requests of this method and path recorded so far. Tests take the number before an action and
    // compare it afterwards, which also shows when nothing was sent.
    int count(const QString &method, const QString &path) const
    {
        return int(m_app.backend->requests(method, path).size());
    }

    // Searched from the host, because the test page lies over the screen and not inside it. Null
    // means that no test page is open, which tests also use to see that it has closed.
    TrainingTestScreen *testPage() const
    {
        return m_host ? m_host->findChild<TrainingTestScreen *>() : nullptr;
    }

    // Waits for a checkbox of the test page, since the page and its questions appear only after
    // the start request is answered. Gives null when the wait runs out.
    QCheckBox *box(const QString &name)
    {
        QCheckBox *found = nullptr;
        // The page is looked up anew on each poll: it may not exist yet at the first one.
        waitUntil([&] {
            return (found = testPage() ? testPage()->findChild<QCheckBox *>(name) : nullptr);
        });
        return found;
    }

    // A click on the box itself, as a user ticks it.
    void tick(const QString &name)
    {
        QCheckBox *target = box(name);
        QVERIFY(target);
        // Near the left edge at half height. Without a position the click would go to the widget's
        // centre, which in a wide row can lie beyond the box and its text.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, target->height() / 2));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes the time zone of the process, so that local times don't depend on the machine.
        // tzset makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    // The order matters: the fixture comes first because handlers are registered on its backend,
    // and the new Server comes before seed and serveBackend, which both use it. The screen is left
    // to the test, which may still want to change the answers.
    void init()
    {
        m_app.init();
        m_server = std::make_shared<Server>();
        m_opened.clear();
        seed();
        serveBackend();
    }

    // The host goes before the app stops, since the screen in it refers to the app's container.
    // m_screen is cleared first so that it doesn't outlive its widget.
    void cleanup()
    {
        m_screen = nullptr;
        m_host.reset();
        m_app.stop();
    }

    void sectionsShowTheirData()
    {
        open(u"WORKER"_s);
        QVERIFY(loaded());
        // Compares the texts as a whole and in order, so an added or moved line fails too. The
        // figures come from the seed: lessonsRead 1 of lessonsTotal 6, drillsPassed 2 of
        // drillsNeeded 3.
        QCOMPARE(labelTexts(requireChild<QWidget>(m_screen, u"training-progress"_s)),
            (QStringList { u"Мой прогресс"_s, u"Уроки: 1 из 6"_s, u"Тест пройден: нет"_s,
                u"Тренировки: 2 из 3"_s, u"Допуск к звонкам ещё не открыт"_s }));

        QCOMPARE(tile(u"assignment-a1"_s)->subtitle(), u"Тест · назначено"_s);
        QCOMPARE(tile(u"assignment-a2"_s)->title(), u"s1"_s); // no title: the ref
        QCOMPARE(tile(u"assignment-a2"_s)->subtitle(), u"Тренировка · в работе"_s);
        QCOMPARE(tile(u"assignment-a4"_s)->subtitle(), u"Тест · выполнено"_s);
        // An unknown kind and status are shown as the server sent them, not hidden or replaced.
        QCOMPARE(tile(u"assignment-a5"_s)->subtitle(), u"call · later"_s);
        QCOMPARE(tile(u"scenario-s1"_s)->subtitle(), u"Записать на замер"_s);
        QVERIFY(tile(u"scenario-s2"_s)->subtitle().isEmpty());
        // Results are named by their place in the list, not by id: r1 is result-0 and r2 is
        // result-1.
        QCOMPARE(tile(u"result-0"_s)->title(), u"Тест: 7 из 8"_s);
        QCOMPARE(tile(u"result-0"_s)->subtitle(), u"Зачтено"_s);
        QCOMPARE(tile(u"result-1"_s)->title(), u"quiz: 1 из 2"_s);
        QCOMPARE(tile(u"result-1"_s)->subtitle(), u"Не зачтено"_s);
        // Checks the names against the icon set itself, because a label or a title would look
        // right even with an icon missing. The failure message names the icon.
        for (const char *icon :
            { "fact_check", "check_circle", "radio_button_unchecked", "cancel", "school" })
            QVERIFY2(hasMaterialIcon(QString::fromLatin1(icon)), icon);
        // A worker has no way into the attestations.
        QVERIFY(!m_screen->findChild<QToolButton *>(u"training-attestations"_s)->isVisible());
    }

    void emptyAndFailedParts()
    {
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->assignments = Json::array();
            m_server->results = Json::array();
            m_server->scenarios = Json::array();
            // One failed read must leave the other sections alone, so lessons fail here while the
            // rest answer with empty lists or progress.
            m_server->failing["lessons"] = 500;
            m_server->me["progress"]["clearedForCalls"] = true;
        }
        open(u"MANAGER"_s);
        auto *failure = requireChild<QWidget>(m_screen, u"training-lessons"_s);
        // loaded() can't be used here, as neither lesson tiles nor list entries will come.
        QVERIFY(
            waitUntil([&] { return failure->findChild<QLabel *>(u"training-lessons-error"_s); }));
        // Compares just the beginning; the rest of the text depends on the error.
        QVERIFY(failure->findChild<QLabel *>(u"training-lessons-error"_s)
                    ->text()
                    .startsWith(u"Не загрузилось: "_s));
        QVERIFY(
            waitUntil([&] { return m_screen->findChild<QWidget *>(u"training-results-empty"_s); }));
        QCOMPARE(requireChild<QLabel>(m_screen, u"training-assignments-empty"_s)->text(),
            u"Назначений нет"_s);
        QCOMPARE(requireChild<QLabel>(m_screen, u"training-drills-empty"_s)->text(),
            u"Сценариев пока нет"_s);
        QCOMPARE(requireChild<QLabel>(m_screen, u"training-results-empty"_s)->text(),
            u"Попыток пока нет"_s);
        // The clearance label belongs to the progress read, which can finish after the results, so
        // it needs its own wait.
        QVERIFY(waitUntil([&] { return m_screen->findChild<QWidget *>(u"training-progress"_s); }));
        QCOMPARE(requireChild<QLabel>(m_screen, u"training-cleared"_s)->text(),
            u"Допуск к звонкам открыт"_s);

        // F5 fetches every part again; the lessons come now.
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->failing.clear();
        }
        // Taken before the key press, so that the failed first fetch isn't counted as part of the
        // refresh.
        const int lessonsBefore = count(u"GET"_s, u"/api/training/lessons"_s);
        m_screen->setFocus();
        QTest::keyClick(m_screen, Qt::Key_F5);
        QVERIFY(waitUntil([&] { return m_screen->findChild<QWidget *>(u"lesson-l1"_s); }));
        // Exactly one more, so F5 neither skips the section that failed nor asks for it twice.
        QCOMPARE(count(u"GET"_s, u"/api/training/lessons"_s), lessonsBefore + 1);
        // Two requests each: one from opening the screen and one from F5. They may arrive after
        // the lessons, hence the wait.
        for (const char *path : { "/api/training/me", "/api/training/assignments",
                 "/api/training/scenarios", "/api/training/results" })
            QVERIFY(waitUntil([&] { return count(u"GET"_s, QString::fromLatin1(path)) == 2; }));
    }

    // The role is compared with its case: "manager" doesn't get what "MANAGER" gets.
    void attestationsAction_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("shown");
        QTest::newRow("admin") << u"ADMIN"_s << true;
        QTest::newRow("manager") << u"MANAGER"_s << true;
        QTest::newRow("worker") << u"WORKER"_s << false;
        QTest::newRow("manager in lower case") << u"manager"_s << false;
    }

    void attestationsAction()
    {
        QFETCH(QString, role);
        QFETCH(bool, shown);
        open(role);
        QVERIFY(loaded());
        // The button exists for every role tried here and differs just in visibility, so finding
        // it proves nothing by itself.
        auto *action = requireChild<QToolButton>(m_screen, u"training-attestations"_s);
        QCOMPARE(action->isVisible(), shown);
        if (shown) {
            action->click();
            // One entry, so a single click asks for the page once.
            QCOMPARE(m_opened, QStringList { u"attestations"_s });
            QVERIFY(m_host->findChild<QWidget *>(u"attestations-page"_s));
        }
    }

    // Tests open with their own id, drills with their ref; lessons and finished work open
    // nothing.
    void assignmentTaps()
    {
        open(u"WORKER"_s);
        QVERIFY(loaded());
        // Three reasons to do nothing: a3 is a lesson, a4 is already done, and a5 is of an unknown
        // kind.
        for (const char *inert : { "assignment-a3", "assignment-a4", "assignment-a5" })
            QTest::mouseClick(tile(QString::fromLatin1(inert)), Qt::LeftButton);
        // Lets queued events run first; a page opened by one of them would otherwise go unnoticed
        // by the checks below.
        QCoreApplication::processEvents();
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!testPage());
        // A finished assignment can't be reached from the keyboard either.
        QCOMPARE(tile(u"assignment-a4"_s)->focusPolicy(), Qt::NoFocus);

        QTest::mouseClick(tile(u"assignment-a2"_s), Qt::LeftButton);
        // The scenario's id from "ref", not the assignment's own id a2.
        QCOMPARE(m_opened, QStringList { u"drill:s1"_s });
        QTest::mouseClick(tile(u"scenario-s2"_s), Qt::LeftButton);
        QCOMPARE(m_opened.last(), u"drill:s2"_s);

        QTest::mouseClick(tile(u"assignment-a1"_s), Qt::LeftButton);
        // The request goes out after the click returns, so its body can be read only once it has
        // arrived.
        QVERIFY(waitUntil([&] { return count(u"POST"_s, u"/api/training/test/start"_s) == 1; }));
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/training/test/start"_s).at(0).body,
            R"({"assignmentId":"a1"})"_ba);
        QVERIFY(testPage());
    }

    void lessonMarkedRead()
    {
        open(u"WORKER"_s);
        QVERIFY(loaded());
        // A lesson read already offers only closing; closing sends nothing.
        QTest::mouseClick(tile(u"lesson-l1"_s), Qt::LeftButton);
        InWindowDialog *dialog = openDialogNamed(m_host.get(), u"training-lesson-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Первый звонок"_s);
        QVERIFY(!dialog->findChild<QPushButton *>(u"lesson-read-l1"_s));
        requireChild<QPushButton>(dialog, u"lesson-close"_s)->click();
        QCoreApplication::processEvents();

        // Both counts are taken after the first dialog, so closing that one has no share in the
        // later differences.
        const int lessonsBefore = count(u"GET"_s, u"/api/training/lessons"_s);
        const int meBefore = count(u"GET"_s, u"/api/training/me"_s);
        {
            // The new state is put in before the click because the fake's mark handler changes
            // nothing. The screen still shows its earlier load, so l2 goes on offering the button
            // to mark it read.
            const std::lock_guard lock(m_server->mutex);
            m_server->lessons[1]["read"] = true;
            m_server->me["progress"]["lessonsRead"] = 2;
        }
        QTest::mouseClick(tile(u"lesson-l2"_s), Qt::LeftButton);
        dialog = openDialogNamed(m_host.get(), u"training-lesson-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(requireChild<QLabel>(dialog, u"lesson-body"_s)->text(),
            u"Замерщик выезжает до расчёта."_s);
        requireChild<QPushButton>(dialog, u"lesson-read-l2"_s)->click();
        // Marking fetches progress again as well as the lessons, since both depend on it. The
        // refetch of me also tells that the mark has been answered, so the recorded request can be
        // checked next.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, u"/api/training/me"_s) == meBefore + 1; }));
        const auto marks = m_app.backend->requests(u"POST"_s, u"/api/training/lessons/l2/read"_s);
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.at(0).body, "{}"_ba);
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/training/lessons/l1/read"_s).size(), 0);
        QVERIFY(waitUntil(
            [&] { return count(u"GET"_s, u"/api/training/lessons"_s) == lessonsBefore + 1; }));
        // The section is looked up on each poll, as it may be rebuilt with the new data.
        // lessonsRead 2 of 6 gives the awaited line.
        QVERIFY(waitUntil([&] {
            auto *progress = m_screen->findChild<QWidget *>(u"training-progress"_s);
            return progress && labelTexts(progress).contains(u"Уроки: 2 из 6"_s);
        }));
    }

    void lessonMarkFails()
    {
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->markStatus = 500;
        }
        open(u"WORKER"_s);
        QVERIFY(loaded());
        const int lessonsBefore = count(u"GET"_s, u"/api/training/lessons"_s);
        QTest::mouseClick(tile(u"lesson-l2"_s), Qt::LeftButton);
        InWindowDialog *dialog = openDialogNamed(m_host.get(), u"training-lesson-dialog"_s);
        QVERIFY(dialog);
        requireChild<QPushButton>(dialog, u"lesson-read-l2"_s)->click();
        // The reason for the failure follows the prefix and isn't compared.
        QVERIFY(waitUntil(
            [&] { return snackTextUnder(m_host.get()).startsWith(u"Не сохранилось: "_s); }));
        // With nothing saved there is nothing new to load, so the lessons aren't fetched again.
        QCOMPARE(count(u"GET"_s, u"/api/training/lessons"_s), lessonsBefore);
    }

    // Answers name the server's positions (a number in the list takes one too), sorted, only
    // for questions touched; the fake server scores them.
    void testAnswersAndVerdict()
    {
        open(u"WORKER"_s);
        QVERIFY(loaded());
        requireChild<QPushButton>(m_screen, u"training-test-start"_s)->click();
        QVERIFY(box(u"test-q1-2"_s));
        TrainingTestScreen *page = testPage();
        QCOMPARE(requireChild<PageHeader>(page, QString())->title(), u"Учебный тест"_s);
        // Position 1 holds the number 12, which gets no box but still uses up its place.
        QVERIFY(!page->findChild<QCheckBox *>(u"test-q1-1"_s));
        QCOMPARE(box(u"test-q1-2"_s)->text(), u"Через год"_s);
        // Started from the button and not from an assignment, so the body carries no assignmentId.
        QCOMPARE(
            m_app.backend->requests(u"POST"_s, u"/api/training/test/start"_s).at(0).body, "{}"_ba);

        // The six ticks leave q2 touched but empty, because its box goes on and off again. In q1
        // box 2 goes on first, then box 0 goes on, off and on.
        tick(u"test-q2-1"_s);
        tick(u"test-q1-2"_s);
        tick(u"test-q1-0"_s);
        tick(u"test-q2-1"_s);
        tick(u"test-q1-0"_s);
        tick(u"test-q1-0"_s);
        // q2 stands first because it was touched first, and q1 holds 0 before 2 although 2 was
        // ticked earlier. The untouched q3 is absent.
        QCOMPARE(page->answers(), (TestAnswers { { u"q2"_s, {} }, { u"q1"_s, { 0, 2 } } }));
        tick(u"test-q1-0"_s);

        // The button waits with the answer.
        const auto gate = std::make_shared<FakeGate>();
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->submitGate = gate;
        }
        // Sent from the keyboard: the focus stays in the page, on its way back, after it.
        m_host->activateWindow();
        // Focus checks need an active window: without one focusWidget() may give null whatever the
        // page does.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        auto *submit = requireChild<QPushButton>(page, u"test-submit"_s);
        submit->setFocus();
        QTest::keyClick(submit, Qt::Key_Space);
        // One reply waiting at the gate means that the request has reached the server, so the
        // button is checked while the answer is really outstanding.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QVERIFY(!submit->isEnabled());
        gate->open();
        QVERIFY(waitUntil([&] { return page->findChild<QWidget *>(u"test-result"_s); }));
        // With box 0 unticked again q1 is [2], the right answer. The empty q2 is still sent, since
        // its question was touched.
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/training/test/submit"_s).at(0).body,
            R"({"attemptId":"t1","answers":{"q2":[],"q1":[2]}})"_ba);
        QCOMPARE(requireChild<QLabel>(page, u"test-score"_s)->text(), u"Результат: 1 из 1"_s);
        QCOMPARE(requireChild<QLabel>(page, u"test-verdict"_s)->text(), u"Зачтено"_s);
        // No blocking errors means no line for them, rather than a line with a zero.
        QVERIFY(!page->findChild<QLabel *>(u"test-blocking"_s));
        // The submit button had the focus; it must pass to the button that leads back, so that the
        // keyboard user isn't left without one.
        QCOMPARE(QApplication::focusWidget(), requireChild<QPushButton>(page, u"test-back"_s));
        requireChild<QPushButton>(page, u"test-back"_s)->click();
        QVERIFY(waitUntil([&] { return !testPage(); }));
    }

    void failedTestStartAndSubmit()
    {
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->startStatus = 500;
        }
        open(u"WORKER"_s);
        QVERIFY(loaded());
        requireChild<QPushButton>(m_screen, u"training-test-start"_s)->click();
        QVERIFY(waitUntil([&] {
            auto *error = testPage() ? testPage()->findChild<QLabel *>(u"test-error"_s) : nullptr;
            return error && error->isVisible();
        }));
        // Without questions there is nothing to send, so the page offers no submit button.
        QVERIFY(!testPage()->findChild<QPushButton *>(u"test-submit"_s));
        // The mode comes with the start answer, so a failed start leaves the neutral title.
        QCOMPARE(requireChild<PageHeader>(testPage(), QString())->title(), u"Тест"_s);
        testPage()->close();

        {
            const std::lock_guard lock(m_server->mutex);
            m_server->startStatus = 200;
            m_server->submitStatus = 500;
            m_server->testStart["mode"] = "attest";
        }
        // The closed page may linger for a while; testPage() could return it instead of the new
        // one without this wait.
        QVERIFY(waitUntil([&] { return !testPage(); }));
        requireChild<QPushButton>(m_screen, u"training-test-start"_s)->click();
        // Position 0 is the wrong option, and tick waits for its box, so the new page is ready
        // when testPage() is called next.
        tick(u"test-q1-0"_s);
        TrainingTestScreen *page = testPage();
        QCOMPARE(requireChild<PageHeader>(page, QString())->title(), u"Аттестационный тест"_s);
        // Sent from the keyboard: after the failure the focus is back on the button.
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        auto *submit = requireChild<QPushButton>(page, u"test-submit"_s);
        submit->setFocus();
        QTest::keyClick(submit, Qt::Key_Space);
        QVERIFY(
            waitUntil([&] { return requireChild<QLabel>(page, u"test-error"_s)->isVisible(); }));
        QVERIFY(submit->isEnabled());
        QCOMPARE(QApplication::focusWidget(), submit);
        // The failed submit must not clear what was chosen, or the next try would send something
        // else.
        QVERIFY(box(u"test-q1-0"_s)->isChecked());

        // Another try goes through; a wrong answer shows its gross errors.
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->submitStatus = 200;
        }
        submit->click();
        QVERIFY(waitUntil([&] { return page->findChild<QWidget *>(u"test-result"_s); }));
        QCOMPARE(requireChild<QLabel>(page, u"test-verdict"_s)->text(), u"Не зачтено"_s);
        // The count is the fake server's blockingErrors for an answer other than [2].
        QCOMPARE(requireChild<QLabel>(page, u"test-blocking"_s)->text(), u"Грубых ошибок: 2"_s);
    }

    // The server takes one submit of an attempt. The first submit's answer is lost (it ran into
    // its time limit after the server had scored it); the same answers sent again repeat its
    // key and get that result, where a new key would only meet "already submitted".
    void lostSubmitAnswerThenRetryShowsTheResult()
    {
        auto gate = std::make_shared<FakeGate>();
        const KeyedCreations server(
            [](const RecordedRequest &, int) {
                return Json { { "score", 1 }, { "total", 1 }, { "blockingErrors", 0 },
                    { "passed", true } };
            },
            gate, u"Тест уже сдан"_s);
        // Registered after the handler from init for the same path; this test needs the keyed one
        // to answer.
        m_app.backend->on(u"POST"_s, u"/api/training/test/submit"_s, server.handler());
        open(u"WORKER"_s);
        QVERIFY(loaded());
        requireChild<QPushButton>(m_screen, u"training-test-start"_s)->click();
        tick(u"test-q1-2"_s);
        TrainingTestScreen *page = testPage();
        auto *submit = requireChild<QPushButton>(page, u"test-submit"_s);
        submit->click();
        // The time limit runs on the app's fake clock, so the test passes both that and the gate
        // that holds the first answer.
        QVERIFY(loseHeldAnswer(*gate, *m_app.clock));
        QVERIFY(
            waitUntil([&] { return requireChild<QLabel>(page, u"test-error"_s)->isVisible(); }));
        QVERIFY(submit->isEnabled());

        // Nothing is ticked in between: the same attempt with the same answers is what lets the
        // key be repeated.
        submit->click();
        QVERIFY(waitUntil([&] { return page->findChild<QWidget *>(u"test-result"_s); }));
        QCOMPARE(requireChild<QLabel>(page, u"test-verdict"_s)->text(), u"Зачтено"_s);
        const QList<RecordedRequest> sent
            = m_app.backend->requests(u"POST"_s, u"/api/training/test/submit"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        QCOMPARE(sent[1].body, sent[0].body);
        // Two requests arrived but one result was made, so the second was answered from the first.
        QCOMPARE(server.made(), 1);
        // Leaves no reply waiting at the gate when the test returns.
        gate->open();
    }

    // An empty test can still be handed in. The empty mode gets the practice title, and the
    // answers go out as an empty object, not as null or a list.
    void testWithoutQuestions()
    {
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->testStart = parsed(R"({"attemptId":"t2","mode":"","questions":[]})");
        }
        open(u"WORKER"_s);
        QVERIFY(loaded());
        requireChild<QPushButton>(m_screen, u"training-test-start"_s)->click();
        QVERIFY(waitUntil(
            [&] { return testPage() && testPage()->findChild<QPushButton *>(u"test-submit"_s); }));
        QCOMPARE(requireChild<PageHeader>(testPage(), QString())->title(), u"Учебный тест"_s);
        requireChild<QPushButton>(testPage(), u"test-submit"_s)->click();
        QVERIFY(waitUntil([&] { return count(u"POST"_s, u"/api/training/test/submit"_s) == 1; }));
        QCOMPARE(m_app.backend->requests(u"POST"_s, u"/api/training/test/submit"_s).at(0).body,
            R"({"attemptId":"t2","answers":{}})"_ba);
    }
};

LAPIDOR_TEST_MAIN(TestTrainingScreens)
} // namespace tst_training_screens

#include "tst_training_screens.moc"
