#include "core/widgets/lazy_column.h"
#include "features/leads/domain/lead_codes.h"
#include "features/leads/presentation/leads_kanban.h"
#include "support/fake_clock.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(lapidor::LeadStage)

namespace tst_leads_kanban {

namespace {

Lead boardLead(const QString &id, LeadStage stage, const QString &name = QString())
{
    Lead lead;
    lead.id = id;
    lead.contactName = name.isEmpty() ? u"Клиент "_s + id : name;
    lead.stage = stage;
    lead.receivedAt = DateTime::local(2026, 3, 2, 9, 0);
    return lead;
}

QCoro::Task<void> noTask()
{
    co_return;
}

} // namespace

class TestLeadsKanban : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<QWidget> m_host;
    LeadsKanban *m_board = nullptr;
    QList<std::pair<QString, LeadStage>> m_moves;
    QStringList m_opened;

    LeadsKanban *showBoard(QList<Lead> leads)
    {
        m_board = new LeadsKanban(
            m_clock, std::move(leads),
            [this](Lead lead, LeadStage stage) {
                m_moves.append({ lead.id, stage });
                return noTask();
            },
            [this](const Lead &lead) { m_opened.append(lead.id); },
            [](const Lead &lead, QWidget *parent) -> QWidget * {
                auto *mark = new QLabel(u"mark "_s + lead.id, parent);
                mark->setObjectName(u"mark"_s);
                return mark;
            },
            m_host.get());
        m_board->resize(m_host->size());
        m_board->show();
        QCoreApplication::processEvents();
        return m_board;
    }

    QWidget *card(const QString &id)
    {
        return requireChild<QWidget>(m_board, u"kanban-card-"_s + id);
    }

    QWidget *column(LeadStage stage)
    {
        return requireChild<QWidget>(m_board, u"kanban-column-"_s + leadStageCode(stage));
    }

    // A point over the column in the card's coordinates: the card keeps the mouse while held.
    static QPoint over(QWidget *card, QWidget *target)
    {
        return card->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, 120)));
    }

    // Holds the card long enough to lift it, carries it over target and lets it go there.
    void drag(QWidget *card, QWidget *target, bool release = true)
    {
        const QPoint grab(20, 10);
        QTest::mousePress(card, Qt::LeftButton, {}, grab);
        m_clock->advance(LeadsKanban::holdToDrag);
        QTest::mouseMove(card, over(card, target));
        if (release)
            QTest::mouseRelease(card, Qt::LeftButton, {}, over(card, target));
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 2, 12, 0));
        m_host = std::make_unique<QWidget>();
        // Wide enough for every column, so a drag need not scroll the row.
        m_host->resize(7 * (LeadsKanban::columnWidth + 12) + 40, 700);
        m_host->show();
        m_moves.clear();
        m_opened.clear();
    }

    void cleanup()
    {
        m_host.reset();
        m_board = nullptr;
    }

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
        QTest::newRow("design ↛ won, the order closes it")
            << LeadStage::design << LeadStage::won << false;
        QTest::newRow("lost ↛ itself") << LeadStage::lost << LeadStage::lost << false;
    }

    void dropRules()
    {
        QFETCH(LeadStage, from);
        QFETCH(LeadStage, to);
        QFETCH(bool, allowed);
        QCOMPARE(canDropLead(boardLead(u"L1"_s, from), to), allowed);
    }

    void columnsInFunnelOrderWithoutWon()
    {
        Lead interested = boardLead(u"A"_s, LeadStage::inquiry, u"Анна"_s);
        interested.interest = u"Памятник"_s;
        interested.source = LeadSource::site;
        Lead lost = boardLead(u"L"_s, LeadStage::lost, u"Лев"_s);
        lost.lostReason = LostReason::price;
        showBoard({ interested, boardLead(u"B"_s, LeadStage::inquiry), lost,
            boardLead(u"W"_s, LeadStage::won) });

        QStringList names;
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
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-win-QUALIFIED"_s)->text(), u"30%"_s);
        QVERIFY(!m_board->findChild<QWidget *>(u"kanban-card-W"_s));
        QCOMPARE(requireChild<LazyColumn>(m_board, u"kanban-cards-DESIGN"_s)->itemCount(), 0);

        // Cards keep the order of the list; the subtitle joins source, interest and reason.
        const auto *inquiry = requireChild<LazyColumn>(m_board, u"kanban-cards-INQUIRY"_s);
        QVERIFY(card(u"A"_s)->y() < card(u"B"_s)->y());
        QCOMPARE(card(u"A"_s)->parentWidget(), card(u"B"_s)->parentWidget());
        QVERIFY(inquiry->isAncestorOf(card(u"A"_s)));
        QCOMPARE(labelTexts(card(u"A"_s)),
            QStringList(
                { u"Анна"_s, leadSourceLabel(LeadSource::site) + u" · Памятник"_s, u"mark A"_s }));
        QCOMPARE(labelTexts(card(u"L"_s)),
            QStringList({ u"Лев"_s,
                leadSourceLabel(LeadSource::phone) + u" · "_s + lostReasonLabel(LostReason::price),
                u"mark L"_s }));
    }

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
        drag(held, column(LeadStage::contacted), false);
        // Lifted: a picture follows the pointer and the card stays behind, faded.
        QVERIFY(requireChild<QWidget>(m_board, u"kanban-drag"_s)->isVisible());
        auto *faded = qobject_cast<QGraphicsOpacityEffect *>(held->graphicsEffect());
        QVERIFY(faded);
        QCOMPARE(faded->opacity(), 0.3);
        QCOMPARE(column(LeadStage::contacted)->property("hover").toInt(), 1);
        QCOMPARE(m_board->draggedLead()->id, u"A"_s);

        QTest::mouseRelease(held, Qt::LeftButton, {}, over(held, column(LeadStage::contacted)));
        QCoreApplication::processEvents();
        QCOMPARE(
            m_moves, (QList<std::pair<QString, LeadStage>> { { u"A"_s, LeadStage::contacted } }));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!m_board->findChild<QWidget *>(u"kanban-drag"_s));
        QVERIFY(!held->graphicsEffect());
        QCOMPARE(column(LeadStage::contacted)->property("hover").toInt(), 0);
    }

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
        QCOMPARE(column(onto)->property("hover").toInt(), 2);
        QTest::mouseRelease(held, Qt::LeftButton, {}, over(held, column(onto)));
        QCoreApplication::processEvents();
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
        m_clock->advance(LeadsKanban::holdToDrag - 1ms);
        QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(20, 10));
        m_clock->advance(1s);
        QVERIFY(!m_board->draggedLead());
        QCOMPARE(m_opened, QStringList({ u"A"_s }));

        // Moved away before the hold is over: no long press either.
        QTest::mousePress(held, Qt::LeftButton, {}, QPoint(20, 10));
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
        QTest::keyClick(held, Qt::Key_Escape);
        QVERIFY(!m_board->draggedLead());
        QTest::mouseRelease(held, Qt::LeftButton, {}, over(held, column(LeadStage::contacted)));
        QCoreApplication::processEvents();
        QVERIFY(m_moves.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    void setLeadsRebuildsTheColumns()
    {
        showBoard({ boardLead(u"A"_s, LeadStage::inquiry) });
        m_board->setLeads({ boardLead(u"A"_s, LeadStage::contacted) });
        QCoreApplication::processEvents();
        QCOMPARE(requireChild<QLabel>(m_board, u"kanban-title-INQUIRY"_s)->text(),
            leadStageLabel(LeadStage::inquiry) + u" · 0"_s);
        QVERIFY(requireChild<QWidget>(m_board, u"kanban-cards-CONTACTED"_s)
                    ->isAncestorOf(card(u"A"_s)));
    }
};

LAPIDOR_TEST_MAIN(TestLeadsKanban)
} // namespace tst_leads_kanban
#include "tst_leads_kanban.moc"
