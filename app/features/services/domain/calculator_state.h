#pragma once

#include "features/catalog/domain/catalog_item.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/services/domain/service_records.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lapidor {

// One chosen service with its quantity (0.01 to 9999, two decimals; 1 when first chosen).
struct SelectedService
{
    CatalogService service; // as chosen, or as last reconciled
    double quantity = 1;

    SelectedService copyWith(std::optional<double> newQuantity = std::nullopt,
        std::optional<CatalogService> newService = std::nullopt) const;

    friend bool operator==(const SelectedService &, const SelectedService &) = default;
};

// A calculation: at most one product and the services in the order they were chosen.
struct CalculatorState
{
    std::optional<CatalogItem> selectedProduct;
    QList<SelectedService> selectedServices;

    // selectedProductOrNull gives the new product (none clears it); not given keeps it.
    CalculatorState copyWith(std::function<std::optional<CatalogItem>()> selectedProductOrNull = {},
        std::optional<QList<SelectedService>> newServices = std::nullopt) const;

    bool hasContent() const;
    // The product's priceFrom when it has one (even 0), else its basePrice; 0 without one.
    double productPrice() const;
    // Σ price × quantity, not rounded.
    double servicesTotal() const;
    // Product price and services total, rounded to cents (halves away from zero).
    double totalPrice() const;
    bool isServiceSelected(const QString &serviceId) const;
    // The first entry's quantity; 0 when the service is not chosen.
    double getServiceQuantity(const QString &serviceId) const;

    // The product first (quantity 1), then one line per service in selection order.
    QList<AddOrderItemDto> toOrderLines() const;

    friend bool operator==(const CalculatorState &, const CalculatorState &) = default;
};

// The price a product is calculated with: priceFrom when present, else basePrice.
double calculatorProductPrice(const CatalogItem &item);

} // namespace lapidor
