#pragma once

// The manager an order's payments are credited to, and where that manager comes from.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

enum class OrderManagerSource {
    lead, // the lead's responsible person; changed in the lead
    assigned, // set by an owner on the order
};

QString toString(OrderManagerSource source); // "OrderManagerSource.lead"

struct OrderManager
{
    QString managerId; // never empty for assigned; may be empty from a lead
    QString managerName;
    OrderManagerSource source = OrderManagerSource::assigned;
    QString setByName; // empty from a lead
    std::optional<DateTime> setAt; // none from a lead

    friend bool operator==(const OrderManager &, const OrderManager &) = default;
};

// An assigned manager of the "manager" object; none without a "managerId". A member that is
// present and not a text is a TypeError.
std::optional<OrderManager> assignedManagerFromMap(
    const Json &manager, std::optional<DateTime> setAt);

// The "manager" member of GET "/payroll/order-manager/<id>"; none for anything but an object.
std::optional<OrderManager> orderManagerFromAnswer(const Json &answer);

} // namespace lapidor
