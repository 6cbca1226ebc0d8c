#include "features/orders/presentation/order_materials_card.h"

#include "features/orders/domain/order.h"

namespace lapidor {

OrderMaterialsCard::OrderMaterialsCard(ProviderContainer &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("order-materials-card"));
}

OrderMaterialsCard::~OrderMaterialsCard() = default;

void OrderMaterialsCard::setOrder(const Order &) { }

} // namespace lapidor
