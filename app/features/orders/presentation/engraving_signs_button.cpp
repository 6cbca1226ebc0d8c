#include "features/orders/presentation/engraving_signs_button.h"

#include "features/orders/domain/order.h"

namespace lapidor {

EngravingSignsButton::EngravingSignsButton(
    ProviderContainer &, const Order &, const OrderItem &, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("engraving-signs-button"));
}

EngravingSignsButton::~EngravingSignsButton() = default;

} // namespace lapidor
