#pragma once

#include "features/orders/domain/order.h"

#include <QList>
#include <QWidget>

namespace lapidor {

template<typename T>
class AsyncValue;
class ProviderContainer;
struct OrderVersion;

// The stored estimate versions of an order, newest first, each compared with the estimate of
// the order value it was given (the current one); a tap shows a version's lines and what
// changed since. Only reads. Russian only.
//
// Object names: "order-versions-screen", "versions-summary-card" with its text
// "versions-summary", "versions-empty", "versions-retry", rows "version-<seq>" with
// "version-title" and "version-subtitle"; the dialog "version-dialog" with its rows
// "version-line", "version-total", "version-diff" (each difference row) and
// "version-diff-total".
class OrderVersionsScreen : public QWidget
{
    Q_OBJECT

public:
    OrderVersionsScreen(ProviderContainer &container, Order order, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showVersions(const AsyncValue<QList<OrderVersion>> &versions);
    QWidget *versionRow(const OrderVersion &version, QWidget *parent);
    void openVersion(const OrderVersion &version);

    ProviderContainer &m_container;
    Order m_order;
    QWidget *m_body;
};

// Opens the versions over host (filling it until closed with its back arrow or Escape).
void openOrderVersionsScreen(QWidget *host, ProviderContainer &container, const Order &order);

} // namespace lapidor
