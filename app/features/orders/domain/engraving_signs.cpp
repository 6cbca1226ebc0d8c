/*
 * Reads, normalises, adds up, prints and writes back the engraving facts of an order line.
 * Incoming JSON passes through fromJson, which applies the limits and yields none when nothing is
 * left; toFields and engravingSignsUpdate go the other way. sanitizeEngravingUpdate chains both
 * directions, so a raw update comes out in the normal form. Typed sizes and JSON sizes share
 * normalizePortraitSize, and an empty string stands for a portrait whose size is unknown.
 */
#include "features/orders/domain/engraving_signs.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr const char *portraitsKey = "engravingPortraits";
constexpr const char *lettersKey = "engravingLetters";
constexpr const char *elementsKey = "engravingElements";

// True for a key set to null as well, unlike valueOf: in an update a null is a request to clear.
bool holds(const Json &map, const char *key)
{
    return map.is_object() && map.contains(key);
}

// Treats a null like a missing key. The pointer refers into the map and is valid as long as the
// map is alive and unchanged.
const Json *valueOf(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// A finite JSON number's integer part clamped to 0..limit; 0 for anything else.
qint64 clampedCount(const Json *value, qint64 limit)
{
    if (!value || !value->is_number())
        return 0;
    const double number = value->get<double>();
    if (!std::isfinite(number))
        return 0;
    // Clamped while still a double, since converting a huge number such as 1e300 to qint64 would
    // be undefined. 12.9 gives 12 and -3 gives 0.
    return qint64(std::clamp(std::trunc(number), 0.0, double(limit)));
}

} // namespace

std::optional<EngravingSigns> EngravingSigns::fromJson(const Json &map)
{
    const Json *portraits = valueOf(map, portraitsKey);
    const Json *letters = valueOf(map, lettersKey);
    const Json *elements = valueOf(map, elementsKey);
    if (!portraits && !letters && !elements)
        return std::nullopt;
    EngravingSigns signs;
    if (portraits && portraits->is_array()) {
        for (const Json &entry : *portraits) {
            // Checked before appending, so entries after the twentieth are dropped, whatever they
            // hold.
            if (signs.engravingPortraits.size() == maxPortraits)
                break;
            std::optional<QString> size;
            if (entry.is_string())
                size = normalizePortraitSize(asString(entry));
            // An unreadable entry is kept as an empty size: dropping it would lower the number of
            // portraits.
            signs.engravingPortraits += size.value_or(QString());
        }
    }
    signs.engravingLetters = clampedCount(letters, maxLetters);
    signs.engravingElements = clampedCount(elements, maxElements);
    // Keys may be present and still say nothing: zero letters and an empty portrait list give
    // none.
    if (signs.isEmpty())
        return std::nullopt;
    return signs;
}

bool EngravingSigns::isEmpty() const
{
    return engravingPortraits.isEmpty() && engravingLetters == 0 && engravingElements == 0;
}

Json EngravingSigns::toFields() const
{
    Json fields = Json::object();
    if (isEmpty())
        return fields;
    Json portraits = Json::array();
    for (const QString &portrait : engravingPortraits)
        portraits.push_back(portrait);
    fields[portraitsKey] = std::move(portraits);
    fields[lettersKey] = engravingLetters;
    fields[elementsKey] = engravingElements;
    return fields;
}

QString EngravingSigns::toString() const
{
    return QStringLiteral("EngravingSigns(engravingPortraits: [")
        + engravingPortraits.join(QLatin1String(", ")) + QStringLiteral("], engravingLetters: ")
        + QString::number(engravingLetters) + QStringLiteral(", engravingElements: ")
        + QString::number(engravingElements) + QLatin1Char(')');
}

EngravingSigns operator+(const EngravingSigns &a, const EngravingSigns &b)
{
    return EngravingSigns { a.engravingPortraits + b.engravingPortraits,
        a.engravingLetters + b.engravingLetters, a.engravingElements + b.engravingElements };
}

std::optional<QString> normalizePortraitSize(const QString &text)
{
    // \d and \s stay ASCII: no Unicode property option.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,3})\\s*[xх×*]\\s*(\\d{1,3})\\s*$"));
    // Lower-casing first means the pattern needs just the small Latin and Cyrillic letters,
    // besides the multiplication sign and the asterisk.
    const QRegularExpressionMatch match = pattern.match(text.toLower());
    if (!match.hasMatch())
        return std::nullopt;
    // Going through int drops leading zeros, so "030" becomes 30; three digits cannot overflow.
    const int width = match.capturedView(1).toInt();
    const int height = match.capturedView(2).toInt();
    if (width == 0 || height == 0)
        return std::nullopt;
    return QString::number(width) + QChar(0x00D7) + QString::number(height);
}

PortraitSizes parsePortraitSizes(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\r\\n]"));
    PortraitSizes sizes;
    for (const QString &rawPiece : text.split(separators)) {
        const QString piece = rawPiece.trimmed();
        // Skips the gaps left by doubled or trailing separators, including the one between \r and
        // \n.
        if (piece.isEmpty())
            continue;
        if (piece == u"-" || piece == u"?") {
            sizes.accepted += QString();
        } else if (const auto size = normalizePortraitSize(piece)) {
            sizes.accepted += *size;
        } else {
            // The trimmed piece is kept as typed, not normalised.
            sizes.rejected += piece;
        }
    }
    return sizes;
}

// Empty signs need explicit nulls: the {} from toFields names no key, so sanitizeEngravingUpdate
// would copy nothing and leave the raw values in place.
Json engravingSignsUpdate(const EngravingSigns &signs)
{
    if (!signs.isEmpty())
        return signs.toFields();
    Json cleared = Json::object();
    cleared[portraitsKey] = nullptr;
    cleared[lettersKey] = nullptr;
    cleared[elementsKey] = nullptr;
    return cleared;
}

Json sanitizeEngravingUpdate(const Json &update)
{
    // One key is enough to have all three rewritten: an update with just 12.7 letters leaves with
    // 12 letters, an empty portrait list and 0 elements. If it holds just a null, all three become
    // null.
    if (!holds(update, portraitsKey) && !holds(update, lettersKey) && !holds(update, elementsKey))
        return update;
    Json sanitized = update;
    const Json fields
        = engravingSignsUpdate(EngravingSigns::fromJson(update).value_or(EngravingSigns()));
    // Overwrites the engraving keys and leaves the update's other keys as they were.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        sanitized[it.key()] = it.value();
    return sanitized;
}

QString engravingSignsLabel(const EngravingSigns &signs)
{
    QStringList parts;
    for (const QString &portrait : signs.engravingPortraits) {
        parts += portrait.isEmpty() ? QStringLiteral("портрет без размера")
                                    : QStringLiteral("портрет ") + portrait;
    }
    if (signs.engravingLetters > 0)
        parts += QStringLiteral("знаков ") + QString::number(signs.engravingLetters);
    if (signs.engravingElements > 0)
        parts += QStringLiteral("элементов ") + QString::number(signs.engravingElements);
    return parts.join(QLatin1String(", "));
}

qint64 countEngravedLetters(const QStringList &texts)
{
    qint64 count = 0;
    for (const QString &text : texts) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const bool latin = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
            const bool digit = u >= u'0' && u <= u'9';
            // А to я is one unbroken Unicode range, but Ё and ё lie outside it and are tested
            // apart. Spaces, punctuation and other letters are not counted: "Иванов И.И. 1950"
            // gives 12.
            const bool russian = (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
            if (latin || digit || russian)
                ++count;
        }
    }
    return count;
}

EngravingSigns configuratorEngravingSigns(
    qint64 elements, int portraits, const QStringList &texts, const QString &portraitSize)
{
    EngravingSigns signs;
    const QString size = normalizePortraitSize(portraitSize).value_or(QString());
    // A negative count gives no portraits. With an unreadable size the portraits are still added,
    // each without a size.
    for (int i = 0; i < std::clamp(portraits, 0, EngravingSigns::maxPortraits); ++i)
        signs.engravingPortraits += size;
    // Letters and elements are taken as they come; the upper limits of fromJson are not applied
    // here.
    signs.engravingLetters = countEngravedLetters(texts);
    signs.engravingElements = elements;
    return signs;
}

} // namespace lapidor
