#pragma once

#include "core/state/container.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

template<typename T>
class AsyncValue;
struct MaterialAvailabilityReport;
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

    // While a repeat runs both repeat buttons are disabled: two launches started together
    // would each read the order's task types before either creates, making every task twice.
    bool isBusy() const { return m_busy; }

private:
    void follow();
    void showReport(const AsyncValue<MaterialAvailabilityReport> &report);
    void showActions();
    void setBusy(bool busy);
    QCoro::Task<void> retryProvisioning();
    QCoro::Task<void> retryRelease();
    QCoro::Task<void> repeatFollowUp(bool provisioning);

    ProviderContainer &m_container;
    std::unique_ptr<Order> m_order;
    ProviderSubscription m_subscription;
    bool m_busy = false;

    QVBoxLayout *m_bodyLayout;
    QWidget *m_body = nullptr;
    QPushButton *m_retryProvisioning;
    QPushButton *m_retryRelease;
};

} // namespace lapidor
