/*
 * Builds one JSON object per call from its two arguments and keeps no state between calls, so
 * equal arguments give equal items and a bench can make as many distinct ones as it needs.
 */
#pragma once

#include "core/utils/json.h"

#include <string>

// A catalogue item with every key, as the server sends it and the cache keeps it: the record
// the benches write, send and decode.
inline lapidor::Json benchCatalogItem(const std::string &id, int i)
{
    using lapidor::Json;
    // id goes into the key of that name and into the image link, while i shapes code, name and
    // basePrice: i = 3 gives MN-3 and 1253.5. The rest is fixed, so all items are nearly the same
    // size.
    return Json {
        { "id", id },
        { "code", "MN-" + std::to_string(i) },
        { "group", "monuments" },
        { "name", "Памятник гранитный " + std::to_string(i) },
        { "description", "Полированный гранит, ручная работа" },
        { "uom", "pcs" },
        { "basePrice", 1250.5 + i },
        { "minStep", 1.0 },
        { "vatRate", 21.0 },
        { "images", Json::array({ "https://cdn.example/img/" + id + ".jpg" }) },
        { "tags", Json::array({ "granite", "vertical" }) },
        { "active", true },
        { "attributes", Json { { "costPrice", 800.0 }, { "availability", "in_stock" } } },
        { "material", "granite" },
        { "stoneName", "Габбро" },
        { "stoneColor", "black" },
        { "dimensions", Json { { "width", 50 }, { "height", 100 }, { "depth", 8 } } },
        { "weight", 95.5 },
        { "productionDays", 14 },
        { "warrantyYears", 10 },
        { "inStock", true },
        { "components", Json::array() },
        { "priceFrom", nullptr },
        { "priceTo", nullptr },
        { "productFamily", "MN" },
        { "createdAt", "2025-01-01T10:00:00.000Z" },
        { "updatedAt", "2025-06-01T10:00:00.000Z" },
    };
}
