/*
 * Computes the revenue and cost of an order's lines and reuses the result while the line data
 * stays equal. DealMarginKey::of reduces an order to the fields that matter, and the key's
 * comparisons and hash identify it in the provider family. For a new key the provider hands the
 * lines and a fetch function to computeDealMargin, which turns to the catalogue only for lines
 * without a cost. A field added to DealMarginLine must also go into of, compareMarginLines and
 * qHash, or keys that differ in it may be taken for the same.
 */
#include "features/orders/data/deal_margin_providers.h"

#include "core/utils/numbers.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/orders/domain/order.h"

#include <QHash>
#include <QLoggingCategory>


namespace lapidor {

Q_LOGGING_CATEGORY(lcDealMargin, "lapidor.orders.deal_margin", QtWarningMsg)

namespace {

// An absent cost before every present one.
int compareMarginCost(const std::optional<double> &a, const std::optional<double> &b)
{
    // Absent against 5.0 gives 0 - 1 = -1, and two absent costs give 0.
    if (!a || !b)
        return int(a.has_value()) - int(b.has_value());
    return compareRealsNanLast(*a, *b);
}

// Compares field by field, the first difference deciding. The reals go through compareRealsNanLast
// because a plain < with NaN would not give the consistent order a sorted map needs.
int compareMarginLines(const DealMarginLine &x, const DealMarginLine &y)
{
    if (const int byId = x.catalogItemId.compare(y.catalogItemId); byId != 0)
        return byId;
    if (const int byCost = compareMarginCost(x.costPrice, y.costPrice); byCost != 0)
        return byCost;
    if (const int byQty = compareRealsNanLast(x.qty, y.qty); byQty != 0)
        return byQty;
    return compareRealsNanLast(x.totalPrice, y.totalPrice);
}

// +0.0 and -0.0 are equal, so they hash alike.
double marginHashReal(double value)
{
    return value == 0.0 ? 0.0 : value;
}

QCoro::Task<CatalogItem> fetchCatalogItemForMargin(
    std::shared_ptr<CatalogRepository> catalog, QString itemId)
{
    co_return co_await catalog->getItem(std::move(itemId));
}

} // namespace

DealMarginKey DealMarginKey::of(const Order &order)
{
    DealMarginKey key;
    key.lines.reserve(order.items.size());
    for (const OrderItem &item : order.items)
        key.lines.append(
            DealMarginLine { item.catalogItemId, item.costPrice, item.qty, item.totalPrice });
    return key;
}

bool operator==(const DealMarginKey &a, const DealMarginKey &b)
{
    // With both end iterators given, lists of different length are unequal and neither is read
    // past its end.
    return std::equal(a.lines.cbegin(), a.lines.cend(), b.lines.cbegin(), b.lines.cend());
}

bool operator<(const DealMarginKey &a, const DealMarginKey &b)
{
    const qsizetype common = std::min(a.lines.size(), b.lines.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int order = compareMarginLines(a.lines[i], b.lines[i]); order != 0)
            return order < 0;
    }
    // When the common lines match, the shorter key comes first: two lines sort before the same two
    // plus a third.
    return a.lines.size() < b.lines.size();
}

size_t qHash(const DealMarginLine &line, size_t seed)
{
    // Whether a cost is present is hashed separately, since an absent cost and a cost of 0.0 both
    // supply 0.0 as the value.
    return qHashMulti(seed, line.catalogItemId, line.costPrice.has_value(),
        marginHashReal(line.costPrice.value_or(0.0)), marginHashReal(line.qty),
        marginHashReal(line.totalPrice));
}

size_t qHash(const DealMarginKey &key, size_t seed)
{
    return qHashRange(key.lines.cbegin(), key.lines.cend(), seed);
}

QCoro::Task<DealMargin> computeDealMargin(CatalogItemFetch fetchItem, QList<DealMarginLine> lines)
{
    DealMargin margin;
    margin.totalLines = int(lines.size());
    // Item id to its unit cost, or none when it has none or could not be read.
    QHash<QString, std::optional<double>> itemCosts;
    for (const DealMarginLine &line : lines) {
        // A cost price of 0.0 counts as known; only an absent one leads to the catalogue.
        std::optional<double> unitCost = line.costPrice;
        if (!unitCost) {
            if (!itemCosts.contains(line.catalogItemId)) {
                std::optional<double> fetched;
                try {
                    const CatalogItem item = co_await fetchItem(line.catalogItemId);
                    fetched = item.costPrice();
                } catch (...) {
                    qCWarning(lcDealMargin).noquote() << "deal margin compute failed: "
                            + describeError(std::current_exception());
                }
                // Failures and items without a cost are stored too, so three lines of one
                // unreadable item make one request and one warning.
                itemCosts.insert(line.catalogItemId, fetched);
            }
            unitCost = itemCosts.value(line.catalogItemId);
        }
        if (!unitCost)
            continue;
        margin.countedLines += 1;
        // Cost is per unit but totalPrice covers the whole line: quantity 3 at cost 10 with total
        // 50 adds 30 to cost and 50 to revenue. A skipped line adds to neither, so the two sums
        // stay comparable.
        margin.cost += *unitCost * line.qty;
        margin.revenue += line.totalPrice;
    }
    co_return margin;
}

const ProviderFamily<FutureProvider<DealMargin>, DealMarginKey> dealMarginProvider
    = FutureProvider<DealMargin>::autoDisposeFamily<DealMarginKey>(
        [](Ref &ref, const DealMarginKey &key) {
            auto catalog = ref.watch(catalogRepositoryProvider);
            return computeDealMargin(
                [catalog](QString itemId) {
                    // The lambda is no coroutine itself; it copies the repository into the called
                    // coroutine's parameters, which keep it alive during the wait.
                    return fetchCatalogItemForMargin(catalog, std::move(itemId));
                },
                key.lines);
        },
        "dealMarginProvider");

} // namespace lapidor
