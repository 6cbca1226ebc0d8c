#pragma once

#include "core/utils/json.h"
#include "features/catalog/domain/catalog_item.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// One line of an order: a catalogue item, or a free line whose catalogItemId begins "custom:"
// and whose code, name, unit and price are its own. One JSON form serves the server (after the
// datasource's mapping), the cache and the synchronisation pull.
struct OrderItem
{
    QString id;
    QString orderId;
    QString catalogItemId;
    QString code; // article code printed on documents
    QString name;
    QString uom;
    double qty = 0.0;
    double unitPrice = 0.0;
    double totalPrice = 0.0;
    qint64 vatRate = 21; // per cent
    double discount = 0.0; // as the server computes it
    std::optional<QString> notes;
    std::optional<double> costPrice; // cost of one unit
    // Taken as stored; EngravingSigns normalises them.
    std::optional<QStringList> engravingPortraits;
    std::optional<qint64> engravingLetters;
    std::optional<qint64> engravingElements;
    // Never set for lines from the server or the cache.
    std::optional<CatalogItem> catalogItem;

    // Numbers accept any JSON number; vatRate and the engraving counts keep the integer part.
    // TypeError on a missing required key or a mistyped one.
    static OrderItem fromJson(const Json &json);
    // All 17 keys in field order, none as null.
    Json toJson() const;
    // "OrderItem(id: l1, orderId: o1, ...)"
    QString toString() const;

    friend bool operator==(const OrderItem &a, const OrderItem &b);
};

size_t qHash(const OrderItem &item, size_t seed = 0);

} // namespace lapidor
