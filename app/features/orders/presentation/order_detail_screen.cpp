#include "features/orders/presentation/order_detail_screen.h"

#include "features/orders/domain/order.h"

namespace lapidor {

// Placeholder until the screen is built.
class OrderDetailScreen::Private
{
};

OrderDetailScreen::OrderDetailScreen(
    ProviderContainer &container, AppRouter &router, QString orderId, QWidget *parent)
    : QWidget(parent), m_container(container), m_router(router), m_orderId(std::move(orderId))
{
    setObjectName(QStringLiteral("order-detail-screen"));
}

OrderDetailScreen::~OrderDetailScreen() = default;

const Order *OrderDetailScreen::shownOrder() const
{
    return nullptr;
}

} // namespace lapidor
