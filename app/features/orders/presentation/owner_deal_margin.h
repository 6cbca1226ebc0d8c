#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;
struct Order;

// The deal's margin over the lines whose cost is known; shown to owners only.
class OwnerDealMargin : public QWidget
{
    Q_OBJECT

public:
    explicit OwnerDealMargin(ProviderContainer &container, QWidget *parent = nullptr);
    ~OwnerDealMargin() override;

    void setOrder(const Order &order);
};

} // namespace lapidor
