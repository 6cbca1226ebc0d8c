/*
 * Pins down how loosely typed analytics answers become plain values and display texts. Data-driven
 * tests feed JSON or CSV text through the parsing functions and compare the results with values
 * fixed in their rows, while the others check literal input in place. The cases share no fixture,
 * so their order does not matter. Together they set one rule: input of the wrong type yields zero,
 * an empty text or a skipped element.
 */
#include "core/utils/money_text.h"
#include "features/analytics/domain/analytics_records.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_analytics_records {

class TestAnalyticsRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsNumbersTolerantly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::newRow("integer") << u"12"_s << 12 << 12.0;
        QTest::newRow("real truncates") << u"3.9"_s << 3 << 3.9;
        QTest::newRow("negative real") << u"-3.9"_s << -3 << -3.9;
        QTest::newRow("whole text") << u"\"12\""_s << 12 << 12.0;
        // Text is not read like a number here: the real 3.9 truncates to 3, but the text "1500.5"
        // is not a whole number, so the int reader gives 0 while the double reader gives 1500.5.
        QTest::newRow("decimal text") << u"\"1500.5\""_s << 0 << 1500.5;
        QTest::newRow("letters") << u"\"abc\""_s << 0 << 0.0;
        QTest::newRow("empty text") << u"\"\""_s << 0 << 0.0;
        QTest::newRow("null") << u"null"_s << 0 << 0.0;
        QTest::newRow("object") << u"{\"a\":1}"_s << 0 << 0.0;
        // Infinity must not get through as a double, or it would spread into sums and chart
        // scales.
        QTest::newRow("infinity text") << u"\"Infinity\""_s << 0 << 0.0;
        // A value beyond the int range stops at the int maximum, since converting it directly
        // would be undefined behaviour in C++.
        QTest::newRow("huge") << u"1e300"_s << std::numeric_limits<int>::max() << 1e300;
    }
    void readsNumbersTolerantly()
    {
        QFETCH(QString, json);
        QFETCH(int, asInt);
        QFETCH(double, asDouble);
        const Json value = Json::parse(json.toStdString());
        QCOMPARE(analyticsInt(value), asInt);
        QCOMPARE(analyticsDouble(value), asDouble);
    }

    void summaryFromLooseAnswer_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("customers");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("period");
        QTest::newRow("texts and nulls")
            << uR"({"orders":{"total":"12"},"customers":3.9,"catalogItems":null,
                    "payments":{"totalAmount":"1500.5"}})"_s
            << 12 << 3 << 0 << u"1\u00A0500,50 BYN"_s << u"7d"_s;
        // A number where an object is expected counts as a missing section, so both figures fall
        // to zero.
        QTest::newRow("orders not an object")
            << uR"({"orders":5,"payments":7,"period":"90d"})"_s << 0 << 0 << 0
            << u"0,00 BYN"_s << u"90d"_s;
        QTest::newRow("millions") << uR"({"payments":{"totalAmount":1234567.5},"period":null})"_s
                                  << 0 << 0 << 0 << u"1\u00A0234\u00A0567,50 BYN"_s << u"7d"_s;
    }
    void summaryFromLooseAnswer()
    {
        QFETCH(QString, json);
        // The second argument is the fallback period: a missing or null "period" gives 7d, while
        // "90d" in the answer wins over it.
        const DashboardSummary s = dashboardSummaryFromJson(Json::parse(json.toStdString()), u"7d"_s);
        QTEST(s.totalOrders, "orders");
        QCOMPARE(s.recentOrders, s.totalOrders);
        QTEST(s.totalCustomers, "customers");
        QTEST(s.totalCatalogItems, "items");
        QTEST(formatMoneyExact(s.revenue), "money");
        QTEST(s.period, "period");
    }

    void listsSkipNonObjects()
    {
        // The bare 3 is dropped, but objects with a bad date stay: null becomes an empty text, the
        // number 17 becomes "17", and a missing amount becomes 0.
        const auto points = salesPointsFromJson(Json::parse(
            R"([{"date":"2024-05-17T00:00:00Z","amount":"10.5"},3,{"date":null},{"date":17}])"));
        QCOMPARE(points, (QList<SalesPoint> { { u"2024-05-17T00:00:00Z"_s, 10.5 }, { QString(), 0 },
                             { u"17"_s, 0 } }));
        // A step without a status is kept with an empty one, and its count 1.7 truncates to 1.
        const auto steps = funnelStepsFromJson(
            Json::parse(R"([{"status":"NEW","count":"3"},"x",{"count":1.7}])"));
        QCOMPARE(steps, (QList<FunnelStep> { { u"NEW"_s, 3 }, { QString(), 1 } }));
    }

    void labelsAndPeriods()
    {
        QCOMPARE(salesBarLabel(u"2024-05-17T00:00:00Z"_s), u"05-17"_s);
        // Text that is not an ISO date passes through unchanged.
        QCOMPARE(salesBarLabel(u"17.05"_s), u"17.05"_s);
        QCOMPARE(funnelStatusLabel(u"PRODUCING"_s), u"В производстве"_s);
        QCOMPARE(funnelStatusLabel(u"ARCHIVED"_s), u"ARCHIVED"_s);
        QCOMPARE(sanitizeDashboardPeriod(u"7d"_s), u"7d"_s);
        QCOMPARE(sanitizeDashboardPeriod(u"90d"_s), u"90d"_s);
        QCOMPARE(sanitizeDashboardPeriod(QString()), u"30d"_s);
        // The match is case-sensitive, so "7D" falls back to 30d just as an empty period does.
        QCOMPARE(sanitizeDashboardPeriod(u"7D"_s), u"30d"_s);
        QCOMPARE(formatAnalyticsCount(1234567), u"1\u00A0234\u00A0567"_s);
        QCOMPARE(formatAnalyticsCount(999), u"999"_s);
        QCOMPARE(dashboardPeriodLabel(u"7d"_s), u"7 дней"_s);
        QCOMPARE(dashboardPeriodLabel(u"30d"_s), u"30 дней"_s);
        QCOMPARE(dashboardPeriodLabel(u"90d"_s), u"90 дней"_s);
    }

    void countsCsvDataRows_data()
    {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<int>("rows");
        // Three line feeds, two data rows: the header is not counted, and the final feed opens no
        // further row.
        QTest::newRow("header and two rows, trailing feed") << u"a,b\n1,2\n3,4\n"_s << 2;
        QTest::newRow("no trailing feed") << u"a,b\n1,2\n3,4"_s << 2;
        QTest::newRow("crlf") << u"a,b\r\n1,2\r\n"_s << 1;
        QTest::newRow("header only") << u"a,b\n"_s << 0;
        QTest::newRow("header without feed") << u"a,b"_s << 0;
        // A feed inside quotes belongs to the field, so the record spans two lines and counts
        // once.
        QTest::newRow("feed inside quotes") << u"a,b\n\"x\ny\",2\n"_s << 1;
        QTest::newRow("empty") << QString() << 0;
    }
    void countsCsvDataRows()
    {
        QFETCH(QString, csv);
        QTEST(csvDataRowCount(csv), "rows");
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestAnalyticsRecords)
} // namespace tst_analytics_records
#include "tst_analytics_records.moc"
