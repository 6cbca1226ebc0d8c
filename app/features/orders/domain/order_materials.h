#pragma once

// What an order needs of the stock, read from the norms of its lines' catalogue items. The
// arithmetic is the inventory feature's; this part loads the norms and the stock levels.

#include "core/utils/json.h"
#include "features/inventory/domain/material_requirements.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lapidor {

struct Order;

// The part of an order line the material needs depend on.
struct OrderMaterialsLine
{
    QString catalogItemId;
    double qty = 0.0;

    // The quantity compared exactly: a NaN never equals.
    friend bool operator==(const OrderMaterialsLine &, const OrderMaterialsLine &) = default;
};

size_t qHash(const OrderMaterialsLine &line, size_t seed = 0);

// The lines of an order, in order. Any other change of the order (status, prices, notes) gives
// an equal key, so the loaded report is reused.
struct OrderMaterialsKey
{
    QList<OrderMaterialsLine> lines;

    static OrderMaterialsKey of(const Order &order);

    // Element by element: QList's own comparison takes shared copies as equal, NaN or not.
    friend bool operator==(const OrderMaterialsKey &a, const OrderMaterialsKey &b);
    // For the provider family's map: NaN quantities sort after all others and together, so a
    // broken quantity does not make a new member at every read.
    friend bool operator<(const OrderMaterialsKey &a, const OrderMaterialsKey &b);
};

size_t qHash(const OrderMaterialsKey &key, size_t seed = 0);

// A catalogue item's attributes, or none; may throw when the item cannot be read.
using CatalogAttributesLookup = std::function<QCoro::Task<std::optional<Json>>(QString itemId)>;
// The available quantity of a stock material, or none when the stock keeps no such material;
// throws when the stock could not be read.
using MaterialStockLookup = std::function<QCoro::Task<std::optional<double>>(QString materialId)>;

// The stock levels that were read, and the materials whose level could not be read.
struct StockLevels
{
    QHash<QString, double> available;
    QSet<QString> unread;
};

// Whether the line is a free one, without a catalogue item.
bool isFreeOrderLine(const QString &catalogItemId);

// The distinct materials the norms name, in the order first met.
QStringList normMaterialIds(const QList<RequirementLine> &pairs);
// The stock of each of those materials, one lookup at a time; unknown ones are left out of
// the levels, and unread when their lookup threw. Once the backend proved out of reach, the
// rest are unread without asking.
QCoro::Task<StockLevels> loadStockLevels(
    MaterialStockLookup availableOf, QList<RequirementLine> pairs);

// Free lines are skipped; each catalogue item and each material is looked up once, one at a
// time. An item whose lookup throws gives no norms and is counted unreadable; a material
// without a stock level counts as short, marked unread when its stock could not be read.
QCoro::Task<MaterialAvailabilityReport> loadOrderMaterials(CatalogAttributesLookup attributesOf,
    MaterialStockLookup availableOf, QList<OrderMaterialsLine> lines);

} // namespace lapidor
