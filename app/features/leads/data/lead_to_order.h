#pragma once

// Turns a lead into business: finds or creates its customer, creates or reuses its order, puts
// the order on quote, links both to the lead at once and closes the lead as won. A repeated
// conversion starts from the re-read lead and makes nothing twice.

#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_to_order_rules.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class CustomersRepository;
class LeadsStore;
class OrdersRepository;

// What a conversion created but could not link yet, by lead id: a retry links these instead
// of creating them again. Shared by the conversions of one session.
struct LeadToOrderMemo
{
    struct Created
    {
        std::optional<QString> customerId;
        std::optional<QString> orderId;
    };
    QHash<QString, Created> created;
};

class LeadToOrder
{
public:
    // phoneLookup may be absent; isOnline is asked before every write.
    LeadToOrder(std::shared_ptr<LeadsStore> leads, std::shared_ptr<CustomersRepository> customers,
        std::shared_ptr<OrdersRepository> orders, std::shared_ptr<CustomersRepository> phoneLookup,
        std::function<bool()> isOnline,
        std::shared_ptr<LeadToOrderMemo> memo = std::make_shared<LeadToOrderMemo>());

    // StateError with the refusal for a closed or deferred lead, "Обращение не найдено" when it
    // cannot be read, and "Нет связи — заказ из обращения оформляется при связи." while
    // offline, before any write or creation; other failures pass on, what was done stays done.
    QCoro::Task<LeadOrderResult> convert(Lead lead);

    struct Parts
    {
        std::shared_ptr<LeadsStore> leads;
        std::shared_ptr<CustomersRepository> customers;
        std::shared_ptr<OrdersRepository> orders;
        std::shared_ptr<CustomersRepository> phoneLookup;
        std::function<bool()> isOnline;
        std::shared_ptr<LeadToOrderMemo> memo;
    };

private:
    Parts m_parts;
};

} // namespace lapidor
