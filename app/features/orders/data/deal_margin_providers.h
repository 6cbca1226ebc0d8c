#pragma once

// The owner's margin of one order's deal: the revenue and cost of the lines whose cost is
// known, a line's own cost price first, else the one in its catalogue item's attributes.

#include "core/state/providers.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lapidor {

struct CatalogItem;
struct Order;

// The part of an order line the margin depends on.
struct DealMarginLine
{
    QString catalogItemId;
    std::optional<double> costPrice; // per unit
    double qty = 0.0;
    double totalPrice = 0.0;

    // Reals compared numerically: a NaN never equals.
    friend bool operator==(const DealMarginLine &, const DealMarginLine &) = default;
};

// The lines of an order, in order: a refresh that leaves items, cost prices, quantities and
// totals alone gives an equal key and reuses the computed margin.
struct DealMarginKey
{
    QList<DealMarginLine> lines;

    static DealMarginKey of(const Order &order);

    // Element by element (QList takes shared copies as equal, NaN or not).
    friend bool operator==(const DealMarginKey &a, const DealMarginKey &b);
    // For the family's map: NaNs and absent costs order consistently.
    friend bool operator<(const DealMarginKey &a, const DealMarginKey &b);
};

size_t qHash(const DealMarginLine &line, size_t seed = 0);
size_t qHash(const DealMarginKey &key, size_t seed = 0);

struct DealMargin
{
    double revenue = 0.0; // of the counted lines
    double cost = 0.0;
    int countedLines = 0;
    int totalLines = 0;

    friend bool operator==(const DealMargin &, const DealMargin &) = default;
};

using CatalogItemFetch = std::function<QCoro::Task<CatalogItem>(QString itemId)>;

// Items are fetched one after another, each at most once, and only for lines without their
// own cost price; an item that cannot be read counts as no cost (logged).
QCoro::Task<DealMargin> computeDealMargin(CatalogItemFetch fetchItem, QList<DealMarginLine> lines);

// Over the catalogue repository. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<DealMargin>, DealMarginKey> dealMarginProvider;

} // namespace lapidor
