/*
 * Shows the order detail screen for one order in production, as a signed-in manager sees it. The
 * order is put into a fake repository, and the screen is given only its id, so the data comes to
 * it through the overridden repository provider. The clock, the sign-in and the realtime link are
 * replaced in the same list, before the screen is created.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "features/orders/data/order_realtime.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_detail_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"

namespace lapidor::test {

// The order id is fixed to that of galleryDetailOrder, so the lines fit no other order. The
// catalogue id is derived from the line id, "custom:l1" for l1, and the total from the quantity:
// 2.5 pieces at 64 give 160.
inline OrderItem galleryOrderLine(
    const QString &id, const QString &code, const QString &name, double qty, double unitPrice)
{
    OrderItem line;
    line.id = id;
    line.orderId = u"o-detail"_qs;
    line.catalogItemId = u"custom:"_qs + id;
    line.code = code;
    line.name = name;
    line.uom = u"шт"_qs;
    line.qty = qty;
    line.unitPrice = unitPrice;
    line.totalPrice = qty * unitPrice;
    return line;
}

// An order in production with a customer, a deceased person, engraving lines with and without
// signs, and a stage done.
inline Order galleryDetailOrder()
{
    Order order;
    order.id = u"o-detail"_qs;
    order.orderNumber = u"ORD-2026-0148"_qs;
    order.status = OrderStatus::producing;
    order.progress = 0.65;
    order.currency = u"BYN"_qs;
    // 21:40 UTC is 00:40 on 12 February at UTC+3, so a date shown in that local time is a day
    // later than the stored one.
    order.createdAt = DateTime::utc(2026, 2, 11, 21, 40);
    order.updatedAt = order.createdAt;
    Customer customer;
    customer.id = u"c-detail"_qs;
    customer.fullName = u"Ковалёва Наталья Сергеевна"_qs;
    // The same customer id goes into the order, the customer and the deceased person, which keeps
    // the three records linked.
    order.customerId = customer.id;
    order.customer = customer;
    Deceased deceased;
    deceased.id = u"d-detail"_qs;
    deceased.customerId = customer.id;
    deceased.fullName = u"Ковалёв Сергей Иванович"_qs;
    order.deceased = deceased;

    OrderItem stela = galleryOrderLine(u"l1"_qs, u"ST-120"_qs,
        u"Стела гранитная 100×50×8, габбро-диабаз, полировка с пяти сторон"_qs, 1, 1850);
    OrderItem plate = galleryOrderLine(u"l2"_qs, u"PL-02"_qs, u"Плитка тротуарная"_qs, 2.5, 64);
    OrderItem signed_
        = galleryOrderLine(u"l3"_qs, u"GR-01"_qs, u"Гравировка портрета и надписи"_qs, 1, 452);
    // Only this line gets portraits and letters; unsigned_ leaves both as they are by default.
    signed_.engravingPortraits = QStringList { u"30×40"_qs };
    signed_.engravingLetters = 64;
    OrderItem unsigned_
        = galleryOrderLine(u"l4"_qs, u"GR-02"_qs, u"Гравировка эпитафии"_qs, 1, 180);
    order.items = { stela, plate, signed_, unsigned_ };
    // Summed from the lines, so a changed price carries over to the order: 1850 + 160 + 452 + 180
    // = 2642.
    double total = 0;
    for (const OrderItem &line : std::as_const(order.items))
        total += line.totalPrice;
    order.totalAmount = total;
    // Written by hand; nothing here derives these counts from the items.
    order.count = OrderCount { 4, 3, 1 };
    return order;
}

inline std::unique_ptr<QWidget> galleryOrderDetail()
{
    auto repository = std::make_shared<FakeOrdersRepository>();
    const Order order = galleryDetailOrder();
    // Stored under the order's own id, the same one passed to the screen below.
    repository->stored.insert(order.id, order);
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_qs)); }),
        ordersRepositoryProvider.overrideWithValue(std::shared_ptr<OrdersRepository>(repository)),
        // No realtime server behind the gallery.
        orderRealtimeProvider.overrideWith([](const QString &) {
            return Provider<std::monostate>::Builder([](Ref &) { return std::monostate {}; });
        }),
    });
    host->hold(new OrderDetailScreen(*host->container, *host->router, order.id));
    return host;
}

inline QList<GalleryScreen> orderDetailGalleryScreens()
{
    return {
        { QStringLiteral("order-detail"), galleryOrderDetail },
    };
}

} // namespace lapidor::test
