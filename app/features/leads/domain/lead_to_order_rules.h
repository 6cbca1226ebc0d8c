#pragma once

// The pure rules of turning a lead into a customer and an order: when it may be done, how a
// customer is matched, and what the new customer and order contain.

#include "features/customers/domain/create_customer_dto.h"
#include "features/customers/domain/customer.h"
#include "features/leads/domain/lead.h"
#include "features/orders/domain/create_order_dto.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// What a finished conversion reports.
struct LeadOrderResult
{
    bool customerReused = false; // linked before or matched, not created
    QString orderId;
    QString orderNumber;

    friend bool operator==(const LeadOrderResult &, const LeadOrderResult &) = default;
};

// Why the lead cannot be turned into an order now; none when it can.
std::optional<QString> leadConversionError(const Lead &lead);

// "Заказ <number> на смете" (or the offline text) and how the customer came.
QString leadOrderToast(const LeadOrderResult &result);

// The temporary number of an order created without connection.
bool isOfflineOrderNumber(const QString &orderNumber);

// The whole name in lower case, then each of its first three words of 2 characters or more.
QStringList customerSearchTerms(const QString &name);

// By phone key when the lead's phone has one (the first candidate with the same key), else by
// name: the only candidate whose words are the lead's in any order and case.
std::optional<Customer> matchLeadCustomer(const Lead &lead, const QList<Customer> &candidates);

CreateCustomerDto customerFromLead(const Lead &lead);
CreateOrderDto orderFromLead(const Lead &lead, const QString &customerId);

} // namespace lapidor
