#include "features/orders/presentation/owner_deal_margin.h"

#include "features/orders/domain/order.h"

namespace lapidor {

OwnerDealMargin::OwnerDealMargin(ProviderContainer &, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("owner-deal-margin"));
    hide();
}

OwnerDealMargin::~OwnerDealMargin() = default;

void OwnerDealMargin::setOrder(const Order &) { }

} // namespace lapidor
