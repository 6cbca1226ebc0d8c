#pragma once

#include "core/app/feature_entries.h"
#include "core/utils/errors.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lapidor::test {

// What the add-to-order flow was given; it fails when told to.
struct OrderFlowLog
{
    QList<QList<AddOrderItemDto>> calls;
    std::optional<QString> failWith;
};

inline QCoro::Task<void> recordOrderLines(std::shared_ptr<OrderFlowLog> log, QList<AddOrderItemDto> lines)
{
    log->calls.append(lines);
    if (log->failWith)
        throw StateError(*log->failWith);
    co_return;
}

// Registers an add-to-order flow that only records what it was given.
inline void recordAddToOrder(FeatureEntries &entries, std::shared_ptr<OrderFlowLog> log)
{
    entries.addToOrder = [log](QWidget *, ProviderContainer &, QList<AddOrderItemDto> lines) {
        return recordOrderLines(log, std::move(lines));
    };
}

} // namespace lapidor::test
