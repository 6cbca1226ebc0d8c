#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace lapidor {

// The catalogue summary behind the filter sheets and the group counts of the catalogue
// screen: distinct values of the active catalogue, the highest known price and the number of
// items per group.
struct CatalogMeta
{
    static constexpr double defaultMaxPrice = 100000.0;

    QStringList materials;
    QStringList stoneNames;
    QStringList tags;
    double maxPrice = defaultMaxPrice;
    QMap<QString, qint64> groupCounts; // group id → items
    DateTime updatedAt;

    // Lenient where the cache row may be old: list elements that are not texts and counts
    // that are not numbers are dropped, a missing or unreadable updatedAt is 1 January 2000
    // local time. TypeError when the value is not an object, a list key holds no list,
    // groupCounts no object, or maxPrice something other than a number.
    static CatalogMeta fromJson(const Json &json);
    // The six keys in field order, updatedAt as ISO-8601 text.
    Json toJson() const;

    // What is used when nothing is known: empty lists, maxPrice 100000, the epoch as local
    // time.
    static CatalogMeta defaults();

    bool operator==(const CatalogMeta &) const = default;
};

} // namespace lapidor
