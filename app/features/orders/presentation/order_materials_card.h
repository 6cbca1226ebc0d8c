#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;
struct Order;

// What the order's lines need of stock, what is there and what is short, with the repeat of a
// failed production launch or reserve release.
class OrderMaterialsCard : public QWidget
{
    Q_OBJECT

public:
    explicit OrderMaterialsCard(ProviderContainer &container, QWidget *parent = nullptr);
    ~OrderMaterialsCard() override;

    void setOrder(const Order &order);
};

} // namespace lapidor
