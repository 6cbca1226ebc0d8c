#pragma once

#include <QToolButton>

namespace lapidor {

class ProviderContainer;
struct Order;
struct OrderItem;

// On an engraving line of the order detail: opens the signs dialog and stores what the user
// enters on the line.
class EngravingSignsButton : public QToolButton
{
    Q_OBJECT

public:
    EngravingSignsButton(ProviderContainer &container, const Order &order, const OrderItem &item,
        QWidget *parent = nullptr);
    ~EngravingSignsButton() override;
};

} // namespace lapidor
