#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// Order statuses as queue payloads and live orders name them, with the Russian label shown in
// refusals and whether the order's lines may still change.
struct OrderStatusInfo
{
    QString name;
    QString label;
    bool linesEditable;
};

// The status of that name, or none.
std::optional<OrderStatusInfo> orderStatusInfo(const QString &name);

// Lines may change only while the order is NEW, QUOTE or CONTRACT; SyncOperationRejected else.
// liveOrder holds "status", "currency" and "totalAmount".
void assertOrderAcceptsLineMutation(const QString &gate, const Json &liveOrder,
                                    const QString &orderId);

// A line may be added only to an order in BYN (an empty currency counts as BYN).
void assertOrderCurrencyMatchesCatalog(const Json &liveOrder, const QString &orderId);

// The payload without the keys that exist only in the local copies, other entries in order.
Json stripDenormForBackend(const Json &payload);

} // namespace lapidor
