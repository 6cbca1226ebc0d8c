/*
 * Builds an order line for one supplier product from the chosen product, a piece count and a unit
 * price. The price and count are checked before anything is filled in, so a bad value throws and
 * gives no line.
 */
#include "features/orders/domain/supplier_product_line.h"

#include "core/app/feature_entries.h"
#include "core/utils/errors.h"
#include "core/utils/numbers.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

AddOrderItemDto supplierProductOrderLine(
    const SupplierProductChoice &product, qint64 pieces, double unitPrice)
{
    // The finite check is needed because infinity would pass the comparison with 0; zero, negative
    // and NaN prices are refused as well.
    if (!std::isfinite(unitPrice) || !(unitPrice > 0)) {
        throw ArgumentError(u"Invalid argument (unitPrice): Confirm a positive price: "_s
            + formatDouble(unitPrice));
    }
    if (pieces < 1) {
        throw ArgumentError(
            u"Invalid argument (quantity): Positive piece count required: "_s + QString::number(pieces));
    }
    AddOrderItemDto line;
    // The id is a fixed prefix plus the article, so the same article gives the same id on each
    // call.
    line.catalogItemId = u"custom:vessan-"_s + product.article;
    line.quantity = double(pieces);
    line.code = product.article;
    line.name = product.model + u" ("_s + product.shape + u"), "_s + product.materials.join(u'/');
    line.uom = u"pcs"_s;
    line.unitPrice = unitPrice;
    // The notes are one text with a line per entry, keeping the size, thickness and source with
    // the order line.
    line.notes = QStringList {
        u"Вессан: отдельное изделие, не комплект."_s,
        u"Артикул "_s + product.article + u'.',
        u"Размер "_s + formatCompactNumber(product.lengthMm) + u" × "_s
            + formatCompactNumber(product.widthMm) + u" мм; толщина по каталогу "_s
            + product.thicknessLabel + u" мм."_s,
        u"Источник: "_s + product.sourceUrl,
        u"Цена за единицу введена менеджером в валюте заказа. Доставка и монтаж в эту позицию не включены."_s,
    }.join(u'\n');
    return line;
}

} // namespace lapidor
