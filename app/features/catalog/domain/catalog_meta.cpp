/*
 * Reads the catalogue summary from JSON and writes it back under the same six keys. Reading runs
 * through small helpers, one for each kind of value, which decide locally whether a bad element is
 * dropped, replaced by a fallback or passed on as an error. A failure in one key therefore fails
 * the whole read only where the accessor for that key throws.
 */
#include "features/catalog/domain/catalog_meta.h"

#include <cmath>

namespace lapidor {

namespace {

Json textList(const QStringList &texts)
{
    // Starts as an array and not as a default Json, which is null, so an empty list is written as
    // [].
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(toJson(text));
    return list;
}

QStringList metaTextsOf(const Json &object, std::string_view key)
{
    QStringList texts;
    if (const Json *list = jsonOptList(object, key)) {
        for (const Json &element : *list) {
            if (element.is_string())
                texts.append(asString(element));
        }
    }
    return texts;
}

QMap<QString, qint64> countsOf(const Json &object)
{
    QMap<QString, qint64> counts;
    const Json *map = jsonOptObject(object, "groupCounts");
    if (!map)
        return counts;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it.value().is_number())
            continue;
        const QString id = QString::fromStdString(it.key());
        // Fractions are cut towards zero, so 12.9 counts as 12. The double serves the range check;
        // an integer is then stored from its own value, because 9007199254740993 would come out of
        // a double as 9007199254740992.
        const double value = std::trunc(asNum(it.value()));
        // A count outside the integer range is no count.
        if (value >= -9.2e18 && value <= 9.2e18)
            counts.insert(
                id, it.value().is_number_integer() ? it.value().get<qint64>() : qint64(value));
    }
    return counts;
}

DateTime updatedAtOf(const Json &object)
{
    const auto it = object.find("updatedAt");
    if (it != object.end() && it->is_string()) {
        if (const auto parsed = DateTime::tryParse(asString(*it)))
            return *parsed;
    }
    return DateTime::local(2000, 1, 1);
}

} // namespace

CatalogMeta CatalogMeta::fromJson(const Json &json)
{
    // Called only for its check, before any key is looked up.
    asObject(json);
    CatalogMeta meta;
    meta.materials = metaTextsOf(json, "materials");
    meta.stoneNames = metaTextsOf(json, "stoneNames");
    meta.tags = metaTextsOf(json, "tags");
    meta.maxPrice = jsonOptNum(json, "maxPrice").value_or(defaultMaxPrice);
    meta.groupCounts = countsOf(json);
    meta.updatedAt = updatedAtOf(json);
    return meta;
}

Json CatalogMeta::toJson() const
{
    Json counts = Json::object();
    for (auto it = groupCounts.cbegin(); it != groupCounts.cend(); ++it)
        counts[it.key().toStdString()] = it.value();
    return Json {
        { "materials", textList(materials) },
        { "stoneNames", textList(stoneNames) },
        { "tags", textList(tags) },
        { "maxPrice", maxPrice },
        { "groupCounts", std::move(counts) },
        { "updatedAt", updatedAt.toIso8601() },
    };
}

CatalogMeta CatalogMeta::defaults()
{
    CatalogMeta meta;
    meta.updatedAt = DateTime::fromMicrosecondsSinceEpoch(0, false);
    return meta;
}

} // namespace lapidor
