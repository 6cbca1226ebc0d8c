#include "features/orders/presentation/order_stages_card.h"

#include "features/orders/domain/order.h"

namespace lapidor {

OrderStagesCard::OrderStagesCard(ProviderContainer &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("order-stages-card"));
}

OrderStagesCard::~OrderStagesCard() = default;

void OrderStagesCard::setOrder(const Order &) { }

} // namespace lapidor
