/*
 * Qt Test cases for the lead pipeline's interface: the kanban board with its drag rules, the
 * forecast and cohort cards, and the dashboard that holds both cards. The tests share one fixture,
 * rebuilt around each test: a fake clock that moves when a test advances it or sets it, a host
 * widget that owns what is shown, and two lists recording what the board asked for. Board tests go
 * through showBoard() and then press, move and release on real card widgets. Server-backed tests
 * must call signIn() first, since it creates the fake server and the provider container that
 * serveLeads() and the cards use.
 */
#include "core/app/feature_entries.h"
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/chip.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "features/analytics/presentation/dashboard_screen.h"
#include "features/leads/data/lead_forecast_providers.h"
#include "features/leads/domain/lead_codes.h"
#include "features/leads/domain/lead_forecast.h"
#include "features/leads/presentation/lead_cohort_card.h"
#include "features/leads/presentation/lead_forecast_card.h"
#include "features/leads/presentation/leads_kanban.h"
#include "features/leads/presentation/leads_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// addColumn<LeadStage>() and QFETCH carry stages through Qt's metatype system. The macro
// specialises a Qt template, so it has to stay at global scope, outside the namespaces below.
Q_DECLARE_METATYPE(lapidor::LeadStage)

namespace tst_leads_kanban {

namespace {

// An empty name becomes "Клиент " plus the id, so cards stay distinguishable. The lead is received
// at 09:00 on 2 March 2026, three hours before the time init() puts on the clock.
Lead boardLead(const QString &id, LeadStage stage, const QString &name = QString())
{
    Lead lead;
    lead.id = id;
    lead.contactName = name.isEmpty() ? u"Клиент "_s + id : name;
    lead.stage = stage;
    lead.receivedAt = DateTime::local(2026, 3, 2, 9, 0);
    return lead;
}

// Stands in for a move that succeeds at once. The co_return is what makes the function a
// coroutine, so the board gets a real task to await that has nothing to wait for.
QCoro::Task<void> noTask()
{
    co_return;
}

// Builds on boardLead() for the forecast tests. No kopecks means no budget, which the forecast
// counts apart from a budget of zero; no owner means that nobody is responsible.
Lead budgeted(LeadStage stage, std::optional<qint64> kopecks, std::optional<QString> owner = {},
    std::optional<QString> ownerName = {}, LeadSource source = LeadSource::phone)
{
    // Counts on through the whole run, so ids are unique across tests but depend on which ran
    // before. Compare stages, counts or owners, not these ids.
    static int next = 0;
    Lead lead = boardLead(u"F"_s + QString::number(++next), stage);
    lead.budgetKopecks = kopecks;
    lead.ownerId = std::move(owner);
    lead.ownerName = std::move(ownerName);
    lead.source = source;
    return lead;
}

// One list item as the server sends it, with the budget in kopecks. Budget and owner arguments
// left out are sent as JSON null, so the keys are present either way.
Json leadJson(const QString &id, const char *stage, Json budget = nullptr, Json owner = nullptr,
    Json ownerName = nullptr, const char *source = "PHONE")
{
    return Json { { "id", id }, { "contactName", "Клиент " + id.toStdString() }, { "stage", stage },
        { "source", source }, { "budgetKopecks", budget }, { "ownerId", owner },
        { "ownerName", ownerName }, { "receivedAt", "2026-03-01T10:00:00.000" },
        { "history", Json::array() } };
}

// Both paths serve to register replies and to count requests, so a changed endpoint is changed in
// one place for both.
const QString leadsPath = u"/api/leads"_s;
const QString funnelPath = u"/api/leads/analytics/funnel"_s;

} // namespace

// QtTest runs the private slots: initTestCase() once, then init() and cleanup() around each test
// function and each of its data rows. A slot ending in _data supplies the rows for the slot of the
// same name.
class TestLeadsKanban : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // Parent of the widgets that the tests create with plain new, and so their owner: resetting it
    // in cleanup() destroys them.
    std::unique_ptr<QWidget> m_host;
    // Does not own the board, which lives under m_host. settle(), card() and column() look inside
    // it, so it must be set before they are called; a test that takes its board from elsewhere
    // assigns it by hand.
    LeadsKanban *m_board = nullptr;
    // Lead id and target stage of each move requested from a showBoard() board, in order. An empty
    // list is the proof that a refused or cancelled drop sent nothing.
    QList<std::pair<QString, LeadStage>> m_moves;
    // Ids of the leads whose cards were opened, in order and with repeats, so a tap can be told
    // from a drag.
    QStringList m_opened;

    // Shows a board whose callbacks only record, and returns once its cards are built, so a test
    // can look them up at once. Meant for short lists, because it waits for every card.
    LeadsKanban *showBoard(QList<Lead> leads)
    {
        // The board gets the fake clock, so the hold that lifts a card passes when a test advances
        // the clock and no test has to wait in real time.
        m_board = new LeadsKanban(
            m_clock, std::move(leads),
            [this](Lead lead, LeadStage stage) {
                // The move is noted before the finished task is returned, so m_moves holds it as
                // soon as the board has made the call.
                m_moves.append({ lead.id, stage });
                return noTask();
            },
            [this](const Lead &lead) { m_opened.append(lead.id); },
            [](const Lead &lead, QWidget *parent) -> QWidget * {
                // The label carries the lead's id so that a test can see that the board put this
                // widget on the right card: "mark A" is expected among the texts of card A.
                auto *mark = new QLabel(u"mark "_s + lead.id, parent);
                mark->setObjectName(u"mark"_s);
                return mark;
            },
            m_host.get());
        m_board->resize(m_host->size());
        m_board->show();
        settle();
        return m_board;
    }

    // The columns make their cards over the next turns: until all of a small board's are made.
    void settle()
    {
        // A failing QVERIFY returns from this helper, not from the test that called it: the
        // failure is recorded and the test runs on.
        QVERIFY(runTurnsUntil([this] {
            // Each column has its own lazy list named by the prefix. An empty column has built 0
            // of 0 cards and so does not hold up the wait.
            for (const LazyColumn *cards :
                m_board->findChildren<LazyColumn *>(QRegularExpression(u"^kanban-cards-"_s))) {
                if (cards->builtCount() < cards->itemCount())
                    return false;
            }
            return true;
        }));
    }

    // ---- the dashboard's cards, against the fake server ----

    std::unique_ptr<FakeBackend> m_server;
    // The cards are given a reference to this container, and its base URL points at m_server. It
    // therefore has to outlive the widgets and go before the server, which is the order cleanup()
    // keeps.
    std::unique_ptr<ProviderContainer> m_container;

    // Creates a server, a container and a session with the given role. Call it before registering
    // replies or making a card: until then m_server and m_container are null.
    void signIn(const QString &role)
    {
        m_server = std::make_unique<FakeBackend>();
        // The same token goes into the fake secure store below, so what the program reads from its
        // storage is what this server asks for.
        m_server->requireBearerToken(u"A1"_s);
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        // The factory lambda below captures the session by value, because the container may call
        // it after this function has returned.
        const AuthState session = signedInAs(role);
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
                secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                authProvider.overrideWith(
                    [session] { return std::make_shared<FixedAuth>(session); }),
            },
            noRetry);
    }

    // Can be called again in the middle of a test to change what the next read returns. What is
    // already shown stays until something triggers that read, such as invalidating
    // openLeadsProvider.
    void serveLeads(Json items)
    {
        m_server->on(u"GET"_s, leadsPath, FakeReply::json(Json { { "items", std::move(items) } }));
    }

    // The card belongs to m_host, and screens opened from it are looked for under the same host.
    // On return the card has only been shown; a test waits for the reply itself.
    LeadForecastCard *showForecast()
    {
        auto *card = new LeadForecastCard(*m_container, m_host.get(), m_host.get());
        card->setGeometry(0, 0, 600, 500);
        card->show();
        return card;
    }

    static QString text(const QWidget *root, const QString &name)
    {
        auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : u"<none>"_s;
    }

    // Finds the card in the current m_board. Cards are built over several turns, so it has to be
    // built before this is called, and after setLeads() it should be looked up again.
    QWidget *card(const QString &id)
    {
        return requireChild<QWidget>(m_board, u"kanban-card-"_s + id);
    }

    // The name ends in the stage's code, so LeadStage::contacted is found as
    // "kanban-column-CONTACTED".
    QWidget *column(LeadStage stage)
    {
        return requireChild<QWidget>(m_board, u"kanban-column-"_s + leadStageCode(stage));
    }

    // A point over the column in the card's coordinates: the card keeps the mouse while held.
    static QPoint over(QWidget *card, QWidget *target)
    {
        // Goes through global coordinates, so the result may lie far outside the card's own
        // rectangle, even at negative x. The point is the column's horizontal middle, 120 pixels
        // below its top.
        return card->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, 120)));
    }

    // Holds the card long enough to lift it, carries it over target and lets it go there.
    void drag(QWidget *card, QWidget *target, bool release = true)
    {
        // A point inside the card, near its top left corner; the events that follow are sent to
        // the same card, wherever the pointer is meant to be.
        const QPoint grab(20, 10);
        QTest::mousePress(card, Qt::LeftButton, {}, grab);
        // Exactly the hold time, which is enough to lift the card. It must pass before the move
        // below: moving away earlier gives up the long press, as
        // closedCardsAndShortPressesDoNotDrag() checks.
        m_clock->advance(LeadsKanban::holdToDrag);
        QTest::mouseMove(card, over(card, target));
        // With release false the card stays in the air, so a test can look at the highlighted
        // column and then let go or press Escape itself.
        if (release)
            QTest::mouseRelease(card, Qt::LeftButton, {}, over(card, target));
        // Gives work queued by the move or the drop a turn to run before the test looks at the
        // result.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // Each test and each data row starts from a new clock, a new host and empty records, so
    // nothing carries over from the row before.
    void init()
    {
        // Noon on a fixed day. Tests that depend on another date move the clock themselves with
        // setNow().
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 2, 12, 0));
        m_host = std::make_unique<QWidget>();
        // Wide enough for every column, so a drag need not scroll the row.
        m_host->resize(7 * (LeadsKanban::columnWidth + 12) + 40, 700);
        m_host->show();
        m_moves.clear();
        m_opened.clear();
    }

    void initTestCase()
    {
        // Cohort days are local calendar days: a zone with daylight saving.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again; changing the variable alone need not affect a zone
        // that is already loaded.
        tzset();
    }

    // The order matters: first the widgets, which use the container, then the container, whose
    // providers talk to the server, and the server last.
    void cleanup()
    {
        m_host.reset();
        // The board was destroyed with the host, so the pointer is cleared rather than left
        // dangling for the next test.
        m_board = nullptr;
        m_container.reset();
        m_server.reset();
    }

    // An arrow in a row's name means that the drop is allowed, a crossed arrow that it is refused.
    // From inquiry a lead may skip contacted and go straight to qualified, but not on to
    // siteSurvey or design.
    void dropRules_data()
    {
        QTest::addColumn<LeadStage>("from");
        QTest::addColumn<LeadStage>("to");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("inquiry → contacted") << LeadStage::inquiry << LeadStage::contacted << true;
        QTest::newRow("inquiry → qualified") << LeadStage::inquiry << LeadStage::qualified << true;
        QTest::newRow("inquiry → deferred") << LeadStage::inquiry << LeadStage::deferred << true;
        QTest::newRow("inquiry → lost") << LeadStage::inquiry << LeadStage::lost << true;
        QTest::newRow("inquiry ↛ siteSurvey")
            << LeadStage::inquiry << LeadStage::siteSurvey << false;
        QTest::newRow("inquiry ↛ design") << LeadStage::inquiry << LeadStage::design << false;
        QTest::newRow("inquiry ↛ itself") << LeadStage::inquiry << LeadStage::inquiry << false;
        QTest::newRow("inquiry ↛ won") << LeadStage::inquiry << LeadStage::won << false;
        QTest::newRow("deferred ↛ inquiry") << LeadStage::deferred << LeadStage::inquiry << false;
        QTest::newRow("deferred → contacted")
            << LeadStage::deferred << LeadStage::contacted << true;
        // No row allows a drop on won, not even from design, the last open stage before it; the
        // board has no won column either.
        QTest::newRow("design ↛ won, the order closes it")
            << LeadStage::design << LeadStage::won << false;
        QTest::newRow("lost ↛ itself") << LeadStage::lost << LeadStage::lost << false;
    }

    void dropRules()
    {
        QFETCH(LeadStage, from);
        QFETCH(LeadStage, to);
        QFETCH(bool, allowed);
        // The rule is a plain function of the lead and the target stage, so it is tested here
        // without a board. refusedDropsSendNothing() checks that the board obeys it.
        QCOMPARE(canDropLead(boardLead(u"L1"_s, from), to), allowed);
    }

    void columnsInFunnelOrderWithoutWon()
    {
        // This lead has both a source and an interest, so its subtitle must join the two. The lost
        // one below has no interest but a reason, which must follow the source directly.
        Lead interested = boardLead(u"A"_s, LeadStage::inquiry, u"Анна"_s);
        interested.interest = u"Памятник"_s;
        interested.source = LeadSource::site;
        Lead lost = boardLead(u"L"_s, LeadStage::lost, u"Лев"_s);
        lost.lostReason = LostReason::price;
        showBoard({ interested, boardLead(u"B"_s, LeadStage::inquiry), lost,
            boardLead(u"W"_s, LeadStage::won) });

        QStringList names;
        // findChildren() walks the object tree in order, so the comparison checks the sequence of
        // the columns as well as their names.
        for (QWidget *each :
            m_board->findChildren<QWidget *>(QRegularExpression(u"^kanban-column-"_s)))
            names.append(each->objectName());
        QCOMPARE(names,
            QStringList({ u"kanban-column-INQUIRY"_s, u"kanban-column-CONTACTED"_s,
                u"kanban-column-QUALIFIED"_s, u"kanban-column-SITE_SURVEY"_s,
                u"kanban-column-DESIGN"_s, u"kanban-column-DEFERRED"_s, u"kanban-column-LOST"_s }));
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-title-INQUIRY"_s)->text(),
            leadStageLabel(LeadStage::inquiry) + u" · 2"_s);
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-title-DESIGN"_s)->text(),
            leadStageLabel(LeadStage::design) + u" · 0"_s);
        // The same 30 % weighs a qualified lead in the forecast, where 101 kopecks count as 30.
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-win-QUALIFIED"_s)->text(), u"30%"_s);
        // The won lead was in the list passed to the board, yet it must not turn up in any column.
        QVERIFY(!m_board->findChild<QWidget *>(u"kanban-card-W"_s));
        QCOMPARE(requireChild<LazyColumn>(m_board, u"kanban-cards-DESIGN"_s)->itemCount(), 0);

        // Cards keep the order of the list; the subtitle joins source, interest and reason.
        const auto *inquiry = requireChild<LazyColumn>(m_board, u"kanban-cards-INQUIRY"_s);
        // y() is relative to the parent, so comparing the two says something only because both
        // cards share one, which the next check confirms.
        QVERIFY(card(u"A"_s)->y() < card(u"B"_s)->y());
        QCOMPARE(card(u"A"_s)->parentWidget(), card(u"B"_s)->parentWidget());
        QVERIFY(inquiry->isAncestorOf(card(u"A"_s)));
        QCOMPARE(labelTexts(card(u"A"_s)),
            QStringList(
                { u"Анна"_s, leadSourceLabel(LeadSource::site) + u" · Памятник"_s, u"mark A"_s }));
        // boardLead() sets no source, so the phone label expected here comes from the default of
        // Lead itself.
        QCOMPARE(labelTexts(card(u"L"_s)),
            QStringList({ u"Лев"_s,
                leadSourceLabel(LeadSource::phone) + u" · "_s + lostReasonLabel(LostReason::price),
                u"mark L"_s }));
    }

    // The clock does not move between press and release, so each click is a tap. A lost lead
    // cannot be dragged but still opens, and Return on the focused card does the same as a tap,
    // hence A, L, A.
    void tapOpensQuicklyReleasedCard()
    {
        showBoard({ boardLead(u"A"_s, LeadStage::inquiry), boardLead(u"L"_s, LeadStage::lost) });
        QTest::mouseClick(card(u"A"_s), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseClick(card(u"L"_s), Qt::LeftButton, {}, QPoint(20, 10));
        card(u"A"_s)->setFocus();
        QTest::keyClick(card(u"A"_s), Qt::Key_Return);
        QCOMPARE(m_opened, QStringList({ u"A"_s, u"L"_s, u"A"_s }));
        QVERIFY(m_moves.isEmpty());
    }

    void dropOnAllowedColumnMovesTheLead()
    {
        showBoard({ boardLead(u"A"_s, LeadStage::inquiry) });
        QWidget *held = card(u"A"_s);
        // Kept in the air: the checks up to the release look at the state in the middle of the
        // drag.
        drag(held, column(LeadStage::contacted), false);
        // Lifted: a picture follows the pointer and the card stays behind, faded.
        QVERIFY(requireChild<QWidget>(m_board, u"kanban-drag"_s)->isVisible());
        auto *faded = qobject_cast<QGraphicsOpacityEffect *>(held->graphicsEffect());
        QVERIFY(faded);
        QCOMPARE(faded->opacity(), 0.3);
        // The hover property is 1 over a column that would take the card, 2 over one that would
        // refuse it and 0 when nothing hovers.
        QCOMPARE(column(LeadStage::contacted)->property("hover").toInt(), 1);
        QCOMPARE(m_board->draggedLead()->id, u"A"_s);

        QTest::mouseRelease(held, Qt::LeftButton, {}, over(held, column(LeadStage::contacted)));
        QCoreApplication::processEvents();
        // The whole list is compared, so a drop that reported the move twice would fail too. The
        // release must not count as a tap either, which is why m_opened has to stay empty.
        QCOMPARE(
            m_moves, (QList<std::pair<QString, LeadStage>> { { u"A"_s, LeadStage::contacted } }));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!m_board->findChild<QWidget *>(u"kanban-drag"_s));
        QVERIFY(!held->graphicsEffect());
        QCOMPARE(column(LeadStage::contacted)->property("hover").toInt(), 0);
    }

    // Each pair is also refused by canDropLead(), as dropRules_data() lists; here the question is
    // what the board does with such a drop.
    void refusedDropsSendNothing_data()
    {
        QTest::addColumn<LeadStage>("from");
        QTest::addColumn<LeadStage>("onto");
        QTest::newRow("skipping stages") << LeadStage::inquiry << LeadStage::siteSurvey;
        QTest::newRow("own column") << LeadStage::inquiry << LeadStage::inquiry;
        QTest::newRow("deferred back to inquiry") << LeadStage::deferred << LeadStage::inquiry;
    }

    void refusedDropsSendNothing()
    {
        QFETCH(LeadStage, from);
        QFETCH(LeadStage, onto);
        showBoard({ boardLead(u"A"_s, from) });
        QWidget *held = card(u"A"_s);
        drag(held, column(onto), false);
        // Refusal shows while the card still hovers, before it is let go.
        QCOMPARE(column(onto)->property("hover").toInt(), 2);
        QTest::mouseRelease(held, Qt::LeftButton, {}, over(held, column(onto)));
        QCoreApplication::processEvents();
        // A refused drop neither moves the lead nor opens it, and the board must forget which lead
        // was held.
        QVERIFY(m_moves.isEmpty());
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!m_board->draggedLead());
    }

    void closedCardsAndShortPressesDoNotDrag()
    {
        showBoard({ boardLead(u"A"_s, LeadStage::inquiry), boardLead(u"L"_s, LeadStage::lost) });
        // A lost lead cannot be lifted however long it is held.
        drag(card(u"L"_s), column(LeadStage::contacted));
        QVERIFY(m_moves.isEmpty());

        // Released just before the hold is over: a tap, not a drag.
        QWidget *held = card(u"A"_s);
        QTest::mousePress(held, Qt::LeftButton, {}, QPoint(20, 10));
        // One millisecond short of the hold, the closest a press can come to a drag while
        // remaining a tap.
        m_clock->advance(LeadsKanban::holdToDrag - 1ms);
        QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(20, 10));
        // Time goes on after the release, so a hold still counting down would lift the card now,
        // with no button pressed.
        m_clock->advance(1s);
        QVERIFY(!m_board->draggedLead());
        // Only A is listed, which also shows that the long press on the lost card above did not
        // open it.
        QCOMPARE(m_opened, QStringList({ u"A"_s }));

        // Moved away before the hold is over: no long press either.
        QTest::mousePress(held, Qt::LeftButton, {}, QPoint(20, 10));
        // Forty pixels to the right, while the button is still down and no time has passed.
        QTest::mouseMove(held, QPoint(60, 10));
        m_clock->advance(LeadsKanban::holdToDrag);
        QVERIFY(!m_board->draggedLead());
        QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(60, 10));
        QVERIFY(m_moves.isEmpty());
    }

    void escapePutsTheCardBack()
    {
        showBoard({ boardLead(u"A"_s, LeadStage::inquiry) });
        QWidget *held = card(u"A"_s);
        held->setFocus();
        drag(held, column(LeadStage::contacted), false);
        // Escape comes while the mouse button is down. The release that follows is over a column
        // that would accept the lead, so it must be neither a drop nor a tap.
        QTest::keyClick(held, Qt::Key_Escape);
        QVERIFY(!m_board->draggedLead());
        QTest::mouseRelease(held, Qt::LeftButton, {}, over(held, column(LeadStage::contacted)));
        QCoreApplication::processEvents();
        QVERIFY(m_moves.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    // Runs the board inside LeadsScreen, because here the drop has to lead to a dialog and the
    // check is that no request reaches the server.
    void dropOnLostAsksForTheReasonAndCancelSendsNothing()
    {
        signIn(u"ADMIN"_s);
        serveLeads(Json::array({ leadJson(u"a"_s, "INQUIRY", 1000) }));
        m_server->on(u"GET"_s, u"/api/settings/leadSla"_s, FakeReply::json(Json::object()));
        auto *screen = new LeadsScreen(*m_container, m_host.get());
        screen->resize(m_host->size());
        screen->show();
        screen->setBoardMode(true);
        // The board exists only after the switch to board mode and its cards only after the leads
        // have arrived, so both are waited for, the board first to avoid a null pointer.
        QVERIFY(waitUntil([&] {
            return screen->board() && screen->board()->findChild<QWidget *>(u"kanban-card-a"_s);
        }));
        // Points the fixture's helpers at the screen's own board, so that card(), column() and
        // drag() work on it.
        m_board = screen->board();
        drag(card(u"a"_s), column(LeadStage::lost));
        InWindowDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] {
            dialog = m_host->findChild<InWindowDialog *>(u"lost-dialog"_s);
            return dialog && dialog->isVisible();
        }));
        QPushButton *cancel = nullptr;
        // The button is picked by its visible text, so renaming it in the interface means changing
        // this text as well.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == u"Отмена"_s)
                cancel = button;
        QVERIFY(cancel);
        cancel->click();
        QVERIFY(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
        // Time and one more turn give a delayed request the chance to go out before the test
        // claims that there was none.
        m_clock->advance(1s);
        QCoreApplication::processEvents();
        QVERIFY(m_server->requests(u"PUT"_s, u"/api/leads/a"_s).isEmpty());
        // The lead must still be an inquiry in the board's own data too, not only on the server.
        QCOMPARE(screen->board()->leads().first().stage, LeadStage::inquiry);
    }

    // A column of hundreds makes the cards near its view, over a few turns, and the others as
    // it is scrolled to; the board is made at once all the same.
    void aLongColumnMakesItsCardsAsTheyAreScrolledTo()
    {
        // Cards A0 to A199 share one column, and a single lost lead sits in the last one, to show
        // that a long column does not hold back the others.
        QList<Lead> leads;
        for (int i = 0; i < 200; ++i)
            leads.append(boardLead(u"A%1"_s.arg(i), LeadStage::inquiry));
        leads.append(boardLead(u"L"_s, LeadStage::lost));
        // Built directly, because showBoard() would settle until all 200 cards exist, and that is
        // just what must not happen here.
        m_board = new LeadsKanban(
            m_clock, leads, [](Lead, LeadStage) { return noTask(); }, {}, {}, m_host.get());
        m_board->resize(m_host->size());
        m_board->show();
        auto *inquiry = requireChild<LazyColumn>(m_board, u"kanban-cards-INQUIRY"_s);
        // Checked before any event has been processed: the count and the title cover the whole
        // list, although the cards are still to come.
        QCOMPARE(inquiry->itemCount(), 200);
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-title-INQUIRY"_s)->text(),
            leadStageLabel(LeadStage::inquiry) + u" · 200"_s);
        QVERIFY(waitUntil([this] { return m_board->findChild<QWidget *>(u"kanban-card-L"_s); }));
        QVERIFY(waitUntil([this] { return m_board->findChild<QWidget *>(u"kanban-card-A10"_s); }));
        // Twenty further turns in which a column that ignored its view would go on building. The
        // bound of 60 out of 200 leaves room for a margin around the view.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY2(inquiry->builtCount() < 60, qPrintable(QString::number(inquiry->builtCount())));
        // Scrolled to the end of what is made: the next batch comes in the next turn, not a card
        // a turn while the gap shows.
        const int before = inquiry->builtCount();
        inquiry->verticalScrollBar()->setValue(inquiry->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // A single turn after scrolling has to add at least one whole batch.
        QVERIFY2(inquiry->builtCount() >= before + LazyColumn::batchSize,
            qPrintable(u"%1 -> %2"_s.arg(before).arg(inquiry->builtCount())));
        // A card or a few a turn: the turns run back to back, as in the program, not a poll's
        // pause apart.
        QVERIFY(runTurnsUntil([inquiry] {
            // The content grows as cards are added, so the end moves; scrolling to the new maximum
            // in each turn keeps the building going until all 200 are made.
            inquiry->verticalScrollBar()->setValue(inquiry->verticalScrollBar()->maximum());
            return inquiry->builtCount() == inquiry->itemCount();
        }));
        QVERIFY(card(u"A199"_s));
    }

    void setLeadsRebuildsTheColumns()
    {
        showBoard({ boardLead(u"A"_s, LeadStage::inquiry) });
        // The same id comes back in another stage, so the card has to leave one column and appear
        // in the other. New cards are again made over several turns, hence settle().
        m_board->setLeads({ boardLead(u"A"_s, LeadStage::contacted) });
        settle();
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-title-INQUIRY"_s)->text(),
            leadStageLabel(LeadStage::inquiry) + u" · 0"_s);
        QVERIFY(requireChild<QWidget>(m_board, u"kanban-cards-CONTACTED"_s)
                    ->isAncestorOf(card(u"A"_s)));
    }

    // ---- forecast and cohort ----

    void weightsRoundPerLead()
    {
        // 10 kopecks at 5 % weigh 1 (0.5 away from zero), 9 weigh 0 (0.45).
        const LeadForecast forecast = buildLeadForecast(
            { budgeted(LeadStage::inquiry, 10), budgeted(LeadStage::inquiry, 10),
                budgeted(LeadStage::inquiry, 9), budgeted(LeadStage::design, std::nullopt),
                budgeted(LeadStage::won, 1000), budgeted(LeadStage::lost, 1000),
                budgeted(LeadStage::qualified, 101) },
            {});
        // Seven leads give three rows: won and lost are left out, and a stage without leads gets
        // no row. Rows follow the funnel, not the list, where design came before qualified.
        QCOMPARE(forecast.rows.size(), 3);
        // The row adds the leads' rounded weights (1 + 1 + 0), not 29 × 5 % rounded (1).
        QCOMPARE(forecast.rows[0], (LeadForecastRow { LeadStage::inquiry, 3, 0, 29, 2 }));
        // 101 kopecks at 30 % are 30.3, rounded to 30.
        QCOMPARE(forecast.rows[1], (LeadForecastRow { LeadStage::qualified, 1, 0, 101, 30 }));
        // A lead without a budget still counts as open, and as one without a budget, but adds
        // nothing to either sum.
        QCOMPARE(forecast.rows[2], (LeadForecastRow { LeadStage::design, 1, 1, 0, 0 }));
        QCOMPARE(forecast.openCount(), 5);
        QCOMPARE(forecast.withoutBudget(), 1);
        // 29 + 101 + 0 = 130 before weighting and 2 + 30 + 0 = 32 after it; both totals add up the
        // rows.
        QCOMPARE(forecast.budgetKopecks(), 130);
        QCOMPARE(forecast.weightedKopecks(), 32);
    }

    void filtersAndOptions()
    {
        // Owner u2 appears under two names, and the first one is padded with spaces that must be
        // trimmed. The last lead is won, so neither its owner u0 nor its source may be offered as
        // a choice.
        const QList<Lead> leads { budgeted(LeadStage::inquiry, 100, u"u2"_s, u"  Яна "_s),
            budgeted(LeadStage::contacted, 100, u"u1"_s, u"Борис"_s, LeadSource::referral),
            budgeted(LeadStage::qualified, 100, u"u2"_s, u"Другое имя"_s, LeadSource::site),
            budgeted(LeadStage::design, 100, std::nullopt, std::nullopt, LeadSource::site),
            budgeted(LeadStage::design, 100, u"u3"_s, u"   "_s),
            budgeted(LeadStage::won, 100, u"u0"_s, u"Аня"_s, LeadSource::visit) };
        // Names sorted by code units (Latin before Cyrillic), the first name met kept, a blank
        // name replaced by the id, nobody last.
        QCOMPARE(forecastOwners(leads),
            (QList<ForecastOwnerOption> { { u"u3"_s, u"u3"_s }, { u"u1"_s, u"Борис"_s },
                { u"u2"_s, u"Яна"_s }, { QString(), u"Без ответственного"_s } }));
        // Each source is listed once and not in the order met, which would put referral before
        // site.
        QCOMPARE(forecastSources(leads),
            (QList<LeadSource> { LeadSource::phone, LeadSource::site, LeadSource::referral }));

        // An empty owner id selects the leads that nobody is responsible for, one here. That
        // differs from no owner filter at all, which lets everybody through.
        const LeadForecastFilter nobody = LeadForecastFilter {}.withOwner(QString());
        QCOMPARE(buildLeadForecast(leads, nobody).openCount(), 1);
        // Both conditions have to hold: u2 has two open leads and the site brought two, but only
        // the qualified one is both.
        const LeadForecastFilter u2site
            = LeadForecastFilter {}.withOwner(u"u2"_s).withSource(LeadSource::site);
        QCOMPARE(buildLeadForecast(leads, u2site).rows.size(), 1);
        QCOMPARE(buildLeadForecast(leads, u2site).rows[0].stage, LeadStage::qualified);
        // Clearing the owner leaves the source as it was, and the with… calls return changed
        // copies, so u2site itself stays intact.
        QCOMPARE(
            u2site.withOwner(std::nullopt), LeadForecastFilter {}.withSource(LeadSource::site));
        QVERIFY(buildLeadForecast(leads, LeadForecastFilter {}.withOwner(u"u0"_s)).isEmpty());
    }

    void bynText_data()
    {
        QTest::addColumn<qint64>("kopecks");
        QTest::addColumn<QString>("text");
        // 1234567 kopecks are 12345 roubles and 67 kopecks. Thousands are set apart by a no-break
        // space, so the amount cannot wrap in the middle; an ordinary space would fail the
        // comparison.
        QTest::newRow("groups and comma") << qint64(1234567) << u"12\u00A0345,67 BYN"_s;
        QTest::newRow("nothing") << qint64(0) << u"0,00 BYN"_s;
        QTest::newRow("kopecks only") << qint64(5) << u"0,05 BYN"_s;
        QTest::newRow("millions") << qint64(100000000) << u"1\u00A0000\u00A0000,00 BYN"_s;
    }

    void bynText()
    {
        QFETCH(qint64, kopecks);
        QFETCH(QString, text);
        // Whatever the system's locale says.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString shown = leadBynText(kopecks);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the US locale to the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(shown, text);
        QCOMPARE(shown.toUtf8(), text.toUtf8());
    }

    // A range starts at local midnight and ends at the midnight after the current day, so today
    // counts as one of the days. For 15 March 2023 that is 14 to 28 February (15 days) and 1 to 15
    // March (15 days), 30 in all.
    void cohortRanges_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<DateTime>("from");
        QTest::addColumn<DateTime>("to");
        QTest::newRow("30 days, 15 March")
            << int(CohortPeriod::days30) << DateTime::local(2023, 3, 15, 18, 30)
            << DateTime::local(2023, 2, 14) << DateTime::local(2023, 3, 16);
        QTest::newRow("30 days, 15 March of a leap year")
            << int(CohortPeriod::days30) << DateTime::local(2024, 3, 15, 0, 0, 1)
            << DateTime::local(2024, 2, 15) << DateTime::local(2024, 3, 16);
        // 19 days of October, 30 of November, 31 of December and 10 of January make 90. Berlin
        // leaves summer time within them, so stepping back by 24-hour blocks would miss midnight
        // on 13 October by an hour.
        QTest::newRow("90 days over the year's end, across a clock change")
            << int(CohortPeriod::days90) << DateTime::local(2024, 1, 10, 23, 59)
            << DateTime::local(2023, 10, 13) << DateTime::local(2024, 1, 11);
        QTest::newRow("last day of the year")
            << int(CohortPeriod::days30) << DateTime::local(2023, 12, 31, 12)
            << DateTime::local(2023, 12, 2) << DateTime::local(2024, 1, 1);
    }

    void cohortRanges()
    {
        QFETCH(int, period);
        QFETCH(DateTime, now);
        QFETCH(DateTime, from);
        QFETCH(DateTime, to);
        const auto range = cohortPeriodRange(CohortPeriod(period), now);
        QCOMPARE(range.first, from);
        QCOMPARE(range.second, to);
    }

    // The order share in the expected texts is the last stage row over the total: with 3 and 1 out
    // of 3 it is 1 / 3, or 33,3 %. Without rows that part is left out rather than shown as zero.
    void cohortSummary_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("reached");
        QTest::addColumn<QString>("text");
        QTest::newRow("one of three got an order") << qint64(
            3) << QList<qint64> { 3, 1 } << u"Пришло обращений: 3 · проиграно: 1 · заказ: 33,3 %"_s;
        QTest::newRow("a total without stage rows")
            << qint64(4) << QList<qint64> {} << u"Пришло обращений: 4 · проиграно: 1"_s;
        QTest::newRow("two thirds") << qint64(3) << QList<qint64> { 2 }
                                    << u"Пришло обращений: 3 · проиграно: 1 · заказ: 66,7 %"_s;
    }

    void cohortSummary()
    {
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, reached);
        QFETCH(QString, text);
        LeadCohortFunnel funnel;
        funnel.cohortTotal = total;
        funnel.lostCount = 1;
        // Every row is entered as inquiry, whatever it stands for, so the order share cannot
        // depend on finding a row with the stage won.
        for (qint64 each : reached)
            funnel.stages.append({ LeadStage::inquiry, each, std::nullopt });
        QCOMPARE(cohortSummaryText(funnel), text);
    }

    void openLeadsAreReadWithTheirLimit()
    {
        signIn(u"ADMIN"_s);
        Json items = Json::array();
        // One won and 299 lost leads come first, then the two open ones, 302 in all. The open pair
        // must still be counted, and the card must say that the list was not read to its end.
        items.push_back(leadJson(u"won"_s, "WON", 100000));
        for (int i = 0; i < 299; ++i)
            items.push_back(leadJson(u"o"_s + QString::number(i), "LOST"));
        items.push_back(leadJson(u"a"_s, "INQUIRY", 1000000, "u1", "Борис"));
        items.push_back(leadJson(u"b"_s, "DESIGN", nullptr, "u2", "Вера", "SITE"));
        serveLeads(items);
        LeadForecastCard *forecast = showForecast();
        QVERIFY(
            waitUntil([&] { return forecast->findChild<QLabel *>(u"lead-forecast-weighted"_s); }));
        // Lead a has 1000000 kopecks, or 10 000,00 BYN, and at 5 % that is 500,00. Lead b has no
        // budget and adds nothing.
        QCOMPARE(text(forecast, u"lead-forecast-weighted"_s), u"500,00 BYN"_s);
        QCOMPARE(text(forecast, u"lead-forecast-open"_s),
            u"Открыто 2 на 10\u00A0000,00 BYN — сумма бюджетов × вероятность этапа"_s);
        QCOMPARE(
            text(forecast, u"lead-forecast-no-budget"_s), u"Без бюджета: 1 — в прогноз не вошли"_s);
        QCOMPARE(text(forecast, u"lead-forecast-truncated"_s),
            u"Прочитаны не все открытые обращения — прогноз неполный"_s);
        QCOMPARE(text(forecast, u"lead-forecast-row-INQUIRY-label"_s),
            leadStageLabel(LeadStage::inquiry) + u" · 1 · 5 %"_s);
        QCOMPARE(text(forecast, u"lead-forecast-row-INQUIRY-sum"_s), u"500,00 BYN"_s);
        QCOMPARE(text(forecast, u"lead-forecast-row-DESIGN-sum"_s), u"0,00 BYN"_s);
        QVERIFY(!forecast->findChild<QWidget *>(u"lead-forecast-row-LOST"_s));

        // The owner filter: the drop-down lists the owners, the body follows the choice.
        auto *owner = requireChild<QComboBox>(forecast, u"forecast-owner"_s);
        // The entry for everybody comes first, then the two owners by name, so index 2 is Вера.
        QCOMPARE(owner->count(), 3);
        QCOMPARE(owner->itemText(0), u"Все менеджеры"_s);
        QCOMPARE(owner->itemText(2), u"Вера"_s);
        // QComboBox sends activated() for a choice made by the user, not for setCurrentIndex(), so
        // the test emits it to act as the user.
        owner->activated(2);
        QCoreApplication::processEvents();
        QCOMPARE(text(forecast, u"lead-forecast-open"_s),
            u"Открыто 1 на 0,00 BYN — сумма бюджетов × вероятность этапа"_s);
        // The boxes are looked up again instead of reusing the pointer above, so the check holds
        // even if the card has rebuilt its controls.
        QCOMPARE(requireChild<QComboBox>(forecast, u"forecast-owner"_s)->currentText(), u"Вера"_s);
        // Site is still at index 2, after Boris's phone, although only Vera's lead passes the
        // filter: the choices come from all open leads, not from the filtered ones.
        QCOMPARE(requireChild<QComboBox>(forecast, u"forecast-source"_s)->itemText(2),
            leadSourceLabel(LeadSource::site));

        // Vera's last open lead is closed meanwhile: the list shows everybody, the body still
        // follows her until another choice is made.
        Json after = Json::array({ leadJson(u"a"_s, "INQUIRY", 1000000, "u1", "Борис"),
            leadJson(u"b"_s, "WON", nullptr, "u2", "Вера", "SITE") });
        serveLeads(after);
        // Changing the reply alone does nothing to the card; invalidating the provider makes it
        // read the list again.
        m_container->invalidate(openLeadsProvider);
        QVERIFY(waitUntil([&] { return forecast->findChild<QLabel *>(u"lead-forecast-empty"_s); }));
        // This text blames the filter. forecastStates() expects another one for when there are no
        // open leads at all.
        QCOMPARE(text(forecast, u"lead-forecast-empty"_s),
            u"Прогноз по обращениям: по выбранному отбору открытых нет"_s);
        QCOMPARE(requireChild<QComboBox>(forecast, u"forecast-owner"_s)->currentText(),
            u"Все менеджеры"_s);
        // The box shows everybody because Vera is no longer among its choices, while the filter
        // itself still holds her id.
        QCOMPARE(forecast->filter().owner, u"u2"_s);
        QVERIFY(forecast->findChild<QPushButton *>(u"lead-stats"_s));
        QCOMPARE(m_server->unexpectedRequests(), QStringList());
    }

    void forecastStates()
    {
        signIn(u"ADMIN"_s);
        m_server->on(u"GET"_s, leadsPath, FakeReply::json(Json { { "error", "x" } }, 500));
        LeadForecastCard *forecast = showForecast();
        // Checked before the event loop has run, so the reply cannot have arrived yet.
        QVERIFY(forecast->findChild<QWidget *>(u"lead-forecast-loading"_s));
        QVERIFY(waitUntil([&] { return forecast->findChild<QLabel *>(u"lead-forecast-error"_s); }));
        QVERIFY(text(forecast, u"lead-forecast-error"_s)
                    .startsWith(u"Прогноз по обращениям недоступен: "_s));
        // The status code must not leak into the message that the user reads.
        QVERIFY(!text(forecast, u"lead-forecast-error"_s).contains(u"500"_s));

        // No open lead at all: neither filters nor figures.
        serveLeads(Json::array({ leadJson(u"w"_s, "WON", 100) }));
        m_container->invalidate(openLeadsProvider);
        QVERIFY(waitUntil([&] { return forecast->findChild<QLabel *>(u"lead-forecast-empty"_s); }));
        QCOMPARE(text(forecast, u"lead-forecast-empty"_s),
            u"Прогноз по обращениям: открытых обращений нет"_s);
        // With no open leads there is nothing to choose from, so the filter boxes must be gone and
        // not merely empty.
        QVERIFY(!forecast->findChild<QComboBox *>(u"forecast-owner"_s));
    }

    void cardsAreTheHeadsOnly()
    {
        signIn(u"MANAGER"_s);
        LeadForecastCard *forecast = showForecast();
        auto *cohort = new LeadCohortCard(*m_container, m_host.get());
        cohort->show();
        QCoreApplication::processEvents();
        // Both cards were told to show(), so it is the role that has to keep them hidden. They
        // must not ask the server either, which the empty request list proves.
        QVERIFY(!forecast->isVisible());
        QVERIFY(!cohort->isVisible());
        QVERIFY(m_server->requests().isEmpty());
    }

    void forecastOpensLeadsAndStatistics()
    {
        signIn(u"ADMIN"_s);
        serveLeads(Json::array({ leadJson(u"a"_s, "INQUIRY", 1000) }));
        LeadForecastCard *forecast = showForecast();
        QVERIFY(waitUntil([&] { return forecast->findChild<QLabel *>(u"lead-forecast-title"_s); }));
        QTest::mouseClick(requireChild<QLabel>(forecast, u"lead-forecast-title"_s), Qt::LeftButton);
        auto *leads = requireChild<LeadsScreen>(m_host.get(), u"leads-screen"_s);
        // Coming back reads the open leads again: the page may have changed them.
        // The card's read and the leads screen's own.
        QVERIFY(waitUntil([&] { return m_server->requests(u"GET"_s, leadsPath).size() == 2; }));
        // The baseline once both reads are in; going back has to add at least one more.
        const qsizetype reads = 2;
        // The signal is emitted directly, in place of pressing the screen's own way back.
        leads->backRequested();
        QVERIFY(waitUntil([&] {
            return !m_host->findChild<QWidget *>(u"leads-screen"_s)
                && m_server->requests(u"GET"_s, leadsPath).size() > reads;
        }));
        requireChild<QPushButton>(forecast, u"lead-stats"_s)->click();
        QVERIFY(m_host->findChild<QWidget *>(u"lead-stats-screen"_s));
    }

    void cohortCard()
    {
        signIn(u"ADMIN"_s);
        // From this day, 30 days reach back to 15 February 2024, a leap year, and 90 days to 17
        // December 2023. The server's answer below depends on the second date.
        m_clock->setNow(DateTime::local(2024, 3, 15, 9, 0));
        // The handler tells the two periods apart by the start of the range: the longer one fails
        // with 503, the other gets a small funnel of three rows.
        m_server->on(u"GET"_s, funnelPath, [](const RecordedRequest &request) {
            if (request.queryValue(u"from"_s)->startsWith(u"2023-12-17"_s))
                return FakeReply::json(Json { { "error", "x" } }, 503);
            return FakeReply::json(Json { { "cohortTotal", 3 }, { "lostCount", 1 },
                { "stages",
                    Json::array({ Json { { "code", "INQUIRY" }, { "reached", 3 },
                                      { "convFromPrev", nullptr } },
                        Json {
                            { "code", "CONTACTED" }, { "reached", 2 }, { "convFromPrev", 44.5 } },
                        Json {
                            { "code", "WON" }, { "reached", 1 }, { "convFromPrev", 50 } } }) } });
        });
        auto *cohort = new LeadCohortCard(*m_container, m_host.get());
        cohort->setGeometry(0, 0, 500, 400);
        cohort->show();
        QVERIFY(cohort->findChild<QWidget *>(u"lead-cohort-loading"_s));
        QVERIFY(waitUntil([&] { return cohort->findChild<QLabel *>(u"lead-cohort-summary"_s); }));
        QCOMPARE(text(cohort, u"lead-cohort-summary"_s),
            u"Пришло обращений: 3 · проиграно: 1 · заказ: 33,3 %"_s);
        QCOMPARE(text(cohort, u"lead-cohort-row-CONTACTED-reached"_s), u"2"_s);
        // 44.5 is shown as 45, so halves round up here; rounding to the even neighbour would give
        // 44.
        QCOMPARE(text(cohort, u"lead-cohort-row-CONTACTED-conv"_s), u"← 45 %"_s);
        // The first stage has no earlier one to convert from, and the server sends null. The label
        // is still there, only empty.
        QCOMPARE(text(cohort, u"lead-cohort-row-INQUIRY-conv"_s), QString());
        QCOMPARE(text(cohort, u"lead-cohort-note"_s),
            u"Этап засчитан, если обращение на нём было или дальше по журналу."_s);
        // Proves that the request carries the local midnight computed from the fake clock.
        QCOMPARE(m_server->requests(u"GET"_s, funnelPath).first().queryValue(u"from"_s),
            DateTime::local(2024, 2, 15).toIso8601());

        // 90 days ask for another range, whose failure stays on the card.
        requireChild<Chip>(cohort, u"cohort-period-days90"_s)->click();
        QVERIFY(waitUntil([&] { return cohort->findChild<QLabel *>(u"lead-cohort-error"_s); }));
        QVERIFY(
            text(cohort, u"lead-cohort-error"_s).startsWith(u"Воронка по когорте недоступна: "_s));
        // The chosen period stays selected although its request failed, so the chips agree with
        // the error on show.
        QVERIFY(requireChild<Chip>(cohort, u"cohort-period-days90"_s)->isChecked());
        QVERIFY(!requireChild<Chip>(cohort, u"cohort-period-days30"_s)->isChecked());
        QCOMPARE(m_server->unexpectedRequests(), QStringList());
    }

    void dashboardRefreshReadsOpenLeadsAgain()
    {
        signIn(u"ADMIN"_s);
        // The dashboard reads these as well; empty answers are enough, as only the two lead cards
        // matter here.
        m_server->on(u"GET"_s, u"/api/analytics/dashboard"_s, FakeReply::json(Json::object()));
        m_server->on(u"GET"_s, u"/api/analytics/sales/chart"_s, FakeReply::json(Json::array()));
        m_server->on(u"GET"_s, u"/api/analytics/orders/funnel"_s, FakeReply::json(Json::array()));
        // A cohort of zero leads brings up the card's empty text, which the wait below uses as its
        // sign that the card is ready.
        m_server->on(u"GET"_s, funnelPath,
            FakeReply::json(Json { { "cohortTotal", 0 }, { "stages", Json::array() } }));
        serveLeads(Json::array({ leadJson(u"a"_s, "INQUIRY", 1000) }));
        auto *dashboard = new DashboardScreen(*m_container, m_host.get());
        dashboard->resize(800, 1200);
        dashboard->show();
        QVERIFY(waitUntil([&] {
            return dashboard->findChild<QLabel *>(u"lead-forecast-weighted"_s)
                && dashboard->findChild<QLabel *>(u"lead-cohort-empty"_s);
        }));
        // Below the figures, the forecast and then the cohort.
        auto *forecast = requireChild<QWidget>(dashboard, u"lead-forecast-card"_s);
        auto *cohort = requireChild<QWidget>(dashboard, u"lead-cohort-card"_s);
        QVERIFY(requireChild<QWidget>(dashboard, u"dashboard-summary"_s)->y() < forecast->y());
        QVERIFY(forecast->y() < cohort->y());
        QVERIFY(cohort->y() < requireChild<QWidget>(dashboard, u"dashboard-sales"_s)->y());
        QCOMPARE(text(dashboard, u"lead-cohort-empty"_s), u"За период обращений не пришло."_s);

        // Two leads of 1000 kopecks at 5 % weigh 50 each, 1,00 BYN together. The wait below
        // therefore ends only when the new list has been read and shown.
        serveLeads(
            Json::array({ leadJson(u"a"_s, "INQUIRY", 1000), leadJson(u"b"_s, "INQUIRY", 1000) }));
        requireChild<QToolButton>(dashboard, u"dashboard-refresh"_s)->click();
        QVERIFY(waitUntil(
            [&] { return text(dashboard, u"lead-forecast-weighted"_s) == u"1,00 BYN"_s; }));
        QCOMPARE(m_server->requests(u"GET"_s, leadsPath).size(), 2);
        // The refresh reads the open leads a second time but leaves the cohort's funnel at its
        // first read.
        QCOMPARE(m_server->requests(u"GET"_s, funnelPath).size(), 1);

        // F5 is the desktop's pull to refresh, once the cool-down is over.
        QVERIFY(waitUntil([&] {
            // The cool-down runs on the fake clock, so it is pushed on by a second at each poll
            // until the dashboard is ready to refresh again.
            m_clock->advance(1s);
            return !dashboard->isRefreshing();
        }));
        // Keyboard focus and shortcuts work only in an active window, so the host is activated
        // before the key is sent.
        m_host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        auto *chip = requireChild<QWidget>(dashboard, u"period-30d"_s);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_F5);
        QVERIFY(waitUntil([&] { return m_server->requests(u"GET"_s, leadsPath).size() == 3; }));
        // F5 behaves like the button: a third read of the leads and still a single one of the
        // funnel.
        QCOMPARE(m_server->requests(u"GET"_s, funnelPath).size(), 1);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after it, as the
// last line does; without that the test slots would have no meta-object.
LAPIDOR_TEST_MAIN(TestLeadsKanban)
} // namespace tst_leads_kanban
#include "tst_leads_kanban.moc"
