#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <string_view>

namespace lapidor {

struct Order;

// Readers of the version and proposal-event wire forms.
namespace historywire {
// The integer part of a number member; none when missing or null. TypeError for a value of
// another JSON type. Values beyond the integer range are clamped.
std::optional<qint64> integerPart(const Json &object, std::string_view key);
// A real number member, the same way.
std::optional<double> realNumber(const Json &object, std::string_view key);
// The trimmed text; none when it is no text or empty after trimming.
std::optional<QString> trimmedText(const Json &object, std::string_view key);
// An ISO-8601 text; none when missing, no text or unreadable.
std::optional<DateTime> dateTime(const Json &object, std::string_view key);
// How a date-time is sent: UTC ISO-8601 text.
Json dateTimeJson(const DateTime &value);
} // namespace historywire

// One estimate line as a version keeps it: money in kopecks.
struct VersionLine
{
    QString code;
    QString name;
    QString uom;
    double qty = 0.0;
    qint64 unitKopecks = 0;
    qint64 totalKopecks = 0;

    // None for a line without a non-empty text name (kept untrimmed); code and unit that are no
    // text read as empty, missing numbers as 0. TypeError when a number key holds another
    // JSON type.
    static std::optional<VersionLine> fromJson(const Json &json);
    // "code", "name", "uom", "qty", "unitKopecks", "totalKopecks".
    Json toJson() const;

    friend bool operator==(const VersionLine &, const VersionLine &) = default;
};

// A numbered snapshot of an order's estimate kept on the server.
struct OrderVersion
{
    qint64 seq = 1;
    DateTime at;
    QList<VersionLine> lines;
    qint64 totalKopecks = 0;
    QString currency = QStringLiteral("BYN");
    // Wire name of the printed document kind that recorded it; none for an estimate change.
    std::optional<QString> docType;
    std::optional<QString> docNumber;
    std::optional<QString> by;
    std::optional<QString> byName;

    QString fingerprint() const;

    // None when "seq" is missing or below 1, or "at" is no ISO-8601 text. TypeError when
    // "seq", "totalKopecks" or a line's number holds a JSON type other than a number: the
    // whole answer is then unreadable.
    static std::optional<OrderVersion> fromJson(const Json &json);
    // Every key; "at" in UTC, absent texts as null.
    Json toJson() const;

    friend bool operator==(const OrderVersion &, const OrderVersion &) = default;
};

// What changed from an older estimate to a newer one.
struct EstimateDiff
{
    QList<VersionLine> added;
    QList<VersionLine> removed;
    QList<QPair<VersionLine, VersionLine>> changed; // (older, newer)
    qint64 totalDeltaKopecks = 0;

    bool isEmpty() const
    {
        return added.isEmpty() && removed.isEmpty() && changed.isEmpty() && totalDeltaKopecks == 0;
    }
};

// Roubles to kopecks: amount × 100 rounded half away from zero (1.005 gives 100: the product
// is just below 100.5). ArgumentError for amounts that have no kopecks (NaN, overflow).
qint64 kop(double roubles);

// The order's total amount in kopecks; without one, the sum of its lines' totals.
qint64 orderTotalKopecks(const Order &order);

// One line per order line, in the order's order.
QList<VersionLine> versionLinesOf(const Order &order);

// "<currency>|<total>|<line keys sorted, joined by ;>": independent of the line order.
QString estimateFingerprint(
    const QList<VersionLine> &lines, qint64 totalKopecks, const QString &currency);

// The snapshot to store after latest, or none when the order's estimate equals it.
std::optional<OrderVersion> nextOrderVersion(const Order &order,
    const std::optional<OrderVersion> &latest, const DateTime &at,
    const std::optional<QString> &by = std::nullopt,
    const std::optional<QString> &byName = std::nullopt,
    const std::optional<QString> &docType = std::nullopt,
    const std::optional<QString> &docNumber = std::nullopt);

// Lines are matched by code and name; duplicates on one side are merged first.
EstimateDiff diffEstimates(const QList<VersionLine> &olderLines, qint64 olderTotalKopecks,
    const QList<VersionLine> &newerLines, qint64 newerTotalKopecks);

// The recorder's quick test of an estimate change: follows the line order and uses roubles,
// so it changes on a reordering that the fingerprint ignores.
QString estimateSignature(const Order &order);

} // namespace lapidor
