/*
 * Turns an order's lines into a stock report in three steps: collect the norms of each catalogue
 * item, read the stock of every material those norms name, then hand both to checkOrderMaterials.
 * Failed lookups do not abort the load; they are recorded as unreadable items or unread materials
 * and passed on to the report. OrderMaterialsKey reduces an order to item ids and quantities, so
 * that it can serve as a hash or map key for a loaded report.
 */
#include "features/orders/domain/order_materials.h"

#include "core/network/network_exception.h"
#include "core/utils/numbers.h"
#include "features/orders/domain/order.h"
#include "features/production/domain/material_norm.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace lapidor {

size_t qHash(const OrderMaterialsLine &line, size_t seed)
{
    // +0.0 and -0.0 are equal, so they must hash alike.
    const double qty = line.qty == 0.0 ? 0.0 : line.qty;
    return qHashMulti(seed, line.catalogItemId, qty);
}

OrderMaterialsKey OrderMaterialsKey::of(const Order &order)
{
    OrderMaterialsKey key;
    key.lines.reserve(order.items.size());
    for (const OrderItem &item : order.items)
        key.lines.append(OrderMaterialsLine { item.catalogItemId, item.qty });
    return key;
}

bool operator==(const OrderMaterialsKey &a, const OrderMaterialsKey &b)
{
    // The four-iterator form compares the lengths too, so a key is not equal to a longer one that
    // begins with the same lines.
    return std::equal(a.lines.cbegin(), a.lines.cend(), b.lines.cbegin(), b.lines.cend());
}

bool operator<(const OrderMaterialsKey &a, const OrderMaterialsKey &b)
{
    // The first differing line decides, by id and then by quantity; length only breaks a tie. So
    // [A×1] sorts before [A×1, B×1], and [A×2] after both.
    const qsizetype common = std::min(a.lines.size(), b.lines.size());
    for (qsizetype i = 0; i < common; ++i) {
        const OrderMaterialsLine &x = a.lines[i];
        const OrderMaterialsLine &y = b.lines[i];
        if (const int byId = x.catalogItemId.compare(y.catalogItemId); byId != 0)
            return byId < 0;
        if (const int byQty = compareRealsNanLast(x.qty, y.qty); byQty != 0)
            return byQty < 0;
    }
    return a.lines.size() < b.lines.size();
}

size_t qHash(const OrderMaterialsKey &key, size_t seed)
{
    return qHashRange(key.lines.cbegin(), key.lines.cend(), seed);
}

bool isFreeOrderLine(const QString &catalogItemId)
{
    return catalogItemId.startsWith(QLatin1StringView("custom:"));
}

QStringList normMaterialIds(const QList<RequirementLine> &pairs)
{
    QStringList ids;
    QSet<QString> seen;
    for (const RequirementLine &pair : pairs) {
        for (const MaterialNorm &norm : pair.norms) {
            if (!seen.contains(norm.materialId)) {
                seen.insert(norm.materialId);
                ids.append(norm.materialId);
            }
        }
    }
    return ids;
}

// The parameters are taken by value so that the coroutine's frame owns them across each co_await,
// when the caller's objects may be gone.
QCoro::Task<StockLevels> loadStockLevels(
    MaterialStockLookup availableOf, QList<RequirementLine> pairs)
{
    StockLevels levels;
    bool unreachable = false;
    for (const QString &materialId : normMaterialIds(pairs)) {
        // Each lookup would wait for its own time-out.
        if (unreachable) {
            levels.unread.insert(materialId);
            continue;
        }
        std::optional<double> quantity;
        try {
            quantity = co_await availableOf(materialId);
        } catch (...) {
            levels.unread.insert(materialId);
            // Only an unreachable backend stops the asking; after any other failure the next
            // material is still tried.
            unreachable = isBackendUnreachable(std::current_exception());
            continue;
        }
        // An empty answer goes into neither set: the stock was read but keeps no such material.
        if (quantity)
            levels.available.insert(materialId, *quantity);
    }
    co_return levels;
}

QCoro::Task<MaterialAvailabilityReport> loadOrderMaterials(CatalogAttributesLookup attributesOf,
    MaterialStockLookup availableOf, QList<OrderMaterialsLine> lines)
{
    QHash<QString, std::optional<Json>> attributesById;
    QSet<QString> unreadable;
    QList<RequirementLine> pairs;
    for (const OrderMaterialsLine &line : lines) {
        if (isFreeOrderLine(line.catalogItemId))
            continue;
        auto known = attributesById.constFind(line.catalogItemId);
        if (known == attributesById.cend()) {
            std::optional<Json> attributes;
            try {
                attributes = co_await attributesOf(line.catalogItemId);
            } catch (...) {
                unreadable.insert(line.catalogItemId);
            }
            // A failed lookup is stored as empty attributes, so a second line with the same item
            // does not ask again.
            known = attributesById.insert(line.catalogItemId, std::move(attributes));
        }
        // One entry per line, not per item: lines of item A with quantities 2 and 3 give two
        // entries with the same norms.
        pairs.append(RequirementLine { materialNormsFrom(*known), line.qty });
    }

    const StockLevels stock = co_await loadStockLevels(availableOf, pairs);
    co_return checkOrderMaterials(stock.available, pairs, int(unreadable.size()), stock.unread);
}

} // namespace lapidor
