#pragma once

#include "core/async/release_on_worker.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// A product or a service of the workshop's catalogue, as the server and the cache hold it.
// Its JSON form is the one form used everywhere: server answers, cache rows, the
// synchronisation pull and the replay of queued changes.
//
// Equality compares every field: reals by value or by identical bits (a NaN equals the same
// NaN), the maps entry by entry whatever their key order, date-times by instant and UTC flag.
struct CatalogItem
{
    QString id;
    QString code; // article code; product families are read from it
    QString group; // slug of the item's group, e.g. "services"
    QString name;
    std::optional<QString> description;
    QString uom; // unit of measure
    double basePrice = 0.0;
    double minStep = 1.0;
    double vatRate = 21.0; // per cent
    QStringList images; // the first is the main photo
    QStringList tags;
    bool active = true;
    std::optional<Json> attributes; // a JSON object
    std::optional<QString> material;
    std::optional<QString> stoneName;
    std::optional<QString> stoneColor;
    std::optional<Json> dimensions; // a JSON object ("stelaW", "stelaH", ...)
    std::optional<double> weight;
    std::optional<qint64> productionDays;
    std::optional<qint64> warrantyYears;
    bool inStock = false;
    QStringList components;
    std::optional<double> priceFrom;
    std::optional<double> priceTo;
    std::optional<QString> productFamily;
    DateTime createdAt;
    DateTime updatedAt;

    // TypeError when a required key is missing or a key holds a value of the wrong type;
    // FormatException when createdAt or updatedAt is not an ISO-8601 date-time. Nothing is
    // repaired.
    static CatalogItem fromJson(const Json &json);
    // All 27 keys in field order, none as null.
    Json toJson() const;
    // "CatalogItem(id: 1, code: PM-12, ...)"
    QString toString() const;

    // Availability facts, read from the attributes.
    bool availabilityUnknown() const; // "availability" is "unknown"
    bool priceUnknown() const; // "priceStatus" is "unknown"
    QString availabilityLabel() const;
    bool confirmedInStock() const;

    // Pricing facts: the purchase cost from the attribute "costPrice" (when it is a number).
    std::optional<double> costPrice() const;
    std::optional<double> margin() const;
    std::optional<double> marginPercent() const;

    friend bool operator==(const CatalogItem &a, const CatalogItem &b);
};

// A list of thousands is freed on a worker when its provider lets go of it.
template <> inline constexpr bool freedOnWorker<CatalogItem> = true;

size_t qHash(const CatalogItem &item, size_t seed = 0);

// The attributes shown on an item's card: without "manufacturer", and without "costPrice"
// unless showCostPrice. None or an empty map gives an empty object.
Json visibleCatalogAttributes(const std::optional<Json> &attributes, bool showCostPrice);

} // namespace lapidor
