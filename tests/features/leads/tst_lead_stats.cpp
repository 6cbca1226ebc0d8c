#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/state_view.h"
#include "features/leads/domain/lead_stats.h"
#include "features/leads/presentation/lead_stats_providers.h"
#include "features/leads/presentation/lead_stats_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/test_main.h"

#include <QLabel>
#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_lead_stats {

namespace {

DateTime may(int day, int hour, int minute = 0, int second = 0)
{
    return DateTime::local(2024, 5, day, hour, minute, second);
}

LeadLogEntry ownerEntry(const DateTime &at, std::optional<QString> from, std::optional<QString> to,
    std::optional<QString> toName = std::nullopt)
{
    LeadLogEntry entry;
    entry.kind = LeadLogKind::owner;
    entry.at = at;
    entry.from = std::move(from);
    entry.fromName = entry.from ? std::optional(*entry.from + u" имя"_s) : std::nullopt;
    entry.to = std::move(to);
    entry.toName
        = toName ? toName : (entry.to ? std::optional(*entry.to + u" имя"_s) : std::nullopt);
    return entry;
}

LeadLogEntry stageEntry(const DateTime &at, const QString &to, std::optional<QString> reason = {})
{
    LeadLogEntry entry;
    entry.kind = LeadLogKind::stage;
    entry.at = at;
    entry.to = to;
    entry.reason = std::move(reason);
    return entry;
}

Lead lead(const DateTime &received, std::optional<QString> owner = std::nullopt,
    QList<LeadLogEntry> history = {}, LeadStage stage = LeadStage::inquiry)
{
    Lead result;
    result.id = u"l"_s + QString::number(received.microsecondsSinceEpoch());
    result.contactName = u"Клиент"_s;
    result.receivedAt = received;
    result.ownerId = owner;
    result.ownerName = owner ? std::optional(*owner + u" имя"_s) : std::nullopt;
    result.history = std::move(history);
    result.stage = stage;
    return result;
}

// The whole May of 2024, evaluated on 20 May at noon.
LeadStatsReport mayStats(const QList<Lead> &leads)
{
    return buildLeadStats(leads, may(1, 0), may(20, 12), LeadSlaSettings {}, may(21, 0));
}

// received/handedOver/qualified/won/lost/inTime/overdue and the touch minutes of a row.
QString figures(const ManagerStats *row)
{
    if (!row)
        return u"none"_s;
    QStringList minutes;
    for (int m : row->touchMinutes)
        minutes.append(QString::number(m));
    return u"%1/%2/%3/%4/%5/%6/%7 [%8]"_s.arg(row->received)
        .arg(row->handedOver)
        .arg(row->qualified)
        .arg(row->won)
        .arg(row->lost())
        .arg(row->inTime)
        .arg(row->overdueUntouched)
        .arg(minutes.join(u','));
}

Json leadJson(const QString &id, const QString &received, const char *owner)
{
    return Json { { "id", id }, { "contactName", "Клиент" }, { "stage", "WON" },
        { "source", "PHONE" }, { "ownerId", owner }, { "ownerName", "Борис" },
        { "receivedAt", received }, { "firstTouchAt", nullptr },
        { "history",
            Json::array({ Json { { "kind", "STAGE" }, { "at", received }, { "from", "DESIGN" },
                { "to", "WON" }, { "by", owner } } }) } };
}

} // namespace

class TestLeadStats : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<LeadStatsScreen> m_screen;

    void openScreen()
    {
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
                secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                authProvider.overrideWith(
                    [] { return std::make_shared<FixedAuth>(signedInAs(u"ADMIN"_s)); }),
            },
            noRetry);
        m_screen = std::make_unique<LeadStatsScreen>(*m_container);
        m_screen->resize(800, 900);
        m_screen->show();
    }

    QStringList cardTexts(const QString &cardName, const QString &line) const
    {
        QStringList texts;
        for (Card *card : m_screen->findChildren<Card *>(cardName)) {
            if (!card->isVisibleTo(m_screen.get()))
                continue;
            auto *label = card->findChild<QLabel *>(line);
            texts.append(label ? label->text() : QString());
        }
        return texts;
    }

    // Cards laid out again while the page is shown (the settings came) appear only on the
    // event loop's next turn: wait for them, not only for the scroll area.
    void waitForReport() const
    {
        QTRY_VERIFY(m_screen->findChild<QWidget *>(u"lead-stats-scroll"_s)->isVisible());
        QTRY_COMPARE(cardTexts(u"lead-stats-team"_s, u"stats-name"_s).size(), 1);
    }

    QStringList touchedSinceAsked() const
    {
        QStringList since;
        for (const RecordedRequest &request : m_server->requests(u"GET"_s, u"/api/leads"_s))
            since.append(request.queryValue(u"touchedSince"_s).value_or(QString()));
        return since;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Day arithmetic is local: a zone with daylight saving.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>(may(20, 12));
        m_server->on(u"GET"_s, "/api/settings/leadSla",
            FakeReply::json(Json { { "value",
                Json { { "firstTouchMinutes", 15 }, { "workStartHour", 9 },
                    { "workEndHour", 18 } } } }));
    }

    void cleanup()
    {
        m_screen.reset();
        m_container.reset();
        QCOMPARE(m_server->unexpectedRequests(), QStringList());
        m_server.reset();
    }

    // ---- Rules ----

    void periodRanges_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<DateTime>("from");
        QTest::addColumn<DateTime>("to");
        QTest::newRow("week, 3 March of a common year")
            << int(StatsPeriod::week) << DateTime::local(2023, 3, 3, 15)
            << DateTime::local(2023, 2, 25) << DateTime::local(2023, 3, 4);
        QTest::newRow("week, 3 March of a leap year")
            << int(StatsPeriod::week) << DateTime::local(2024, 3, 3, 0, 0, 1)
            << DateTime::local(2024, 2, 26) << DateTime::local(2024, 3, 4);
        QTest::newRow("30 days over the year's end")
            << int(StatsPeriod::month30) << DateTime::local(2024, 1, 10, 23, 59)
            << DateTime::local(2023, 12, 12) << DateTime::local(2024, 1, 11);
        QTest::newRow("this month on its first day")
            << int(StatsPeriod::thisMonth) << DateTime::local(2024, 5, 1, 8)
            << DateTime::local(2024, 5, 1) << DateTime::local(2024, 5, 2);
        QTest::newRow("last day of the month")
            << int(StatsPeriod::thisMonth) << DateTime::local(2024, 3, 31, 8)
            << DateTime::local(2024, 3, 1) << DateTime::local(2024, 4, 1);
    }

    void periodRanges()
    {
        QFETCH(int, period);
        QFETCH(DateTime, now);
        QFETCH(DateTime, from);
        QFETCH(DateTime, to);
        const auto range = statsPeriodRange(StatsPeriod(period), now);
        QCOMPARE(range.first, from);
        QCOMPARE(range.second, to);
    }

    void ownerAtTheInstant_data()
    {
        QTest::addColumn<Lead>("subject");
        QTest::addColumn<DateTime>("instant");
        QTest::addColumn<QString>("owner");
        const QList<LeadLogEntry> changes { ownerEntry(may(3, 10), u"a"_s, u"b"_s),
            ownerEntry(may(3, 12), u"b"_s, std::nullopt) };
        QTest::newRow("no owner entries") << lead(may(3, 9), u"c"_s) << may(1, 0) << u"c"_s;
        QTest::newRow("before the first change")
            << lead(may(3, 9), u"x"_s, changes) << may(3, 9, 59) << u"a"_s;
        QTest::newRow("at the change") << lead(may(3, 9), u"x"_s, changes) << may(3, 10) << u"b"_s;
        QTest::newRow("after the release")
            << lead(may(3, 9), u"x"_s, changes) << may(3, 13) << QString();
    }

    void ownerAtTheInstant()
    {
        QFETCH(Lead, subject);
        QFETCH(DateTime, instant);
        QFETCH(QString, owner);
        QCOMPARE(ownerAt(subject, instant).id.value_or(QString()), owner);
    }

    void creditedToTheOwnerOfTheMoment_data()
    {
        QTest::addColumn<QList<Lead>>("leads");
        QTest::addColumn<QStringList>("rows"); // id=figures, "team=" last

        // No owner entries: everything goes to the current owner.
        Lead plain = lead(may(3, 10), u"a"_s,
            { stageEntry(may(4, 10), u"QUALIFIED"_s), stageEntry(may(5, 10), u"WON"_s) },
            LeadStage::won);
        plain.firstTouchAt = may(3, 10, 59, 59);
        QTest::newRow("no owner entries")
            << QList<Lead> { plain }
            << QStringList { u"a=1/0/1/1/0/0/0 [59]"_s, u"team=1/0/1/1/0/0/0 [59]"_s };

        // An entry at the very receipt: owner at receipt and a hand-over too.
        Lead atReceipt = lead(may(3, 10), u"b"_s, { ownerEntry(may(3, 10), u"a"_s, u"b"_s) });
        atReceipt.firstTouchAt = may(3, 9);
        QTest::newRow("entry at receipt")
            << QList<Lead> { atReceipt }
            << QStringList { u"b=1/1/0/0/0/1/0 [0]"_s, u"team=1/1/0/0/0/1/0 [0]"_s };

        // Came without owner, taken by a, handed to b: a received it (and missed its deadline,
        // when nobody owned it yet), b was handed it.
        Lead unowned = lead(may(3, 10), u"b"_s,
            { ownerEntry(may(3, 11), std::nullopt, u"a"_s),
                ownerEntry(may(3, 13), u"a"_s, u"b"_s) });
        QTest::newRow("received without owner")
            << QList<Lead> { unowned }
            << QStringList { u"a=1/0/0/0/0/0/1 []"_s, u"b=0/1/0/0/0/0/0 []"_s,
                   u"team=1/1/0/0/0/0/1 []"_s };

        // Received before the period, its first assignment in it: still no hand-over.
        Lead early = lead(DateTime::local(2024, 4, 30, 23), u"a"_s,
            { ownerEntry(may(1, 9), std::nullopt, u"a"_s), stageEntry(may(2, 9), u"WON"_s),
                stageEntry(may(2, 10), u"DESIGN"_s), stageEntry(may(2, 11), u"WON"_s) },
            LeadStage::won);
        QTest::newRow("won twice, receipt before the period")
            << QList<Lead> { early }
            << QStringList { u"a=0/0/1/2/0/0/0 []"_s, u"team=0/0/1/2/0/0/0 []"_s };

        // Losses by reason, an unknown code as other; closed leads are never overdue.
        Lead lostPrice = lead(
            may(3, 10), u"a"_s, { stageEntry(may(3, 11), u"LOST"_s, u"PRICE"_s) }, LeadStage::lost);
        Lead lostOdd = lead(
            may(4, 10), u"a"_s, { stageEntry(may(4, 11), u"LOST"_s, u"ODD"_s) }, LeadStage::lost);
        QTest::newRow("losses") << QList<Lead> { lostPrice,
            lostOdd } << QStringList { u"a=2/0/0/0/2/0/0 []"_s, u"team=2/0/0/0/2/0/0 []"_s };

        // Overdue: only past the deadline, and to the owner at the deadline.
        Lead overdue
            = lead(may(20, 11, 30), u"a"_s, { ownerEntry(may(20, 11, 40), u"a"_s, u"b"_s) });
        Lead notYet = lead(may(20, 11, 50), u"a"_s);
        QTest::newRow("overdue to the owner at the deadline")
            << QList<Lead> { overdue, notYet }
            << QStringList { u"a=2/0/0/0/0/0/0 []"_s, u"b=0/1/0/0/0/0/1 []"_s,
                   u"team=2/1/0/0/0/0/1 []"_s };

        // Touch limits: at 07:30 the limit is 150 minutes.
        Lead night = lead(may(3, 7, 30), u"a"_s);
        night.firstTouchAt = may(3, 10);
        Lead late = lead(may(3, 12), u"a"_s);
        late.firstTouchAt = may(3, 12, 16);
        QTest::newRow("limits") << QList<Lead> { night, late }
                                << QStringList { u"a=2/0/0/0/0/1/0 [150,16]"_s,
                                       u"team=2/0/0/0/0/1/0 [150,16]"_s };
    }

    void creditedToTheOwnerOfTheMoment()
    {
        QFETCH(QList<Lead>, leads);
        QFETCH(QStringList, rows);
        const LeadStatsReport report = mayStats(leads);
        QStringList seen;
        for (const ManagerStats &row : report.managers)
            seen.append(row.ownerId.value_or(u"-"_s) + u'=' + figures(&row));
        seen.append(u"team="_s + figures(&report.team));
        QCOMPARE(seen, rows);
    }

    void rowsNamedAndOrdered()
    {
        QList<Lead> leads {
            lead(may(3, 10), u"z"_s, { ownerEntry(may(3, 10), std::nullopt, u"z"_s, u"Анна"_s) }),
            lead(may(3, 10), u"y"_s, { ownerEntry(may(3, 10), std::nullopt, u"y"_s, u"Анна"_s) }),
            lead(may(3, 10), u"b"_s, { ownerEntry(may(3, 10), std::nullopt, u"b"_s, u"анна"_s) }),
            lead(may(3, 10), u"q"_s, { ownerEntry(may(3, 10), std::nullopt, u"q"_s, u""_s) }),
            lead(may(3, 10)),
        };
        leads[3].ownerName.reset();
        const LeadStatsReport report = mayStats(leads);
        QStringList names;
        for (const ManagerStats &row : report.managers)
            names.append(row.name + u'#' + row.ownerId.value_or(u"-"_s));
        // Code units: capitals before small letters; same names keep two rows.
        QCOMPARE(names,
            QStringList({ u"Анна#y"_s, u"Анна#z"_s, u"Сотрудник#q"_s, u"анна#b"_s,
                u"Без ответственного#-"_s }));
        QCOMPARE(report.team.name, u"Команда"_s);
        QVERIFY(!report.team.ownerId);
        QCOMPARE(report.team.received, 5);
    }

    void derivedFigures_data()
    {
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<int>("median");
        QTest::newRow("one") << QList<int> { 10 } << 10;
        QTest::newRow("two round up") << QList<int> { 3, 4 } << 4;
        QTest::newRow("four") << QList<int> { 5, 1, 3, 2 } << 3;
        QTest::newRow("odd unsorted") << QList<int> { 9, 1, 4 } << 4;
    }

    void derivedFigures()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(int, median);
        ManagerStats row;
        QVERIFY(!row.firstTouchMedian());
        QVERIFY(!row.inTimeRate());
        QVERIFY(!row.qualifiedRate());
        QVERIFY(!row.wonRate());
        row.touchMinutes = minutes;
        QCOMPARE(row.firstTouchMedian(), std::optional(median));
    }

    // ---- Screen ----

    void screenShowsTeamAndManagers()
    {
        m_server->on(u"GET"_s, "/api/leads",
            FakeReply::json(Json { { "items",
                Json::array({ leadJson(u"l1"_s, u"2024-05-10T10:00:00.000"_s, "u2"),
                    leadJson(u"l2"_s, u"2024-05-11T10:00:00.000"_s, "u2") }) } }));
        openScreen();
        waitForReport();

        QCOMPARE(cardTexts(u"lead-stats-team"_s, u"stats-name"_s), QStringList({ u"Команда"_s }));
        QCOMPARE(cardTexts(u"lead-stats-manager"_s, u"stats-name"_s), QStringList({ u"Борис"_s }));
        QCOMPARE(cardTexts(u"lead-stats-team"_s, u"stats-counts"_s),
            QStringList(
                { u"Пришло 2 · передано 0 · выяснено 2 (100 %) · в заказ 2 (100 %) · проиграно 0"_s }));
        QCOMPARE(cardTexts(u"lead-stats-team"_s, u"stats-touch"_s),
            QStringList({ u"Первый ответ: нет данных"_s }));
        QVERIFY(!m_screen->findChild<ListTile *>(u"lead-stats-empty"_s));
        // Opened at 30 days: from midnight of 21 April.
        QCOMPARE(touchedSinceAsked(), QStringList({ u"2024-04-21T00:00:00.000"_s }));

        auto *week = m_screen->findChild<Chip *>(u"lead-stats-period-week"_s);
        QVERIFY(m_screen->findChild<Chip *>(u"lead-stats-period-month30"_s)->isChecked());
        QTest::mouseClick(week, Qt::LeftButton);
        QVERIFY(week->isChecked());
        QTRY_COMPARE(touchedSinceAsked().size(), 2);
        QCOMPARE(touchedSinceAsked().constLast(), u"2024-05-14T00:00:00.000"_s);
        waitForReport();

        // The same start again reads nothing new.
        m_clock->setNow(may(20, 23, 59));
        m_screen->hide();
        m_screen->show();
        QCOMPARE(touchedSinceAsked().size(), 2);
        // A new day moves the start.
        m_clock->setNow(may(21, 0, 1));
        m_screen->hide();
        m_screen->show();
        QTRY_COMPARE(touchedSinceAsked().size(), 3);
        QCOMPARE(touchedSinceAsked().constLast(), u"2024-05-15T00:00:00.000"_s);
    }

    void screenCardLines()
    {
        // 3 touched of 3 received: 10, 135 and 2 minutes; one lost twice for price, once other.
        Json touched = leadJson(u"l1"_s, u"2024-05-10T10:00:00.000"_s, "u2");
        touched["stage"] = "INQUIRY";
        touched["history"] = Json::array();
        Json second = touched;
        second["id"] = "l2";
        second["firstTouchAt"] = "2024-05-10T12:15:00.000";
        touched["firstTouchAt"] = "2024-05-10T10:10:00.000";
        Json third = touched;
        third["id"] = "l3";
        third["firstTouchAt"] = "2024-05-10T10:02:00.000";
        Json untouched = touched;
        untouched["id"] = "l4";
        untouched["firstTouchAt"] = nullptr;
        Json lost = leadJson(u"l5"_s, u"2024-04-01T10:00:00.000"_s, "u2");
        lost["stage"] = "LOST";
        lost["history"] = Json::array({ Json { { "kind", "STAGE" }, { "at", "2024-05-02T10:00:00" },
                                            { "to", "LOST" }, { "reason", "OTHER" } },
            Json { { "kind", "STAGE" }, { "at", "2024-05-03T10:00:00" }, { "to", "LOST" },
                { "reason", "PRICE" } },
            Json { { "kind", "STAGE" }, { "at", "2024-05-04T10:00:00" }, { "to", "LOST" },
                { "reason", "PRICE" } } });
        m_server->on(u"GET"_s, "/api/leads",
            FakeReply::json(
                Json { { "items", Json::array({ touched, second, third, untouched, lost }) } }));
        openScreen();
        waitForReport();
        QCOMPARE(cardTexts(u"lead-stats-manager"_s, u"stats-touch"_s),
            QStringList({ u"Первый ответ: медиана 10 мин, в срок 67 %"_s }));
        QCOMPARE(cardTexts(u"lead-stats-manager"_s, u"stats-overdue"_s),
            QStringList({ u"Без ответа после срока: 1"_s }));
        QCOMPARE(cardTexts(u"lead-stats-manager"_s, u"stats-reasons"_s),
            QStringList({ u"Причины: Не устроила цена 2, Другое 1"_s }));
        QCOMPARE(cardTexts(u"lead-stats-team"_s, u"stats-counts"_s),
            QStringList(
                { u"Пришло 4 · передано 0 · выяснено 0 (0 %) · в заказ 0 (—) · проиграно 3"_s }));
    }

    void screenWithoutEventsOrLeads()
    {
        m_server->onSequence(u"GET"_s, "/api/leads",
            { FakeReply::json(Json { { "message", "сбой" } }, 503),
                FakeReply::json(Json { { "items", Json::array() } }) });
        openScreen();
        auto *state = m_screen->findChild<StateView *>(u"lead-stats-state"_s);
        QTRY_COMPARE(state->state(), StateView::State::Error);
        QVERIFY(state->title().startsWith(u"Обращения не загрузились: "_s));
        QVERIFY(!state->title().contains(u"BackendApiException"_s));
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(m_screen->findChild<ListTile *>(u"lead-stats-empty"_s));
        QCOMPARE(cardTexts(u"lead-stats-team"_s, u"stats-counts"_s),
            QStringList(
                { u"Пришло 0 · передано 0 · выяснено 0 (—) · в заказ 0 (—) · проиграно 0"_s }));
    }
};

LAPIDOR_TEST_MAIN(TestLeadStats)
} // namespace tst_lead_stats
#include "tst_lead_stats.moc"
