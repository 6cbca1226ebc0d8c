/*
 * Checks the morning summary from its pure rules up to the widgets, against a fake backend and a
 * fake clock. Init puts the clock at noon and registers harmless replies. A test then replaces the
 * replies it cares about, calls start and openScreen, and reads labels, rows and dialogs by object
 * name. Writes are checked through the requests the backend recorded, and refreshes by comparing
 * request counts before and after. The stuck leads card and the home page button are covered at
 * the end, without openScreen.
 */
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/home/presentation/home_screen.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/domain/morning_summary.h"
#include "features/leads/presentation/lead_stats_screen.h"
#include "features/leads/presentation/lead_stuck_card.h"
#include "features/leads/presentation/leads_screen.h"
#include "features/leads/presentation/morning_review_debt_card.h"
#include "features/leads/presentation/morning_row.h"
#include "features/leads/presentation/morning_summary_screen.h"
#include "lead_services_world.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <chrono>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_morning_summary {

namespace {

// The same day as the clock set in init. The lead builders below spell the date out again, so
// moving the day means changing all of them together.
const QString today = u"2026-01-15"_s;
const QString markUrl = u"/api/morning-review/mark"_s;
const QString marksUrl = u"/api/morning-review"_s;
const QString snapshotUrl = u"/api/morning-review/days/snapshot"_s;

// A lead as the server keeps it; the test's now is Thursday 15 January 2026, 12:00.
Json lead(const QString &id, const QString &name, const char *stage, const char *receivedAt,
    Json ownerName = nullptr)
{
    Json document = leadDocument(id, name, nullptr, stage);
    document["receivedAt"] = receivedAt;
    // Without an owner the two owner fields stay as leadDocument made them. With one, the id is
    // derived from the lead, so "S2" gets the owner id "u-S2".
    if (!ownerName.is_null()) {
        document["ownerId"] = "u-" + id.toStdString();
        document["ownerName"] = std::move(ownerName);
    }
    // The history holds just the arrival as an inquiry, whatever stage was asked for. A lead built
    // as WON therefore has no record of when it was won.
    document["history"]
        = Json::array({ Json { { "kind", "STAGE" }, { "at", receivedAt }, { "from", nullptr },
            { "to", "INQUIRY" }, { "by", "u-1" }, { "byName", "Анна Петрова" } } });
    return document;
}

// Received at 10:0n and never answered: past its 15 minutes by noon.
Json overdue(int n, Json ownerName = nullptr)
{
    // The minute is pasted after a zero, so n must be a single digit: 9 gives 10:09:00, while 10
    // would give the malformed 10:010:00. A larger n arrives later, which fixes the order the rows
    // are expected in.
    const std::string at = "2026-01-15T10:0" + std::to_string(n) + ":00";
    return lead(
        u"O%1"_s.arg(n), u"Клиент %1"_s.arg(n), "INQUIRY", at.c_str(), std::move(ownerName));
}

// Deferred until 09:0n today: due at noon.
Json deferredDue(int n)
{
    // Received ten days before the test's today, so these leads stay out of yesterday's figures.
    Json document
        = lead(u"D%1"_s.arg(n), u"Отложен %1"_s.arg(n), "DEFERRED", "2026-01-05T10:00:00");
    // Single digits here too, as in overdue. At noon 09:01 to 09:09 have all passed.
    document["deferredUntil"] = "2026-01-15T09:0" + std::to_string(n) + ":00";
    return document;
}

// An open production task of the assignee planned daysLate days before today.
Json openTask(
    const QString &id, const QString &assignee, int daysLate, QDate today = QDate(2026, 1, 15))
{
    // Counted back from the given day: 9 days late on 15 January is planned for 6 January. Tests
    // with another clock must pass their own day, or the lateness comes out wrong.
    const QDate planned = today.addDays(-daysLate);
    return Json { { "id", id }, { "orderId", "o1" }, { "type", "ENGRAVING" },
        { "stage", "PENDING" }, { "status", "PENDING" }, { "assigneeName", assignee },
        { "assignee", { { "fullName", assignee } } },
        { "plannedDate", planned.toString(u"yyyy-MM-dd"_s) + u"T10:00:00.000"_s },
        { "createdAt", "2026-01-01T09:00:00Z" }, { "updatedAt", "2026-01-01T09:00:00Z" } };
}

// The author and the time are fixed, and sevenRowCaps expects both in the text of the marked row.
Json markJson(const QString &day, const char *kind, const QString &ref, const char *action,
    const char *note = "")
{
    return Json { { "day", day }, { "kind", kind }, { "ref", ref }, { "action", action },
        { "note", note }, { "byId", "u-2" }, { "byName", "Олег" },
        { "at", "2026-01-15T09:05:00" } };
}

Task taskOf(const Json &json)
{
    // Goes through the same parsing as a server reply, so summaryRules can feed the rules with
    // documents and needs no backend.
    return Task::fromJson(json);
}

} // namespace

// The fixture lives as long as the class, while the world and the host are made anew for a test
// and dropped in cleanup. Nothing may be carried from one slot to the next.
class TestMorningSummary : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Holds the leads the fake server answers with. Tests may add leads after the start too, and
    // the next refresh picks them up.
    std::unique_ptr<LeadsWorld> m_world;
    // Parent of the pages, dialogs and notices the tests look for. It is made in start, so slots
    // that skip start leave it null and must not use the helpers that search under it.
    std::unique_ptr<QWidget> m_host;

    // Call it after the replies a test needs are registered, since the running application may
    // begin to read at once.
    void start(const QString &role = u"ADMIN"_s)
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
    }

    void serveTasks(Json items)
    {
        // A later registration for the same method and path takes over from the earlier one. That
        // is how a test overrides the empty list from init.
        m_app.backend->on(u"GET"_s, u"/api/production/tasks"_s,
            FakeReply::json(Json { { "items", std::move(items) } }));
    }

    void serveMarks(Json marks)
    {
        // The fake keeps no marks of its own: a PUT changes nothing here. A test that expects a
        // mark to be read back has to serve it itself.
        m_app.backend->on(
            u"GET"_s, marksUrl, FakeReply::json(Json { { "marks", std::move(marks) } }));
    }

    void serveDebt(Json days, Json resolved = Json::array())
    {
        // The days are an object from a day to its list of row keys, for example 2026-01-12 to
        // ["2026-01-12_deferred_gone"]. An empty object means no debt.
        m_app.backend->on(u"GET"_s, u"/api/morning-review/days"_s,
            FakeReply::json(Json { { "days", std::move(days) } }));
        m_app.backend->on(u"GET"_s, u"/api/morning-review/resolved"_s,
            FakeReply::json(Json { { "keys", std::move(resolved) } }));
    }

    // Returns null when neither the list nor an error shows up in time, so callers check the
    // result before using it. An error counts as opened, which leadsFailure depends on.
    MorningSummaryScreen *openScreen()
    {
        auto *screen = new MorningSummaryScreen(*m_app.container);
        // The screen just asks to go back; closing it is up to whoever opened it. lateResolution
        // needs this link for the page to disappear after its back button is pressed.
        QObject::connect(screen, &MorningSummaryScreen::backRequested, screen, &QWidget::close);
        openPageOver(m_host.get(), screen);
        // The list is looked up without a null check, so the screen must create "morning-list" in
        // its constructor, even while it is still hidden.
        const bool shown = waitUntil([screen] {
            return screen->findChild<QWidget *>(u"morning-list"_s)->isVisible()
                || screen->stateView()->state() == StateView::State::Error;
        });
        return shown ? screen : nullptr;
    }

    static QString textOf(QWidget *root, const QString &name)
    {
        // Rows laid out anew leave the tree at once: what is found is what is shown.
        auto *label = root->findChild<QLabel *>(name);
        // A missing label and an empty one both read as an empty string. Comparing with empty
        // therefore proves that nothing is shown, not that the label exists.
        return label ? label->text() : QString();
    }

    // The rows of the summary's sections (not of the debt card), by object name prefix.
    static QList<MorningRow *> rowsNamed(QWidget *root, const QString &prefix)
    {
        // Matching is by prefix, so "morning-row-O" collects all the overdue rows, and
        // "morning-row-O1" would also match an O10. The rows come in the order of the widget tree,
        // which the tests take as the order on screen.
        QList<MorningRow *> rows;
        for (MorningRow *row : root->findChildren<MorningRow *>())
            if (row->objectName().startsWith(prefix))
                rows.append(row);
        return rows;
    }

    QString snackText() const { return snackTextUnder(m_host.get()); }

    bool snackShows(const QString &text) const
    {
        // Qualified because this member hides the free function of the same name: an unqualified
        // call would find the one-argument member and not compile.
        return lapidor::test::snackShows(m_host.get(), text);
    }

    InWindowDialog *dialogNamed(const QString &name) const
    {
        return openDialogNamed(m_host.get(), name);
    }

    // Null means either that the row has no resolve button or that the dialog did not open. A row
    // has no such button when the marks could not be read.
    InWindowDialog *openResolve(QWidget *row)
    {
        QToolButton *resolve = row->findChild<QToolButton *>(u"morning-resolve"_s);
        if (!resolve)
            return nullptr;
        QTest::mouseClick(resolve, Qt::LeftButton);
        return dialogNamed(u"morning-review-dialog"_s);
    }

    // Picks the action first, since the choice decides what the note is for, then replaces the
    // whole note and presses save. It does not wait for the outcome: the dialog may stay open with
    // an error, and save can be called on it again.
    static void save(InWindowDialog *dialog, const QString &action, const QString &note)
    {
        QTest::mouseClick(
            requireChild<Chip>(dialog, u"morning-review-action-"_s + action), Qt::LeftButton);
        requireChild<QLineEdit>(dialog, u"morning-review-note"_s)->setText(note);
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"morning-review-save"_s), Qt::LeftButton);
    }

    int requestCount(const QString &method, const QString &path) const
    {
        // Counts since the application of this test started, so a test that expects a new read
        // takes the number beforehand and compares. The cast lets QCOMPARE take plain int
        // literals.
        return int(m_app.requests(method, path).size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The documents carry local times without an offset, so the zone is pinned to keep the
        // results independent of the machine. The C library has to be told to read the variable
        // again, hence tzset.
        qputenv("TZ", "Europe/Minsk");
        tzset();
        AppTheme::apply(AppTheme::light());
    }

    void init()
    {
        // Noon is what makes the builders' data due: a lead from 10:09 is long past its 15
        // minutes, and one deferred until 09:09 has come back. The backend must exist before the
        // world and the replies are put on it.
        m_app.init(DateTime::local(2026, 1, 15, 12, 0, 0));
        m_world = std::make_unique<LeadsWorld>();
        m_world->install(*m_app.backend);
        // An empty settings object leaves the answer limits at their defaults.
        m_app.backend->on(u"GET"_s, u"/api/settings/leadSla"_s, FakeReply::json(Json::object()));
        // From here on come the neutral answers: no tasks, no marks, no debt, and writes that
        // succeed. A test then has to register just what differs.
        serveTasks(Json::array());
        serveMarks(Json::array());
        serveDebt(Json::object());
        m_app.backend->on(u"POST"_s, snapshotUrl, FakeReply::json(Json::object()));
        m_app.backend->on(u"PUT"_s, markUrl, FakeReply::json(Json::object()));
    }

    void cleanup()
    {
        // The order matters: the widgets were built on the application's container, so they go
        // first, and the world goes last because its handlers are installed on the backend.
        m_host.reset();
        m_app.stop();
        m_world.reset();
    }

    void iconsExist()
    {
        // The name doubles as the failure message, so a missing icon is reported by name.
        for (const char *name : { "check_circle", "playlist_add_check", "chevron_right", "report",
                 "refresh", "insert_chart" })
            QVERIFY2(hasMaterialIcon(QString::fromLatin1(name)), name);
    }

    // Yesterday across a month's end, deferred leads due at now, and the staff rows.
    void summaryRules()
    {
        // Ten minutes past midnight on 1 March: yesterday must come out as 28 February, since 2026
        // is not a leap year.
        const DateTime now = DateTime::local(2026, 3, 1, 0, 10);
        QList<Lead> leads;
        Json due = deferredDue(1);
        // Exactly now, which still counts as due. The lead called later is one second past it and
        // must be left out, so the pair pins the boundary.
        due["deferredUntil"] = "2026-03-01T00:10:00";
        Json undated = deferredDue(2);
        // A deferred lead without a date has nothing to come due and gets no row.
        undated.erase("deferredUntil");
        Json later = deferredDue(3);
        later["deferredUntil"] = "2026-03-01T00:10:01";
        Json yesterdays = lead(u"Y"_s, u"Вчерашний"_s, "INQUIRY", "2026-02-28T23:00:00");
        // Answered within a minute, so this lead adds to yesterday's received count without
        // becoming an overdue row.
        yesterdays["firstTouchAt"] = "2026-02-28T23:01:00";
        for (const Json &document : { due, undated, later, yesterdays })
            leads.append(*Lead::fromMap(asString(document["id"]), document));
        QList<Task> tasks;
        // Each person's row adds up the days of all their tasks: 3 tasks of 2 days make 6, Вера's
        // 2 tasks of 3 days also make 6, and Анна's single task makes 1.
        for (int i = 0; i < 3; ++i)
            tasks.append(taskOf(openTask(u"b%1"_s.arg(i), u"Бригада 1/2"_s, 2, QDate(2026, 3, 1))));
        tasks.append(taskOf(openTask(u"a1"_s, u"Анна"_s, 1, QDate(2026, 3, 1))));
        for (int i = 0; i < 2; ++i)
            tasks.append(taskOf(openTask(u"c%1"_s.arg(i), u"Вера"_s, 3, QDate(2026, 3, 1))));
        // Done late in the period: no overdue row for him.
        Json late = openTask(u"d1"_s, u"Денис"_s, 2, QDate(2026, 3, 1));
        late["status"] = "COMPLETED";
        late["completedAt"] = "2026-03-01T00:05:00.000";
        tasks.append(taskOf(late));

        const MorningSummary summary = buildMorningSummary(leads, now, LeadSlaSettings {}, tasks);
        QCOMPARE(summary.yesterday, DateTime::local(2026, 2, 28));
        QCOMPARE(summary.stats.team.received, 1);
        QCOMPARE(summary.deferredDue.size(), 1);
        QCOMPARE(summary.deferredDue.first().id, u"D1"_s);
        QVERIFY(summary.hasTasks);
        // The fields are the number of late tasks, the total days late and the name. Денис is
        // absent, because his task is already completed.
        QCOMPARE(summary.stageRows,
            (QList<MorningStageRow> {
                { 3, 6, u"Бригада 1/2"_s }, { 2, 6, u"Вера"_s }, { 1, 1, u"Анна"_s } }));
        QVERIFY(!summary.isQuiet());
        // The staff come after the leads in the review list, so the last staff row is the last row
        // overall.
        QCOMPARE(reviewRows(summary).last(), (ReviewRow { ReviewKind::stages, u"Анна"_s }));

        // A staff name with "/" is found among the marks by its escaped reference.
        ReviewMarks marks;
        // The reference must go through stagesRef: the slash is stored as %2F, as the debt keys
        // further down show. A key built from the raw name would not match the one the summary
        // looks up.
        const QString key
            = reviewKey(u"2026-03-01"_s, ReviewKind::stages, stagesRef(u"Бригада 1/2"_s));
        marks.insert(key, ReviewMark {});
        // Four rows in all: one due lead and three staff members. One of them is marked.
        QCOMPARE(reviewProgress(summary, marks, u"2026-03-01"_s), (ReviewProgress { 4, 1 }));

        // No task list at all differs from an empty one: hasTasks turns false, so the screen can
        // say the tasks were not read. The summary still counts as quiet.
        const MorningSummary none = buildMorningSummary({}, now, LeadSlaSettings {}, std::nullopt);
        QVERIFY(!none.hasTasks);
        QVERIFY(none.isQuiet());
    }

    void openShare_data()
    {
        // The share is the percentage still open, rounded to a whole number. With 3 rows and 1
        // resolved it is 2 / 3 = 66.7, so 67; with 8 and 7 it is 12.5, which goes up to 13.
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("resolved");
        QTest::addColumn<int>("share");
        QTest::newRow("half") << 2 << 1 << 50;
        QTest::newRow("two of three open") << 3 << 1 << 67;
        QTest::newRow("one of eight open") << 8 << 7 << 13; // 12.5 away from zero
        QTest::newRow("none") << 0 << 0 << -1;
    }
    void openShare()
    {
        QFETCH(int, total);
        QFETCH(int, resolved);
        QFETCH(int, share);
        // With no rows there is nothing to divide by and the share is absent. Since a real share
        // cannot be negative, -1 stands for that in the table.
        QCOMPARE(ReviewProgress({ total, resolved }).openShare().value_or(-1), share);
    }

    // Each section shows its first seven rows; the progress and the snapshot count them all.
    void sevenRowCaps()
    {
        for (int i = 1; i <= 9; ++i) {
            // Just the first lead has an owner, so the rows show both the owner's name and the
            // wording for a lead without one.
            m_world->addLead(overdue(i, i == 1 ? Json("Пётр") : Json()));
            m_world->addLead(deferredDue(i));
        }
        Json tasks = Json::array();
        // Master i has one task that is i days late, so the expected order on screen is the
        // reverse of the order served.
        for (int i = 1; i <= 9; ++i)
            tasks.push_back(openTask(u"t%1"_s.arg(i), u"Мастер %1"_s.arg(i), i));
        serveTasks(tasks);
        // The mark is for O2, which keeps its place as the second row: a resolved row is not
        // removed, it gains a line saying what was done.
        serveMarks(Json::array({ markJson(today, "unanswered", u"O2"_s, "talked", "позвонил") }));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);

        QCOMPARE(textOf(screen, u"morning-overdue-heading"_s), u"Без ответа после срока · 9"_s);
        const QList<MorningRow *> overdueRows = rowsNamed(screen, u"morning-row-O"_s);
        QCOMPARE(overdueRows.size(), 7);
        QCOMPARE(overdueRows[0]->title(), u"Клиент 1"_s);
        QCOMPARE(overdueRows[0]->text(), u"пришло 15.01 10:01 · Пётр"_s);
        // The line break separates the lead's own text from the mark, which gives the action in
        // words, who made it, when, and the note.
        QCOMPARE(overdueRows[1]->text(),
            u"пришло 15.01 10:02 · без ответственного\nРазобрано: Поговорил с человеком — Олег, "
            "15.01 09:05 · позвонил"_s);
        QVERIFY(overdueRows[1]->findChild<QWidget *>(u"morning-marked"_s));
        QVERIFY(overdueRows[0]->findChild<QToolButton *>(u"morning-resolve"_s));
        // Nine rows less the seven shown.
        QCOMPARE(textOf(screen, u"morning-overdue-more"_s), u"…и ещё 2"_s);

        QCOMPARE(
            textOf(screen, u"morning-deferred-heading"_s), u"Пора вернуться к отложенным · 9"_s);
        const QList<MorningRow *> deferredRows = rowsNamed(screen, u"morning-row-D"_s);
        QCOMPARE(deferredRows.size(), 7);
        QCOMPARE(deferredRows[0]->text(), u"вернуться 15.01 · без ответственного"_s);

        const QList<MorningRow *> stageRows = rowsNamed(screen, u"morning-stages-"_s);
        QCOMPARE(stageRows.size(), 7);
        // One task each: the most days late first, as the violations come.
        QCOMPARE(stageRows[0]->title(), u"Мастер 9"_s);
        // One late stage of nine days. A staff row has no page of its own to open, so it must not
        // react to a tap.
        QCOMPARE(stageRows[0]->text(), u"просрочено этапов 1, всего дней опоздания 9"_s);
        QVERIFY(!stageRows[0]->isTappable());
        QVERIFY(!screen->findChild<QLabel *>(u"morning-quiet"_s));

        // Three sections of nine rows make 27, including those hidden by the cap. With one
        // resolved, 26 / 27 = 96.3, shown as 96.
        QCOMPARE(textOf(screen, u"morning-review-progress"_s),
            u"Разобрано 1 из 27 · не разобрано 96 %"_s);
        QVERIFY(waitUntil([&] { return requestCount(u"POST"_s, snapshotUrl) == 1; }));
        const Json sent = m_app.requests(u"POST"_s, snapshotUrl).first().json();
        QCOMPARE(asString(sent["day"]), today);
        // The snapshot carries the resolved row and the hidden ones too. The keys follow the
        // review order, from the first overdue lead to Мастер 1, who has the fewest days late.
        QCOMPARE(int(sent["keys"].size()), 27);
        QCOMPARE(asString(sent["keys"][0]), u"2026-01-15_unanswered_O1"_s);
        QCOMPARE(asString(sent["keys"][26]), u"2026-01-15_stages_Мастер 1"_s);
    }

    // Nothing happened and nothing waits: the quiet line, and still the tasks block.
    void quietKeepsTasksBlock_data()
    {
        QTest::addColumn<int>("tasksStatus");
        QTest::addColumn<QString>("block");
        QTest::newRow("tasks read") << 200 << u"morning-stages-none"_s;
        QTest::newRow("tasks refused") << 403 << u"morning-tasks-unread"_s;
    }
    void quietKeepsTasksBlock()
    {
        QFETCH(int, tasksStatus);
        QFETCH(QString, block);
        // For the 200 row the empty list from init stays in place. A refusal must change the tasks
        // block alone, and the rest of the screen has to look the same in both cases.
        if (tasksStatus != 200)
            m_app.backend->on(u"GET"_s, u"/api/production/tasks"_s,
                FakeReply::json(Json { { "message", "нет" } }, tasksStatus));
        // A lead that is closed and nearly two weeks old: it neither waits for anything nor falls
        // into yesterday, so the figures stay at zero.
        m_world->addLead(lead(u"W"_s, u"Давний"_s, "WON", "2026-01-02T10:00:00"));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(textOf(screen, u"morning-quiet"_s), u"Разбирать нечего."_s);
        QCOMPARE(textOf(screen, u"morning-yesterday-heading"_s), u"Вчера, 14.01"_s);
        // With no leads received yesterday there is no share of timely answers, and a dash is
        // shown instead of a percentage.
        QCOMPARE(textOf(screen, u"morning-yesterday"_s),
            u"Новых 0 · в заказ 0 · проиграно 0 · ответ в срок —"_s);
        // An absent label reads as empty, so this checks both that the block is there and that it
        // says something.
        QVERIFY(!textOf(screen, block).isEmpty());
        // No rows, no progress line.
        QVERIFY(!screen->findChild<QLabel *>(u"morning-review-progress"_s));
    }

    // Unreadable marks: the notice in place of the progress, and no row can be resolved.
    void unknownMarks()
    {
        m_world->addLead(overdue(1));
        // Failing marks must not take the list down: the leads are still shown, just without their
        // review state.
        m_app.backend->on(u"GET"_s, marksUrl, FakeReply::json(Json { { "message", "нет" } }, 500));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(textOf(screen, u"morning-review-progress"_s),
            u"Отметки разбора не прочитались — строки без них."_s);
        MorningRow *row = rowsNamed(screen, u"morning-row-O1"_s).value(0);
        QVERIFY(row);
        QVERIFY(!row->findChild<QToolButton *>(u"morning-resolve"_s));
        // With no resolve button the row shows its chevron instead.
        QVERIFY(row->findChild<QWidget *>(u"morning-chevron"_s));
    }

    void leadsFailure()
    {
        // The leads are the one source the screen cannot do without. Refused marks or tasks
        // replace a part of it, while this turns the whole screen into an error.
        m_app.backend->on(
            u"GET"_s, u"/api/leads"_s, FakeReply::json(Json { { "message", "x" } }, 403));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->state(), StateView::State::Error);
        // Just the beginning is compared, because the rest of the title depends on the error. The
        // title is printed on failure.
        QVERIFY2(screen->stateView()->title().startsWith(u"Обращения не загрузились: "_s),
            qPrintable(screen->stateView()->title()));
    }

    // The dialog: a false alarm needs a reason, another choice clears the error; the mark is
    // written for today's row and read back.
    void resolveInTime()
    {
        m_world->addLead(overdue(1));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        InWindowDialog *dialog = openResolve(rowsNamed(screen, u"morning-row-O1"_s).value(0));
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Разобрать: Клиент 1"_s);
        // The same field is used for the whole test, so the dialog must change its hint in place
        // when the action changes and not build a new field.
        auto *note = requireChild<QLineEdit>(dialog, u"morning-review-note"_s);
        QCOMPARE(note->placeholderText(), u"Что сделано (необязательно)"_s);

        // Some text alone is not enough for a false alarm: this brief reason is refused, while the
        // longer one in debtRowResolvesUnderItsDay is accepted.
        save(dialog, u"false"_s, u"  коротко  "_s);
        QCOMPARE(note->placeholderText(), u"Почему правило ошиблось"_s);
        auto *error = requireChild<QLabel>(dialog, u"morning-review-note-error"_s);
        QVERIFY(dialog->isVisible());
        QVERIFY(!error->text().isEmpty());
        QTest::mouseClick(
            requireChild<Chip>(dialog, u"morning-review-action-take"_s), Qt::LeftButton);
        QVERIFY(error->text().isEmpty());
        // Neither the refused attempt nor the change of action may have reached the server.
        QCOMPARE(requestCount(u"PUT"_s, markUrl), 0);

        // Both this count and the new marks must be in place before saving, because the screen
        // reads the marks again right after the write and would otherwise get the old empty list.
        const int marksReads = requestCount(u"GET"_s, marksUrl);
        serveMarks(Json::array({ markJson(today, "unanswered", u"O1"_s, "take", "взял") }));
        save(dialog, u"take"_s, u"  взял "_s);
        QVERIFY(snackShows(u"Разобрано: Беру на себя"_s));
        // The mark is sent inside "data". The note arrives without its outer spaces, the author is
        // the signed-in user, and the time is the fake clock's noon.
        const Json put = m_app.requests(u"PUT"_s, markUrl).value(0).json()["data"];
        QCOMPARE(asString(put["day"]), today);
        QCOMPARE(asString(put["kind"]), u"unanswered"_s);
        QCOMPARE(asString(put["ref"]), u"O1"_s);
        QCOMPARE(asString(put["action"]), u"take"_s);
        QCOMPARE(asString(put["note"]), u"взял"_s);
        QCOMPARE(asString(put["byId"]), u"u-1"_s);
        QCOMPARE(asString(put["byName"]), u"Анна Петрова"_s);
        QCOMPARE(asString(put["at"]), u"2026-01-15T12:00:00.000"_s);
        QVERIFY(waitUntil([&] { return requestCount(u"GET"_s, marksUrl) > marksReads; }));
        // The rows are rebuilt after the read, so the row is looked up afresh on each pass. A
        // pointer kept from before could be dangling.
        QVERIFY(waitUntil([&] {
            MorningRow *row = rowsNamed(screen, u"morning-row-O1"_s).value(0);
            return row && row->findChild<QWidget *>(u"morning-marked"_s);
        }));
        QCOMPARE(
            textOf(screen, u"morning-review-progress"_s), u"Разобрано 1 из 1 · не разобрано 0 %"_s);
    }

    // A refusal within the limit is told and nothing is read again as if saved.
    void refusedResolution()
    {
        m_world->addLead(overdue(1));
        // The reply comes at once, well within the four seconds after which the dialog would stop
        // waiting. lateResolution covers the other side of that limit.
        m_app.backend->on(u"PUT"_s, markUrl, FakeReply::json(Json { { "message", "нет" } }, 403));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        const int marksReads = requestCount(u"GET"_s, marksUrl);
        InWindowDialog *dialog = openResolve(rowsNamed(screen, u"morning-row-O1"_s).value(0));
        QVERIFY(dialog);
        save(dialog, u"talked"_s, QString());
        // The dialog stays with the choice and says why.
        QVERIFY(waitUntil([&] { return dialog->failureText() == u"Не сохранено: нет"_s; }));
        QVERIFY(dialog->isVisible());
        // No notice and no new read of the marks: either would look as if the mark had been saved.
        QCOMPARE(snackText(), QString());
        QCOMPARE(requestCount(u"GET"_s, marksUrl), marksReads);
        // The dialog stays open after a refusal, so the test closes it itself before the host is
        // torn down.
        dialog->reject();
    }

    // A resolution still running after 4 seconds says it will go through and reads the marks;
    // how it ends later is told too: a failure never stays reported as saved.
    void lateResolution_data()
    {
        // The status is what the held reply carries once it is let through, and leave tells
        // whether the page is closed before that.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("leave");
        QTest::newRow("taken late") << 200 << false;
        QTest::newRow("failed late") << 502 << false;
        // The page is gone by then: the window tells it.
        QTest::newRow("failed after leaving") << 502 << true;
    }
    void lateResolution()
    {
        QFETCH(int, status);
        QFETCH(bool, leave);
        m_world->addLead(overdue(1));
        // Shared by the reply and the test: the request reaches the backend, but its answer waits
        // until the gate is opened.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"PUT"_s, markUrl, FakeReply::json(Json::object(), status).heldBy(gate));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        InWindowDialog *dialog = openResolve(rowsNamed(screen, u"morning-row-O1"_s).value(0));
        QVERIFY(dialog);
        save(dialog, u"talked"_s, QString());
        // Two waits are needed before the clock moves: the request must be out and the four-second
        // timer must be set. Advancing earlier would pass by a timer that does not exist yet, and
        // the notice would not come.
        QVERIFY(waitUntil([&] { return requestCount(u"PUT"_s, markUrl) == 1; }));
        QVERIFY(waitUntil([&] { return m_app.clock->pendingTimers(4s) >= 1; }));
        const int marksReads = requestCount(u"GET"_s, marksUrl);
        // Stops one millisecond short of the limit and lets events run, to show that nothing is
        // said too early. The next millisecond completes the four seconds.
        m_app.clock->advance(3999ms);
        QCoreApplication::processEvents();
        QVERIFY(snackText().isEmpty());
        m_app.clock->advance(1ms);
        QVERIFY(snackShows(u"Разобрано — уйдёт при связи"_s));
        // The first extra read belongs to the notice at four seconds. The second comes when the
        // request really ends.
        QVERIFY(waitUntil([&] { return requestCount(u"GET"_s, marksUrl) == marksReads + 1; }));

        if (leave) {
            // The pointer turns null once the page is destroyed, not merely hidden. The gate has
            // to stay shut until then, or the page itself could report the failure.
            QPointer<MorningSummaryScreen> page(screen);
            QTest::mouseClick(requireChild<QToolButton>(screen, u"page-back"_s), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return page.isNull(); }));
        }
        gate->open();
        // The marks are read again however the request ended. After leaving there is no such
        // check, since the page that reads them is gone.
        if (!leave)
            QVERIFY(waitUntil([&] { return requestCount(u"GET"_s, marksUrl) == marksReads + 2; }));
        if (status == 200) {
            // Success adds nothing new, as the earlier notice already promised it.
            QCOMPARE(snackText(), u"Разобрано — уйдёт при связи"_s);
        } else {
            // Its turn comes once the notice before it has had its time.
            m_app.clock->advance(4s);
            QVERIFY(waitUntil([&] { return snackText().startsWith(u"Не сохранено: "_s); }));
        }
        // The late failure is reported but not retried.
        QCOMPARE(requestCount(u"PUT"_s, markUrl), 1);
    }

    void debtLines_data()
    {
        QTest::addColumn<Json>("days");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("more");
        // Seen from 15 January, 10 and 12 January lie within the 14 days and give three rows on
        // two days. 25 December is 21 days back, so its four keys are just counted as stale. Of
        // the leads, O1 alone is known to the server, and %2F must be turned back into a slash.
        const Json mixed { { "2026-01-10",
                               { "2026-01-10_unanswered_O1", "2026-01-10_stages_Бригада 1%2F2" } },
            { "2026-01-12", { "2026-01-12_deferred_gone" } },
            { "2025-12-25",
                { "2025-12-25_unanswered_a", "2025-12-25_unanswered_b", "2025-12-25_deferred_c",
                    "2025-12-25_unanswered_d" } } };
        QTest::newRow("rows and stale")
            << mixed << u"Долг разбора за 14 дней: 3 (дней: 2) · протухло: 4"_s
            << QStringList { u"Клиент 1 | 10.01 · без ответа после срока"_s,
                   u"Бригада 1/2 | 10.01 · просроченные этапы заказов"_s,
                   u"Обращение не найдено | 12.01 · пора вернуться к отложенному"_s }
            << QString();
        // With nothing inside the window, the number of days is left out of the line and there are
        // no rows.
        QTest::newRow("stale only")
            << Json { { "2025-12-25", { "2025-12-25_unanswered_a", "2025-12-25_unanswered_b" } } }
            << u"Долг разбора за 14 дней: 0 · протухло: 2"_s << QStringList() << QString();
        // Ten keys on a single day: seven are shown and three are left for the last line. All ten
        // count in the heading.
        Json ten = Json::array();
        for (int i = 0; i < 10; ++i)
            ten.push_back("2026-01-14_unanswered_x" + std::to_string(i));
        QStringList seven;
        for (int i = 0; i < 7; ++i)
            seven.append(u"Обращение не найдено | 14.01 · без ответа после срока"_s);
        QTest::newRow("ten rows") << Json { { "2026-01-14", ten } }
                                  << u"Долг разбора за 14 дней: 10 (дней: 1)"_s << seven
                                  << u"…и ещё 3"_s;
    }
    void debtLines()
    {
        QFETCH(Json, days);
        QFETCH(QString, line);
        QFETCH(QStringList, rows);
        QFETCH(QString, more);
        // Gives O1 a name to be shown by. Its present stage no longer matters, since the debt rows
        // come from the stored keys.
        m_world->addLead(lead(u"O1"_s, u"Клиент 1"_s, "CONTACTED", "2026-01-10T10:00:00"));
        serveDebt(days);
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        MorningReviewDebtCard *card = screen->debtCard();
        // The debt has its own requests and may arrive after the list is already visible, hence
        // the separate wait.
        QVERIFY(waitUntil([&] { return !textOf(card, u"morning-review-debt"_s).isEmpty(); }));
        QCOMPARE(textOf(card, u"morning-review-debt"_s), line);
        QStringList shown;
        // Title and text are joined so that one comparison covers the number, the order and the
        // wording of the rows.
        for (MorningRow *row : card->findChildren<MorningRow *>())
            shown.append(row->title() + u" | "_s + row->text());
        QCOMPARE(shown, rows);
        QCOMPARE(textOf(card, u"morning-review-debt-more"_s), more);
    }

    void debtUnknownAndEmpty()
    {
        // The failure stays inside the card, and openScreen still finds the list.
        m_app.backend->on(
            u"GET"_s, u"/api/morning-review/days"_s, FakeReply::json(Json::object(), 500));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] {
            return textOf(screen->debtCard(), u"morning-review-debt-unknown"_s)
                == u"Долг разбора не прочитался."_s;
        }));

        // No debt at all: the card shows nothing.
        serveDebt(Json::object());
        QTest::mouseClick(requireChild<QToolButton>(screen, u"morning-refresh"_s), Qt::LeftButton);
        // Asks whether the card is hidden relative to the screen, so the answer does not depend on
        // the windows above it. The card must go away entirely and leave no trace of the earlier
        // failure notice.
        QVERIFY(waitUntil([&] { return !screen->debtCard()->isVisibleTo(screen); }));
    }

    // A debt row is resolved under its own day, with the dialog titled by what it names.
    void debtRowResolvesUnderItsDay()
    {
        // The key names a lead the server does not have, so the row must be resolvable from the
        // key alone.
        serveDebt(Json { { "2026-01-12", { "2026-01-12_deferred_gone" } } });
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QPushButton *resolve = nullptr;
        // The button is caught inside the wait, because the card fills in after the page is shown.
        QVERIFY(waitUntil([&] {
            resolve = screen->debtCard()->findChild<QPushButton *>(u"morning-debt-resolve"_s);
            return resolve != nullptr;
        }));
        const int debtReads = requestCount(u"GET"_s, u"/api/morning-review/days"_s);
        QTest::mouseClick(resolve, Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"morning-review-dialog"_s);
        QVERIFY(dialog);
        // With no lead there is no client name, and the title falls back to the general word for
        // the kind of row.
        QCOMPARE(dialog->title(), u"Разобрать: обращение"_s);
        save(dialog, u"false"_s, u"лид удалён как дубль"_s);
        QVERIFY(snackShows(u"Разобрано: Ложное срабатывание"_s));
        const Json put = m_app.requests(u"PUT"_s, markUrl).value(0).json()["data"];
        // The day and the reference are taken from the key. Sending today's date would mark
        // another row and leave this debt open.
        QCOMPARE(asString(put["day"]), u"2026-01-12"_s);
        QCOMPARE(asString(put["kind"]), u"deferred"_s);
        QCOMPARE(asString(put["ref"]), u"gone"_s);
        QCOMPARE(asString(put["action"]), u"false"_s);
        QVERIFY(waitUntil(
            [&] { return requestCount(u"GET"_s, u"/api/morning-review/days"_s) > debtReads; }));
    }

    // Keys go once while the snapshots succeed; a failed one is sent again on the next
    // rebuild; a new row later in the morning goes alone.
    void snapshotResentAfterFailure()
    {
        m_world->addLead(overdue(1));
        // The answers are used up in order: the first snapshot fails and the next two succeed. The
        // test ends by making sure that no fourth one is sent.
        m_app.backend->onSequence(u"POST"_s, snapshotUrl,
            { FakeReply::json(Json { { "message", "сбой" } }, 500), FakeReply::json(Json::object()),
                FakeReply::json(Json::object()) });
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QVERIFY(waitUntil([&] { return requestCount(u"POST"_s, snapshotUrl) == 1; }));
        // The failure has to be processed before the refresh: until the key is dropped from the
        // sent ones, a rebuild would take it as delivered and not send it again.
        QVERIFY(waitUntil([&] { return screen->debtCard()->sentKeys().isEmpty(); }));

        QTest::mouseClick(requireChild<QToolButton>(screen, u"morning-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return requestCount(u"POST"_s, snapshotUrl) == 2; }));
        // The retry carries the same key as the failed attempt.
        QCOMPARE(m_app.requests(u"POST"_s, snapshotUrl)[1].json()["keys"],
            Json::array({ "2026-01-15_unanswered_O1" }));

        m_world->addLead(overdue(2));
        QTest::mouseClick(requireChild<QToolButton>(screen, u"morning-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return rowsNamed(screen, u"morning-row-O2"_s).size() == 1; }));
        QVERIFY(waitUntil([&] { return requestCount(u"POST"_s, snapshotUrl) == 3; }));
        // O1 was accepted by the second snapshot, so just the new key goes out.
        QCOMPARE(m_app.requests(u"POST"_s, snapshotUrl)[2].json()["keys"],
            Json::array({ "2026-01-15_unanswered_O2" }));

        // The same keys again: nothing is sent.
        QTest::mouseClick(requireChild<QToolButton>(screen, u"morning-refresh"_s), Qt::LeftButton);
        // The first load and three refreshes make four reads. Waiting for the last one, and then
        // letting events run, gives an unwanted snapshot its chance to show up before the count is
        // checked.
        QVERIFY(waitUntil([&] { return requestCount(u"GET"_s, u"/api/leads"_s) == 4; }));
        QCoreApplication::processEvents();
        QCOMPARE(requestCount(u"POST"_s, snapshotUrl), 3);
    }

    void rowsOpenTheirPages()
    {
        m_world->addLead(overdue(1));
        start();
        MorningSummaryScreen *screen = openScreen();
        QVERIFY(screen);
        QTest::mouseClick(rowsNamed(screen, u"morning-row-O1"_s).value(0), Qt::LeftButton);
        LeadsScreen *leads = nullptr;
        // The page is searched for beneath the summary, so it must open over it as its child. It
        // is closed again before the statistics are tried.
        QVERIFY(waitUntil([&] { return (leads = screen->findChild<LeadsScreen *>()) != nullptr; }));
        leads->close();
        QTest::mouseClick(requireChild<QPushButton>(screen, u"morning-stats"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return screen->findChild<LeadStatsScreen *>() != nullptr; }));
    }

    // The head's button on the home page opens the summary over it.
    void homeOpensTheSummary()
    {
        AppScreenFixture::Options options;
        // Started directly and not through the start helper: the default routes are needed for the
        // real home page, and everything is searched for in the application's own view, as m_host
        // is not made here.
        m_app.start(u"/home"_s, options);
        QToolButton *button = nullptr;
        QVERIFY(waitUntil([&] {
            button = m_app.view->findChild<QToolButton *>(u"morning-summary"_s);
            // The button may exist before the page is shown, and a click on a hidden one would
            // prove nothing.
            return button && button->isVisible();
        }));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return m_app.view->findChild<MorningSummaryScreen *>() != nullptr; }));
    }

    void stuckCardLines()
    {
        start();
        // Lives on the stack, so it is destroyed at the end of the slot, before cleanup stops the
        // application whose container it uses. With no leads the card hides itself.
        LeadStuckCard card(*m_app.container, {});
        QVERIFY(card.isHidden());
        // One lead without an owner and one with: the first falls back to a general word in place
        // of the name. The time is printed before the date, unlike in the summary rows.
        const Json ownerless = lead(u"S1"_s, u"Анна"_s, "INQUIRY", "2026-01-14T09:05:00");
        const Json owned = lead(u"S2"_s, u"Борис"_s, "INQUIRY", "2026-01-03T17:30:00", "Пётр");
        card.setLeads({ *Lead::fromMap(u"S1"_s, ownerless), *Lead::fromMap(u"S2"_s, owned) });
        QVERIFY(!card.isHidden());
        QCOMPARE(requireChild<QLabel>(&card, u"rotation-stuck-heading"_s)->text(),
            u"Нужно вмешаться: 2"_s);
        QCOMPARE(requireChild<QLabel>(requireChild<QWidget>(&card, u"rotation-stuck-S1"_s),
                     u"rotation-stuck-owner"_s)
                     ->text(),
            u"у ответственного · пришло 09:05 14.01"_s);
        QCOMPARE(requireChild<QLabel>(requireChild<QWidget>(&card, u"rotation-stuck-S2"_s),
                     u"rotation-stuck-owner"_s)
                     ->text(),
            u"у Пётр · пришло 17:30 03.01"_s);
    }

    // "Передать": the colleague takes the lead; a lead won meanwhile keeps its owner and the
    // store's refusal is shown. The leads are read again either way.
    void stuckTransfer_data()
    {
        QTest::addColumn<QString>("stageNow");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("owner");
        QTest::newRow("handed over")
            << u"INQUIRY"_s << u"«Анна»: ответственный — Ольга"_s << u"Ольга"_s;
        QTest::newRow("won meanwhile")
            << u"WON"_s << u"Обращение закрыто — ответственный не меняется."_s << u"Пётр"_s;
    }
    void stuckTransfer()
    {
        QFETCH(QString, stageNow);
        QFETCH(QString, notice);
        QFETCH(QString, owner);
        // The card's copy of the lead stays an inquiry, while the server's copy gets the stage of
        // the data row. In the second case the card is thus out of date when the transfer is asked
        // for.
        const Json stuck = lead(u"S1"_s, u"Анна"_s, "INQUIRY", "2026-01-15T09:05:00", "Пётр");
        Json server = stuck;
        server["stage"] = stageNow.toStdString();
        m_world->addLead(server);
        // The colleague to choose from. The id u-3 comes back in the object name of the tile
        // clicked below.
        m_app.backend->on(u"GET"_s, u"/api/users"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json {
                    { "id", "u-3" }, { "fullName", "Ольга" }, { "active", true } } }) } }));
        start();
        // Owned by the host, which also lets the dialog and notice helpers find what the card
        // opens.
        auto *card
            = new LeadStuckCard(*m_app.container, { *Lead::fromMap(u"S1"_s, stuck) }, m_host.get());
        card->show();
        // The list the rotation screen would watch.
        const ProviderSubscription watched = m_app.container->listen(
            leadsProvider, [](const AsyncValue<QList<Lead>> &) {}, true);
        // The first read must be finished before the click, or it could be mistaken for the
        // refresh that is expected after the transfer.
        QVERIFY(waitUntil([&] { return requestCount(u"GET"_s, u"/api/leads"_s) == 1; }));
        QTest::mouseClick(
            requireChild<QPushButton>(card, u"rotation-stuck-transfer"_s), Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"lead-colleague-dialog"_s);
        QVERIFY(dialog);
        QTest::mouseClick(requireChild<ListTile>(dialog, u"lead-colleague-u-3"_s), Qt::LeftButton);
        QVERIFY(snackShows(notice));
        QCOMPARE(asString(m_world->lead(u"S1"_s)["ownerName"]), owner);
        // For the won lead the refusal comes before any write, so no PUT reaches the server and
        // Пётр stays the owner.
        QCOMPARE(m_world->leadPuts, stageNow == u"WON" ? 0 : 1);
        // Read again after a refusal too, so that the outdated lead can leave the list.
        QVERIFY(waitUntil([&] { return requestCount(u"GET"_s, u"/api/leads"_s) == 2; }));
    }
};

LAPIDOR_TEST_MAIN(TestMorningSummary)
} // namespace tst_morning_summary
#include "tst_morning_summary.moc"
