/*
 * Shows the add-to-order sheet over a catalog page, with orders the fake repository lists by
 * status. The repository is filled first, then handed to the host's providers, and the sheet is
 * opened by a queued call once the page is held. The order builder here also serves the orders
 * list gallery.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/add_to_order_sheet.h"
#include "gallery/catalog_sheets_gallery.h"
#include "gallery/gallery_screens.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"

namespace lapidor::test {

// Makes an order dated 10:00 UTC on a day of February 2026, so day must lie within 1 to 28. With a
// name, the customer's id is derived from the order's: o1 gives c-o1, set on both the order and
// its customer so that they agree. Without one, both customer fields keep their defaults.
inline Order galleryOpenOrder(const QString &id, const QString &number, OrderStatus status,
    const QString &currency, int day, const std::optional<QString> &customerName)
{
    Order order;
    order.id = id;
    order.orderNumber = number;
    order.status = status;
    order.currency = currency;
    order.createdAt = DateTime::utc(2026, 2, day, 10);
    order.updatedAt = order.createdAt;
    if (customerName) {
        Customer customer;
        customer.id = u"c-"_qs + id;
        customer.fullName = *customerName;
        order.customerId = customer.id;
        order.customer = customer;
    }
    return order;
}

// The add-to-order sheet over a page, with open orders in three statuses, one of them in EUR.
inline std::unique_ptr<QWidget> galleryAddToOrderSheet()
{
    auto repository = std::make_shared<FakeOrdersRepository>();
    // The map key and the status passed to each order are written separately and must be kept
    // equal by hand.
    repository->listed[OrderStatus::newOrder] = {
        galleryOpenOrder(u"o1"_qs, u"ORD-2026-0141"_qs, OrderStatus::newOrder, u"BYN"_qs, 20,
            u"Ковалёва Наталья Сергеевна"_qs),
        galleryOpenOrder(u"o2"_qs, u"ORD-OFFLINE-7c1e2f4a-9b7d-4c55-8a61-0f3e2d9b1c77"_qs,
            OrderStatus::newOrder, u"BYN"_qs, 18, std::nullopt),
    };
    repository->listed[OrderStatus::quote] = {
        galleryOpenOrder(u"o3"_qs, u"ORD-2026-0137"_qs, OrderStatus::quote, u"EUR"_qs, 16,
            u"Шмидт Андреас"_qs),
        galleryOpenOrder(u"o4"_qs, u"ORD-2026-0129"_qs, OrderStatus::quote, u"BYN"_qs, 11,
            u"Лукашевич Игорь Петрович"_qs),
    };
    repository->listed[OrderStatus::contract] = {
        galleryOpenOrder(u"o5"_qs, u"ORD-2026-0102"_qs, OrderStatus::contract, u"BYN"_qs, 3,
            u"Бондаренко Ольга"_qs),
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_qs)); }),
        ordersRepositoryProvider.overrideWithValue(std::shared_ptr<OrdersRepository>(repository)),
    });
    // Refers to the container held by the host, not to a local object, so the queued lambda can
    // use it after this function returns, as long as the host lives.
    ProviderContainer &container = *host->container;
    auto *page = new CatalogSheetPage;
    QMetaObject::invokeMethod(
        page, [page, &container] { AddToOrderSheet::open(page, container, 3); }, Qt::QueuedConnection);
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> ordersGalleryScreens()
{
    return {
        { QStringLiteral("add-to-order-sheet"), galleryAddToOrderSheet },
    };
}

} // namespace lapidor::test
