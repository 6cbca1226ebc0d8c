#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The payload that creates an item (the fields of CatalogItem without id and time stamps): the
// body of creation requests and the payload of queued catalog_item CREATE operations. A payload
// built in code has the same defaults as one read from JSON.
struct CreateCatalogItemDto
{
    QString code;
    QString group;
    QString name;
    std::optional<QString> description;
    QString uom;
    double basePrice = 0.0;
    double minStep = 1.0;
    double vatRate = 21.0;
    QStringList images;
    QStringList tags;
    bool active = true;
    std::optional<Json> attributes; // a JSON object
    std::optional<QString> material;
    std::optional<QString> stoneName;
    std::optional<QString> stoneColor;
    std::optional<Json> dimensions; // a JSON object
    std::optional<double> weight;
    std::optional<qint64> productionDays;
    std::optional<qint64> warrantyYears;
    bool inStock = false;
    QStringList components;
    std::optional<double> priceFrom;
    std::optional<double> priceTo;
    std::optional<QString> productFamily;

    // The reading rules of CatalogItem::fromJson; TypeError on a missing or mistyped key.
    static CreateCatalogItemDto fromJson(const Json &json);
    // All 24 keys in field order, none as null.
    Json toJson() const;
    // "CreateCatalogItemDto(code: PM-12, group: ..., productFamily: null)"
    QString toString() const;

    friend bool operator==(const CreateCatalogItemDto &a, const CreateCatalogItemDto &b);
};

size_t qHash(const CreateCatalogItemDto &payload, size_t seed = 0);

} // namespace lapidor
