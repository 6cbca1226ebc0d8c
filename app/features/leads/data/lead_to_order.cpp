/*
 * Converts a lead in a fixed order: settle and link the customer, settle and link the order, put
 * it on quote, mark the lead won. The links on the freshly read lead decide which steps are still
 * open, and the shared memo supplies ids that were created but not linked. Each created id enters
 * the memo before its link is attempted, which is what lets a retry resume.
 */
#include "features/leads/data/lead_to_order.h"

#include "features/customers/domain/customers_repository.h"
#include "features/customers/domain/phone_key.h"
#include "features/leads/domain/leads_store.h"
#include "features/orders/domain/orders_repository.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcLeadToOrder, "leads")

using ConversionParts = LeadToOrder::Parts;

// What the repositories queue without connection cannot be linked to the lead at once, and a
// retry would make it twice: nothing is written offline.
void requireOnline(const ConversionParts &parts)
{
    // Without an isOnline function the conversion counts as online.
    if (parts.isOnline && !parts.isOnline())
        throw StateError(QStringLiteral("Нет связи — заказ из обращения оформляется при связи."));
}

// Searches by phone first and by name second. A failed request is logged and the search goes on,
// so an empty result means no match among the customers that could be read.
QCoro::Task<std::optional<QString>> findCustomer(ConversionParts parts, Lead lead)
{
    if (parts.phoneLookup && phoneKey(lead.phone)) {
        try {
            const QList<Customer> found = co_await parts.phoneLookup->findByPhone(*lead.phone);
            // A phone hit must still pass matchLeadCustomer; without a match the name search
            // follows.
            if (const std::optional<Customer> match = matchLeadCustomer(lead, found))
                co_return match->id;
        } catch (const std::exception &error) {
            qCWarning(lcLeadToOrder).noquote()
                << QStringLiteral("lead→order: phone lookup failed: ")
                    + QString::fromUtf8(error.what());
        }
    }
    QList<Customer> collected;
    for (const QString &term : customerSearchTerms(lead.contactName)) {
        try {
            const CustomerListResponse page = co_await parts.customers->getCustomers(term, 1, 50);
            for (const Customer &customer : page.items) {
                // Several terms can return the same customer. Each id is kept once, with the later
                // copy in the earlier place, so pages A, B and B, C give A, B, C and one customer
                // is not offered to the match twice.
                const auto same = std::find_if(collected.begin(), collected.end(),
                    [&customer](const Customer &known) { return known.id == customer.id; });
                if (same == collected.end())
                    collected.append(customer);
                else
                    *same = customer;
            }
        } catch (const std::exception &error) {
            qCWarning(lcLeadToOrder).noquote()
                << QStringLiteral("lead→order: customer search failed: ")
                    + QString::fromUtf8(error.what());
        }
    }
    if (const std::optional<Customer> match = matchLeadCustomer(lead, collected))
        co_return match->id;
    co_return std::nullopt;
}

QCoro::Task<LeadOrderResult> runConvert(ConversionParts parts, Lead given)
{
    const QString leadId = given.id;
    if (leadId.isEmpty())
        throw StateError(QStringLiteral("Обращение не найдено"));
    // A colleague may have linked or closed it since the screen read it.
    const std::optional<Lead> fresh = co_await parts.leads->byId(leadId);
    if (!fresh)
        throw StateError(QStringLiteral("Обращение не найдено"));
    // This is the lead as read at the start; the links written below do not change it.
    const Lead &lead = *fresh;
    if (const std::optional<QString> refusal = leadConversionError(lead))
        throw StateError(*refusal);
    requireOnline(parts);
    // Looked up anew each time: another conversion may change the memo while this one waits.
    const LeadToOrderMemo::Created remembered = parts.memo->created.value(leadId);

    LeadOrderResult result;
    QString customerId;
    if (lead.customerId) {
        customerId = *lead.customerId;
        result.customerReused = true;
    } else {
        if (remembered.customerId) {
            customerId = *remembered.customerId; // made by an earlier try whose link failed
        } else if (const std::optional<QString> found = co_await findCustomer(parts, lead)) {
            customerId = *found;
            result.customerReused = true;
        } else {
            // Asked again because the connection may have dropped during the customer search.
            requireOnline(parts);
            customerId = (co_await parts.customers->createCustomer(customerFromLead(lead))).id;
            // Noted before the link call: if linking throws, the next try takes this id instead of
            // creating a second customer.
            parts.memo->created[leadId].customerId = customerId;
        }
        requireOnline(parts);
        co_await parts.leads->link(leadId, customerId, std::nullopt);
    }

    if (!lead.orderId) {
        if (remembered.orderId) {
            result.orderId = *remembered.orderId;
        } else {
            requireOnline(parts);
            result.orderId
                = (co_await parts.orders->createOrder(orderFromLead(lead, customerId))).id;
            // Suppose the link below fails. The retry reads a lead with a customer but no order,
            // skips the customer steps, finds this id in the memo and links it without creating
            // another order.
            parts.memo->created[leadId].orderId = result.orderId;
        }
        // The link comes before the status change, so if the change fails, the next try finds the
        // order on the lead and finishes it in the branch below.
        requireOnline(parts);
        co_await parts.leads->link(leadId, std::nullopt, result.orderId);
        requireOnline(parts);
        result.orderNumber
            = (co_await parts.orders->updateStatus(result.orderId, OrderStatus::quote)).orderNumber;
    } else {
        result.orderId = *lead.orderId;
        const Order order = co_await parts.orders->getOrder(result.orderId);
        result.orderNumber = order.orderNumber;
        // Only an order still new is raised to quote; one that has moved on keeps its status.
        if (order.status == OrderStatus::newOrder) {
            requireOnline(parts);
            result.orderNumber
                = (co_await parts.orders->updateStatus(result.orderId, OrderStatus::quote))
                      .orderNumber;
        }
    }

    // Winning the lead comes last because a closed lead is refused at the start, so an earlier
    // move would block a retry of unfinished steps.
    requireOnline(parts);
    LeadTransition won;
    won.to = LeadStage::won;
    co_await parts.leads->move(leadId, won);
    // Dropped only after the move succeeded; until then a retry may need the ids.
    parts.memo->created.remove(leadId);
    co_return result;
}

} // namespace

LeadToOrder::LeadToOrder(std::shared_ptr<LeadsStore> leads,
    std::shared_ptr<CustomersRepository> customers, std::shared_ptr<OrdersRepository> orders,
    std::shared_ptr<CustomersRepository> phoneLookup, std::function<bool()> isOnline,
    std::shared_ptr<LeadToOrderMemo> memo)
    : m_parts { std::move(leads), std::move(customers), std::move(orders), std::move(phoneLookup),
        std::move(isOnline), std::move(memo) }
{ }

QCoro::Task<LeadOrderResult> LeadToOrder::convert(Lead lead)
{
    return runConvert(m_parts, std::move(lead));
}

} // namespace lapidor
