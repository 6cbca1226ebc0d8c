/*
 * Keeps the history of an order's estimate: it builds numbered snapshots, reads and writes them as
 * JSON, and compares them. An order is first turned into version lines and a total in whole
 * kopecks; nextOrderVersion then compares fingerprints and yields a snapshot only when the
 * estimate differs from the latest one. diffEstimates works on two such line lists and pairs lines
 * by code and name. The readers in historywire set the tolerance for incoming data: a number of
 * the wrong JSON type throws, while an unusable text or date simply reads as none.
 */
#include "features/orders/domain/order_version.h"

#include "core/utils/shown_text.h"

#include "core/utils/errors.h"
#include "core/utils/numbers.h"
#include "features/orders/domain/order.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

namespace historywire {

namespace {

// Points into the given object, so the result is valid only while that object lives unchanged.
// Null stands for both a missing key and a JSON null, which lets the callers treat the two alike.
const Json *numberMember(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!it->is_number()) {
        throw TypeError(
            QStringLiteral("\"%1\" is %2, not a number")
                .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), jsonTypeName(*it)));
    }
    return &*it;
}

} // namespace

std::optional<qint64> integerPart(const Json &object, std::string_view key)
{
    const Json *number = numberMember(object, key);
    if (!number)
        return std::nullopt;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // Tested before the signed case because the JSON library counts unsigned values as integers
    // too; read as signed, a value above the qint64 maximum would turn negative.
    if (number->is_number_unsigned()) {
        const auto value = number->get<quint64>();
        return value > quint64(largest) ? largest : qint64(value);
    }
    if (number->is_number_integer())
        return number->get<qint64>();
    // Truncates toward zero: 12.9 gives 12 and -0.5 gives 0. The range is tested before the cast,
    // since casting a double that does not fit is undefined.
    const double value = std::trunc(number->get<double>());
    // 2^63 is the first double beyond the range.
    if (value >= 9223372036854775808.0)
        return largest;
    // Strictly less, because -2^63 itself fits in qint64 and is an exact double.
    if (value < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

std::optional<double> realNumber(const Json &object, std::string_view key)
{
    const Json *number = numberMember(object, key);
    if (!number)
        return std::nullopt;
    return number->get<double>();
}

std::optional<QString> trimmedText(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    // Unlike the number readers, a value of another type is not an error here but counts as
    // absent.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = asString(*it).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return shownMember(key, text);
}

std::optional<DateTime> dateTime(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return DateTime::tryParse(asString(*it));
}

Json dateTimeJson(const DateTime &value)
{
    return Json(value.toUtc().toIso8601().toStdString());
}

} // namespace historywire

namespace {

QString lineTextOrEmpty(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? shownMember(key, asString(*it)) : QString();
}

// The text by which two lines count as the same in a fingerprint. Prices enter as whole kopecks,
// so a difference that rounding removes does not show.
QString fingerprintKey(const VersionLine &line)
{
    return QStringList { line.code, line.name, line.uom, formatDouble(line.qty),
        QString::number(line.unitKopecks), QString::number(line.totalKopecks) }
        .join(QLatin1Char('|'));
}

// Unit, quantity and prices are left out on purpose of matching: a repriced line still finds its
// counterpart, while a renamed one appears as one removed and one added.
QString diffKey(const VersionLine &line)
{
    return line.code + QLatin1Char('|') + line.name;
}

// Lines of one key become one: quantities and totals added, unit and unit price of the later
// line, at the place of the first.
QList<VersionLine> mergedDiffLines(const QList<VersionLine> &lines, QHash<QString, int> &index)
{
    QList<VersionLine> merged;
    for (const VersionLine &line : lines) {
        const QString key = diffKey(line);
        const auto found = index.constFind(key);
        if (found == index.cend()) {
            // The index records a position in the merged list, not in the input. It stays valid
            // because lines are only appended, never moved or taken out.
            index.insert(key, int(merged.size()));
            merged.append(line);
            continue;
        }
        VersionLine &target = merged[*found];
        // Lines of one key with quantities 1 and 2 and totals 10000 and 20000 become a single line
        // with quantity 3 and total 30000.
        target.qty += line.qty;
        target.totalKopecks += line.totalKopecks;
        target.uom = line.uom;
        target.unitKopecks = line.unitKopecks;
    }
    return merged;
}

} // namespace

std::optional<VersionLine> VersionLine::fromJson(const Json &json)
{
    // Numbers first: a mistyped one fails the read even on a line that is dropped.
    const double qty = historywire::realNumber(json, "qty").value_or(0.0);
    const qint64 unit = historywire::integerPart(json, "unitKopecks").value_or(0);
    const qint64 total = historywire::integerPart(json, "totalKopecks").value_or(0);
    const auto name = json.find("name");
    if (name == json.end() || !name->is_string() || name->get_ref<const std::string &>().empty())
        return std::nullopt;
    VersionLine line;
    line.code = lineTextOrEmpty(json, "code");
    line.name = asString(*name);
    line.uom = lineTextOrEmpty(json, "uom");
    line.qty = qty;
    line.unitKopecks = unit;
    line.totalKopecks = total;
    return line;
}

Json VersionLine::toJson() const
{
    // Each element is a pair starting with a text, which makes the JSON library build an object
    // from the braces rather than an array.
    return Json { { "code", code }, { "name", name }, { "uom", uom }, { "qty", qty },
        { "unitKopecks", unitKopecks }, { "totalKopecks", totalKopecks } };
}

QString OrderVersion::fingerprint() const
{
    return estimateFingerprint(lines, totalKopecks, currency);
}

std::optional<OrderVersion> OrderVersion::fromJson(const Json &json)
{
    const std::optional<qint64> seq = historywire::integerPart(json, "seq");
    const qint64 total = historywire::integerPart(json, "totalKopecks").value_or(0);
    QList<VersionLine> lines;
    // A missing "lines" or one that is no array gives a version without lines, and elements that
    // are no objects are skipped; neither makes the version unreadable.
    if (const auto member = json.find("lines"); member != json.end() && member->is_array()) {
        for (const Json &element : *member) {
            if (!element.is_object())
                continue;
            if (std::optional<VersionLine> line = VersionLine::fromJson(element))
                lines.append(std::move(*line));
        }
    }
    const std::optional<DateTime> at = historywire::dateTime(json, "at");
    // Checked only after all the numbers are read, so a mistyped number throws even in a version
    // that would be dropped here.
    if (!seq || *seq < 1 || !at)
        return std::nullopt;
    OrderVersion version;
    version.seq = *seq;
    version.at = *at;
    version.lines = std::move(lines);
    version.totalKopecks = total;
    version.currency = historywire::trimmedText(json, "currency").value_or(QStringLiteral("BYN"));
    version.docType = historywire::trimmedText(json, "docType");
    version.docNumber = historywire::trimmedText(json, "docNumber");
    version.by = historywire::trimmedText(json, "by");
    version.byName = historywire::trimmedText(json, "byName");
    return version;
}

Json OrderVersion::toJson() const
{
    Json lineList = Json::array();
    for (const VersionLine &line : lines)
        lineList.push_back(line.toJson());
    return Json { { "seq", seq }, { "at", historywire::dateTimeJson(at) }, { "lines", lineList },
        { "totalKopecks", totalKopecks }, { "currency", currency }, { "docType", docType },
        { "docNumber", docNumber }, { "by", by }, { "byName", byName } };
}

qint64 kop(double roubles)
{
    return roundToInt(roubles * 100.0);
}

qint64 orderTotalKopecks(const Order &order)
{
    // A stored total wins even when it is 0 or differs from the sum of the lines.
    if (order.totalAmount)
        return kop(*order.totalAmount);
    double sum = 0.0;
    for (const OrderItem &item : order.items)
        sum += item.totalPrice;
    // Rounded once, after adding: two lines of 0.004 roubles make 0.8 kopecks and give 1, while
    // rounding each line first would give 0.
    return kop(sum);
}

QList<VersionLine> versionLinesOf(const Order &order)
{
    QList<VersionLine> lines;
    lines.reserve(order.items.size());
    for (const OrderItem &item : order.items) {
        lines.append(VersionLine {
            item.code, item.name, item.uom, item.qty, kop(item.unitPrice), kop(item.totalPrice) });
    }
    return lines;
}

QString estimateFingerprint(
    const QList<VersionLine> &lines, qint64 totalKopecks, const QString &currency)
{
    QStringList keys;
    keys.reserve(lines.size());
    // Every line gives a key, duplicates included, so an estimate with the same line twice differs
    // from one that has it once. No lines and a zero total in BYN give "BYN|0|".
    for (const VersionLine &line : lines)
        keys.append(fingerprintKey(line));
    // QString's operator< compares UTF-16 code units, not the locale's collation.
    std::sort(keys.begin(), keys.end());
    return currency + QLatin1Char('|') + QString::number(totalKopecks) + QLatin1Char('|')
        + keys.join(QLatin1Char(';'));
}

std::optional<OrderVersion> nextOrderVersion(const Order &order,
    const std::optional<OrderVersion> &latest, const DateTime &at, const std::optional<QString> &by,
    const std::optional<QString> &byName, const std::optional<QString> &docType,
    const std::optional<QString> &docNumber)
{
    QList<VersionLine> lines = versionLinesOf(order);
    const qint64 total = orderTotalKopecks(order);
    // Only lines, total and currency are compared. Printing a document for an unchanged estimate
    // therefore gives no new version, whatever document type, number or author is passed.
    if (latest && latest->fingerprint() == estimateFingerprint(lines, total, order.currency))
        return std::nullopt;
    OrderVersion next;
    // Numbering starts at 1 and continues from the latest version given, so after seq 3 comes 4.
    // Passing an outdated latest would repeat a number.
    next.seq = latest ? latest->seq + 1 : 1;
    next.at = at;
    next.lines = std::move(lines);
    next.totalKopecks = total;
    next.currency = order.currency;
    next.docType = docType;
    next.docNumber = docNumber;
    next.by = by;
    next.byName = byName;
    return next;
}

EstimateDiff diffEstimates(const QList<VersionLine> &olderLines, qint64 olderTotalKopecks,
    const QList<VersionLine> &newerLines, qint64 newerTotalKopecks)
{
    QHash<QString, int> olderIndex;
    QHash<QString, int> newerIndex;
    // Both sides are merged before matching, so one line of quantity 3 equals two lines of the
    // same key with 1 and 2 when the totals agree as well.
    const QList<VersionLine> older = mergedDiffLines(olderLines, olderIndex);
    const QList<VersionLine> newer = mergedDiffLines(newerLines, newerIndex);
    EstimateDiff diff;
    for (const VersionLine &line : newer) {
        if (!olderIndex.contains(diffKey(line)))
            diff.added.append(line);
    }
    for (const VersionLine &line : older) {
        const auto match = newerIndex.constFind(diffKey(line));
        if (match == newerIndex.cend()) {
            diff.removed.append(line);
            continue;
        }
        const VersionLine &counterpart = newer.at(*match);
        // A NaN quantity never equals anything, so it always counts as changed.
        if (line.qty != counterpart.qty || line.totalKopecks != counterpart.totalKopecks)
            diff.changed.append({ line, counterpart });
    }
    // Taken from the given totals, not from the lines, so it can be non-zero while all three lists
    // are empty.
    diff.totalDeltaKopecks = newerTotalKopecks - olderTotalKopecks;
    return diff;
}

// Works on unrounded amounts: a line total going from 10.001 to 10.002 changes the signature,
// though both are 1000 kopecks in a fingerprint. A changed signature therefore does not prove that
// nextOrderVersion will yield a version.
QString estimateSignature(const Order &order)
{
    QStringList entries;
    entries.reserve(order.items.size());
    for (const OrderItem &item : order.items) {
        entries.append(QStringList { item.code, formatDouble(item.qty),
            formatDouble(item.unitPrice), formatDouble(item.totalPrice) }
                           .join(QLatin1Char('|')));
    }
    // "none" is no number's text.
    const QString total
        = order.totalAmount ? formatDouble(*order.totalAmount) : QStringLiteral("none");
    // The order's own total stands first, so gaining or losing a stored total changes the
    // signature even when the lines stay the same.
    return total + QLatin1Char('#') + entries.join(QLatin1Char(';'));
}

} // namespace lapidor
