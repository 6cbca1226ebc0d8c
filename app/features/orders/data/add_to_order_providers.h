#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// Parked lines older than this are stale (exactly this old is still fresh).
inline constexpr qint64 pendingOrderLinesMaxAgeUs = 300'000'000;
// Open orders offered by the add-to-order sheet: this many of each open status.
inline constexpr int openOrdersPerStatus = 20;

// Lines parked for the next order form: handed over at most once, within five minutes and to
// the organisation they were parked under.
class PendingOrderLinesNotifier : public Notifier<QList<AddOrderItemDto>>
{
public:
    QList<AddOrderItemDto> build(Ref &) override { return {}; }

    void set(QList<AddOrderItemDto> lines);
    // The parked lines, or none when they are stale or from another organisation; either way
    // they are gone afterwards.
    QList<AddOrderItemDto> take();
    void clear();

private:
    std::optional<QString> tenantNow() const;

    std::optional<DateTime> m_parkedAt;
    std::optional<QString> m_tenant;
};

extern const NotifierProvider<PendingOrderLinesNotifier> pendingOrderLinesProvider;

// Orders in NEW, QUOTE and CONTRACT (up to 20 each, each order once), newest first. A status
// that cannot be read adds nothing; only when nothing is left does the first failure stand.
extern const FutureProvider<QList<Order>> openOrdersForAddProvider;

} // namespace lapidor
