#include "core/utils/date_time.h"

#include "core/utils/errors.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace lapidor {

namespace {

constexpr qint64 microsecondsPerSecond = 1'000'000;
constexpr qint64 secondsPerDay = 86'400;
constexpr qint64 maxMicroseconds = DateTime::maxMicrosecondsSinceEpoch;
constexpr qint64 maxSeconds = maxMicroseconds / microsecondsPerSecond;

constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm). The month must
// be 1..12; the day may be any number, days past the month's end run on into the next months.
constexpr qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    year -= month <= 2;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

constexpr CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 = March
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return { yearOfEra + era * 400 + (month <= 2), month, day };
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(11017).year == 2000 && civilFromDays(11017).month == 3);

// A time of day read as if in UTC: whole seconds since the epoch and the microseconds within
// that second. Fields overflow into the next unit. The arithmetic cannot overflow for any int
// fields: the days stay below 2^41 and the seconds below 2^58.
struct WallTime
{
    qint64 seconds;
    qint64 microseconds; // 0..999999
};

WallTime wallTime(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
    qint64 subSecondMicroseconds)
{
    year += floorDiv(month - 1, 12);
    month = floorMod(month - 1, 12) + 1;
    const qint64 seconds = daysFromCivil(year, month, day) * secondsPerDay + hour * 3600
        + minute * 60 + second + floorDiv(subSecondMicroseconds, microsecondsPerSecond);
    return { seconds, floorMod(subSecondMicroseconds, microsecondsPerSecond) };
}

std::optional<qint64> checkedMicroseconds(qint64 seconds, qint64 microseconds)
{
    if (seconds < -maxSeconds || seconds > maxSeconds)
        return std::nullopt;
    const qint64 result = seconds * microsecondsPerSecond + microseconds;
    if (result > maxMicroseconds)
        return std::nullopt;
    return result;
}

} // namespace

struct LocalZoneMemo::Offsets
{
    std::unordered_map<qint64, int> byInstant;
};

namespace {

thread_local LocalZoneMemo::Offsets *zoneMemo = nullptr;

// Instants from 1970 to 2200: the C library's zone rules give the same offsets there as Qt's
// local time, which reads them from it.
constexpr qint64 memoRangeEnd = 7'258'118'400;

// The offset at an instant by the zone read when the outermost memo began: the C library's
// localtime_r reads no file, where each of Qt's conversions calls tzset, which reads
// /etc/localtime again (a stat per call, most of the time of a large list's dates).
std::optional<int> memoOffsetAt(qint64 utcSeconds)
{
#ifdef Q_OS_UNIX
    if (utcSeconds < 0 || utcSeconds >= memoRangeEnd)
        return std::nullopt;
    const std::time_t instant = std::time_t(utcSeconds);
    std::tm local {};
    if (localtime_r(&instant, &local))
        return int(local.tm_gmtoff);
#else
    Q_UNUSED(utcSeconds);
#endif
    return std::nullopt;
}

// The system zone's offset from UTC at an instant. Qt reads the zone anew (tzset) on every
// conversion, so a change of TZ takes effect at once; within a LocalZoneMemo the zone is read
// once (the C library's), or outside its years once per instant.
int localOffsetAt(qint64 utcSeconds)
{
    if (zoneMemo) {
        if (const std::optional<int> offset = memoOffsetAt(utcSeconds))
            return *offset;
        if (const auto it = zoneMemo->byInstant.find(utcSeconds); it != zoneMemo->byInstant.end())
            return it->second;
    }
    const int offset = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
    if (zoneMemo && zoneMemo->byInstant.size() < 4096)
        zoneMemo->byInstant.emplace(utcSeconds, offset);
    return offset;
}

// The instant of a local wall time, in seconds. The offsets a day before and a day after give
// the candidates; a candidate is right when the offset in force at it gives back the wall time.
// Both right: the wall time repeats, take the earlier. Neither: the clocks skipped it, use the
// offset from before the change (02:30 in a skipped hour becomes 03:30).
std::optional<qint64> localToUtcSeconds(qint64 wallSeconds)
{
    // Keep the lookups within what QDateTime handles; the result is range-checked later.
    constexpr qint64 margin = 2 * secondsPerDay;
    if (wallSeconds < -maxSeconds - margin || wallSeconds > maxSeconds + margin)
        return std::nullopt;
    const qint64 before = wallSeconds - localOffsetAt(wallSeconds - secondsPerDay);
    const qint64 after = wallSeconds - localOffsetAt(wallSeconds + secondsPerDay);
    // One candidate (no change of the clocks near): what the checks below would give too.
    if (before == after)
        return before;
    const bool beforeFits = wallSeconds - before == localOffsetAt(before);
    const bool afterFits = wallSeconds - after == localOffsetAt(after);
    if (beforeFits && afterFits)
        return std::min(before, after);
    if (afterFits)
        return after;
    return before;
}

std::optional<qint64> instantFromWallTime(const WallTime &wall, bool utc)
{
    if (utc)
        return checkedMicroseconds(wall.seconds, wall.microseconds);
    const auto seconds = localToUtcSeconds(wall.seconds);
    if (!seconds)
        return std::nullopt;
    return checkedMicroseconds(*seconds, wall.microseconds);
}

DateTime fromFields(bool utc, int year, int month, int day, int hour, int minute, int second,
    int millisecond, int microsecond)
{
    const WallTime wall = wallTime(
        year, month, day, hour, minute, second, qint64(millisecond) * 1000 + microsecond);
    const auto instant = instantFromWallTime(wall, utc);
    if (!instant) {
        throw ArgumentError(QStringLiteral("Date-time out of range: year %1, month %2, day %3")
                                .arg(year)
                                .arg(month)
                                .arg(day));
    }
    return DateTime::fromMicrosecondsSinceEpoch(*instant, utc);
}

qint64 digitsValue(QStringView digits)
{
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// A fraction of a second as microseconds: the first six digits, rounded up by the seventh.
qint64 fractionMicroseconds(QStringView digits)
{
    qint64 value = 0;
    for (int i = 0; i < 6; ++i)
        value = value * 10 + (i < digits.size() ? digits[i].unicode() - u'0' : 0);
    if (digits.size() > 6 && digits[6] >= u'5')
        ++value;
    return value;
}

// The form the server and this program write, 2024-05-09T21:00:00.000Z, with or without the
// fraction and the Z, read without the pattern: a list page reads a hundred of them. Any other
// text gives false and is left to the pattern, which reads this form alike.
bool readCommonForm(QStringView text, WallTime &wall, bool &hasZone)
{
    const qsizetype size = text.size();
    if (size < 19)
        return false;
    const auto isDigit = [text](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    for (const qsizetype i : { 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18 }) {
        if (!isDigit(i))
            return false;
    }
    if (text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ')
        || text[13] != u':' || text[16] != u':') {
        return false;
    }
    hasZone = text[size - 1] == u'Z' || text[size - 1] == u'z';
    const qsizetype end = hasZone ? size - 1 : size;
    QStringView fraction;
    if (end > 19) {
        if ((text[19] != u'.' && text[19] != u',') || end == 20)
            return false;
        for (qsizetype i = 20; i < end; ++i) {
            if (!isDigit(i))
                return false;
        }
        fraction = text.sliced(20, end - 20);
    }
    wall = wallTime(digitsValue(text.sliced(0, 4)), digitsValue(text.sliced(5, 2)),
        digitsValue(text.sliced(8, 2)), digitsValue(text.sliced(11, 2)),
        digitsValue(text.sliced(14, 2)), digitsValue(text.sliced(17, 2)),
        fractionMicroseconds(fraction));
    return true;
}

qint64 checkedProduct(qint64 value, qint64 factor)
{
    qint64 result;
    if (qMulOverflow(value, factor, &result))
        throw ArgumentError(QStringLiteral("Date-time out of range"));
    return result;
}

} // namespace

struct DateTime::Fields
{
    qint64 year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
    int microsecond;
    int weekday;
};

DateTime DateTime::now()
{
    return nowUtc().toLocal();
}

DateTime DateTime::nowUtc()
{
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    return DateTime(duration_cast<microseconds>(sinceEpoch).count(), true);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc)
{
    if (microseconds < -maxMicroseconds || microseconds > maxMicroseconds) {
        throw ArgumentError(
            QStringLiteral("Date-time out of range: %1 microseconds").arg(microseconds));
    }
    return DateTime(microseconds, utc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 milliseconds, bool utc)
{
    return fromMicrosecondsSinceEpoch(checkedProduct(milliseconds, 1000), utc);
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
    int millisecond, int microsecond)
{
    return fromFields(false, year, month, day, hour, minute, second, millisecond, microsecond);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
    int millisecond, int microsecond)
{
    return fromFields(true, year, month, day, hour, minute, second, millisecond, microsecond);
}

std::optional<DateTime> DateTime::tryParse(QStringView text)
{
    WallTime common {};
    bool commonZone = false;
    if (readCommonForm(text, common, commonZone)) {
        const auto instant = instantFromWallTime(common, commonZone);
        if (!instant)
            return std::nullopt;
        return DateTime(*instant, commonZone);
    }
    // \z rather than $: $ would also accept a trailing line break. One compiled pattern per
    // thread: dates are also read on the database thread.
    thread_local const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                       R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?\z)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    QStringView yearText = match.capturedView(1);
    const bool negativeYear = yearText.front() == u'-';
    if (negativeYear || yearText.front() == u'+')
        yearText = yearText.sliced(1);
    const qint64 year = negativeYear ? -digitsValue(yearText) : digitsValue(yearText);

    WallTime wall
        = wallTime(year, digitsValue(match.capturedView(2)), digitsValue(match.capturedView(3)),
            digitsValue(match.capturedView(4)), digitsValue(match.capturedView(5)),
            digitsValue(match.capturedView(6)), fractionMicroseconds(match.capturedView(7)));

    const bool hasZone = !match.capturedView(8).isEmpty();
    if (!match.capturedView(9).isEmpty()) {
        const qint64 offsetMinutes
            = digitsValue(match.capturedView(10)) * 60 + digitsValue(match.capturedView(11));
        // 12:00+02:00 is 10:00 UTC.
        wall.seconds -= (match.capturedView(9) == u"-" ? -offsetMinutes : offsetMinutes) * 60;
    }
    const auto instant = instantFromWallTime(wall, hasZone);
    if (!instant)
        return std::nullopt;
    return DateTime(*instant, hasZone);
}

DateTime DateTime::parse(QStringView text)
{
    if (const auto value = tryParse(text))
        return *value;
    throw FormatException(QStringLiteral("Invalid date format: ") + text.toString());
}

DateTime DateTime::fromQDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        throw ArgumentError(QStringLiteral("Invalid QDateTime"));
    return fromMillisecondsSinceEpoch(
        dateTime.toMSecsSinceEpoch(), dateTime.timeSpec() != Qt::LocalTime);
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(
        millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_microseconds, 1000);
}

DateTime::Fields DateTime::fields() const
{
    qint64 seconds = floorDiv(m_microseconds, microsecondsPerSecond);
    const qint64 subSecond = floorMod(m_microseconds, microsecondsPerSecond);
    if (!m_utc)
        seconds += localOffsetAt(seconds);
    const qint64 days = floorDiv(seconds, secondsPerDay);
    const qint64 secondOfDay = floorMod(seconds, secondsPerDay);
    const CivilDate date = civilFromDays(days);
    return { date.year, date.month, date.day, int(secondOfDay / 3600), int(secondOfDay / 60 % 60),
        int(secondOfDay % 60), int(subSecond / 1000), int(subSecond % 1000),
        int(floorMod(days + 3, 7)) + 1 }; // 1970-01-01 was a Thursday
}

int DateTime::year() const
{
    return int(fields().year);
}
int DateTime::month() const
{
    return fields().month;
}
int DateTime::day() const
{
    return fields().day;
}
int DateTime::hour() const
{
    return fields().hour;
}
int DateTime::minute() const
{
    return fields().minute;
}
int DateTime::second() const
{
    return fields().second;
}
int DateTime::millisecond() const
{
    return fields().millisecond;
}
int DateTime::microsecond() const
{
    return fields().microsecond;
}
int DateTime::weekday() const
{
    return fields().weekday;
}

DateTime DateTime::addMicroseconds(qint64 microseconds) const
{
    qint64 result;
    if (qAddOverflow(m_microseconds, microseconds, &result))
        throw ArgumentError(QStringLiteral("Date-time out of range"));
    return fromMicrosecondsSinceEpoch(result, m_utc);
}

DateTime DateTime::addMilliseconds(qint64 milliseconds) const
{
    return addMicroseconds(checkedProduct(milliseconds, 1000));
}

DateTime DateTime::addSeconds(qint64 seconds) const
{
    return addMicroseconds(checkedProduct(seconds, microsecondsPerSecond));
}

DateTime DateTime::addDays(qint64 days) const
{
    return addMicroseconds(checkedProduct(days, secondsPerDay * microsecondsPerSecond));
}

DateTime DateTime::addCalendarDays(int days) const
{
    const Fields f = fields();
    if (days > std::numeric_limits<int>::max() - f.day || f.year > 300'000 || f.year < -300'000)
        throw ArgumentError(QStringLiteral("Date-time out of range"));
    const auto at = m_utc ? &DateTime::utc : &DateTime::local;
    return at(int(f.year), f.month, f.day + days, f.hour, f.minute, f.second, f.millisecond,
        f.microsecond);
}

qint64 DateTime::differenceMicroseconds(const DateTime &other) const
{
    qint64 result;
    if (qSubOverflow(m_microseconds, other.m_microseconds, &result))
        throw ArgumentError(QStringLiteral("Date-time difference out of range"));
    return result;
}

qint64 DateTime::differenceMilliseconds(const DateTime &other) const
{
    return differenceMicroseconds(other) / 1000;
}

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    char text[64];
    int length = 0;
    if (f.year >= 0 && f.year <= 9999) {
        length = std::snprintf(text, sizeof text, "%04d", int(f.year));
    } else {
        length = std::snprintf(
            text, sizeof text, "%c%06d", f.year < 0 ? '-' : '+', int(std::abs(f.year)));
    }
    length += std::snprintf(text + length, sizeof text - size_t(length),
        "-%02d-%02dT%02d:%02d:%02d.%03d", f.month, f.day, f.hour, f.minute, f.second,
        f.millisecond);
    if (f.microsecond != 0)
        length += std::snprintf(text + length, sizeof text - size_t(length), "%03d", f.microsecond);
    if (m_utc)
        text[length++] = 'Z';
    return QString::fromLatin1(text, length);
}

LocalZoneMemo::LocalZoneMemo()
    : m_offsets(new Offsets)
    , m_outer(zoneMemo)
{
#ifdef Q_OS_UNIX
    // The zone as it is now, for memoOffsetAt.
    if (!m_outer)
        tzset();
#endif
    zoneMemo = m_offsets;
}

LocalZoneMemo::~LocalZoneMemo()
{
    zoneMemo = m_outer;
    delete m_offsets;
}

} // namespace lapidor
