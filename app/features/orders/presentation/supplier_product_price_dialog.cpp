/*
 * Collects a price and a quantity for one product and turns them into an order line. Each field's
 * rule and the final conversion go through the same parse methods, so what passes validation is
 * what gets stored. Pressing confirm runs confirmLine as the accept guard, which fills m_line; ask
 * shows the dialog, waits for it and hands that line to the caller.
 */
#include "features/orders/presentation/supplier_product_price_dialog.h"

#include "core/utils/numbers.h"
#include "core/widgets/form_text_field.h"
#include "features/orders/domain/supplier_product_line.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

SupplierProductPriceDialog::SupplierProductPriceDialog(QWidget *anchor, SupplierProductChoice product)
    : InWindowDialog(anchor)
    , m_product(std::move(product))
{
    setObjectName(u"supplier-price-dialog"_s);
    setTitle(m_product.model + u" · "_s + m_product.article);
    setText(u"Отдельное изделие. Укажите цену за единицу в валюте заказа, без доставки и монтажа. "
            u"Наличие уточните у завода."_s);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_price = new FormTextField(u"supplier-price"_s, QString(), form);
    m_price->setLabel(u"Цена за единицу"_s);
    m_price->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price->setValidateWhileTyping(false);
    // The argument is ignored: the rule calls parsedPrice, so "12,5" is judged as the 12.5 that
    // confirmLine will use. Empty text, zero and negative prices are refused.
    m_price->setRule([this](const QString &) -> std::optional<QString> {
        const std::optional<double> price = parsedPrice();
        if (price && std::isfinite(*price) && *price > 0)
            return std::nullopt;
        return u"Укажите цену больше нуля"_s;
    });
    column->addWidget(m_price);

    m_quantity = new FormTextField(u"supplier-quantity"_s, QString(), form);
    m_quantity->setLabel(u"Количество, шт."_s);
    m_quantity->setText(u"1"_s);
    m_quantity->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_quantity->setValidateWhileTyping(false);
    m_quantity->setRule([this](const QString &) -> std::optional<QString> {
        // Unreadable input counts as 0, so "", "2.5" and a number too large for 64 bits fail just
        // like "0".
        if (parsedQuantity().value_or(0) > 0)
            return std::nullopt;
        return u"Укажите целое количество больше нуля"_s;
    });
    column->addWidget(m_quantity);
    setContent(form);

    addAction(u"Отмена"_s, ActionRole::Cancel);
    addAction(u"Подтвердить позицию"_s, ActionRole::Confirm);
    setAcceptGuard([this] { return confirmLine(); });
}

SupplierProductPriceDialog::~SupplierProductPriceDialog() = default;

std::optional<double> SupplierProductPriceDialog::parsedPrice() const
{
    QString text = m_price->text().trimmed();
    text.replace(u',', u'.');
    return parseFiniteDecimal(text);
}

std::optional<qint64> SupplierProductPriceDialog::parsedQuantity() const
{
    bool ok = false;
    const qint64 count = m_quantity->text().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

bool SupplierProductPriceDialog::confirmLine()
{
    // Both fields show their outcome at once.
    const bool priceValid = m_price->validate();
    // Kept in its own variable: joined with && in one expression, this check would be skipped
    // whenever the price is wrong.
    const bool quantityValid = m_quantity->validate();
    if (!priceValid || !quantityValid)
        return false;
    // Dereferencing is sound only because both rules refuse an empty parse result; a looser rule
    // would need a check here.
    m_line = supplierProductOrderLine(m_product, *parsedQuantity(), *parsedPrice());
    return true;
}

QCoro::Task<std::optional<AddOrderItemDto>> SupplierProductPriceDialog::ask(
    QWidget *anchor, SupplierProductChoice product)
{
    QPointer<SupplierProductPriceDialog> dialog = new SupplierProductPriceDialog(anchor, std::move(product));
    // The result is taken before the dialog is gone: it deletes itself later, after finished.
    auto line = std::make_shared<std::optional<AddOrderItemDto>>();
    // Connected before the dialog is shown, so finished cannot be missed.
    connect(dialog, &InWindowDialog::finished, dialog, [line, d = dialog.data()](bool accepted) {
        if (accepted)
            *line = d->line();
    });
    co_await showInWindow(dialog);
    co_return *line;
}

} // namespace lapidor
