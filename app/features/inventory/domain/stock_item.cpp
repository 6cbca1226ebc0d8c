/*
 * Turns a server material document into a StockItem through the lenient stock readers. A stated
 * restock flag wins; only when it is missing or unreadable is the mark worked out from the stock
 * figures, which is why available is read first.
 */
#include "features/inventory/domain/stock_item.h"

#include "features/inventory/domain/inventory_values.h"

#include <optional>

namespace lapidor {

namespace {

bool holdsValue(const Json &object, std::string_view key)
{
    const Json *value = stockMember(object, key);
    return value && !value->is_null();
}

std::optional<bool> truthOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (!value->is_string())
        return std::nullopt;
    // Trimmed and lowercased first, so " Yes " counts as true. An unknown word gives no answer
    // rather than false, and the caller then derives the mark.
    const QString word = asString(*value).trimmed().toLower();
    if (word == u"true" || word == u"1" || word == u"yes" || word == u"да")
        return true;
    if (word == u"false" || word == u"0" || word == u"no" || word == u"нет")
        return false;
    return std::nullopt;
}

} // namespace

StockItem StockItem::fromJson(const Json &document)
{
    asObject(document);
    StockItem item;
    // A null "materialId" falls back to "id" just as a missing one does; an empty text counts as a
    // value and is kept.
    item.materialId = stockText(
        holdsValue(document, "materialId") ? stockMember(document, "materialId")
                                           : stockMember(document, "id"));
    item.code = stockText(document, "code");
    item.name = stockText(document, "name");
    item.uom = stockText(document, "uom");
    item.reserved = stockNumber(document, "reserved", DecimalComma::Accepted);
    item.available = stockNumber(document, "available", DecimalComma::Accepted);
    // Tests whether an answer was given, not what it is: a stated false also takes this branch and
    // suppresses the derived mark.
    if (const std::optional<bool> stated = truthOf(stockMember(document, "needsRestock"))) {
        item.needsRestock = *stated;
    } else {
        const double minStock = stockNumber(document, "minStock", DecimalComma::Accepted);
        // Without this check a document that names no stock would read as 0 available and be
        // marked whenever it has a minimum.
        const bool statesStock = holdsValue(document, "available") || holdsValue(document, "stock");
        // With a minimum of 5, an available 5 is marked and 5.5 is not.
        item.needsRestock = statesStock && minStock > 0 && !(item.available > minStock);
    }
    return item;
}

} // namespace lapidor
