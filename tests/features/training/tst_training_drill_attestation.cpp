/*
 * Drives the training drill and attestation pages through their widgets and checks both what they
 * show and what they send to a fake backend. Before each test a fresh `Server` is made and its
 * attestation handlers are registered; drill replies are registered by the tests that need them,
 * ahead of opening the page that asks for them. `launch()` then starts the app under a role and
 * shows a host window, and `open()` lays a page over it. From there a test clicks or types, waits
 * for a widget to appear, and compares texts and recorded requests. The handlers and the test body
 * share the `Server` fields under its mutex, so a test can change the next answer while a page is
 * open.
 */
#include "core/app/feature_entries.h"
#include "core/theme/material_icons.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "features/training/presentation/attestation_detail.h"
#include "features/training/presentation/attestation_screen.h"
#include "features/training/presentation/training_drill_screen.h"
#include "features/training/presentation/training_labels.h"
#include "support/app_screen_fixture.h"
#include "support/keyed_creations.h"
#include "support/qtest_json.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_training_drill_attestation {

namespace {

// The same constants register the handlers and look up the recorded requests, so the two can't
// drift apart.
const QString drillStart = u"/api/training/drill/start"_s;
const QString drillFinish = u"/api/training/drill/finish"_s;
const QString attestationsPath = u"/api/training/attestations"_s;

// The id is fixed and holds a space on purpose of the checks below: "price call" must come back
// unchanged in the start request and in the widget name "scenario-price call".
Json scenario(const char *clientCard, const char *goal)
{
    return Json { { "id", "price call" }, { "title", "Первый звонок" }, { "goal", goal },
        { "clientCard", clientCard }, { "stage", "INQUIRY" } };
}

// The user id is derived from the attestation id, so "a2" belongs to "user-a2". Tests with an
// empty name rely on that value as the fallback title. Without a decision the key is still present
// and holds JSON null.
Json attestation(const char *id, const char *name, const char *status, Json decision = nullptr)
{
    return Json { { "id", id }, { "userId", std::string("user-") + id }, { "userName", name },
        { "status", status }, { "decision", decision } };
}

// The attestations and their assignments the server holds; assign and close land in them.
struct Server
{
    // Each handler holds this for its whole run. Tests take it when they change a field after a
    // page is open; what they set before `launch()` is written without it.
    std::mutex mutex;
    Json attestations = Json::array();
    // Keyed by the id as it stands in the request path, still percent-encoded, so the list for
    // "a/2" is stored under "a%2F2".
    Json assignments = Json::object(); // attestation id -> list
    // Any value but 200 makes the list request fail with that status.
    int listStatus = 200;
    // Shared by assign and close: one change makes both refuse.
    int actionStatus = 200;
    int createStatus = 200;
};

} // namespace

// QtTest runs the private slots as tests, with `init()` and `cleanup()` around each of them, so no
// server state or window carries over from one test to the next.
class TestTrainingDrillAttestation : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the handlers, which hold their own references, so the state lives as long as a
    // handler may still read it.
    std::shared_ptr<Server> m_server;
    // The window the pages are opened over. It has to be visible, since `shown()` relies on
    // `isVisible()`, which is false under a hidden parent.
    std::unique_ptr<QWidget> m_host;

    // Registers the attestation endpoints. Failure statuses are read when a request arrives, not
    // when the handler is registered, so a test can switch a reply between two clicks without
    // registering anything again.
    void serve()
    {
        // The lambdas capture this copy instead of `this`, so a handler stays tied to the state of
        // its own test even after `m_server` is replaced.
        auto server = m_server;
        m_app.backend->on(u"GET"_s, attestationsPath, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            if (server->listStatus != 200)
                return FakeReply::json(Json { { "message", "сбой" } }, server->listStatus);
            return FakeReply::json(server->attestations);
        });
        m_app.backend->on(u"POST"_s, attestationsPath, [server](const RecordedRequest &request) {
            const std::lock_guard lock(server->mutex);
            if (server->createStatus != 200)
                return FakeReply::json(Json { { "message", "Нет прав" } }, server->createStatus);
            // The new attestation has a fixed id and an empty name, so its row is found as
            // "attest-a-new" and titled by the user id.
            Json created = attestation("a-new", "", "open");
            // Replaces the derived "user-a-new" with the id the page posted, which lets a test see
            // the chosen person come back in the list.
            created["userId"] = request.json()["userId"];
            // The list request reads this same array, so the new row turns up when the page
            // fetches again.
            server->attestations.push_back(created);
            return FakeReply::json(created);
        });
        // The group takes one path segment. An id with a slash matches only if the page encodes
        // it, as in "a%2F2"; a bare "a/2" would make two segments and miss this handler.
        m_app.backend->on(u"GET"_s,
            QRegularExpression(u"^/api/training/attestations/([^/]+)/assignments$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                const std::string id = request.captures.value(0).toStdString();
                // An id without stored assignments gets an empty list rather than an error, which
                // is what brings up the page's empty text.
                return FakeReply::json(
                    server->assignments.contains(id) ? server->assignments[id] : Json::array());
            });
        // One handler serves both actions: capture 0 is the attestation id and capture 1 is the
        // action word.
        m_app.backend->on(u"POST"_s,
            QRegularExpression(u"^/api/training/attestations/([^/]+)/(assign|close)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                // Checked before anything is stored, so a refused assign leaves the assignments as
                // they were.
                if (server->actionStatus != 200)
                    return FakeReply::json(
                        Json { { "message", "Аттестация уже закрыта" } }, server->actionStatus);
                const std::string id = request.captures.value(0).toStdString();
                const Json body = request.json();
                // Close answers with a closed attestation built on the spot and leaves
                // `server->attestations` alone. A list fetched afterwards therefore still carries
                // the attestation with its old status.
                if (request.captures.value(1) == u"close"_s)
                    return FakeReply::json(attestation(id.c_str(), "", "closed", body["decision"]));
                // Indexing a missing key inserts a null, which is why the value is turned into an
                // array before the first push.
                Json &list = server->assignments[id];
                if (!list.is_array())
                    list = Json::array();
                // The id takes the list's size before the push, so the first assignment of an
                // attestation is "as-0" and the second "as-1". The title stays empty, and the
                // status is the raw code that the page has to translate.
                list.push_back(
                    Json { { "id", "as-" + std::to_string(list.size()) }, { "kind", body["kind"] },
                        { "ref", body["ref"] }, { "title", "" }, { "status", "assigned" } });
                return FakeReply::json(list.back());
            });
    }

    // Starts the app on a bare home page under the given role and shows the host window. Handlers
    // for requests a page makes on opening must be registered before `open()`, not necessarily
    // before this call.
    void launch(const QString &role = u"ADMIN"_s)
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
    }

    // Builds the page from the app's container and lays it over the host, so `launch()` must have
    // run. Extra arguments go to the page's constructor after the container. The returned pointer
    // is not owned by the test and dangles once the page is destroyed.
    template <class Page, class... Args> Page *open(Args &&...args)
    {
        auto *page = new Page(*m_app.container, std::forward<Args>(args)...);
        openPageOver(m_host.get(), page);
        return page;
    }

    // Reads the text whether or not the label is visible, so a check that it is really on screen
    // needs `shown()` as well.
    static QString labelText(const QWidget *root, const QString &name)
    {
        return requireChild<QLabel>(root, name)->text();
    }

    // False both for a widget that doesn't exist and for one that is hidden. Where a test must
    // prove that a widget was never built, it uses `findChild` directly instead.
    static bool shown(const QWidget *root, const QString &name)
    {
        const QWidget *widget = root->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }

    // Counts the requests recorded since the start of the test, so it also reveals a click that
    // sent something it shouldn't have.
    int posts(const QString &path) const { return m_app.requests(u"POST"_s, path).size(); }

private Q_SLOTS:
    // The order matters: `serve()` registers on `m_app.backend` and copies `m_server`, so both
    // must be ready before it is called.
    void init()
    {
        m_app.init();
        m_server = std::make_shared<Server>();
        serve();
    }

    // Runs after a failed test too, since a failing QVERIFY just returns from the slot. The host
    // goes first because the pages were built on the app's container, which must still be there
    // while they are destroyed.
    void cleanup()
    {
        m_host.reset();
        m_app.stop();
    }

    // The run starts with the scenario; a blank reply sends nothing; the trimmed reply goes
    // with the run's id and the review replaces the field.
    void drillRunsOneExchange()
    {
        m_app.backend->on(u"POST"_s, drillStart,
            FakeReply::json(Json { { "runId", "run/1" },
                { "scenario",
                    scenario("Мужчина 50 лет, сравнивает цены", "Пригласить в мастерскую") } }));
        // The review mixes good entries with broken ones: a bare string among the blocking points
        // and a number among the good ones. The page must skip those, leaving blocking rows 0 and
        // 1 and the single good row 0. The empty quote and the empty phrase must leave no trace
        // either.
        m_app.backend->on(u"POST"_s, drillFinish,
            FakeReply::json(Json { { "runId", "run/1" }, { "passed", false },
                { "review",
                    Json {
                        { "blocking",
                            Json::array({ Json { { "rule", "Давление на клиента" },
                                              { "quote", "только сегодня" } },
                                Json { { "rule", "Нет вопроса" }, { "quote", "" } }, "мусор" }) },
                        { "good", Json::array({ "Поздоровались", 7 }) },
                        { "growth", "Спросите о кладбище" }, { "phrase", "" },
                        { "note", "Коротко" } } } }));
        launch(u"WORKER"_s);
        auto *screen = open<TrainingDrillScreen>(u"price call"_s);
        // The input shows up once the start reply is in, so the title, card and goal below can be
        // read without a further wait.
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-input"_s); }));
        QCOMPARE(m_app.requests(u"POST"_s, drillStart).value(0).json(),
            (Json { { "scenarioId", "price call" } }));
        QCOMPARE(screen->findChild<PageHeader *>()->title(), u"Первый звонок"_s);
        QCOMPARE(labelText(screen, u"drill-client-text"_s), u"Мужчина 50 лет, сравнивает цены"_s);
        QCOMPARE(labelText(screen, u"drill-goal-text"_s), u"Пригласить в мастерскую"_s);

        auto *input = requireChild<QPlainTextEdit>(screen, u"drill-input"_s);
        auto *check = requireChild<QPushButton>(screen, u"drill-check"_s);
        // Spaces and a line break: not an empty string, but nothing is left after trimming.
        input->setPlainText(u"  \n "_s);
        QTest::mouseClick(check, Qt::LeftButton);
        // A blank reply is ignored silently, without an error. That nothing was sent is proved
        // further down, where the count of finish requests is 1 after the second click.
        QVERIFY(!shown(screen, u"drill-error"_s));

        input->setPlainText(u"  Здравствуйте, только сегодня скидка \n"_s);
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-verdict"_s); }));
        // The blank reply before sent nothing.
        QCOMPARE(posts(drillFinish), 1);
        QCOMPARE(m_app.requests(u"POST"_s, drillFinish).value(0).json(),
            (Json {
                { "runId", "run/1" }, { "managerText", "Здравствуйте, только сегодня скидка" } }));
        QCOMPARE(labelText(screen, u"drill-verdict"_s), u"Не зачтено"_s);
        QCOMPARE(labelText(screen, u"drill-block-0-title"_s), u"Давление на клиента"_s);
        // The quotation marks are the page's own; the server sent the quote without them.
        QCOMPARE(labelText(screen, u"drill-block-0-subtitle"_s), u"«только сегодня»"_s);
        QVERIFY(shown(screen, u"drill-block-1"_s));
        // The second blocking point has an empty quote, so its subtitle must not be built at all,
        // which `shown()` could not tell from a hidden one.
        QVERIFY(!screen->findChild<QWidget *>(u"drill-block-1-subtitle"_s));
        QVERIFY(!screen->findChild<QWidget *>(u"drill-block-2"_s));
        QCOMPARE(labelText(screen, u"drill-good-0-title"_s), u"Поздоровались"_s);
        QVERIFY(!screen->findChild<QWidget *>(u"drill-good-1"_s));
        QCOMPARE(labelText(screen, u"drill-growth-text"_s), u"Спросите о кладбище"_s);
        QVERIFY(!shown(screen, u"drill-phrase"_s));
        QCOMPARE(labelText(screen, u"drill-note"_s), u"Коротко"_s);
        // Both widgets are hidden rather than deleted after the review, so the pointers taken
        // earlier may still be used.
        QVERIFY(!input->isVisible());
        QVERIFY(!check->isVisible());
        // Looks the icons up by name and passes the name as the failure message, so a failing run
        // says which one is missing.
        for (const char *icon : { "block", "check", "person_outline", "add", "refresh" })
            QVERIFY2(hasMaterialIcon(QString::fromLatin1(icon)), icon);
    }

    // Empty texts take no space: a scenario without card and goal, a passed review with nothing
    // else shows the verdict alone.
    void drillEmptyPartsShowNothing()
    {
        m_app.backend->on(u"POST"_s, drillStart,
            FakeReply::json(Json { { "runId", "r" }, { "scenario", scenario("", "") } }));
        // The review is a number instead of an object. The page has to take it as an empty review
        // and still draw the verdict from "passed".
        m_app.backend->on(
            u"POST"_s, drillFinish, FakeReply::json(Json { { "passed", true }, { "review", 5 } }));
        launch();
        auto *screen = open<TrainingDrillScreen>(u"x"_s);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-input"_s); }));
        QVERIFY(!shown(screen, u"drill-client"_s));
        QVERIFY(!shown(screen, u"drill-goal"_s));
        requireChild<QPlainTextEdit>(screen, u"drill-input"_s)->setPlainText(u"Добрый день"_s);
        QTest::mouseClick(requireChild<QPushButton>(screen, u"drill-check"_s), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-verdict"_s); }));
        QCOMPARE(labelText(screen, u"drill-verdict"_s), u"Тренировка зачтена"_s);
        // `shown()` is enough here: a part may be missing or hidden, as long as it isn't on
        // screen.
        for (const QString &name : { u"drill-block-0"_s, u"drill-good-0"_s, u"drill-growth"_s,
                 u"drill-phrase"_s, u"drill-note"_s })
            QVERIFY2(!shown(screen, name), qPrintable(name));
    }

    // The check button goes off while the review is asked for and is gone after it: the focus
    // stays in the page, on its way back, not on the window behind.
    void drillReviewKeepsTheFocusInThePage()
    {
        m_app.backend->on(u"POST"_s, drillStart,
            FakeReply::json(Json { { "runId", "r" }, { "scenario", scenario("Клиент", "Цель") } }));
        m_app.backend->on(
            u"POST"_s, drillFinish, FakeReply::json(Json { { "passed", true }, { "review", 5 } }));
        launch();
        // A focusable widget in the window behind the page, so that focus has somewhere wrong to
        // go when the check button is disabled.
        auto *behind = new QPushButton(u"За страницей"_s, m_host.get());
        behind->show();
        auto *screen = open<TrainingDrillScreen>(u"x"_s);
        // `QApplication::focusWidget()` is null while no window of the app is active, so the
        // window must be active before focus can be checked.
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-input"_s); }));
        requireChild<QPlainTextEdit>(screen, u"drill-input"_s)->setPlainText(u"Добрый день"_s);
        auto *check = requireChild<QPushButton>(screen, u"drill-check"_s);
        // The button is pressed from the keyboard while it holds the focus. Qt takes focus away
        // from a widget that gets disabled or hidden, and that is the moment under test.
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Space);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-verdict"_s); }));
        QCOMPARE(QApplication::focusWidget(), screen->findChild<PageHeader *>()->backButton());
    }

    // A failed start leaves the error alone under "Тренировка"; a failed check keeps the reply,
    // the button is off while the check runs and works again after it.
    void drillFailuresKeepTheWayOn()
    {
        m_app.backend->on(u"POST"_s, drillStart, FakeReply::json(Json { { "message", "x" } }, 500));
        launch();
        auto *failed = open<TrainingDrillScreen>(u"x"_s);
        QVERIFY(waitUntil([failed] { return shown(failed, u"drill-error"_s); }));
        // Checks only that some text is there, since the wording for a 500 is not this test's
        // concern.
        QVERIFY(!labelText(failed, u"drill-error"_s).isEmpty());
        QCOMPARE(failed->findChild<PageHeader *>()->title(), u"Тренировка"_s);
        QVERIFY(!shown(failed, u"drill-input"_s));
        failed->close();

        // Registering the path again replaces the failing reply for the page opened next; the page
        // closed above has already had its answer.
        m_app.backend->on(u"POST"_s, drillStart,
            FakeReply::json(Json { { "runId", "r" }, { "scenario", scenario("Клиент", "Цель") } }));
        // The gate holds the finish reply back, which gives the test time to look at the page
        // while the check is still running.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"POST"_s, drillFinish,
            FakeReply::json(Json { { "message", "Тренировка уже проверена" } }, 409).heldBy(gate));
        auto *screen = open<TrainingDrillScreen>(u"x"_s);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-input"_s); }));
        auto *input = requireChild<QPlainTextEdit>(screen, u"drill-input"_s);
        auto *check = requireChild<QPushButton>(screen, u"drill-check"_s);
        input->setPlainText(u"Ответ клиенту"_s);
        QTest::mouseClick(check, Qt::LeftButton);
        // Waiting for the request to reach the gate makes sure the check is under way before the
        // button's state is read.
        QVERIFY(waitUntil([&gate] { return gate->waiting() == 1; }));
        QVERIFY(!check->isEnabled());
        gate->open();
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-error"_s); }));
        QCOMPARE(labelText(screen, u"drill-error"_s), u"Тренировка уже проверена"_s);
        QCOMPARE(input->toPlainText(), u"Ответ клиенту"_s);
        QVERIFY(check->isEnabled() && check->isVisible());

        // The refusal must not be final: the same button with the same text sends again, this time
        // to a reply that passes.
        m_app.backend->on(u"POST"_s, drillFinish,
            FakeReply::json(Json { { "passed", true }, { "review", Json::object() } }));
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-verdict"_s); }));
        QVERIFY(!shown(screen, u"drill-error"_s));
        // One refused check and one accepted; clicking the button did not send anything extra.
        QCOMPARE(posts(drillFinish), 2);
    }

    // The server checks a run once. The first check's answer is lost (it ran into its time
    // limit after the server had checked it); the same reply sent again repeats its key and
    // gets that review, where a new key would only meet "already checked".
    void lostCheckAnswerThenRetryShowsTheReview()
    {
        auto gate = std::make_shared<FakeGate>();
        // Makes the passing review once per key. The last argument is the message for a second
        // check under a different key, so a page that changed its key would show that instead of
        // the verdict.
        const KeyedCreations server(
            [](const RecordedRequest &, int) {
                return Json { { "passed", true }, { "review", Json::object() } };
            },
            gate, u"Тренировка уже проверена"_s);
        m_app.backend->on(u"POST"_s, drillStart,
            FakeReply::json(Json { { "runId", "r" }, { "scenario", scenario("Клиент", "Цель") } }));
        m_app.backend->on(u"POST"_s, drillFinish, server.handler());
        launch();
        auto *screen = open<TrainingDrillScreen>(u"x"_s);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-input"_s); }));
        requireChild<QPlainTextEdit>(screen, u"drill-input"_s)->setPlainText(u"Добрый день"_s);
        auto *check = requireChild<QPushButton>(screen, u"drill-check"_s);
        QTest::mouseClick(check, Qt::LeftButton);
        // The answer is lost while the gate holds it: the server has done the check, yet the page
        // ends up with an error.
        QVERIFY(loseHeldAnswer(*gate, *m_app.clock));
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-error"_s); }));

        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return shown(screen, u"drill-verdict"_s); }));
        QCOMPARE(labelText(screen, u"drill-verdict"_s), u"Тренировка зачтена"_s);
        const QList<RecordedRequest> sent = m_app.requests(u"POST"_s, drillFinish);
        QCOMPARE(sent.size(), 2);
        // Two requests went out with one key, and `made()` stays at 1, so the second got the
        // review of the first rather than a new check.
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        QCOMPARE(server.made(), 1);
        // Releases whatever the gate still holds before the test ends.
        gate->open();
    }

    // The settings' training page opens the drill of a scenario and the attestations.
    void trainingPageOpensTheseScreens()
    {
        m_app.backend->on(u"GET"_s, u"/api/training/scenarios"_s,
            FakeReply::json(Json::array({ scenario("Клиент", "Цель") })));
        m_app.backend->on(u"POST"_s, drillStart,
            FakeReply::json(Json { { "runId", "r" }, { "scenario", scenario("Клиент", "Цель") } }));
        launch(u"MANAGER"_s);
        // The training page is taken from the app's own entries rather than built directly, so the
        // test also covers how the screens are wired together.
        const std::shared_ptr<const FeatureEntries> entries = defaultFeatureEntries();
        // The entry is a callable that could be empty; calling it unchecked would end the whole
        // run instead of failing this test.
        QVERIFY(entries->trainingScreen);
        QWidget *training = entries->trainingScreen(*m_app.container);
        openPageOver(m_host.get(), training);
        QVERIFY(waitUntil(
            [training] { return training->findChild<QWidget *>(u"scenario-price call"_s); }));
        QTest::mouseClick(
            requireChild<QWidget>(training, u"scenario-price call"_s), Qt::LeftButton);
        // Searched for right after the click without waiting: the drill must open at once, as a
        // descendant of the training page, before its start reply arrives.
        auto *drill = training->findChild<TrainingDrillScreen *>();
        QVERIFY(drill);
        QVERIFY(waitUntil([drill] { return shown(drill, u"drill-input"_s); }));
        QCOMPARE(m_app.requests(u"POST"_s, drillStart).value(0).json(),
            (Json { { "scenarioId", "price call" } }));
        drill->close();

        requireChild<QToolButton>(training, u"training-attestations"_s)->click();
        auto *attestations = training->findChild<AttestationScreen *>();
        QVERIFY(attestations);
        // The attestation list is empty by default in a fresh `Server`, so the empty text proves
        // that the page opened and its request was answered.
        QVERIFY(waitUntil([attestations] { return shown(attestations, u"attest-empty"_s); }));
    }

    // Each row gives a raw status, a decision and the expected text. Only the exact lowercase
    // "open" counts as open; anything else reads as closed, and a missing or unknown decision
    // repeats the word "закрыта".
    void statusTexts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("decision"); // "-" for none
        QTest::addColumn<QString>("text");
        QTest::newRow("open") << u"open"_s << u"-"_s << u"открыта"_s;
        QTest::newRow("ok") << u"closed"_s << u"ok"_s << u"закрыта: допущен"_s;
        QTest::newRow("watch") << u"closed"_s << u"watch"_s << u"закрыта: под наблюдением"_s;
        QTest::newRow("retrain") << u"closed"_s << u"retrain"_s << u"закрыта: на переобучение"_s;
        QTest::newRow("no decision") << u"closed"_s << u"-"_s << u"закрыта: закрыта"_s;
        QTest::newRow("other decision") << u"closed"_s << u"later"_s << u"закрыта: закрыта"_s;
        QTest::newRow("Open in capitals") << u"Open"_s << u"-"_s << u"закрыта: закрыта"_s;
    }

    void statusTexts()
    {
        QFETCH(QString, status);
        QFETCH(QString, decision);
        QFETCH(QString, text);
        Json map { { "status", status.toStdString() } };
        // For "-" the key is left out altogether, unlike `attestation()`, which sends null.
        if (decision != u"-"_s)
            map["decision"] = decision.toStdString();
        QCOMPARE(attestationStatusText(Attestation::fromMap(map)), text);
    }

    // Rows in server order named by the user (the id when nameless); F5 fetches again and the
    // list stays meanwhile; an empty list says so; a failed fetch keeps the list and says why
    // above it, and its retry fetches again.
    void listShowsAttestations()
    {
        m_server->attestations = Json::array(
            { attestation("a1", "Павел Жук", "open"), attestation("a2", "", "closed", "watch") });
        launch(u"MANAGER"_s);
        auto *screen = open<AttestationScreen>();
        // Waits for the second row, so the first can be read right after it.
        QVERIFY(waitUntil([screen] { return screen->findChild<ListTile *>(u"attest-a2"_s); }));
        auto *first = requireChild<ListTile>(screen, u"attest-a1"_s);
        QCOMPARE(first->title(), u"Павел Жук"_s);
        QCOMPARE(first->subtitle(), u"открыта"_s);
        QCOMPARE(requireChild<ListTile>(screen, u"attest-a2"_s)->title(), u"user-a2"_s);
        // Compares positions on screen, since finding both rows by name says nothing about their
        // order.
        QVERIFY(first->y() < requireChild<ListTile>(screen, u"attest-a2"_s)->y());

        {
            // The inner block frees the mutex before the click; the handler needs it to answer.
            const std::lock_guard lock(m_server->mutex);
            m_server->attestations = Json::array();
        }
        QTest::mouseClick(requireChild<QWidget>(screen, u"attest-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return shown(screen, u"attest-empty"_s); }));
        QCOMPARE(labelText(screen, u"attest-empty"_s), u"Аттестаций пока нет"_s);

        {
            const std::lock_guard lock(m_server->mutex);
            m_server->listStatus = 500;
        }
        // The window has to be active, or there would be no focus widget to send the key to.
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        requireChild<QWidget>(screen, u"attest-refresh"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        // The banner exists from the start and is merely hidden, so the wait is for its
        // visibility.
        auto *failed = requireChild<ReloadFailureBanner>(screen, u"attest-reload-failed"_s);
        QVERIFY(waitUntil([failed] { return failed->isVisible(); }));
        QCOMPARE(failed->text(),
            u"Не загрузилось: Сервер временно не может выполнить запрос. Повторите попытку позже."_s);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QVERIFY(shown(screen, u"attest-empty"_s));
        // The full-page state must stay hidden: a failed reload is reported above the kept
        // content, not in place of it.
        QVERIFY(!requireChild<StateView>(screen, u"attest-state"_s)->isVisible());
        // Three fetches: the opening of the page, the click on refresh and F5.
        QCOMPARE(m_app.requests(u"GET"_s, attestationsPath).size(), 3);

        {
            const std::lock_guard lock(m_server->mutex);
            m_server->listStatus = 200;
            m_server->attestations = Json::array({ attestation("a1", "Павел Жук", "open") });
        }
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return screen->findChild<ListTile *>(u"attest-a1"_s); }));
        QVERIFY(!failed->isVisible());
    }

    // An owner picks whom to attest from the staff directory; dismissing creates nothing, a
    // choice creates and fetches the list again, a refusal says why.
    void ownerCreatesAttestation()
    {
        // The directory is sent with "Павел Жук" first, so the order check on the dialog shows
        // that the page sorts by name instead of keeping the server's order.
        m_app.backend->on(u"GET"_s, u"/api/users"_s,
            FakeReply::json(Json { { "items",
                Json::array(
                    { Json { { "id", "u-7" }, { "fullName", "Павел Жук" }, { "active", true } },
                        Json { { "id", "u-3" }, { "fullName", "Анна Белая" },
                            { "active", true } } }) } }));
        launch(u"ADMIN"_s);
        auto *screen = open<AttestationScreen>();
        QVERIFY(waitUntil([screen] { return shown(screen, u"attest-empty"_s); }));
        auto *create = requireChild<QPushButton>(screen, u"attest-new"_s);

        QTest::mouseClick(create, Qt::LeftButton);
        InWindowDialog *dialog = openDialogNamed(m_host.get(), u"attest-staff-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Кого аттестовать"_s);
        auto *anna = requireChild<ListTile>(dialog, u"attest-staff-u-3"_s);
        QVERIFY(anna->y() < requireChild<ListTile>(dialog, u"attest-staff-u-7"_s)->y());
        // Dismissed without a choice. The count of one create request after the next round proves
        // that this sent nothing.
        dialog->reject();

        QTest::mouseClick(create, Qt::LeftButton);
        dialog = openDialogNamed(m_host.get(), u"attest-staff-dialog"_s);
        QVERIFY(dialog);
        QTest::mouseClick(requireChild<ListTile>(dialog, u"attest-staff-u-7"_s), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return screen->findChild<ListTile *>(u"attest-a-new"_s); }));
        // The dismissed choice before created nothing.
        QCOMPARE(posts(attestationsPath), 1);
        QCOMPARE(m_app.requests(u"POST"_s, attestationsPath).value(0).json(),
            (Json { { "userId", "u-7" } }));
        // The created attestation has no name, so its row shows the user id that was posted.
        QCOMPARE(requireChild<ListTile>(screen, u"attest-a-new"_s)->title(), u"u-7"_s);
        // Creating leaves the user on the list and does not open the new attestation.
        QVERIFY(!screen->findChild<QWidget *>(u"attestation-detail"_s));

        {
            const std::lock_guard lock(m_server->mutex);
            m_server->createStatus = 403;
        }
        QTest::mouseClick(create, Qt::LeftButton);
        dialog = openDialogNamed(m_host.get(), u"attest-staff-dialog"_s);
        QVERIFY(dialog);
        QTest::mouseClick(requireChild<ListTile>(dialog, u"attest-staff-u-3"_s), Qt::LeftButton);
        // The refusal's own message is put after the page's prefix: "Нет прав" becomes "Не
        // создано: Нет прав".
        QVERIFY(snackShows(screen, u"Не создано: Нет прав"_s));
    }

    // Without the owner's directory "Новая" does nothing and asks the server nothing.
    void managerCannotCreate()
    {
        launch(u"MANAGER"_s);
        auto *screen = open<AttestationScreen>();
        QVERIFY(waitUntil([screen] { return shown(screen, u"attest-empty"_s); }));
        QTest::mouseClick(requireChild<QPushButton>(screen, u"attest-new"_s), Qt::LeftButton);
        // Gives anything the click may have queued a chance to run, so that the absence checked
        // next isn't just a matter of timing.
        QCoreApplication::processEvents();
        QVERIFY(!m_host->findChild<InWindowDialog *>(u"attest-staff-dialog"_s));
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/users"_s).size(), 0);
    }

    // A closed attestation shows its status and assignments without forms; an assignment of an
    // unknown kind shows the kind code.
    void closedDetailHasNoForms()
    {
        // Stored under the encoded id, because the handler looks up the id as it appears in the
        // path.
        m_server->assignments["a%2F2"] = Json::array({ Json { { "id", "x1" }, { "kind", "quiz" },
            { "ref", "q-1" }, { "title", "" }, { "status", "done" } } });
        launch(u"MANAGER"_s);
        auto *detail = open<AttestationDetail>(
            Attestation::fromMap(attestation("a/2", "", "closed", "watch")));
        QVERIFY(waitUntil(
            [detail] { return detail->findChild<ListTile *>(u"attest-assignment-x1"_s); }));
        // The slash must be sent as %2F, or the id would split into two path segments.
        QCOMPARE(
            m_app.requests(u"GET"_s, u"/api/training/attestations/a%2F2/assignments"_s).size(), 1);
        QCOMPARE(detail->findChild<PageHeader *>()->title(), u"user-a/2"_s);
        QCOMPARE(labelText(detail, u"attest-status"_s), u"Статус: закрыта: под наблюдением"_s);
        auto *row = requireChild<ListTile>(detail, u"attest-assignment-x1"_s);
        // The assignment's title is empty, so the row falls back to its reference code.
        QCOMPARE(row->title(), u"q-1"_s);
        // "quiz" has no label and is shown as it came, while the known status "done" is
        // translated.
        QCOMPARE(row->subtitle(), u"quiz · выполнено"_s);
        // The forms must not exist at all on a closed attestation; hidden ones would fail this
        // check.
        for (const QString &name : { u"assign-kind"_s, u"assign-ref"_s, u"assign-submit"_s,
                 u"close-decision"_s, u"close-submit"_s })
            QVERIFY2(!detail->findChild<QWidget *>(name), qPrintable(name));
        // Escape leaves the page.
        const QPointer<AttestationDetail> page(detail);
        // The key goes to a row inside the page, so the page must react to Escape wherever the
        // focus is. The guarded pointer turns null once the page is destroyed, not merely hidden.
        QTest::keyClick(requireChild<QWidget>(detail, u"attest-assignment-x1"_s), Qt::Key_Escape);
        QVERIFY(waitUntil([page] { return !page; }));
    }

    // From the list: "Назначить" follows the typed code, sends the chosen kind and the trimmed
    // code, clears the field and shows the reloaded assignment; "Закрыть" sends "ok" by default
    // and leaves the page as it was while the list behind fetches again. A refusal shows its
    // text and keeps the fields.
    void openDetailAssignsAndCloses()
    {
        m_server->attestations = Json::array({ attestation("a1", "Павел Жук", "open") });
        launch(u"MANAGER"_s);
        auto *list = open<AttestationScreen>();
        QVERIFY(waitUntil([list] { return list->findChild<ListTile *>(u"attest-a1"_s); }));
        QTest::mouseClick(requireChild<ListTile>(list, u"attest-a1"_s), Qt::LeftButton);
        auto *detail = list->findChild<AttestationDetail *>();
        QVERIFY(detail);
        QVERIFY(waitUntil([detail] { return shown(detail, u"attest-assignments-empty"_s); }));
        QCOMPARE(labelText(detail, u"attest-status"_s), u"Статус: открыта"_s);
        // A baseline for the counts below, which are relative so that the fetch made on opening
        // the list doesn't matter.
        const int listFetches = m_app.requests(u"GET"_s, attestationsPath).size();

        auto *ref = requireChild<QLineEdit>(detail, u"assign-ref"_s);
        auto *assign = requireChild<QPushButton>(detail, u"assign-submit"_s);
        QVERIFY(!assign->isEnabled());
        // Spaces alone must not enable the button: the trimmed code decides.
        typeText(ref, u"  "_s);
        QVERIFY(!assign->isEnabled());
        typeText(ref, u"attest-main "_s);
        QVERIFY(assign->isEnabled());
        auto *kind = requireChild<QComboBox>(detail, u"assign-kind"_s);
        QCOMPARE(kind->currentText(), u"Тренировка"_s);
        // Chosen by its label, so the test doesn't depend on the order of the kinds; "Тест" goes
        // out as "test".
        kind->setCurrentIndex(kind->findText(u"Тест"_s));
        QTest::mouseClick(assign, Qt::LeftButton);
        QVERIFY(waitUntil(
            [detail] { return detail->findChild<ListTile *>(u"attest-assignment-as-0"_s); }));
        QCOMPARE(
            m_app.requests(u"POST"_s, u"/api/training/attestations/a1/assign"_s).value(0).json(),
            (Json { { "kind", "test" }, { "ref", "attest-main" } }));
        QCOMPARE(requireChild<ListTile>(detail, u"attest-assignment-as-0"_s)->subtitle(),
            u"Тест · назначено"_s);
        QVERIFY(ref->text().isEmpty());
        QVERIFY(!assign->isEnabled());
        // An assign makes the list behind fetch once more. Waiting for it here keeps that fetch
        // from being mistaken for the one after the close: with a baseline of 1 this waits for 2,
        // and the close must bring at least 3.
        QVERIFY(waitUntil([this, listFetches] {
            return m_app.requests(u"GET"_s, attestationsPath).size() == listFetches + 1;
        }));

        auto *comment = requireChild<QLineEdit>(detail, u"close-comment"_s);
        typeText(comment, u" Готов к звонкам "_s);
        // The decision box has not been touched, so the request must carry the default "ok".
        QTest::mouseClick(requireChild<QPushButton>(detail, u"close-submit"_s), Qt::LeftButton);
        // The list behind fetches again once the close is through.
        QVERIFY(waitUntil([this, listFetches] {
            return m_app.requests(u"GET"_s, attestationsPath).size() > listFetches + 1;
        }));
        QCOMPARE(
            m_app.requests(u"POST"_s, u"/api/training/attestations/a1/close"_s).value(0).json(),
            (Json { { "decision", "ok" }, { "comment", "Готов к звонкам" } }));
        QVERIFY(requireChild<QPushButton>(detail, u"close-submit"_s)->isEnabled());
        // The close reply says "closed", but the open page keeps its old status and its untrimmed
        // comment.
        QCOMPARE(labelText(detail, u"attest-status"_s), u"Статус: открыта"_s);
        QCOMPARE(comment->text(), u" Готов к звонкам "_s);

        {
            const std::lock_guard lock(m_server->mutex);
            // Refuses both actions from here on.
            m_server->actionStatus = 409;
        }
        auto *decision = requireChild<QComboBox>(detail, u"close-decision"_s);
        // Set before the refused assign, so the second close request also shows that the refusal
        // didn't reset the choice.
        decision->setCurrentIndex(decision->findText(u"На переобучение"_s));
        typeText(ref, u"chipped"_s);
        QTest::mouseClick(assign, Qt::LeftButton);
        QVERIFY(waitUntil([detail] { return shown(detail, u"attest-error"_s); }));
        QCOMPARE(labelText(detail, u"attest-error"_s), u"Аттестация уже закрыта"_s);
        QCOMPARE(ref->text(), u"chipped"_s);
        QVERIFY(assign->isEnabled());
        QTest::mouseClick(requireChild<QPushButton>(detail, u"close-submit"_s), Qt::LeftButton);
        // The error text is already on screen from the assign, so the wait is for the second close
        // request instead.
        QVERIFY(waitUntil([this] { return posts(u"/api/training/attestations/a1/close"_s) == 2; }));
        // Index 1 is the second close; the first one carried "ok".
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/training/attestations/a1/close"_s)
                     .value(1)
                     .json()["decision"],
            Json("retrain"));
    }
};

// Stands inside the namespace so the class is found by its plain name. The .moc include after it
// supplies the meta-object code that Q_OBJECT needs when a class is defined in a .cpp file.
LAPIDOR_TEST_MAIN(TestTrainingDrillAttestation)
} // namespace tst_training_drill_attestation
#include "tst_training_drill_attestation.moc"
