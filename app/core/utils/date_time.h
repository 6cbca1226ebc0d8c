#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace lapidor {

// A point in time with microsecond precision and a flag telling whether it is shown in UTC or
// in the system's local time zone. QDateTime keeps only milliseconds, and the stored and wire
// formats carry microseconds, hence this type.
//
// Two values are equal when they are the same instant with the same flag; ordering (<, <=>)
// compares instants only, so a UTC value and a local value of the same instant are
// equivalent but not equal.
//
// The fields (year(), hour(), ...) are those of the value's own zone. Calendar arithmetic is
// proleptic Gregorian; out-of-range fields given to local(), utc() or parse() overflow into the
// next unit the way a calendar would (month 13 is January of the next year, 30 February is
// 1 or 2 March, hour 24 is midnight of the next day). Instants are limited to
// ±100,000,000 days around 1970-01-01 (about ±273,790 years); anything outside is rejected.
class DateTime
{
public:
    static constexpr qint64 maxMicrosecondsSinceEpoch = 8'640'000'000'000'000'000;

    // 1970-01-01T00:00:00.000Z, so that records with a date-time member can be default built.
    DateTime() = default;

    // The raw system time. The application reads the time through its clock service, which
    // wraps these; call them directly only where no clock is at hand.
    static DateTime now(); // local
    static DateTime nowUtc();

    // ArgumentError when out of range.
    static DateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 milliseconds, bool utc = false);

    // A value from its fields in local time or UTC (overflowing fields carry over; ArgumentError
    // when the result is out of range). A local wall time that the clocks skip (the hour lost when
    // daylight saving starts) is read with the offset in force before the change, so 02:30
    // becomes 03:30; a wall time that occurs twice (when daylight saving ends) is the earlier one.
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
        int second = 0, int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
        int second = 0, int millisecond = 0, int microsecond = 0);

    // ISO-8601 text: a date, optionally followed by "T" or a space and a time of hours with
    // optional minutes, seconds and fraction ("." or ","), in extended or basic form, then an
    // optional zone: "Z" or an offset (+hh, +hh:mm, +hhmm). With a zone the result is UTC;
    // without one it is local time. The years may have 4 to 6 digits and a sign. Fractions keep
    // microseconds, rounding up when the seventh digit is 5 or more.
    // parse() throws FormatException on text it cannot read; tryParse() gives none.
    static DateTime parse(QStringView text);
    static std::optional<DateTime> tryParse(QStringView text);

    // Local time ↔ LocalTime; any other QDateTime (UTC, an offset, a zone) becomes UTC with the
    // same instant. An invalid QDateTime is an ArgumentError. The QDateTime drops microseconds.
    static DateTime fromQDateTime(const QDateTime &dateTime);
    QDateTime toQDateTime() const;

    qint64 microsecondsSinceEpoch() const { return m_microseconds; }
    // Rounded down, so that it agrees with millisecond() before 1970 too.
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }

    DateTime toUtc() const { return DateTime(m_microseconds, true); }
    DateTime toLocal() const { return DateTime(m_microseconds, false); }

    int year() const;
    int month() const; // 1..12
    int day() const; // 1..31
    int hour() const; // 0..23
    int minute() const;
    int second() const;
    int millisecond() const; // 0..999
    int microsecond() const; // 0..999, the part below the millisecond
    int weekday() const; // 1 = Monday .. 7 = Sunday

    // Exact durations, not calendar steps: addDays(1) is always 24 hours later, also across
    // a daylight saving change. ArgumentError when the result is out of range.
    DateTime addMicroseconds(qint64 microseconds) const;
    DateTime addMilliseconds(qint64 milliseconds) const;
    DateTime addSeconds(qint64 seconds) const;
    DateTime addDays(qint64 days) const;
    // Calendar steps: the same wall-clock time that many days later in the value's own zone,
    // 23 or 25 hours across a daylight saving change (a time the clocks skip reads as local()
    // does). For a period of days that ends at a time of day, or a date.
    DateTime addCalendarDays(int days) const;

    // this − other; the milliseconds are truncated toward zero, like a duration's.
    qint64 differenceMicroseconds(const DateTime &other) const;
    qint64 differenceMilliseconds(const DateTime &other) const;

    // "yyyy-MM-ddTHH:mm:ss.mmm", three more digits when the microseconds below the millisecond
    // are not zero, then "Z" for UTC and nothing for local time. Years outside 0..9999 are
    // written as a sign and six digits ("-000001", "+010000").
    QString toIso8601() const;

    friend bool operator==(const DateTime &, const DateTime &) = default;
    // Weak: equivalent values (same instant) may still differ in their UTC flag.
    friend std::weak_ordering operator<=>(const DateTime &a, const DateTime &b)
    {
        return a.m_microseconds <=> b.m_microseconds;
    }
    friend size_t qHash(const DateTime &value, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, value.m_microseconds, value.m_utc);
    }

private:
    struct Fields;

    DateTime(qint64 microseconds, bool utc)
        : m_microseconds(microseconds)
        , m_utc(utc)
    { }
    Fields fields() const;

    qint64 m_microseconds = 0;
    bool m_utc = true;
};

// While one lives on a thread, that thread looks up the system zone's offset at an instant
// once and reuses it: for a batch of conversions (a page of records), during which the zone
// is taken not to change. Elsewhere every conversion reads the zone anew. Nests. Never keep
// one across a co_await: other work on the thread would share it.
class LocalZoneMemo
{
public:
    LocalZoneMemo();
    ~LocalZoneMemo();
    LocalZoneMemo(const LocalZoneMemo &) = delete;
    LocalZoneMemo &operator=(const LocalZoneMemo &) = delete;

    struct Offsets;

private:
    Offsets *m_offsets;
    Offsets *m_outer;
};

} // namespace lapidor
