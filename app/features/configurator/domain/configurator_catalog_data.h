#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QMap>
#include <QSet>
#include <QString>

namespace lapidor {

// The works price list: services whose code begins "BLG-", by code.
struct BlgWorkList
{
    bool truncated = false; // the catalogue held more than the fetch read
    QMap<QString, CatalogItem> works;

    friend bool operator==(const BlgWorkList &, const BlgWorkList &) = default;
};

// Medallion prices in BYN by code ("М-" with a Cyrillic М, then the number).
struct MedallionPriceList
{
    bool missing = false; // no medallion item with such a code in the catalogue
    QMap<QString, double> prices;

    friend bool operator==(const MedallionPriceList &, const MedallionPriceList &) = default;
};

// What the design reads of the catalogue and the packaged files, copied from the providers.
struct ConfiguratorCatalogData
{
    QMap<QString, Json> contours; // stela contours by item code
    QMap<QString, Json> stelaForms; // the form catalogue
    QMap<QString, CatalogItem> blgWorks;
    bool blgWorksFailed = false;
    bool blgWorksTruncated = false;
    QMap<QString, double> medallionPrices;
    bool medallionPricesFailed = false;
    bool medallionPricesMissing = false;
    QSet<QString> decorAssets; // decor pictures that ship
};

} // namespace lapidor
