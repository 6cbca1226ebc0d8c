/*
 * Converts a burial place between its stored map, its one-line Russian address and its typed
 * parts, and lists what a proposed place would change. Reading a map and reading typed parts share
 * one path, so both get the same trimming and length cut. An address is read by cutting the
 * section, row and place out of the text one by one, the remainder being the cemetery. A visit's
 * place comes from its stored parts or, without them, from its address.
 */
#include "features/site_visits/domain/burial_place.h"

#include "features/site_visits/domain/coded_choice.h"
#include "features/site_visits/domain/site_visit.h"

#include <QRegularExpression>
#include <QStringList>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

// The pattern of one part: a keyword (its first letter may be a capital, the rest as written)
// where no letter stands right before it, an optional "№", and the value: a number with an
// optional letter and a "/" or "-" suffix, or one capital letter not followed by a small one.
QRegularExpression burialPartPattern(const QString &keywords)
{
    // Keywords come as one text split at "|", so each must be non-empty and start with a letter;
    // what follows may be pattern syntax. "уч\.?" becomes "[уУ]ч\.?".
    QStringList alternatives;
    for (const QString &keyword : keywords.split(u'|')) {
        const QChar first = keyword.front();
        alternatives += u"["_s + first + first.toUpper() + u']' + keyword.mid(1);
    }
    // [0-9] rather than \d, so that Unicode white space counts for \s without foreign digits
    // counting as digits.
    return QRegularExpression(u"(?<![А-Яа-яЁёA-Za-z])(?:"_s + alternatives.join(u'|')
            + u")\\s*№?\\s*([0-9]+[А-Яа-яЁёA-Za-z]?(?:[/-][0-9А-Яа-яЁёA-Za-z]+)?"
              u"|[А-ЯЁA-Z](?![а-яёa-z]))"_s,
        QRegularExpression::UseUnicodePropertiesOption);
}

// Takes the first match out of the text, leaving a comma in its place.
std::optional<QString> burialTakePart(QString &text, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString value = match.captured(1);
    // The comma keeps the texts on both sides apart: "Северное участок 12 главный вход" becomes
    // "Северное , главный вход", later two parts of the cemetery. A second match stays in the
    // text.
    text.replace(match.capturedStart(), match.capturedLength(), u","_s);
    return value;
}

// Makes a blank text equal to an absent one for the comparison in burialPlaceChanges; unlike the
// reading of a map, it does not cut the length.
std::optional<QString> burialTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

BurialPlace burialPlaceFromMap(const Json &map)
{
    BurialPlace place;
    if (!map.is_object())
        return place;
    // Each part is judged alone: a "section" holding the number 12 instead of a text is dropped
    // without affecting the row or the cemetery.
    place.cemetery = detail::trimmedTextOf(detail::memberOf(map, "cemetery"));
    place.section = detail::trimmedTextOf(detail::memberOf(map, "section"));
    place.row = detail::trimmedTextOf(detail::memberOf(map, "row"));
    place.place = detail::trimmedTextOf(detail::memberOf(map, "place"));
    return place;
}

std::optional<Json> burialPlaceToVisitMap(const BurialPlace &place)
{
    Json map = Json::object();
    // An absent part leaves its key out instead of writing null. A present part is written as it
    // stands; trimming happens on reading.
    const auto put = [&map](const char *key, const std::optional<QString> &value) {
        if (value)
            map[key] = value->toStdString();
    };
    put("cemetery", place.cemetery);
    put("section", place.section);
    put("row", place.row);
    put("place", place.place);
    if (map.empty())
        return std::nullopt;
    return map;
}

BurialPlace burialPlaceOf(const std::optional<QString> &cemetery,
    const std::optional<QString> &section, const std::optional<QString> &row,
    const std::optional<QString> &place)
{
    // Going through a map leaves the rules for blank and overlong texts in burialPlaceFromMap
    // alone.
    return burialPlaceFromMap(Json {
        { "cemetery", cemetery }, { "section", section }, { "row", row }, { "place", place } });
}

std::optional<QString> burialAddress(const BurialPlace &place)
{
    QStringList parts;
    if (place.cemetery)
        parts += *place.cemetery;
    if (place.section)
        parts += u"участок "_s + *place.section;
    if (place.row)
        parts += u"ряд "_s + *place.row;
    if (place.place)
        parts += u"место "_s + *place.place;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u", "_s);
}

BurialPlace parseBurialAddress(const std::optional<QString> &text)
{
    // Built once: an address is parsed for every visit a picker lists.
    static const QRegularExpression sectionPattern
        = burialPartPattern(u"участок|уч\\.?|сектор|сект\\.?|квартал|кв\\.?"_s);
    static const QRegularExpression rowPattern = burialPartPattern(u"ряд|р\\."_s);
    static const QRegularExpression placePattern = burialPartPattern(u"место|могила|м\\."_s);

    BurialPlace result;
    QString rest = text.value_or(QString()).trimmed();
    if (rest.isEmpty())
        return result;
    // Each call shortens the text for the next, and the parts may stand in any order in the
    // address. From "Северное, участок 12, ряд 3, место 7" they take 12, 3 and 7, leaving
    // "Северное" and a row of commas.
    result.section = burialTakePart(rest, sectionPattern);
    result.row = burialTakePart(rest, rowPattern);
    result.place = burialTakePart(rest, placePattern);

    // Drops the blank pieces left between those commas, so that the cemetery is "Северное" and
    // stays none when nothing but keyword parts was given.
    QStringList parts;
    for (const QString &part : rest.split(u',')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts += trimmed;
    }
    if (!parts.isEmpty())
        result.cemetery = parts.join(u", "_s);
    return result;
}

BurialPlace burialPlaceFromVisit(const SiteVisit &visit)
{
    // The two sources are not mixed: stored parts, even incomplete ones, are not filled up from
    // the address. The account number is set afterwards because either source replaces the whole
    // place.
    BurialPlace place = visit.burial.isEmpty() ? parseBurialAddress(visit.address) : visit.burial;
    place.plotAccountNumber = visit.checklist.plotAccountNumber;
    return place;
}

QList<BurialPlaceChange> burialPlaceChanges(const BurialPlace &current, const BurialPlace &proposed)
{
    QList<BurialPlaceChange> changes;
    // Both sides are compared trimmed: "3 " against "3" is no change, a blank proposal is skipped,
    // and a proposed "4" over an absent row gives a change with `before` none. The order of the
    // calls below is the order of the result.
    const auto compare = [&changes](const QString &field, const std::optional<QString> &before,
                             const std::optional<QString> &after) {
        const std::optional<QString> next = burialTrimmed(after);
        if (!next)
            return;
        const std::optional<QString> previous = burialTrimmed(before);
        if (previous != next)
            changes += BurialPlaceChange { field, previous, *next };
    };
    compare(u"Кладбище"_s, current.cemetery, proposed.cemetery);
    compare(u"Участок"_s, current.section, proposed.section);
    compare(u"Ряд"_s, current.row, proposed.row);
    compare(u"Место"_s, current.place, proposed.place);
    compare(u"Номер учёта участка"_s, current.plotAccountNumber, proposed.plotAccountNumber);
    return changes;
}

} // namespace lapidor::site_visits
