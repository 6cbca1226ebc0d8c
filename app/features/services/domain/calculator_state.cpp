/*
 * Holds the arithmetic and copying behind a calculation of one optional product plus chosen
 * services. The copyWith methods return changed copies and leave the original untouched. The price
 * methods build on each other: the product price and the services total stay unrounded until
 * totalPrice joins them, and toOrderLines reuses the same product price for its first line.
 */
#include "features/services/domain/calculator_state.h"

#include "core/utils/numbers.h"

namespace lapidor {

SelectedService SelectedService::copyWith(
    std::optional<double> newQuantity, std::optional<CatalogService> newService) const
{
    SelectedService copy = *this;
    if (newQuantity)
        copy.quantity = *newQuantity;
    if (newService)
        copy.service = std::move(*newService);
    return copy;
}

CalculatorState CalculatorState::copyWith(
    std::function<std::optional<CatalogItem>()> selectedProductOrNull,
    std::optional<QList<SelectedService>> newServices) const
{
    CalculatorState copy = *this;
    // Two kinds of nothing are told apart here: an empty function keeps the product, while a
    // function that returns none clears it.
    if (selectedProductOrNull)
        copy.selectedProduct = selectedProductOrNull();
    if (newServices)
        copy.selectedServices = std::move(*newServices);
    return copy;
}

double calculatorProductPrice(const CatalogItem &item)
{
    return item.priceFrom.value_or(item.basePrice);
}

bool CalculatorState::hasContent() const
{
    return selectedProduct.has_value() || !selectedServices.isEmpty();
}

double CalculatorState::productPrice() const
{
    return selectedProduct ? calculatorProductPrice(*selectedProduct) : 0.0;
}

double CalculatorState::servicesTotal() const
{
    double sum = 0;
    for (const SelectedService &entry : selectedServices)
        sum += entry.service.price * entry.quantity;
    return sum;
}

double CalculatorState::totalPrice() const
{
    // Rounding happens once, on the sum. Two services at 0.25 × 0.5 add up to 0.25; rounding each
    // 0.125 first would give 0.26.
    return roundHalfAwayFromZero((productPrice() + servicesTotal()) * 100) / 100;
}

bool CalculatorState::isServiceSelected(const QString &serviceId) const
{
    for (const SelectedService &entry : selectedServices) {
        if (entry.service.id == serviceId)
            return true;
    }
    return false;
}

double CalculatorState::getServiceQuantity(const QString &serviceId) const
{
    // Stops at the first match, so a later duplicate of the same id is not added in, though
    // servicesTotal does count it.
    for (const SelectedService &entry : selectedServices) {
        if (entry.service.id == serviceId)
            return entry.quantity;
    }
    return 0;
}

QList<AddOrderItemDto> CalculatorState::toOrderLines() const
{
    QList<AddOrderItemDto> lines;
    if (selectedProduct) {
        AddOrderItemDto line;
        line.catalogItemId = selectedProduct->id;
        line.quantity = 1;
        line.code = selectedProduct->code;
        line.name = selectedProduct->name;
        line.uom = selectedProduct->uom;
        // Carries priceFrom when the product has one, so the order line agrees with the calculated
        // total.
        line.unitPrice = productPrice();
        lines.append(line);
    }
    for (const SelectedService &entry : selectedServices) {
        AddOrderItemDto line;
        line.catalogItemId = entry.service.id;
        line.quantity = entry.quantity;
        line.code = entry.service.code;
        line.name = entry.service.name;
        line.uom = entry.service.unit;
        line.unitPrice = entry.service.price;
        lines.append(line);
    }
    return lines;
}

} // namespace lapidor
