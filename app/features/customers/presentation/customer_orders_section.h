#pragma once

#include "core/app/feature_entries.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace lapidor {

class AppRouter;
class ProviderContainer;

// The first page (up to 100) of a customer's orders, from the orders feature's entry;
// discarded when nothing watches it. Fails with a StateError while no entry is registered.
extern const ProviderFamily<FutureProvider<CustomerOrdersPage>, QString> customerOrdersProvider;

// "Показаны первые 3 из 140 заказов" when fewer orders came than there are; else empty.
QString ordersShownNote(int received, int total);
// "1250.00 BYN"; empty without an amount.
QString orderAmountText(const CustomerOrderSummary &order);

// The customer card's orders: a header with "Создать заказ", then the orders as cards, "Нет
// заказов", or the error (no retry). Build it only when the orders entry is registered.
//
// Object names: "orders-create", "orders-note", "orders-empty", "orders-error", and per order
// "order-card-<id>" holding "order-number", "order-amount", "order-status".
class CustomerOrdersSection : public QWidget
{
    Q_OBJECT

public:
    CustomerOrdersSection(ProviderContainer &container, AppRouter &router, QString customerId,
        QWidget *parent = nullptr);

private:
    void show(const AsyncValue<CustomerOrdersPage> &orders);
    QWidget *orderCard(const CustomerOrderSummary &order);

    AppRouter &m_router;
    QString m_customerId;
    QVBoxLayout *m_body;
};

} // namespace lapidor
