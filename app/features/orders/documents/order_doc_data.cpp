#include "features/orders/documents/order_doc_data.h"

#include <cmath>

namespace lapidor {

OrderDocData OrderDocData::withTotal(double newTotal) const
{
    OrderDocData copy = *this;
    copy.total = newTotal;
    return copy;
}

QList<DocCustomLine> OrderDocData::publicCustomLines() const
{
    QList<DocCustomLine> lines;
    for (const DocCustomLine &line : customLines) {
        if (!line.sensitive)
            lines.append(line);
    }
    return lines;
}

std::optional<double> recalculatedDocTotal(const OrderDocData &data)
{
    if (data.items.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (const OrderDocItem &item : data.items)
        sum += item.total;
    // A hair of tolerance so that a difference of exactly one kopeck is not flagged for the
    // binary rounding of the two amounts.
    if (std::abs(sum - data.total) > 0.01 + 1e-9)
        return sum;
    return std::nullopt;
}

} // namespace lapidor
