/*
 * Shows an order's status dialog and its stages card, both fed by one order whose status and
 * progress the builder picks. The two hosts get the same kind of overrides, a fake clock and a
 * fake repository, made anew on each call so that the pictures share no state. The card is laid
 * out at once, while the dialog waits in the event queue until its page is in the host.
 */
#pragma once

#include "core/async/detached.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/order_stages_card.h"
#include "features/orders/presentation/order_status_dialog.h"
#include "gallery/gallery_screens.h"
#include "support/fake_orders_repository.h"

#include <QVBoxLayout>

namespace lapidor::test {

inline Order galleryStatusOrder(OrderStatus status, double progress)
{
    Order order;
    order.id = u"7c1e2f4a-9b7d-4c55-8a61-0f3e2d9b1c77"_qs;
    order.orderNumber = u"ORD-2026-0141"_qs;
    order.customerId = u"c-1"_qs;
    order.status = status;
    order.progress = progress;
    order.createdAt = DateTime::utc(2026, 3, 2, 9);
    order.updatedAt = order.createdAt;
    return order;
}

inline std::vector<Override> galleryStatusOverrides()
{
    return {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        ordersRepositoryProvider.overrideWithValue(
            std::shared_ptr<OrdersRepository>(std::make_shared<FakeOrdersRepository>())),
    };
}

// The status dialog of an order under contract over a bare page.
inline std::unique_ptr<QWidget> galleryOrderStatusDialog()
{
    auto host = std::make_unique<GalleryHost>(galleryStatusOverrides());
    auto *page = new QWidget;
    // The raw pointer outlives this function's local host variable: returning the unique_ptr moves
    // ownership, not the host or its container.
    ProviderContainer *container = host->container.get();
    QMetaObject::invokeMethod(
        page,
        [page, container] {
            // The queued lambda is a plain function and cannot await the dialog, so the task is
            // launched detached.
            launchDetached(showOrderStatusDialog(
                               page, *container, galleryStatusOrder(OrderStatus::contract, 0)),
                u"gallery status dialog"_qs);
        },
        Qt::QueuedConnection);
    host->hold(page);
    return host;
}

// The stages of an order in production with cutting done (progress 0.65).
inline std::unique_ptr<QWidget> galleryOrderStagesCard()
{
    auto host = std::make_unique<GalleryHost>(galleryStatusOverrides());
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    auto *card = new OrderStagesCard(*host->container);
    card->setOrder(galleryStatusOrder(OrderStatus::producing, 0.65));
    // The card is made without a parent; adding it to page's layout gives it to page.
    column->addWidget(card);
    // Takes the spare height, so the card stays at the top instead of being stretched.
    column->addStretch();
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> orderStatusGalleryScreens()
{
    return {
        { QStringLiteral("order-status-dialog"), galleryOrderStatusDialog },
        { QStringLiteral("order-stages-card"), galleryOrderStagesCard },
    };
}

} // namespace lapidor::test
