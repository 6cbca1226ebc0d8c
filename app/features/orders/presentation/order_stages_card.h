#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;
struct Order;

// The four production stages of an order in production, ticked off into its progress.
class OrderStagesCard : public QWidget
{
    Q_OBJECT

public:
    explicit OrderStagesCard(ProviderContainer &container, QWidget *parent = nullptr);
    ~OrderStagesCard() override;

    // The order shown; the card redraws from it.
    void setOrder(const Order &order);
};

} // namespace lapidor
