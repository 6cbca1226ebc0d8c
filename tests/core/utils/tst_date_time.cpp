/*
 * Tests DateTime, an instant in microseconds since the epoch with a UTC flag, from reading and
 * writing ISO 8601 text to fields, arithmetic, QDateTime conversion and display. Local results
 * depend on the TZ variable of the process, so the first slot sets Minsk, and tests that pick
 * another zone put Minsk back through a scope guard. Many expected values are offsets from one
 * base instant, while one test compares with QDateTime over two centuries. The zone memo test
 * checks batch lookups against plain ones, on the main thread and on a worker.
 */
#include "core/utils/date_time.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"

#include <QtTest>

#include <ctime>
#include <limits>
#include <thread>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace lapidor {
// Readable QCOMPARE failures.
char *toString(const DateTime &value)
{
    // QCOMPARE finds this overload by argument-dependent lookup, so it has to sit in the namespace
    // of DateTime. Qt Test frees the returned array with delete[], which matches how
    // QTest::toString() allocates it.
    return QTest::toString(value.toIso8601());
}
} // namespace lapidor

namespace tst_date_time {

namespace {

constexpr qint64 second = 1'000'000;
constexpr qint64 hour = 3600 * second;

// 2024-05-09T21:00:00Z, which is 2024-05-10T00:00:00 in Minsk (UTC+3 all year).
constexpr qint64 base = 1'715'288'400'000'000;
// The range is symmetric around the epoch: 100,000,000 days each way, or 8.64e18 microseconds.
// That fits in qint64, but twice as much doesn't, so the distance between the two ends can't be
// expressed.
constexpr qint64 maxMicros = DateTime::maxMicrosecondsSinceEpoch;

// Changes the zone of the whole process, not of one test. tzset() makes the C library take up the
// new TZ value. A caller that sets anything but Minsk has to restore it, because later slots count
// on Minsk.
void setTimeZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

// utc sets only the flag: at(x, true) and at(x, false) are the same moment, read in different
// zones.
DateTime at(qint64 microseconds, bool utc)
{
    return DateTime::fromMicrosecondsSinceEpoch(microseconds, utc);
}

} // namespace

class TestDateTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsAndWritesIso8601_data();
    void readsAndWritesIso8601();
    void overflowingFieldsCarryOver_data();
    void overflowingFieldsCarryOver();
    void rejectsInvalidText_data();
    void rejectsInvalidText();
    void fieldsAreInTheValuesZone_data();
    void fieldsAreInTheValuesZone();
    void fieldsAgreeWithQDateTime();
    void equalityNeedsTheSameFlagButOrderDoesNot();
    void buildsFromFields();
    void rejectsInstantsOutOfRange();
    void addsExactDurations();
    void convertsToAndFromQDateTime();
    void readsTheSystemClock();
    void localTimeFollowsDaylightSavingRules();
    void calendarDaysKeepTheTimeOfDay_data();
    void calendarDaysKeepTheTimeOfDay();
    void zoneMemoGivesTheSameTimesUntilItEnds_data();
    void zoneMemoGivesTheSameTimesUntilItEnds();
    void displaysStampsInLocalTime();
    void displaysTimeSpansWithTheirLaterDay_data();
    void displaysTimeSpansWithTheirLaterDay();
};

// Qt Test calls this slot before the others. The local rows below rely on UTC+3, where base is
// midnight of 10 May.
void TestDateTime::initTestCase()
{
    setTimeZone("Europe/Minsk");
}

void TestDateTime::readsAndWritesIso8601_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<bool>("utc");

    // The input doubles as the row name, so a failure shows the text that caused it.
    const auto row = [](const char *text, const char *written, qint64 microseconds, bool utc) {
        QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(written)
                            << microseconds << utc;
    };
    // Without a zone: local time.
    row("2024-05-10", "2024-05-10T00:00:00.000", base, false);
    row("20240510", "2024-05-10T00:00:00.000", base, false);
    row("2024-05-10T00", "2024-05-10T00:00:00.000", base, false);
    row("2024-05-10T00:00", "2024-05-10T00:00:00.000", base, false);
    // The 245 seconds are the 4 minutes and 5 seconds of 03:04:05.
    row("2024-05-10 03:04:05", "2024-05-10T03:04:05.000", base + 3 * hour + 245 * second, false);
    row("20240510T000000", "2024-05-10T00:00:00.000", base, false);
    row("2024-05-10T00:00:00.000001", "2024-05-10T00:00:00.000001", base + 1, false);
    // "Z" or an offset: UTC.
    row("2024-05-09T21:00:00Z", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-09 21:00:00z", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-09T21:00:00.000Z", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-09T21:00:00.5Z", "2024-05-09T21:00:00.500Z", base + 500'000, true);
    row("2024-05-09T21:00:00,123456Z", "2024-05-09T21:00:00.123456Z", base + 123'456, true);
    // Digits after the sixth decide the rounding: .1234565 goes up to 123457 microseconds,
    // .1234564999 stays at 123456, and .9999995 carries into the next second.
    row("2024-05-09T21:00:00.1234565Z", "2024-05-09T21:00:00.123457Z", base + 123'457, true);
    row("2024-05-09T21:00:00.1234564999Z", "2024-05-09T21:00:00.123456Z", base + 123'456, true);
    row("2024-05-09T21:00:00.9999995Z", "2024-05-09T21:00:01.000Z", base + second, true);
    row("2024-05-09T23:00:00+02:00", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-09T23:00:00+0200", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-09T23:00:00+02", "2024-05-09T21:00:00.000Z", base, true);
    // The offset is subtracted to get UTC: 18:30 minus -02:30 is 21:00. The offset itself isn't
    // kept, so the value is written back with "Z".
    row("2024-05-09T18:30:00-02:30", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-10T00:00:00 +03:00", "2024-05-09T21:00:00.000Z", base, true);
    row("20240509T230000+0200", "2024-05-09T21:00:00.000Z", base, true);
    row("2024-05-09T21:00Z", "2024-05-09T21:00:00.000Z", base, true);
    // Years outside 0..9999 take a sign and six digits.
    row("+002024-05-09T21:00:00Z", "2024-05-09T21:00:00.000Z", base, true);
    row("0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z", -62'167'219'200 * second, true);
    // Year 0 exists, so year -1 starts 365 days before it: 62,167,219,200 + 31,536,000 =
    // 62,198,755,200 seconds before the epoch.
    row("-000001-01-01T00:00:00Z", "-000001-01-01T00:00:00.000Z", -62'198'755'200 * second, true);
    row("+010000-01-01T00:00:00Z", "+010000-01-01T00:00:00.000Z", 253'402'300'800 * second, true);
    row("1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z", -1, true);
    // The limits of the range.
    row("+275760-09-13T00:00:00Z", "+275760-09-13T00:00:00.000Z", maxMicros, true);
    row("-271821-04-20T00:00:00Z", "-271821-04-20T00:00:00.000Z", -maxMicros, true);
}

void TestDateTime::readsAndWritesIso8601()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(qint64, microseconds);
    QFETCH(bool, utc);

    const DateTime value = DateTime::parse(text);
    // Instant and flag are checked apart from the text, so that an error in reading can't be
    // hidden by a matching error in writing.
    QCOMPARE(value.microsecondsSinceEpoch(), microseconds);
    QCOMPARE(value.isUtc(), utc);
    QCOMPARE(value.toIso8601(), written);
    QCOMPARE(DateTime::tryParse(text), std::optional(value));
    // What is written reads back as the same value.
    QCOMPARE(DateTime::parse(value.toIso8601()), value);
}

// The parser checks the shape of the text, not the calendar: a two-digit field beyond its usual
// bounds carries into the next larger one.
void TestDateTime::overflowingFieldsCarryOver_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("30 February") << u"2024-02-30T00:00:00Z"_s << u"2024-03-01T00:00:00.000Z"_s;
    QTest::newRow("29 February, no leap year") << u"2023-02-29"_s << u"2023-03-01T00:00:00.000"_s;
    QTest::newRow("29 February 2100") << u"2100-02-29"_s << u"2100-03-01T00:00:00.000"_s;
    QTest::newRow("29 February 2000 exists") << u"2000-02-29"_s << u"2000-02-29T00:00:00.000"_s;
    QTest::newRow("month 13") << u"2024-13-01T00:00:00Z"_s << u"2025-01-01T00:00:00.000Z"_s;
    // Month 0 is the month before January 2024, hence December 2023.
    QTest::newRow("month 0") << u"2024-00-10T00:00:00Z"_s << u"2023-12-10T00:00:00.000Z"_s;
    QTest::newRow("day 0") << u"2024-05-00"_s << u"2024-04-30T00:00:00.000"_s;
    QTest::newRow("hour 24") << u"2024-01-01T24:00:00Z"_s << u"2024-01-02T00:00:00.000Z"_s;
    QTest::newRow("second 60") << u"2024-12-31T23:59:60Z"_s << u"2025-01-01T00:00:00.000Z"_s;
    // 99 minutes are 1:39, so 23:99 lands at 00:39 on the next day.
    QTest::newRow("minute 99") << u"2024-12-31T23:99Z"_s << u"2025-01-01T00:39:00.000Z"_s;
    // Midnight of 1 January minus 25 hours is 23:00 on 30 December.
    QTest::newRow("offset 25 hours")
        << u"2024-01-01T00:00:00+25:00"_s << u"2023-12-30T23:00:00.000Z"_s;
}

void TestDateTime::overflowingFieldsCarryOver()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(DateTime::parse(text).toIso8601(), written);
}

void TestDateTime::rejectsInvalidText_data()
{
    QTest::addColumn<QString>("text");
    // The text must match as a whole: spaces and line breaks at the ends aren't trimmed, months,
    // days, hours and offsets need two digits, a decimal mark needs a digit after it, and digits
    // of other scripts don't count.
    for (const QString &text :
        { u""_s, u"2024"_s, u"2024-05"_s, u"2024-5-9"_s, u"24-05-09"_s, u"1234567-01-01"_s,
            u"2024-05-09T"_s, u"2024-05-09T1"_s, u"2024-05-09X21:00"_s, u"2024-05-09T21:00:00."_s,
            u"2024-05-09T21:00:00.Z"_s, u"2024-05-09T21:00:00.1.2"_s, u" 2024-05-09"_s,
            u"2024-05-09 "_s, u"2024-05-09\n"_s, u"2024-05-09T21:00:00+2"_s,
            u"2024-05-09T21:00:00+02:0"_s, u"2024-05-09T21:00:00ZZ"_s, u"2024-05-09T21:00:00Z+01"_s,
            u"2024-05-09T21:00:00 Z "_s, u"2024/05/09"_s, u"٢٠٢٤-05-09"_s, u"tomorrow"_s,
            // Beyond the range by one microsecond.
            u"+275760-09-13T00:00:00.000001Z"_s, u"-271821-04-19T23:59:59.999999Z"_s,
            u"999999-01-01"_s }) {
        QTest::newRow(qPrintable(text)) << text;
    }
}

// tryParse() reports failure by an empty optional, parse() by a FormatException that quotes the
// text. This covers well-formed text whose instant is out of range too, where the factories throw
// ArgumentError.
void TestDateTime::rejectsInvalidText()
{
    QFETCH(QString, text);
    QCOMPARE(DateTime::tryParse(text), std::nullopt);
    try {
        DateTime::parse(text);
        // Reached only when parse() returns. An exception of an unrelated type isn't caught here
        // and fails the test as well.
        QFAIL("parsed");
    } catch (const FormatException &e) {
        QCOMPARE(e.message(), u"Invalid date format: "_s + text);
    }
}

// Weekdays run from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek(). Milliseconds and
// microseconds are separate fields of 0 to 999: 123,456 microseconds give 123 and 456.
void TestDateTime::fieldsAreInTheValuesZone_data()
{
    QTest::addColumn<DateTime>("value");
    QTest::addColumn<QList<int>>("fields"); // year .. microsecond, then the weekday
    QTest::newRow("UTC") << at(base + 123'456, true)
                         << QList<int> { 2024, 5, 9, 21, 0, 0, 123, 456, 4 };
    QTest::newRow("same instant, local")
        << at(base + 123'456, false) << QList<int> { 2024, 5, 10, 0, 0, 0, 123, 456, 5 };
    QTest::newRow("leap day") << at(1'709'208'000 * second, true)
                              << QList<int> { 2024, 2, 29, 12, 0, 0, 0, 0, 4 };
    // Instants before the epoch must be split by rounding down. Division toward zero would leave
    // day 0 with a negative time instead of 23:59:59.999999 on the day before.
    QTest::newRow("before 1970, UTC")
        << at(-1, true) << QList<int> { 1969, 12, 31, 23, 59, 59, 999, 999, 3 };
    // Minsk was at UTC+3 in 1970 as well, so the same instant reads 02:59:59.999999 on 1 January,
    // a Thursday.
    QTest::newRow("before 1970, local")
        << at(-1, false) << QList<int> { 1970, 1, 1, 2, 59, 59, 999, 999, 4 };
    QTest::newRow("year 0") << at(-62'167'219'200 * second, true)
                            << QList<int> { 0, 1, 1, 0, 0, 0, 0, 0, 6 };
    QTest::newRow("latest") << at(maxMicros, true)
                            << QList<int> { 275760, 9, 13, 0, 0, 0, 0, 0, 6 };
    QTest::newRow("earliest") << at(-maxMicros, true)
                              << QList<int> { -271821, 4, 20, 0, 0, 0, 0, 0, 2 };
}

void TestDateTime::fieldsAreInTheValuesZone()
{
    QFETCH(DateTime, value);
    QFETCH(QList<int>, fields);
    const QList<int> actual { value.year(), value.month(), value.day(), value.hour(),
        value.minute(), value.second(), value.millisecond(), value.microsecond(), value.weekday() };
    QCOMPARE(actual, fields);
}

// An independent check of the calendar arithmetic, in UTC and through the local zone
// (Minsk changed its offsets several times in the 20th century).
void TestDateTime::fieldsAgreeWithQDateTime()
{
    const qint64 first = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 last = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // 3 days, 7 hours, 13 minutes and 17.123 seconds: an uneven step, so the samples wander
    // through the hours, minutes and milliseconds while still visiting each month. A step of whole
    // days would repeat one time of day. The loop covers about 22,000 instants, each in both
    // zones.
    const qint64 step = 3 * 86'400'000 + 7 * 3'600'000 + 13 * 60'000 + 17'123;
    for (qint64 ms = first; ms < last; ms += step) {
        for (const bool utc : { true, false }) {
            const DateTime value = DateTime::fromMillisecondsSinceEpoch(ms, utc);
            const QDateTime expected
                = QDateTime::fromMSecsSinceEpoch(ms, utc ? Qt::UTC : Qt::LocalTime);
            // The samples are whole milliseconds, which toIso8601() writes with three decimals,
            // the same as zzz.
            const QString expectedText
                = expected.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + (utc ? u"Z"_s : QString());
            QCOMPARE(value.toIso8601(), expectedText);
            QCOMPARE(value.weekday(), expected.date().dayOfWeek());
        }
    }
}

// == compares the instant and the flag, <=> the instant alone. Two values can therefore be unequal
// and yet equivalent in order: utc <= local holds while utc != local. Code that sorts values and
// then looks for duplicates with == has to reckon with that.
void TestDateTime::equalityNeedsTheSameFlagButOrderDoesNot()
{
    const DateTime utc = at(base, true);
    const DateTime local = utc.toLocal();
    const DateTime later = utc.addMicroseconds(1);

    QVERIFY(utc != local);
    QVERIFY(utc == local.toUtc());
    QVERIFY(std::is_eq(utc <=> local));
    QVERIFY(!(utc < local) && !(local < utc) && utc <= local);
    QVERIFY(local < later && later > utc && utc <= later);
    QCOMPARE(qHash(utc), qHash(local.toUtc()));
    // Four values, three entries: local.toUtc() equals utc, while local differs from it by the
    // flag.
    QCOMPARE((QSet<DateTime> { utc, local, local.toUtc(), later }).size(), 3);
    // A default-constructed value is the epoch in UTC, not an invalid date.
    QCOMPARE(DateTime(), at(0, true));
}

void TestDateTime::buildsFromFields()
{
    QCOMPARE(DateTime::local(2024, 5, 10), at(base, false));
    QCOMPARE(DateTime::utc(2024, 5, 9, 21, 0, 0, 123, 456), at(base + 123'456, true));
    QCOMPARE(DateTime::local(2024, 5, 10, 3, 4, 5, 6, 7),
        DateTime::parse(u"2024-05-10T03:04:05.006007"_s));
    // Fields overflow the way a calendar does, in either direction.
    QCOMPARE(DateTime::utc(2024, 13, 1), DateTime::utc(2025, 1, 1));
    QCOMPARE(DateTime::utc(2024, 3, 0), DateTime::utc(2024, 2, 29));
    QCOMPARE(DateTime::utc(2024, 1, 1, 0, 0, 0, 0, -1),
        DateTime::parse(u"2023-12-31T23:59:59.999999Z"_s));
    QCOMPARE(DateTime::utc(2024, 1, 1, 0, 0, 0, 1500), DateTime::utc(2024, 1, 1, 0, 0, 1, 500));
    // Month 0 is December 2023, and month -11 is eleven months before that, January 2023.
    QCOMPARE(DateTime::local(2024, -11, 10), DateTime::local(2023, 1, 10));
}

void TestDateTime::rejectsInstantsOutOfRange()
{
    // The last instant itself is allowed; one microsecond more is refused.
    QCOMPARE(DateTime::utc(275760, 9, 13).microsecondsSinceEpoch(), maxMicros);
    QVERIFY_THROWS_EXCEPTION(ArgumentError, DateTime::utc(275760, 9, 13, 0, 0, 0, 0, 1));
    // With extreme fields the range has to be noticed before the arithmetic wraps. In the next
    // case the months alone take the year about 179 million further down, past the smallest int.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, DateTime::local(std::numeric_limits<int>::max()));
    QVERIFY_THROWS_EXCEPTION(ArgumentError,
        DateTime::utc(std::numeric_limits<int>::min(), std::numeric_limits<int>::min()));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, at(maxMicros + 1, true));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, at(-maxMicros - 1, false));
    // Scaling this many milliseconds to microseconds would overflow qint64, so the limit has to
    // take effect before the multiplication.
    QVERIFY_THROWS_EXCEPTION(
        ArgumentError, DateTime::fromMillisecondsSinceEpoch(std::numeric_limits<qint64>::max()));
}

void TestDateTime::addsExactDurations()
{
    const DateTime value = at(base, true);
    QCOMPARE(value.addMicroseconds(7).toIso8601(), u"2024-05-09T21:00:00.000007Z"_s);
    QCOMPARE(value.addMilliseconds(-1500).toIso8601(), u"2024-05-09T20:59:58.500Z"_s);
    QCOMPARE(value.addSeconds(3600).toIso8601(), u"2024-05-09T22:00:00.000Z"_s);
    QCOMPARE(value.addDays(-9).toIso8601(), u"2024-04-30T21:00:00.000Z"_s);
    // Adding keeps the flag of the value, so a local value stays local.
    QVERIFY(!value.toLocal().addDays(1).isUtc());

    // differenceMilliseconds() drops the remainder toward zero, so swapping the operands only
    // flips the sign: 1999 microseconds give 1 or -1. millisecondsSinceEpoch() rounds down
    // instead, so the two don't agree for negative amounts.
    QCOMPARE(value.addMicroseconds(1999).differenceMicroseconds(value), 1999);
    QCOMPARE(value.addMicroseconds(1999).differenceMilliseconds(value), 1);
    QCOMPARE(value.differenceMilliseconds(value.addMicroseconds(1999)), -1); // toward zero
    // Only the instants count in a difference, so the operands may differ in their flags.
    QCOMPARE(value.addDays(2).differenceMilliseconds(value.toLocal()), 2 * 86'400'000);

    QVERIFY_THROWS_EXCEPTION(ArgumentError, at(maxMicros, true).addMicroseconds(1));
    // The sum doesn't fit in qint64, and for addDays() below neither does the product with the
    // microseconds of a day. A wrapped result could pass for a valid date, so both must throw.
    QVERIFY_THROWS_EXCEPTION(
        ArgumentError, value.addMicroseconds(std::numeric_limits<qint64>::max()));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, value.addDays(std::numeric_limits<qint64>::min()));
    // Both values are valid, but 2 × 8.64e18 exceeds the qint64 maximum of about 9.22e18.
    QVERIFY_THROWS_EXCEPTION(
        ArgumentError, at(maxMicros, true).differenceMicroseconds(at(-maxMicros, true)));
}

void TestDateTime::convertsToAndFromQDateTime()
{
    const DateTime value = at(base + 123'999, true);
    const QDateTime utc = value.toQDateTime();
    QCOMPARE(utc.timeSpec(), Qt::UTC);
    QCOMPARE(utc.toMSecsSinceEpoch(), base / 1000 + 123); // microseconds dropped
    QCOMPARE(value.toLocal().toQDateTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(value.toLocal().toQDateTime().time(), QTime(0, 0, 0, 123));
    // Before 1970 the milliseconds are rounded down, never up to a later instant.
    QCOMPARE(at(-1, true).millisecondsSinceEpoch(), -1);
    QCOMPARE(at(-1, true).toQDateTime().toMSecsSinceEpoch(), -1);

    // The trip through QDateTime costs the last 999 microseconds, so the result is base + 123'000
    // and not the value it began with.
    QCOMPARE(DateTime::fromQDateTime(utc), at(base + 123'000, true));
    const QDateTime local(QDate(2024, 5, 10), QTime(0, 0), Qt::LocalTime);
    QCOMPARE(DateTime::fromQDateTime(local), at(base, false));
    const QDateTime withOffset(QDate(2024, 5, 9), QTime(23, 0), Qt::OffsetFromUTC, 7200);
    QCOMPARE(DateTime::fromQDateTime(withOffset), at(base, true));
    // An invalid QDateTime has no instant to take over.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, DateTime::fromQDateTime(QDateTime()));
}

void TestDateTime::readsTheSystemClock()
{
    // Two millisecond readings enclose the two under test. The bounds work because
    // millisecondsSinceEpoch() rounds down; rounding up could put local after the closing reading.
    // utc is read first, so utc <= local holds unless the system clock is set back meanwhile.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const DateTime utc = DateTime::nowUtc();
    const DateTime local = DateTime::now();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(utc.isUtc());
    QVERIFY(!local.isUtc());
    QVERIFY(utc.millisecondsSinceEpoch() >= before && utc <= local);
    QVERIFY(local.millisecondsSinceEpoch() <= after);
}

void TestDateTime::localTimeFollowsDaylightSavingRules()
{
    // Amsterdam: UTC+1 in winter, UTC+2 in summer; in 2024 the clocks went forward at
    // 2024-03-31T01:00Z (02:00 → 03:00) and back at 2024-10-27T01:00Z (03:00 → 02:00).
    setTimeZone("Europe/Amsterdam");
    // A failing QCOMPARE returns from the function at once; the guard still restores the zone for
    // the slots that follow.
    const auto restore = qScopeGuard([] { setTimeZone("Europe/Minsk"); });

    const DateTime winter = DateTime::parse(u"2024-01-15T12:00"_s);
    const DateTime summer = DateTime::parse(u"2024-07-15T12:00"_s);
    QCOMPARE(winter.toUtc().toIso8601(), u"2024-01-15T11:00:00.000Z"_s);
    QCOMPARE(summer.toUtc().toIso8601(), u"2024-07-15T10:00:00.000Z"_s);
    QCOMPARE(summer.toQDateTime(), QDateTime(QDate(2024, 7, 15), QTime(12, 0), Qt::LocalTime));

    // Around the change the local fields jump by an hour.
    const DateTime change = DateTime::parse(u"2024-03-31T01:00:00Z"_s).toLocal();
    QCOMPARE(change.addMicroseconds(-1).toIso8601(), u"2024-03-31T01:59:59.999999"_s);
    QCOMPARE(change.toIso8601(), u"2024-03-31T03:00:00.000"_s);
    // A skipped wall time is read with the winter offset: 02:30 is 03:30 summer time.
    const DateTime skipped = DateTime::parse(u"2024-03-31T02:30"_s);
    // 02:30 minus the winter offset of one hour is 01:30Z. That is half an hour after the change,
    // so the value is shown in summer time.
    QCOMPARE(skipped.toUtc().toIso8601(), u"2024-03-31T01:30:00.000Z"_s);
    QCOMPARE(skipped.toIso8601(), u"2024-03-31T03:30:00.000"_s);
    // A repeated wall time is the earlier of the two.
    const DateTime repeated = DateTime::local(2024, 10, 27, 2, 30);
    QCOMPARE(repeated.toUtc().toIso8601(), u"2024-10-27T00:30:00.000Z"_s);
    // An hour after 00:30Z is 01:30Z, when the clocks have gone back, so the same wall time comes
    // up a second time.
    QCOMPARE(repeated.addSeconds(3600).toIso8601(), u"2024-10-27T02:30:00.000"_s);
    // A day is 24 hours, so across the change the wall time moves by an hour.
    QCOMPARE(DateTime::local(2024, 3, 30, 12).addDays(1).toIso8601(), u"2024-03-31T13:00:00.000"_s);

    // The zone is read anew: back in Minsk the same text is another instant.
    setTimeZone("Europe/Minsk");
    // At UTC+3 noon is 09:00Z, where summer time in Amsterdam gave 10:00Z above.
    QCOMPARE(
        DateTime::parse(u"2024-07-15T12:00"_s).toUtc().toIso8601(), u"2024-07-15T09:00:00.000Z"_s);
}

// addCalendarDays() keeps the wall time and lets the elapsed time vary, the reverse of addDays().
// The from and to texts are the same for both zones, so only the hours column shows whether a
// change of the clocks was taken into account.
void TestDateTime::calendarDaysKeepTheTimeOfDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("hours"); // elapsed
    for (const QByteArray &zone :
        { QByteArrayLiteral("America/New_York"), QByteArrayLiteral("Europe/Minsk") }) {
        // On these dates New York moves its clocks on 8 March and 1 November 2026, Minsk not at
        // all, so Minsk serves as the control with plain 24-hour days.
        const bool moves = zone != "Europe/Minsk";
        const char *name = zone.constData();
        QTest::addRow("%s: across spring forward", name)
            << zone << u"2026-03-07T23:30:00.000"_s << 1 << u"2026-03-08T23:30:00.000"_s
            << (moves ? 23 : 24);
        QTest::addRow("%s: across fall back", name)
            << zone << u"2026-10-31T23:30:00.000"_s << 1 << u"2026-11-01T23:30:00.000"_s
            << (moves ? 25 : 24);
        // 30 days are 720 hours, less the hour skipped on 8 March.
        QTest::addRow("%s: a month ahead", name)
            << zone << u"2026-02-20T00:15:00.000"_s << 30 << u"2026-03-22T00:15:00.000"_s
            << (moves ? 719 : 720);
        QTest::addRow("%s: back over the month's start", name)
            << zone << u"2026-03-01T18:00:00.000"_s << -1 << u"2026-02-28T18:00:00.000"_s << -24;
        QTest::addRow("%s: a leap day", name)
            << zone << u"2028-02-28T12:00:00.000"_s << 1 << u"2028-02-29T12:00:00.000"_s << 24;
    }
    // A UTC value gets a full 24 hours, though the process zone skips an hour in the same night.
    QTest::newRow("UTC keeps its flag")
        << QByteArrayLiteral("America/New_York") << u"2026-03-07T23:30:00.000Z"_s << 1
        << u"2026-03-08T23:30:00.000Z"_s << 24;
}

void TestDateTime::calendarDaysKeepTheTimeOfDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(int, days);
    QFETCH(QString, to);
    QFETCH(int, hours);
    // The zone has to be set before parsing, since text without a zone is turned into an instant
    // at that point.
    setTimeZone(zone.constData());
    const auto restore = qScopeGuard([] { setTimeZone("Europe/Minsk"); });
    const DateTime start = DateTime::parse(from);
    const DateTime end = start.addCalendarDays(days);
    QCOMPARE(end.toIso8601(), to);
    QCOMPARE(end.differenceMicroseconds(start), qint64(hours) * 3'600'000'000);
}

void TestDateTime::zoneMemoGivesTheSameTimesUntilItEnds_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Amsterdam") << QByteArray("Europe/Amsterdam");
    // Summer time until 2011, then UTC+3 for good.
    QTest::newRow("Minsk") << QByteArray("Europe/Minsk");
    // Beyond the zone file's listed changes its rule takes over.
    QTest::newRow("New York") << QByteArray("America/New_York");
}

// A batch reuses the zone's offsets; the answers are those of a fresh lookup, around the
// changes of the clocks, long ago and far ahead, on a worker thread too, and after the batch a
// change of zone is seen again.
void TestDateTime::zoneMemoGivesTheSameTimesUntilItEnds()
{
    QFETCH(QByteArray, zone);
    setTimeZone(zone.constData());
    const auto restore = qScopeGuard([] { setTimeZone("Europe/Minsk"); });
    // The second entry has to keep its place: texts[1] and fresh[1] are used again after the
    // batch.
    QStringList texts { u"2024-01-15T12:00"_s, u"2024-07-15T12:00"_s, u"1960-01-01T12:00"_s,
        u"1985-07-01T23:30"_s, u"2150-07-01T12:00"_s, u"2301-01-01T00:30"_s,
        u"2024-05-09T21:00:00.000Z"_s, u"1970-01-01T00:00:00.000Z"_s };
    // Both ways across each change of the clocks of 2024, 2010 and 2100: a day before and
    // after, and the hours around it.
    for (const int year : { 2010, 2024, 2100 }) {
        for (int day = 0; day < 366; ++day) {
            const QDate date = QDate(year, 1, 1).addDays(day);
            const QDateTime noon(date, QTime(12, 0));
            // Equal offsets at noon and at the next noon mean no change in between. Otherwise the
            // change falls somewhere in those 24 hours, and the 48 hourly texts from 00:30 cover
            // both days. A year without a change in the zone, such as 2024 in Minsk, adds nothing.
            if (noon.offsetFromUtc() == noon.addDays(1).offsetFromUtc())
                continue;
            for (int hour = 0; hour < 48; ++hour)
                texts << QDateTime(date, QTime(0, 30))
                             .addSecs(hour * 3600)
                             .toString(u"yyyy-MM-ddTHH:mm"_s);
        }
    }
    // Filled while no LocalZoneMemo exists, so these are the reference answers. Each entry joins
    // the UTC text and the text in the value's own zone, which for local input covers the
    // conversion in both directions.
    QStringList fresh;
    for (const QString &text : texts)
        fresh << DateTime::parse(text).toUtc().toIso8601() + DateTime::parse(text).toIso8601();
    const auto memoised = [&texts] {
        QStringList read;
        // The memos are nested: outer spans both rounds, inner ends with each round. The second
        // round therefore reads under outer after an inner memo has come and gone. Since read is
        // cleared at the start of a round, it's the second round that is returned.
        const LocalZoneMemo outer;
        for (int round = 0; round < 2; ++round) {
            const LocalZoneMemo inner;
            read.clear();
            for (const QString &text : texts) {
                const DateTime value = DateTime::parse(text);
                read << value.toUtc().toIso8601() + value.toIso8601();
            }
        }
        return read;
    };
    QCOMPARE(memoised(), fresh);
    QStringList onWorker;
    // The thread works on texts and onWorker by reference, so join() has to come before the
    // comparison. The memos of the first call have ended by now, and the worker makes its own.
    std::thread worker([&] { onWorker = memoised(); });
    worker.join();
    QCOMPARE(onWorker, fresh);
    // Once the memo has ended, times are read afresh as before, in a new zone too.
    const DateTime summer = DateTime::parse(texts[1]);
    QCOMPARE(summer.toUtc().toIso8601() + summer.toIso8601(), fresh[1]);
    // Tokyo is at UTC+9, so noon becomes 03:00Z; an offset left over from any of the three zones
    // would give another hour. The guard above puts Minsk back from here too.
    setTimeZone("Asia/Tokyo");
    QCOMPARE(
        DateTime::parse(u"2024-07-15T12:00"_s).toUtc().toIso8601(), u"2024-07-15T03:00:00.000Z"_s);
}

// Staff read server times on their own clock: an edit at 12:15 in Minsk must not read 09:15.
void TestDateTime::displaysStampsInLocalTime()
{
    // 09:15Z is 12:15 in Minsk, and 09:15 at +02:00 is 07:15Z, so 10:15. Text without a zone is
    // local already, and its 59 seconds are cut off, not rounded up to 03:05.
    QCOMPARE(displayStamp(DateTime::parse(u"2024-05-09T09:15:00Z"_s)), u"09.05.2024 12:15"_s);
    QCOMPARE(displayStamp(DateTime::parse(u"2024-05-09T09:15:00+02:00"_s)), u"09.05.2024 10:15"_s);
    QCOMPARE(displayStamp(DateTime::parse(u"2024-01-02T03:04:59"_s)), u"02.01.2024 03:04"_s);
}

// The number in brackets counts the days between the two local dates, not periods of 24 hours:
// 22:00 to 06:00 lasts 8 hours but ends one date later. On the same date there are no brackets.
// The Russian noun follows the count: 1 день, 2 дня, 5 дней.
void TestDateTime::displaysTimeSpansWithTheirLaterDay_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end"); // empty: still open
    QTest::addColumn<QString>("shown");
    QTest::newRow("one day") << u"2024-05-09T09:00:00"_s << u"2024-05-09T18:00:00"_s
                             << u"09:00–18:00"_s;
    QTest::newRow("night shift") << u"2024-05-09T22:00:00"_s << u"2024-05-10T06:00:00"_s
                                 << u"22:00–06:00 (+1 день)"_s;
    QTest::newRow("ends after midnight") << u"2024-05-09T13:15:00"_s << u"2024-05-10T01:11:00"_s
                                         << u"13:15–01:11 (+1 день)"_s;
    // Midnight belongs to the day it begins, so an end at 00:00 counts as the next day.
    QTest::newRow("ends at midnight") << u"2024-05-09T18:00:00"_s << u"2024-05-10T00:00:00"_s
                                      << u"18:00–00:00 (+1 день)"_s;
    QTest::newRow("two days on") << u"2024-05-09T08:00:00"_s << u"2024-05-11T09:30:00"_s
                                 << u"08:00–09:30 (+2 дня)"_s;
    QTest::newRow("five days on") << u"2024-05-09T08:00:00"_s << u"2024-05-14T08:00:00"_s
                                  << u"08:00–08:00 (+5 дней)"_s;
    QTest::newRow("across the month") << u"2024-05-31T23:00:00"_s << u"2024-06-01T07:00:00"_s
                                      << u"23:00–07:00 (+1 день)"_s;
    // Without an end there is no later day to count, so an ellipsis takes the place of the time.
    QTest::newRow("open") << u"2024-05-09T13:15:00"_s << QString() << u"13:15–…"_s;
    // The day is the staff's local one (Minsk, UTC+3), not the server's UTC day.
    QTest::newRow("one UTC day, two local days") << u"2024-05-09T20:30:00Z"_s
                                                 << u"2024-05-09T22:00:00Z"_s
                                                 << u"23:30–01:00 (+1 день)"_s;
    // In Minsk 21:30Z is already 00:30 on 10 May and 05:00Z is 08:00 on that day, so nothing is
    // added. In the row above, 20:30Z is still 23:30 on 9 May.
    QTest::newRow("two UTC days, one local day") << u"2024-05-09T21:30:00Z"_s
                                                 << u"2024-05-10T05:00:00Z"_s
                                                 << u"00:30–08:00"_s;
}

// A night shift must not read as ending before it starts.
void TestDateTime::displaysTimeSpansWithTheirLaterDay()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, shown);
    const std::optional<DateTime> ending
        = end.isEmpty() ? std::nullopt : std::optional(DateTime::parse(end));
    QCOMPARE(displayTimeSpan(DateTime::parse(start), ending), shown);
}

LAPIDOR_TEST_GUILESS_MAIN(TestDateTime)
} // namespace tst_date_time
#include "tst_date_time.moc"
