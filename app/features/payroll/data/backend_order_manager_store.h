/*
 * Declares the order manager store that works over the network; it shares ownership of the API
 * client, and both operations return tasks to be awaited instead of blocking the caller.
 */
#pragma once

#include "features/payroll/data/order_manager_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// Over "/payroll/order-manager/<order id>".
class BackendOrderManagerStore final : public OrderManagerStore
{
public:
    explicit BackendOrderManagerStore(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<std::optional<OrderManager>> of(QString orderId) override;
    QCoro::Task<void> assign(
        QString orderId, OrderManagerPerson by, OrderManagerPerson manager) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
