/*
 * Drives the leads screen and the dialogs around it through real mouse clicks, against a fake
 * server and a clock fixed at noon. For each test row, init builds the fixture and a LeadsWorld
 * that plays the server's store. A test puts leads into that world, calls start for the container
 * and the host widget, and then usually openScreen. Sheets, dialogs and snack bars are looked up
 * under the host, and results are checked on three sides: what the widgets show, which requests
 * were recorded and what the world now stores. Much of the interface reacts asynchronously, so the
 * helpers poll with waitUntil before a test reads the outcome.
 */
#include "core/network/path_encoding.h"
#include "core/router/app_router_provider.h"
#include "core/theme/app_theme.h"
#include "core/widgets/chip.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/leads/domain/lead_funnel.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/conversations_screen.h"
#include "features/leads/presentation/lead_dialogs.h"
#include "features/leads/presentation/lead_rotation_screen.h"
#include "features/leads/presentation/lead_row.h"
#include "features/leads/presentation/lead_sheet.h"
#include "features/leads/presentation/leads_kanban.h"
#include "features/leads/presentation/leads_screen.h"
#include "lead_services_world.h"
#include "support/app_screen_fixture.h"
#include "support/fixed_auth.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_leads_screen {

namespace {

// A lead as the server keeps it, received on the test's day (Thursday 15 January 2026).
Json lead(const char *id, const char *name, const char *stage, const char *receivedAt,
    Json owner = nullptr, Json ownerName = nullptr)
{
    // The lead starts without a phone; tests that need one set document["phone"] themselves. An
    // owner left out becomes a JSON null, which is how an unassigned lead is stored.
    Json document = leadDocument(QString::fromUtf8(id), QString::fromUtf8(name), nullptr, stage);
    document["receivedAt"] = receivedAt;
    document["ownerId"] = std::move(owner);
    document["ownerName"] = std::move(ownerName);
    // The history begins with the step into INQUIRY at the time of receipt, whatever stage the
    // lead is given. historyDialog builds on this: it appends one more step and expects two
    // entries.
    document["history"]
        = Json::array({ Json { { "kind", "STAGE" }, { "at", receivedAt }, { "from", nullptr },
            { "to", "INQUIRY" }, { "by", "u-1" }, { "byName", "Анна Петрова" } } });
    return document;
}

// Waiting since 11:00 for its first answer, due at 11:15: overdue at noon.
Json overdueLead(const char *id, const char *name)
{
    return lead(id, name, "INQUIRY", "2026-01-15T11:00:00");
}

// Records a first answer at 11:05, ten minutes before the 11:15 deadline of overdueLead, so the
// lead stops counting as overdue at noon.
Json touched(Json document)
{
    document["firstTouchAt"] = "2026-01-15T11:05:00";
    return document;
}

// Wraps the members as page 1 in the shape that /api/users answers with. Both serveStaff and the
// reply sequence in transferCases use it.
Json staffReply(Json items)
{
    return Json { { "items", std::move(items) }, { "page", 1 }, { "pageSize", 500 } };
}

// An active member. The name may be empty, which transferToColleague uses to check the text shown
// in its place.
Json staffMember(const char *id, const char *name)
{
    return Json { { "id", id }, { "fullName", name }, { "active", true } };
}

} // namespace

// The fixture is a plain member and outlives each single test, while the world and the host are
// rebuilt around it. QtTest runs init and cleanup around each data row, so no lead, request
// handler or open dialog carries over from one row to the next.
class TestLeadsScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // The POST handler set up in init keeps a raw pointer to this world, so the world has to live
    // until the fake server is stopped.
    std::unique_ptr<LeadsWorld> m_world;
    // The window that pages, sheets, dialogs and snack bars open over. The lookups search below
    // it, which is why a dialog can be found without going through the screen that opened it.
    std::unique_ptr<QWidget> m_host;
    // Number of the next lead made through POST. It is a member because the handler holds its
    // address long after init has returned.
    int m_nextLead = 1;

    // Brings up the container at a bare home page and the host widget. It has to run before
    // openScreen, which dereferences m_app.container. Without a session the fixture signs in by
    // role alone; a session replaces the auth state as a whole.
    void start(const QString &role = u"ADMIN"_s, std::optional<AuthState> session = std::nullopt)
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        if (session) {
            // The lambda runs later, when the provider is built, so it takes its own copy of the
            // state and not a reference to the parameter.
            const AuthState state = *session;
            options.overrides.push_back(
                authProvider.overrideWith([state] { return std::make_shared<FixedAuth>(state); }));
        }
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 800);
        m_host->show();
    }

    // Opens the screen over the host and waits until its first load has ended, well or badly. An
    // Error state also counts as ended, which failedLoadRetries relies on. Null means that the
    // wait ran out, so callers check the result before using it.
    LeadsScreen *openScreen()
    {
        auto *screen = new LeadsScreen(*m_app.container);
        QObject::connect(screen, &LeadsScreen::backRequested, screen, &QWidget::close);
        openPageOver(m_host.get(), screen);
        const bool shown = waitUntil([screen] {
            return screen->stateView()->state() != StateView::State::Loading
                || screen->findChild<QWidget *>(u"leads-list"_s)->isVisible();
        });
        return shown ? screen : nullptr;
    }

    // Texts of the visible chips, with " ✓" added to a checked one, so one comparison covers the
    // counts, the order and the selection.
    static QStringList chipTexts(LeadsScreen *screen)
    {
        QStringList texts;
        for (Chip *chip : screen->findChildren<Chip *>())
            if (chip->isVisible())
                texts.append(chip->text() + (chip->isChecked() ? u" ✓"_s : QString()));
        return texts;
    }

    // Clicks and then lets pending events run, so that the caller can read the list straight away.
    static void clickChip(LeadsScreen *screen, const QString &name)
    {
        QTest::mouseClick(requireChild<Chip>(screen, name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // What the list shows, top to bottom: group heads as "# title | trailing", rows by name.
    static QStringList listed(LeadsScreen *screen)
    {
        QStringList shown;
        auto *list = requireChild<QWidget>(screen, u"leads-list"_s);
        QList<QWidget *> items;
        for (QWidget *w : list->findChildren<QWidget *>())
            if (qobject_cast<LeadGroupHeader *>(w) || qobject_cast<LeadRow *>(w))
                items.append(w);
        // findChildren follows the object tree, which need not match the order on screen. Heads
        // and rows are therefore sorted by their top edge, mapped into the list's coordinates
        // because they may sit in different parents.
        std::sort(items.begin(), items.end(), [list](QWidget *a, QWidget *b) {
            return a->mapTo(list, QPoint()).y() < b->mapTo(list, QPoint()).y();
        });
        for (QWidget *w : items) {
            if (auto *head = qobject_cast<LeadGroupHeader *>(w))
                shown.append(u"# "_s + head->title() + u" | "_s + head->trailingText());
            else
                shown.append(static_cast<LeadRow *>(w)->title());
        }
        return shown;
    }

    // Rows carry the object name "lead-" plus the id of their lead, so lead I1 is found as
    // "lead-I1".
    static LeadRow *rowOf(LeadsScreen *screen, const QString &id)
    {
        return requireChild<LeadRow>(screen, u"lead-"_s + id);
    }

    // Clicks the lead's row and waits for a visible sheet. The row must already be listed, so a
    // closed lead needs the closed chip first. The result is null if no sheet appears in time.
    LeadSheet *openSheet(LeadsScreen *screen, const QString &id)
    {
        QTest::mouseClick(rowOf(screen, id), Qt::LeftButton);
        LeadSheet *sheet = nullptr;
        waitUntil([&] {
            // A sheet closed before lingers until deleted: only an open one counts.
            for (LeadSheet *each : m_host->findChildren<LeadSheet *>())
                if (each->isVisible())
                    sheet = each;
            return sheet != nullptr;
        });
        return sheet;
    }

    // The names of the sheet's shown rows, without the "lead-sheet-" prefix.
    static QStringList sheetRows(LeadSheet *sheet)
    {
        QStringList names;
        // isVisibleTo asks whether a row would show together with its sheet, so the state of the
        // windows above does not matter. Stripping the prefix turns "lead-sheet-take" into "take",
        // while "lead-transfer" has no such prefix and stays whole, as the expected rows spell it.
        for (ListTile *tile : sheet->findChildren<ListTile *>())
            if (tile->isVisibleTo(sheet))
                names.append(tile->objectName().remove(u"lead-sheet-"_s));
        return names;
    }

    // Takes the full object name of the row, prefix included, because the transfer row is named
    // "lead-transfer" and not "lead-sheet-transfer".
    static void choose(LeadSheet *sheet, const QString &row)
    {
        QTest::mouseClick(requireChild<ListTile>(sheet, row), Qt::LeftButton);
    }

    InWindowDialog *dialogNamed(const QString &name) const
    {
        return openDialogNamed(m_host.get(), name);
    }

    // Looks a dialog up by its title, for the order confirmation. Hidden dialogs are passed over,
    // since a closed one may still exist for a while. Null means that none appeared in time.
    InWindowDialog *dialogTitled(const QString &title)
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            for (InWindowDialog *dialog : m_host->findChildren<InWindowDialog *>())
                if (dialog->isVisible() && dialog->title() == title)
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Climbs from the calendar through its parents to the dialog that holds it, which gives access
    // to the title and the buttons. Null if no ancestor is an InWindowDialog.
    static InWindowDialog *pickerOf(QWidget *calendar)
    {
        for (QWidget *w = calendar; w; w = w->parentWidget())
            if (auto *dialog = qobject_cast<InWindowDialog *>(w))
                return dialog;
        return nullptr;
    }

    // Until the list shows the lead as the server now keeps it.
    bool listShowsOwner(LeadsScreen *screen, const QString &id, const std::optional<QString> &owner)
    {
        // The row is looked up again at each poll, because a reload may replace the row widgets
        // and a pointer kept from before could dangle. While the row is missing the condition is
        // simply not met yet.
        return waitUntil([&] {
            auto *row = screen->findChild<LeadRow *>(u"lead-"_s + id);
            return row && row->lead().ownerId == owner;
        });
    }

    // The first button with exactly this text below root. Hidden buttons count as well, so pass
    // the dialog itself and not the host. If there is none, failTest reports the text that was
    // sought.
    static QPushButton *button(QWidget *root, const QString &text)
    {
        for (QPushButton *b : root->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        failTest(u"no button "_s + text);
    }

    QString snackText() const { return snackTextUnder(m_host.get()); }

    bool snackShows(const QString &text) const
    {
        // Inside the class the bare name finds the one-argument member and hides the free
        // function, so the call has to be qualified.
        return lapidor::test::snackShows(m_host.get(), text);
    }

    // PUT requests recorded for one lead. An empty list is how the tests prove that a cancelled or
    // refused action wrote nothing.
    QList<RecordedRequest> leadPuts(const QString &id) const
    {
        return m_app.requests(u"PUT"_s, u"/api/leads/"_s + id);
    }

    // Sets the staff directory that the transfer dialog offers colleagues from.
    void serveStaff(Json items)
    {
        m_app.backend->on(u"GET"_s, u"/api/users"_s, FakeReply::json(staffReply(std::move(items))));
    }

private Q_SLOTS:
    // Runs once, before any test. The zone is fixed because the tests compare local times and
    // dates, and tzset makes the C library take up the changed variable.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Minsk");
        tzset();
        AppTheme::apply(AppTheme::light());
    }

    // Runs before each test row. The fixture comes first, since the world installs its handlers on
    // the fixture's backend, and the handlers below come after the world's. Tests may register
    // their own replies later still, before or after start.
    void init()
    {
        // Noon on 15 January is what deadlines, the date picker's limits and the word "overdue"
        // are measured from.
        m_app.init(DateTime::local(2026, 1, 15, 12, 0, 0));
        m_world = std::make_unique<LeadsWorld>();
        m_world->install(*m_app.backend);
        m_nextLead = 1;
        LeadsWorld *world = m_world.get();
        int *next = &m_nextLead;
        // Creating a lead stores the posted "data" under a predictable id: the first is N1, the
        // second N2. Tests can then look up the row "lead-N1" without reading the reply.
        m_app.backend->on(u"POST"_s, "/api/leads", [world, next](const RecordedRequest &request) {
            Json data = request.json()["data"];
            const QString id = u"N%1"_s.arg((*next)++);
            data["id"] = id;
            world->addLead(data);
            return FakeReply::json(Json { { "id", id } }, 201);
        });
        m_app.backend->on(u"GET"_s, u"/api/messaging/conversations"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
        // The deadline settings are an empty object, and the tests still expect a lead received at
        // 11:00 to be overdue at noon, so the built-in deadlines are the ones in force.
        m_app.backend->on(u"GET"_s, u"/api/settings/leadSla"_s, FakeReply::json(Json::object()));
    }

    // The order matters. The screens below the host hold references into the container, so the
    // host goes first; the backend's handlers point into the world, so the world goes last, after
    // the server has stopped.
    void cleanup()
    {
        m_host.reset();
        m_app.stop();
        m_world.reset();
    }

    // Checks counts, grouping and the three chips. I1, C1, C2 and D1 are open, which gives 4; W1
    // and L1 are closed, which gives 2; only I1 waits for its first answer past the deadline,
    // which gives 1.
    void chipsAndGroups()
    {
        m_world->addLead(lead("C1", "Борис", "CONTACTED", "2026-01-14T10:00:00"));
        m_world->addLead(overdueLead("I1", "Анна"));
        m_world->addLead(lead("D1", "Вера", "DESIGN", "2026-01-10T10:00:00"));
        m_world->addLead(lead("C2", "Глеб", "CONTACTED", "2026-01-13T10:00:00"));
        m_world->addLead(lead("W1", "Дина", "WON", "2026-01-09T10:00:00"));
        m_world->addLead(lead("L1", "Егор", "LOST", "2026-01-08T10:00:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(chipTexts(screen),
            (QStringList { u"Срочно ответить · 1"_s, u"Открытые · 4 ✓"_s, u"Закрытые · 2"_s }));
        // Stages without leads get no head. Within a stage the newest lead comes first: C1 of 14
        // January stands above C2 of 13 January, although D1 was added between them.
        QCOMPARE(listed(screen),
            (QStringList { u"# Новое обращение · 1 | 5%"_s, u"Анна"_s,
                u"# Связались, консультация · 2 | 15%"_s, u"Борис"_s, u"Глеб"_s,
                u"# Эскиз / 3D-макет · 1 | 70%"_s, u"Вера"_s }));
        QVERIFY(rowOf(screen, u"I1"_s)->findChild<QWidget *>(u"sla-overdue-I1"_s));

        // Closed leads are listed flat, without group heads, again newest first: 9 January before
        // 8 January.
        clickChip(screen, u"leads-chip-closed"_s);
        QCOMPARE(listed(screen), (QStringList { u"Дина"_s, u"Егор"_s }));
        clickChip(screen, u"leads-chip-urgent"_s);
        QVERIFY(screen->isUrgentOnly());
        QCOMPARE(listed(screen), (QStringList { u"Анна"_s }));
        // Pressed again it stays on; the other chips turn it off.
        clickChip(screen, u"leads-chip-urgent"_s);
        QVERIFY(screen->isUrgentOnly());
        clickChip(screen, u"leads-chip-open"_s);
        QVERIFY(!screen->isUrgentOnly() && !screen->showsClosed());
        // Three group heads and four rows.
        QCOMPARE(listed(screen).size(), 7);
    }

    // Each row names the filter in use before the urgent chip was pressed and the list that must
    // be back once that chip disappears.
    void urgentFilterDropped_data()
    {
        QTest::addColumn<bool>("closedBefore");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("open before")
            << false << QStringList { u"# Новое обращение · 1 | 5%"_s, u"Анна"_s };
        QTest::newRow("closed before") << true << QStringList { u"Егор"_s };
    }

    // When the last overdue lead is answered, the urgent chip goes away and the filter has to go
    // with it, otherwise the list would stay narrowed to leads that no longer exist. The earlier
    // choice between open and closed must survive.
    void urgentFilterDropped()
    {
        QFETCH(bool, closedBefore);
        QFETCH(QStringList, shown);
        m_world->addLead(overdueLead("I1", "Анна"));
        m_world->addLead(lead("L1", "Егор", "LOST", "2026-01-08T10:00:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        if (closedBefore)
            clickChip(screen, u"leads-chip-closed"_s);
        clickChip(screen, u"leads-chip-urgent"_s);
        // A colleague answers: nothing is overdue any more.
        m_world->addLead(touched(overdueLead("I1", "Анна")));
        // Changing the world alters only the server's side. The screen learns of the answer when
        // it loads again, so the refresh button is pressed.
        QTest::mouseClick(requireChild<QToolButton>(screen, u"leads-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return !screen->findChild<Chip *>(u"leads-chip-urgent"_s); }));
        QVERIFY(!screen->isUrgentOnly());
        QCOMPARE(listed(screen), shown);
    }

    // With nothing overdue the urgent chip is absent altogether, while the other two stay and show
    // a zero. The empty list explains itself with a hint.
    void noOpenLead()
    {
        m_world->addLead(lead("L1", "Егор", "LOST", "2026-01-08T10:00:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(chipTexts(screen), (QStringList { u"Открытые · 0 ✓"_s, u"Закрытые · 1"_s }));
        QCOMPARE(requireChild<QLabel>(screen, u"leads-empty"_s)->text(),
            u"Открытых обращений нет. Звонок или визит — «Новое обращение»."_s);
    }

    void failedLoadRetries()
    {
        // The first request for the leads is answered with a 500, so the initial load of the
        // screen fails.
        m_app.backend->onSequence(
            u"GET"_s, "/api/leads", { FakeReply::json(Json { { "message", "сбой" } }, 500) });
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        // openScreen already returns once loading has ended; this pins the outcome down to Error
        // before the title is read.
        QVERIFY(waitUntil(
            [screen] { return screen->stateView()->state() == StateView::State::Error; }));
        QCOMPARE(screen->stateView()->title(), u"Обращения не загрузились"_s);
    }

    // Switches between list and board and then opens the rotation screen. I1, W1 and L1 stand for
    // an open, a won and a lost lead.
    void boardAndRotation()
    {
        m_world->addLead(overdueLead("I1", "Анна"));
        m_world->addLead(lead("W1", "Дина", "WON", "2026-01-09T10:00:00"));
        m_world->addLead(lead("L1", "Егор", "LOST", "2026-01-08T10:00:00"));
        m_app.backend->on(u"GET"_s, u"/api/leads/rotation"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        // The tooltip names the view that a press leads to, not the current one, so it reads
        // "Доска" while the list is shown.
        auto *view = requireChild<QToolButton>(screen, u"leads-view"_s);
        QCOMPARE(view->toolTip(), u"Доска"_s);
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(screen->isBoardMode());
        QCOMPARE(view->toolTip(), u"Список"_s);
        QVERIFY(screen->board() && screen->board()->isVisible());
        // Won leads stay off the board; lost ones have their column.
        QStringList onBoard;
        for (const Lead &shown : screen->board()->leads())
            onBoard.append(shown.id);
        QCOMPARE(onBoard, (QStringList { u"I1"_s, u"L1"_s }));
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(!screen->isBoardMode());
        QVERIFY(requireChild<QWidget>(screen, u"leads-list"_s)->isVisible());

        QTest::mouseClick(requireChild<QToolButton>(screen, u"leads-rotation"_s), Qt::LeftButton);
        // The rotation screen opens below the leads screen in the object tree, so it is searched
        // for there.
        QVERIFY(screen->findChild<LeadRotationScreen *>());
    }

    // Each row lists the sheet's actions from top to bottom for one combination of stage, owner
    // and role. The order counts, because the lists are compared as a whole.
    void sheetRows_data()
    {
        QTest::addColumn<Json>("document");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("rows");
        const QStringList head { u"lead"_s, u"owner"_s };
        // Without an owner there is nobody to release, so only "take" is offered, and a head also
        // gets the transfer row. From INQUIRY the direct moves reach CONTACTED and QUALIFIED, not
        // the later stages.
        QTest::newRow("inquiry, no owner, head")
            << lead("X", "Анна", "INQUIRY", "2026-01-15T11:50:00") << u"ADMIN"_s
            << head
                + QStringList { u"take"_s, u"lead-transfer"_s, u"history"_s, u"feed"_s,
                      u"to-order"_s, u"move-CONTACTED"_s, u"move-QUALIFIED"_s, u"move-DEFERRED"_s,
                      u"move-LOST"_s };
        // The signed-in user is u-1 and already owns this lead: "release" stands in for "take". A
        // manager gets no transfer row. From QUALIFIED the open moves lead only forward.
        QTest::newRow("own lead, manager")
            << lead("X", "Анна", "QUALIFIED", "2026-01-15T11:50:00", "u-1", "Анна Петрова")
            << u"MANAGER"_s
            << head
                + QStringList { u"release"_s, u"history"_s, u"feed"_s, u"to-order"_s,
                      u"move-SITE_SURVEY"_s, u"move-DESIGN"_s, u"move-DEFERRED"_s, u"move-LOST"_s };
        // A colleague's lead can be both taken over and released. While deferred it offers no
        // order, but it may return to any of four open stages or be lost.
        Json deferred = lead("X", "Анна", "DEFERRED", "2026-01-01T10:00:00", "u-2", "Пётр");
        deferred["deferredUntil"] = "2026-02-01T00:00:00";
        deferred["phone"] = "80298025058";
        QTest::newRow("deferred, colleague's") << deferred << u"MANAGER"_s
                                               << head
                + QStringList { u"take"_s, u"release"_s, u"history"_s, u"feed"_s,
                      u"move-CONTACTED"_s, u"move-QUALIFIED"_s, u"move-SITE_SURVEY"_s,
                      u"move-DESIGN"_s, u"move-LOST"_s };
        // A won lead can no longer change owner or stage. Its order id is what brings the
        // "open-order" row.
        Json won = lead("X", "Анна", "WON", "2026-01-01T10:00:00", "u-2", "Пётр");
        won["orderId"] = "o-1";
        QTest::newRow("won with order, head")
            << won << u"ADMIN"_s
            << head + QStringList { u"history"_s, u"feed"_s, u"open-order"_s, u"closed"_s };
    }

    void sheetRows()
    {
        QFETCH(Json, document);
        QFETCH(QString, role);
        QFETCH(QStringList, rows);
        m_world->addLead(document);
        start(role);
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        // The won lead is not in the open list the screen starts with, so it has to be reached
        // through the closed chip.
        if (!screen->findChild<LeadRow *>(u"lead-X"_s))
            clickChip(screen, u"leads-chip-closed"_s);
        LeadSheet *sheet = openSheet(screen, u"X"_s);
        QVERIFY(sheet);
        QCOMPARE(sheetRows(sheet), rows);
        // Only the deferred lead has its texts checked. The phone given as 80298025058 is shown as
        // +375 (29) 802-50-58, the leading 80 giving way to the country code, and the return date
        // 2026-02-01 as 01.02.2026.
        if (document["stage"] == "DEFERRED") {
            QCOMPARE(requireChild<ListTile>(sheet, u"lead-sheet-lead"_s)->subtitle(),
                u"Отложено · Звонок · +375 (29) 802-50-58 · вернуться 01.02.2026"_s);
            QCOMPARE(requireChild<ListTile>(sheet, u"lead-sheet-owner"_s)->title(),
                u"Ответственный: Пётр"_s);
        }
    }

    // The plain case: one click, one PUT, the new stage on the server and a list regrouped to
    // match.
    void movePlain()
    {
        m_world->addLead(lead("X", "Анна", "INQUIRY", "2026-01-15T11:50:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-move-CONTACTED"_s);
        QVERIFY(snackShows(u"«Анна»: Связались, консультация"_s));
        QCOMPARE(leadPuts(u"X"_s).size(), 1);
        QCOMPARE(asString(m_world->lead(u"X"_s)["stage"]), u"CONTACTED"_s);
        // The list catches up after the notice, so this polls. value(0) gives an empty string for
        // an empty list, which makes it harmless to look in the middle of a reload.
        QVERIFY(
            waitUntil([screen] { return listed(screen).value(0).startsWith(u"# Связались"_s); }));
    }

    // The move is refused because the stage on the server is no longer the one the user saw. No
    // PUT goes out, so the colleague's change is not overwritten.
    void colleagueMovedFirst()
    {
        m_world->addLead(lead("X", "Анна", "INQUIRY", "2026-01-15T11:50:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        // Meanwhile a colleague has moved it on; the screen still shows it new.
        m_world->addLead(lead("X", "Анна", "QUALIFIED", "2026-01-15T11:50:00"));
        choose(openSheet(screen, u"X"_s), u"lead-sheet-move-CONTACTED"_s);
        // The expected text is built from the server's lead and the stage the user saw, INQUIRY.
        // Both optionals are dereferenced at once: the stored document has to parse and the two
        // stages have to differ.
        const QString conflict
            = *leadStageConflict(*Lead::fromMap(u"X"_s, m_world->lead(u"X"_s)), LeadStage::inquiry);
        QVERIFY(snackShows(conflict));
        QVERIFY(!conflict.startsWith(u"Этап не изменён"_s));
        QCOMPARE(leadPuts(u"X"_s).size(), 0);
    }

    // Cancelling writes nothing and leaves the lead able to be closed again. The second pass gives
    // a reason and a sub-reason and expects the stage and the reason to be stored.
    void lostDialogCancelAndClose()
    {
        m_world->addLead(lead("X", "Анна", "INQUIRY", "2026-01-15T11:50:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-move-LOST"_s);
        InWindowDialog *dialog = dialogNamed(u"lost-dialog"_s);
        QVERIFY(dialog);
        QTest::mouseClick(button(dialog, u"Отмена"_s), Qt::LeftButton);
        // The dialog may be deleted while the wait is running. QPointer turns null then, so both a
        // deleted and a merely hidden dialog count as closed.
        QVERIFY(waitUntil([dialog = QPointer(dialog)] { return !dialog || !dialog->isVisible(); }));
        QCOMPARE(leadPuts(u"X"_s).size(), 0);

        choose(openSheet(screen, u"X"_s), u"lead-sheet-move-LOST"_s);
        dialog = dialogNamed(u"lost-dialog"_s);
        QVERIFY(dialog);
        requireChild<QRadioButton>(dialog, u"lost-reason-PRICE"_s)->setChecked(true);
        QTest::mouseClick(requireChild<Chip>(dialog, u"lost-sub-NO_ANSWER"_s), Qt::LeftButton);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"lost-close"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"«Анна»: Проиграно"_s));
        const Json stored = m_world->lead(u"X"_s);
        QCOMPARE(asString(stored["stage"]), u"LOST"_s);
        QCOMPARE(asString(stored["lostReason"]), u"PRICE"_s);
    }

    // Counted from today, 15 January 2026: the earliest return date is tomorrow, the latest is two
    // years ahead, and the calendar opens 30 days ahead, on 14 February.
    void deferralPicker()
    {
        m_world->addLead(lead("X", "Анна", "CONTACTED", "2026-01-15T11:50:00"));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-move-DEFERRED"_s);
        QCalendarWidget *calendar = nullptr;
        // The lambda assigns and tests in one go, so the calendar is set as soon as the wait
        // succeeds.
        QVERIFY(waitUntil([&] { return (calendar = openDatePickerCalendar(m_host.get())); }));
        QCOMPARE(calendar->minimumDate(), QDate(2026, 1, 16));
        QCOMPARE(calendar->maximumDate(), QDate(2028, 1, 15));
        QCOMPARE(calendar->selectedDate(), QDate(2026, 2, 14));
        InWindowDialog *picker = pickerOf(calendar);
        QVERIFY(picker);
        QCOMPARE(picker->title(), u"Когда вернуться к обращению"_s);
        QTest::mouseClick(button(picker, u"Отмена"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !openDatePickerCalendar(m_host.get()); }));
        // Gives whatever waits for the picker a chance to go on. A PUT sent in spite of the cancel
        // would otherwise be counted too early and missed.
        QCoreApplication::processEvents();
        QCOMPARE(leadPuts(u"X"_s).size(), 0);

        choose(openSheet(screen, u"X"_s), u"lead-sheet-move-DEFERRED"_s);
        // This is a new picker. The calendar of the cancelled one must not be used any more, so
        // the pointer is assigned again.
        QVERIFY(waitUntil([&] { return (calendar = openDatePickerCalendar(m_host.get())); }));
        calendar->setSelectedDate(QDate(2026, 3, 2));
        QTest::mouseClick(button(pickerOf(calendar), u"Выбрать"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"«Анна»: Отложено"_s));
        const Json stored = m_world->lead(u"X"_s);
        QCOMPARE(asString(stored["stage"]), u"DEFERRED"_s);
        // The chosen day is stored as its midnight. Only the beginning is compared, which leaves
        // open what follows the seconds.
        QVERIFY(asString(stored["deferredUntil"]).startsWith(u"2026-03-02T00:00:00"_s));
    }

    // The notice names the new owner; a user whose profile has no name is addressed as "вы"
    // instead.
    void takeOwnership_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("notice");
        QTest::newRow("named") << u"Анна Петрова"_s << u"«Анна»: ответственный — Анна Петрова"_s;
        QTest::newRow("nameless") << QString() << u"«Анна»: ответственный — вы"_s;
    }

    void takeOwnership()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, notice);
        m_world->addLead(lead("X", "Анна", "CONTACTED", "2026-01-15T11:50:00"));
        // The session is built by hand because a role alone cannot express an empty name. It is
        // passed to start, where it replaces the fixture's sign-in.
        AuthState session = signedInAs(u"MANAGER"_s);
        session.user->fullName = fullName;
        start(u"MANAGER"_s, session);
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-take"_s);
        QVERIFY(snackShows(notice));
        const Json stored = m_world->lead(u"X"_s);
        QCOMPARE(asString(stored["ownerId"]), u"u-1"_s);
        // The sheet follows the lead as the list has it, and an unassigned lead offers no
        // "release". Opening it before the list has caught up would leave the next step without
        // its row.
        QVERIFY(listShowsOwner(screen, u"X"_s, u"u-1"_s));

        choose(openSheet(screen, u"X"_s), u"lead-sheet-release"_s);
        QVERIFY(snackShows(u"«Анна»: ответственный снят"_s));
        QVERIFY(m_world->lead(u"X"_s)["ownerId"].is_null());
    }

    // Runs as a head, start's default role, because managers get no transfer row. The staff holds
    // the present owner u-2, a colleague u-3 and a nameless u-4.
    void transferToColleague()
    {
        m_world->addLead(lead("X", "Анна", "CONTACTED", "2026-01-15T11:50:00", "u-2", "Пётр"));
        serveStaff(Json::array(
            { staffMember("u-2", "Пётр"), staffMember("u-3", "Ольга"), staffMember("u-4", "") }));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-transfer"_s);
        InWindowDialog *dialog = dialogNamed(u"lead-colleague-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Передать «Анна»"_s);
        // The owner is not offered; a nameless colleague is.
        QVERIFY(!dialog->findChild<ListTile *>(u"lead-colleague-u-2"_s));
        QCOMPARE(requireChild<ListTile>(dialog, u"lead-colleague-u-4"_s)->title(), u"Без имени"_s);
        QTest::mouseClick(requireChild<ListTile>(dialog, u"lead-colleague-u-3"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"«Анна»: ответственный — Ольга"_s));
        QCOMPARE(asString(m_world->lead(u"X"_s)["ownerId"]), u"u-3"_s);
    }

    // Two openings of the same dialog, one with nobody to choose and one with a directory that
    // fails to load. Neither may write to the lead.
    void transferCases()
    {
        m_world->addLead(lead("X", "Анна", "CONTACTED", "2026-01-15T11:50:00", "u-2", "Пётр"));
        // Only the owner himself: nobody else to offer.
        m_app.backend->onSequence(u"GET"_s, u"/api/users"_s,
            { FakeReply::json(staffReply(Json::array({ staffMember("u-2", "Пётр") }))),
                FakeReply::json(Json { { "message", "x" } }, 500) });
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-transfer"_s);
        InWindowDialog *dialog = dialogNamed(u"lead-colleague-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(requireChild<QLabel>(dialog, u"lead-colleague-none"_s)->text(),
            u"Других сотрудников в организации нет"_s);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitUntil([dialog = QPointer(dialog)] { return !dialog || !dialog->isVisible(); }));

        choose(openSheet(screen, u"X"_s), u"lead-transfer"_s);
        // Only the beginning of the notice is compared, as the rest depends on the error.
        QVERIFY(
            waitUntil([this] { return snackText().startsWith(u"Сотрудники не загрузились: "_s); }));
        QCOMPARE(leadPuts(u"X"_s).size(), 0);
    }

    // Calls the picker directly as a manager, whose sheet has no transfer row. It must come back
    // empty without asking for the staff directory at all.
    void pickColleagueWithoutDirectory()
    {
        start(u"MANAGER"_s);
        Lead someone;
        someone.id = u"X"_s;
        someone.contactName = u"Анна"_s;
        // runTask runs the coroutine to its end and hands back its result, so no dialog has to be
        // answered here.
        const std::optional<LeadColleague> picked
            = runTask(pickLeadColleague(m_host.get(), *m_app.container, someone));
        QVERIFY(!picked);
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/users"_s).size(), 0);
    }

    // A new lead is handed out through the rotation. If that step fails the lead still exists, and
    // the notice says that it has no owner.
    void createWithDistribution_data()
    {
        QTest::addColumn<int>("rotationStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("owner");
        QTest::newRow("the creator takes it")
            << 200 << u"Обращение создано · ответственный — Анна Петрова (принял обращение)"_s
            << u"u-1"_s;
        QTest::newRow("distribution fails")
            << 500 << u"Обращение создано · без ответственного: раздача не удалась"_s << QString();
    }

    // Covers the checks on the form, the cleaning of its values and the handing out that follows.
    // With a 200 the rotation holds the creator u-1 as an active member, and the lead goes to u-1;
    // with a 500 it stays unassigned.
    void createWithDistribution()
    {
        QFETCH(int, rotationStatus);
        QFETCH(QString, notice);
        QFETCH(QString, owner);
        const Json members = Json { { "items",
            Json::array({ Json { { "uid", "u-1" },
                { "data", Json { { "name", "Анна Петрова" }, { "active", true } } } } }) } };
        m_app.backend->on(u"GET"_s, u"/api/leads/rotation"_s,
            FakeReply::json(rotationStatus == 200 ? members : Json::object(), rotationStatus));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        QTest::mouseClick(screen->newLeadButton(), Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"new-lead-dialog"_s);
        QVERIFY(dialog);
        // Three spaces count as no name. The dialog must stay open with the error beside the
        // field.
        requireChild<QLineEdit>(dialog, u"new-lead-name"_s)->setText(u"   "_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"new-lead-create"_s), Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(dialog, u"new-lead-name-error"_s)->text(), u"Укажите имя"_s);
        QVERIFY(dialog->isVisible());
        // The name is stored without its outer spaces, and a phone made up of spaces is sent as
        // null, not as an empty string.
        requireChild<QLineEdit>(dialog, u"new-lead-name"_s)->setText(u"  Мария  "_s);
        requireChild<QLineEdit>(dialog, u"new-lead-phone"_s)->setText(u"   "_s);
        // The fourth entry of the list, which the request is expected to carry as VISIT.
        requireChild<QComboBox>(dialog, u"new-lead-source"_s)->setCurrentIndex(3);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"new-lead-create"_s), Qt::LeftButton);
        QVERIFY(snackShows(notice));
        // Takes the first POST recorded. Had the attempt with the blank name reached the server,
        // it would stand here and the comparison of names would fail.
        const Json created = m_app.requests(u"POST"_s, u"/api/leads"_s).value(0).json()["data"];
        QCOMPARE(asString(created["contactName"]), u"Мария"_s);
        QVERIFY(created["phone"].is_null());
        QCOMPARE(asString(created["source"]), u"VISIT"_s);
        const Json stored = m_world->lead(u"N1"_s);
        // The test data has no null, so an unassigned lead is compared as an empty string.
        QCOMPARE(stored["ownerId"].is_null() ? QString() : asString(stored["ownerId"]), owner);
        QVERIFY(waitUntil([screen] { return screen->findChild<LeadRow *>(u"lead-N1"_s); }));
    }

    // A creation that fails keeps the dialog open with what was typed and why; the retry sends
    // the same key, so an answer lost after the server made the lead makes no second one.
    void createFailureKeepsInput_data()
    {
        // In the "lost" case the server stores the lead and then answers 502; in the "offline"
        // case nothing listens. The user gets a different reason for each, but the retry has to
        // work the same way.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("answer lost after the lead was made")
            << u"lost"_s << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << u"offline"_s << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    void createFailureKeepsInput()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        // The server keeps one lead per Idempotency-Key; the first answer goes astray.
        LeadsWorld *world = m_world.get();
        // The handler stays registered after this function has returned, until cleanup stops the
        // server. Sharing the map and the counter keeps them alive for that long.
        auto byKey = std::make_shared<QMap<QByteArray, QString>>();
        auto attempts = std::make_shared<int>(0);
        // Stands in for the handler from init and gives ids K1, K2 and so on. A known key skips
        // the creation and is answered with the id it was given the first time.
        m_app.backend->on(u"POST"_s, "/api/leads",
            [world, byKey, attempts, failure](const RecordedRequest &request) {
                const QByteArray key = request.header("Idempotency-Key");
                if (!byKey->contains(key)) {
                    Json data = request.json()["data"];
                    const QString id = u"K%1"_s.arg(byKey->size() + 1);
                    data["id"] = id;
                    world->addLead(data);
                    byKey->insert(key, id);
                }
                // The lead has been stored by now, so the 502 loses only the answer. The counter
                // goes up with each request that gets through, hence only the first one can fail.
                if ((*attempts)++ == 0 && failure == u"lost"_s)
                    return FakeReply::empty(502);
                return FakeReply::json(Json { { "id", byKey->value(key) } }, 201);
            });
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        // The server is cut off only after the screen has loaded; earlier, the load itself would
        // fail and not the creation.
        if (failure == u"offline"_s)
            m_app.backend->stopListening();
        QTest::mouseClick(screen->newLeadButton(), Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"new-lead-dialog"_s);
        QVERIFY(dialog);
        requireChild<QLineEdit>(dialog, u"new-lead-name"_s)->setText(u"Мария"_s);
        requireChild<QLineEdit>(dialog, u"new-lead-phone"_s)->setText(u"+375 29 555-12-34"_s);
        requireChild<QLineEdit>(dialog, u"new-lead-interest"_s)->setText(u"двойной"_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"new-lead-create"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->failureText(), u"Не удалось создать обращение: "_s + reason, 10000);
        QVERIFY(dialog->isVisible());
        // The dialog must be ready for another press of the button, which is how the retry below
        // starts.
        QVERIFY(!dialog->isBusy());
        QCOMPARE(requireChild<QLineEdit>(dialog, u"new-lead-name"_s)->text(), u"Мария"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, u"new-lead-phone"_s)->text(), u"+375 29 555-12-34"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, u"new-lead-interest"_s)->text(), u"двойной"_s);

        if (failure == u"offline"_s)
            m_app.backend->startListening();
        // Success closes the dialog and may delete it, so the wait goes through a QPointer and not
        // the bare pointer.
        const QPointer<InWindowDialog> open(dialog);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"new-lead-create"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), 10000);
        QVERIFY(waitUntil([this] { return snackText().startsWith(u"Обращение создано"_s); }));
        const QList<RecordedRequest> posts = m_app.requests(u"POST"_s, u"/api/leads"_s);
        QVERIFY(!posts.isEmpty());
        // Each POST that reached the server must carry the key of the first one, however many
        // there were. In the offline case the failed attempts were never recorded.
        for (const RecordedRequest &post : posts)
            QCOMPARE(post.header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        // One key in the map means one lead was made.
        QCOMPARE(byKey->size(), 1);
    }

    // Turns a lead into an order and follows the notice's button to it. The confirmation shows the
    // phone +375291112233 grouped for reading.
    void toOrderAndOpen()
    {
        Json document = lead("X", "Анна", "QUALIFIED", "2026-01-15T11:50:00");
        document["phone"] = "+375291112233";
        m_world->addLead(document);
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-to-order"_s);
        InWindowDialog *confirm = dialogTitled(u"Оформить заказ на смете?"_s);
        QVERIFY(confirm);
        QCOMPARE(confirm->text(),
            u"«Анна», +375 (29) 111-22-33 — клиент найдётся в справочнике по телефону или будет "
            "заведён. Заказ встанет на смету, обращение закроется как «Передан в заказ»."_s);
        QTest::mouseClick(button(confirm, u"Оформить"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return snackText().startsWith(u"Заказ ORD-"_s); }));
        // Notices shown before may still exist as hidden widgets, so only a visible bar is taken.
        SnackBar *bar = nullptr;
        for (SnackBar *each : m_host->findChildren<SnackBar *>())
            if (each->isVisible())
                bar = each;
        QVERIFY(bar && bar->actionButton());
        QCOMPARE(bar->actionButton()->text(), u"Открыть"_s);
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        const Json won = m_world->lead(u"X"_s);
        QCOMPARE(asString(won["stage"]), u"WON"_s);
        // The id goes through the same kind of encoding as a path segment in the route, so
        // characters special in a URL do not break the comparison.
        const QString location = u"/orders/"_s + encodePathSegment(asString(won["orderId"]));
        // The application's router, the one the shell shows.
        const std::shared_ptr<AppRouter> router = m_app.container->read(appRouterProvider);
        QVERIFY(waitUntil([&] { return router->location() == location; }));
    }

    // The server refuses the order with a 403. The lead has to keep its stage, and the notice has
    // to tell the user that repeating makes no duplicate.
    void toOrderRefused()
    {
        m_world->addLead(lead("X", "Анна", "QUALIFIED", "2026-01-15T11:50:00"));
        // Replaces the answer for new orders, so the world records none and its list stays empty.
        m_app.backend->on(
            u"POST"_s, "/api/orders", FakeReply::json(Json { { "message", "Нет доступа" } }, 403));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-to-order"_s);
        InWindowDialog *confirm = dialogTitled(u"Оформить заказ на смете?"_s);
        QVERIFY(confirm);
        // Without a phone the text names only the contact.
        QVERIFY(confirm->text().startsWith(u"«Анна» — клиент найдётся"_s));
        QTest::mouseClick(button(confirm, u"Оформить"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] {
            return snackText().startsWith(u"Заказ не оформлен: "_s)
                && snackText().endsWith(u". Повторите — дубль не заведётся."_s);
        }));
        QVERIFY(m_world->orders.isEmpty());
        QCOMPARE(asString(m_world->lead(u"X"_s)["stage"]), u"QUALIFIED"_s);
    }

    // A call comes in: the lead is made, moved on, turned into an order, and the order opens.
    void walkthrough()
    {
        // An empty rotation leaves the new lead without an owner, and the notice is then the bare
        // "Обращение создано".
        m_app.backend->on(u"GET"_s, u"/api/leads/rotation"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        QTest::mouseClick(screen->newLeadButton(), Qt::LeftButton);
        InWindowDialog *dialog = dialogNamed(u"new-lead-dialog"_s);
        QVERIFY(dialog);
        requireChild<QLineEdit>(dialog, u"new-lead-name"_s)->setText(u"Мария"_s);
        requireChild<QLineEdit>(dialog, u"new-lead-phone"_s)->setText(u"+375 29 555-12-34"_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"new-lead-create"_s), Qt::LeftButton);
        // Nobody in the rotation: no owner, and nothing more to say.
        QVERIFY(snackShows(u"Обращение создано"_s));
        QVERIFY(waitUntil([screen] { return screen->findChild<LeadRow *>(u"lead-N1"_s); }));

        choose(openSheet(screen, u"N1"_s), u"lead-sheet-move-QUALIFIED"_s);
        QVERIFY(snackShows(u"«Мария»: Потребность выяснена"_s));
        // The next sheet is opened from this row. Waiting for the row to show the new stage keeps
        // the step to the order from starting out with the old one.
        QVERIFY(waitUntil([screen] {
            auto *row = screen->findChild<LeadRow *>(u"lead-N1"_s);
            return row && row->lead().stage == LeadStage::qualified;
        }));

        choose(openSheet(screen, u"N1"_s), u"lead-sheet-to-order"_s);
        InWindowDialog *confirm = dialogTitled(u"Оформить заказ на смете?"_s);
        QVERIFY(confirm);
        QTest::mouseClick(button(confirm, u"Оформить"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return snackText().startsWith(u"Заказ ORD-"_s); }));
        // The lead is closed as won: it leaves the open list.
        QVERIFY(waitUntil([screen] { return !screen->findChild<LeadRow *>(u"lead-N1"_s); }));
        // A won lead is found among the closed ones, and its sheet now leads to the order it
        // became.
        clickChip(screen, u"leads-chip-closed"_s);
        choose(openSheet(screen, u"N1"_s), u"lead-sheet-open-order"_s);
        const QString orderId = asString(m_world->lead(u"N1"_s)["orderId"]);
        QVERIFY(m_world->orders.contains(orderId));
        const std::shared_ptr<AppRouter> router = m_app.container->read(appRouterProvider);
        QVERIFY(waitUntil(
            [&] { return router->location() == u"/orders/"_s + encodePathSegment(orderId); }));
    }

    // X has the entry from lead() plus one appended five minutes later; Y has an empty history and
    // must show a text in place of entries.
    void historyDialog()
    {
        Json document = lead("X", "Анна", "CONTACTED", "2026-01-15T11:50:00");
        // Appended at the end, so the stored order runs from oldest to newest and the dialog has
        // to turn it round.
        document["history"].push_back(Json { { "kind", "STAGE" }, { "at", "2026-01-15T11:55:00" },
            { "from", "INQUIRY" }, { "to", "CONTACTED" }, { "by", "u-2" }, { "byName", "Пётр" } });
        m_world->addLead(document);
        Json old = lead("Y", "Борис", "CONTACTED", "2026-01-15T11:40:00");
        old["history"] = Json::array();
        m_world->addLead(old);
        start();
        LeadsScreen *screen = openScreen();
        QVERIFY(screen);
        choose(openSheet(screen, u"X"_s), u"lead-sheet-history"_s);
        InWindowDialog *dialog = dialogNamed(u"lead-history-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"История: Анна"_s);
        // The entries share one object name and are told apart by their position in the result, so
        // index 0 is expected to be the topmost, newest one.
        const QList<QWidget *> entries = dialog->findChildren<QWidget *>(u"lead-history-entry"_s);
        QCOMPARE(entries.size(), 2);
        // Newest first, with who made the change.
        QVERIFY(entries[0]->accessibleName().endsWith(u"15.01.2026 11:55 · Пётр"_s));
        QVERIFY(entries[1]->accessibleName().endsWith(u"15.01.2026 11:50 · Анна Петрова"_s));
        QTest::mouseClick(button(dialog, u"Закрыть"_s), Qt::LeftButton);
        QVERIFY(waitUntil([dialog = QPointer(dialog)] { return !dialog || !dialog->isVisible(); }));

        choose(openSheet(screen, u"Y"_s), u"lead-sheet-history"_s);
        dialog = dialogNamed(u"lead-history-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(requireChild<QLabel>(dialog, u"lead-history-empty"_s)->text(),
            u"Записей нет: обращение заведено до журнала."_s);
    }

    // "NOT_TARGET" can be chosen from INQUIRY and CONTACTED, but no longer once the lead is
    // QUALIFIED.
    void lostReasonsByStage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("notTarget");
        QTest::newRow("inquiry") << int(LeadStage::inquiry) << true;
        QTest::newRow("contacted") << int(LeadStage::contacted) << true;
        QTest::newRow("qualified") << int(LeadStage::qualified) << false;
    }

    // Opens the dialog directly, without the leads screen, in order to look at the transition it
    // returns. start is needed here only for the host and the container around it.
    void lostReasonsByStage()
    {
        QFETCH(int, stage);
        QFETCH(bool, notTarget);
        start();
        auto result = std::make_shared<std::optional<LeadTransition>>();
        auto done = std::make_shared<bool>(false);
        // The coroutine takes what it needs as parameters, because these are copied into its
        // frame. Captures would stay in the lambda object and could be gone when the coroutine
        // resumes.
        auto task = [](QWidget *host, LeadStage from, std::shared_ptr<Clock> clock,
                        std::shared_ptr<std::optional<LeadTransition>> out,
                        std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            *out = co_await showLostDialog(host, from, clock);
            *finished = true;
        };
        // The coroutine stops at the open dialog and goes on once the dialog closes. The task is
        // kept in a variable so that it stays owned while the clicks below are made.
        QCoro::Task<void> running = task(m_host.get(), LeadStage(stage), m_app.clock, result, done);
        InWindowDialog *dialog = dialogNamed(u"lost-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(bool(dialog->findChild<QRadioButton *>(u"lost-reason-NOT_TARGET"_s)), notTarget);
        // "Другое" needs a comment.
        requireChild<QRadioButton>(dialog, u"lost-reason-OTHER"_s)->setChecked(true);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"lost-close"_s), Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(dialog, u"lost-comment-error"_s)->text(),
            u"Для причины «Другое» нужен комментарий."_s);
        // A chip chosen twice is no choice.
        auto *chip = requireChild<Chip>(dialog, u"lost-sub-NOT_QUALIFIED"_s);
        // The first click chooses the sub-reason and the second takes it back, so the result must
        // have no sub-reason at all.
        QTest::mouseClick(chip, Qt::LeftButton);
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(!chip->isChecked());
        requireChild<QLineEdit>(dialog, u"lost-comment"_s)->setText(u"сами"_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"lost-close"_s), Qt::LeftButton);
        QVERIFY(waitUntil([done] { return *done; }));
        // The dialog fills in what the user entered. The stage the user saw is not its business
        // and stays unset.
        QVERIFY(*result);
        QCOMPARE((*result)->lostReason, std::optional(LostReason::other));
        QCOMPARE((*result)->comment, std::optional(u"сами"_s));
        QVERIFY(!(*result)->sub);
        QVERIFY(!(*result)->seenStage);
    }

    // Both conditions have to hold: a head's role and an open lead. Each of the two negative rows
    // breaks just one of them.
    void transferTileOnlyForHeadOnOpenLeads_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("shown");
        QTest::newRow("head, open") << u"ADMIN"_s << int(LeadStage::design) << true;
        QTest::newRow("head, lost") << u"ADMIN"_s << int(LeadStage::lost) << false;
        QTest::newRow("manager, open") << u"MANAGER"_s << int(LeadStage::design) << false;
    }

    void transferTileOnlyForHeadOnOpenLeads()
    {
        QFETCH(QString, role);
        QFETCH(int, stage);
        QFETCH(bool, shown);
        start(role);
        Lead someone;
        someone.id = u"X"_s;
        someone.contactName = u"Анна"_s;
        someone.stage = LeadStage(stage);
        // The tile is a local with the host as its parent. It is destroyed at the end of the
        // function, which also takes it off the host before cleanup deletes that. A null row means
        // that nothing is offered.
        LeadTransferTile tile(*m_app.container, someone, m_host.get());
        QCOMPARE(bool(tile.row()), shown);
    }

    // The leads screen can be reached from the list of conversations and from a single
    // conversation. In both cases it opens below the page it was called from.
    void funnelEntries()
    {
        m_app.backend->on(u"GET"_s, u"/api/messaging/conversations"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
        start();
        auto *inbox = new ConversationsScreen(*m_app.container);
        openPageOver(m_host.get(), inbox);
        QTest::mouseClick(
            requireChild<QToolButton>(inbox, u"conversations-funnel"_s), Qt::LeftButton);
        QVERIFY(inbox->findChild<LeadsScreen *>());

        Conversation linked;
        linked.id = u"cv1"_s;
        // A conversation that already belongs to a lead shows the button leading to that lead and
        // hides the other funnel button.
        linked.leadId = u"X"_s;
        auto *chat = new ConversationScreen(*m_app.container, linked);
        openPageOver(m_host.get(), chat);
        QToolButton *inFunnel = chat->inFunnelButton();
        QVERIFY(inFunnel->isVisibleTo(chat));
        QVERIFY(!chat->funnelButton()->isVisibleTo(chat));
        QCOMPARE(inFunnel->toolTip(), u"Обращение в воронке"_s);
        QTest::mouseClick(inFunnel, Qt::LeftButton);
        QVERIFY(chat->findChild<LeadsScreen *>());
    }
};

// Used inside the namespace, so the class needs no qualification. The moc output is included after
// the namespace because the Q_OBJECT class is declared in a source file and not in a header.
LAPIDOR_TEST_MAIN(TestLeadsScreen)
} // namespace tst_leads_screen

#include "tst_leads_screen.moc"
