#pragma once

#include "core/app/feature_entries.h"
#include "core/widgets/in_window_dialog.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <optional>

namespace lapidor {

class FormTextField;

// Asks the manager for the unit price (in the order's currency) and the piece count of a
// supplier's individual stone product, which has no price in the catalogue. Checked when
// "Подтвердить позицию" is pressed, not while typing.
//
// Object names: "supplier-price" and "supplier-quantity" (the line edits), with their
// "-error" lines.
class SupplierProductPriceDialog : public InWindowDialog
{
    Q_OBJECT

public:
    SupplierProductPriceDialog(QWidget *anchor, SupplierProductChoice product);
    ~SupplierProductPriceDialog() override;

    // The line of the confirmed dialog; none before and when it was cancelled.
    const std::optional<AddOrderItemDto> &line() const { return m_line; }

    // The price typed: trimmed, commas read as points; none when it is no number.
    std::optional<double> parsedPrice() const;
    // The piece count typed: trimmed, a whole number; none otherwise.
    std::optional<qint64> parsedQuantity() const;

    // Opens the dialog over the anchor's window; the line, or none when it was cancelled.
    static QCoro::Task<std::optional<AddOrderItemDto>> ask(
        QWidget *anchor, SupplierProductChoice product);

private:
    bool confirmLine();

    SupplierProductChoice m_product;
    FormTextField *m_price;
    FormTextField *m_quantity;
    std::optional<AddOrderItemDto> m_line;
};

} // namespace lapidor
