/*
 * Checks how DateFields::toDateOrNull() turns a loosely typed JSON value into an optional
 * DateTime. Each data row pairs a piece of JSON with the ISO text expected back; the test parses
 * the JSON, converts it and compares the texts, with "none" standing for an empty optional. Date
 * texts and whole numbers of milliseconds are accepted from the epoch to the end of 2199, and the
 * other kinds of JSON value tried here give none. A DateTime passed in directly isn't held to that
 * range.
 */
#include "core/utils/date_fields.h"

#include <QTest>

using namespace lapidor;

namespace tst_date_fields {

class TestDateFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toDateOrNull_data();
    void toDateOrNull();
    void dateIsTakenAsItIs();
};

void TestDateFields::toDateOrNull_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // ISO text (with "Z" for UTC), or "none"

    QTest::newRow("null") << QByteArray("null") << "none";
    // Built with DateTime::local() instead of a literal, so the row holds in whatever time zone
    // the machine is set to.
    QTest::newRow("date: local midnight")
        << QByteArray(R"("2024-03-01")") << DateTime::local(2024, 3, 1).toIso8601();
    QTest::newRow("zone: UTC") << QByteArray(R"("2024-03-01T10:00:00Z")")
                               << "2024-03-01T10:00:00.000Z";
    QTest::newRow("offset, space, fraction")
        << QByteArray(R"("2024-03-01 10:00:00.5+02:30")") << "2024-03-01T07:30:00.500Z";
    QTest::newRow("basic form") << QByteArray(R"("20240301T100000Z")")
                                << "2024-03-01T10:00:00.000Z";
    QTest::newRow("no zone: local")
        << QByteArray(R"("2024-03-01T10:00:00")") << DateTime::local(2024, 3, 1, 10).toIso8601();
    QTest::newRow("text before the epoch") << QByteArray(R"("1969-12-31")") << "none";
    // This is -500 microseconds. Cutting it to milliseconds toward zero would give 0, the epoch,
    // and let it pass the lower bound.
    QTest::newRow("half a millisecond before the epoch")
        << QByteArray(R"("1969-12-31T23:59:59.9995Z")") << "none";
    QTest::newRow("epoch text") << QByteArray(R"("1970-01-01T00:00:00Z")")
                                << "1970-01-01T00:00:00.000Z";
    QTest::newRow("last text of 2199")
        << QByteArray(R"("2199-12-31T23:59:59.999999Z")") << "2199-12-31T23:59:59.999999Z";
    QTest::newRow("2200 text") << QByteArray(R"("2200-01-01T00:00:00Z")") << "none";
    QTest::newRow("no date") << QByteArray(R"("yesterday")") << "none";
    QTest::newRow("empty text") << QByteArray(R"("")") << "none";
    QTest::newRow("0: the epoch") << QByteArray("0")
                                  << DateTime::fromMillisecondsSinceEpoch(0).toIso8601();
    QTest::newRow("-1") << QByteArray("-1") << "none";
    // A number comes back as a local value, hence toLocal(): without it the expected text would
    // end in "Z".
    QTest::newRow("last millisecond of 2199") << QByteArray(
        "7258118399999") << DateTime::utc(2199, 12, 31, 23, 59, 59, 999).toLocal().toIso8601();
    QTest::newRow("7258118400000") << QByteArray("7258118400000") << "none";
    QTest::newRow("beyond representable dates") << QByteArray("9223372036854775807") << "none";
    QTest::newRow("beyond 64-bit integers") << QByteArray("18446744073709551615") << "none";
    QTest::newRow("real 1.5") << QByteArray("1.5") << "none";
    // A real is refused even when its value is whole.
    QTest::newRow("real 1000.0") << QByteArray("1000.0") << "none";
    QTest::newRow("truth value") << QByteArray("true") << "none";
    QTest::newRow("list") << QByteArray(R"(["2024-03-01"])") << "none";
    QTest::newRow("object") << QByteArray(R"({"date":"2024-03-01"})") << "none";
}

void TestDateFields::toDateOrNull()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const std::optional<DateTime> date = DateFields::toDateOrNull(jsonParse(json));
    QCOMPARE(date ? date->toIso8601() : QStringLiteral("none"), expected);
}

void TestDateFields::dateIsTakenAsItIs()
{
    // 1900 lies before the epoch, where text and numbers give none, so this shows that a ready
    // DateTime skips the range check.
    const DateTime old = DateTime::utc(1900, 5, 1, 12);
    QCOMPARE(DateFields::toDateOrNull(old), std::optional<DateTime>(old));
}

LAPIDOR_TEST_GUILESS_MAIN(TestDateFields)
} // namespace tst_date_fields
#include "tst_date_fields.moc"
