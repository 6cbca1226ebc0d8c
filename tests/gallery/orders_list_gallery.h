/*
 * Shows the orders screen, filled or refused, and the order picker, all fed by one repository that
 * gives a canned answer. A builder sets up that repository, wraps it in a host signed in as a
 * manager, and only then creates the widget, so the first request already meets the prepared
 * answer. The picker is opened by a queued call over its page.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_picker_sheet.h"
#include "features/orders/presentation/orders_screen.h"
#include "gallery/catalog_sheets_gallery.h"
#include "gallery/gallery_screens.h"
#include "gallery/orders_gallery.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"

namespace lapidor::test {

// Answers every list with the same orders (page 1 of 3), or refuses with 403.
class GalleryOrdersListRepository : public FakeOrdersRepository
{
public:
    // Returned whole for any page and any filter; left empty, it gives a successful answer without
    // rows.
    QList<Order> orders;
    // Checked first, so orders does not matter while this is set.
    bool forbidden = false;

    // Ignores the filters and echoes page and pageSize. As this is a coroutine, the 403 is stored
    // in the task and reaches the caller when it awaits, not at the call itself.
    QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus>, std::optional<QString>,
        std::optional<QString>, int page, int pageSize) override
    {
        if (forbidden)
            throw BackendApiException(403, QStringLiteral("{\"message\":\"Forbidden\"}"));
        OrderListResponse response;
        response.orders = orders;
        response.page = page;
        response.pageSize = pageSize;
        // Total and pages are fixed and not worked out from pageSize or orders. They agree for
        // page sizes from 16 to 23: 47 / 20 rounds up to 3, while 47 / 24 would give 2.
        response.total = 47;
        response.pages = 3;
        co_return response;
    }
};

// Extends galleryOpenOrder, whose parameters come in another order: there currency and day precede
// the customer.
inline Order galleryListOrder(const QString &id, const QString &number, OrderStatus status,
    const std::optional<QString> &customer, const std::optional<QString> &cemetery,
    std::optional<double> total, const QString &currency, int day)
{
    Order order = galleryOpenOrder(id, number, status, currency, day, customer);
    order.totalAmount = total;
    order.cemetery = cemetery;
    // Just the order l1 gets an address; the others keep the default, so both cases are in the
    // list.
    if (id == u"l1"_qs)
        order.address = u"г. Минск, ул. Кальварийская, 12, кв. 4"_qs;
    return order;
}

// Six orders in six different statuses, newest first by day (24 down to 3). They cover the
// layout's edge cases: l2 has very long names, l3 no cemetery and EUR, l4 no customer, no total
// and a cemetery of spaces only, which is set but blank.
inline QList<Order> galleryListOrders()
{
    return {
        galleryListOrder(u"l1"_qs, u"ORD-1040"_qs, OrderStatus::newOrder, u"Ковалёва Наталья Сергеевна"_qs,
            u"Северное кладбище, участок 41"_qs, 2480.0, u"BYN"_qs, 24),
        galleryListOrder(u"l2"_qs, u"ORD-1039"_qs, OrderStatus::producing,
            u"Константинопольский Александр Вячеславович, представитель семьи Лукашевичей"_qs,
            u"Кладбище «Восточное» (Московское), г. Минск, ул. Тимирязева, сектор 12, ряд 5"_qs,
            12650.75, u"BYN"_qs, 22),
        galleryListOrder(u"l3"_qs, u"ORD-1038"_qs, OrderStatus::quote, u"Шмидт Андреас"_qs, std::nullopt,
            1890.0, u"EUR"_qs, 19),
        galleryListOrder(u"l4"_qs, u"ORD-OFFLINE-7c1e2f4a-9b7d-4c55-8a61-0f3e2d9b1c77"_qs,
            OrderStatus::contract, std::nullopt, u"   "_qs, std::nullopt, u"BYN"_qs, 18),
        galleryListOrder(u"l5"_qs, u"ORD-1036"_qs, OrderStatus::cancelled, u"Бондаренко Ольга"_qs,
            u"Чижовское кладбище"_qs, 640.0, u"BYN"_qs, 11),
        galleryListOrder(u"l6"_qs, u"ORD-1035"_qs, OrderStatus::warranty, u"Лукашевич Игорь Петрович"_qs,
            u"Кладбище Лошица"_qs, 5300.0, u"BYN"_qs, 3),
    };
}

// The repository stays shared with the caller and is converted to the interface type that the
// provider holds.
inline std::unique_ptr<GalleryHost> galleryOrdersHost(std::shared_ptr<GalleryOrdersListRepository> repository)
{
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_qs)); }),
        ordersRepositoryProvider.overrideWithValue(std::shared_ptr<OrdersRepository>(repository)),
    });
}

// The list on page 1 of 3 with the "Производство" chip chosen.
inline std::unique_ptr<QWidget> galleryOrdersList()
{
    auto repository = std::make_shared<GalleryOrdersListRepository>();
    repository->orders = galleryListOrders();
    auto host = galleryOrdersHost(repository);
    // Set before the screen is built, so the chip is chosen from the start. The repository ignores
    // the status and still returns all six orders, not just l2, the one in production.
    host->container->read(ordersFiltersProvider.notifier())->setStatus(OrderStatus::producing);
    host->hold(new OrdersScreen(*host->container, *host->router));
    return host;
}

inline std::unique_ptr<QWidget> galleryOrdersForbidden()
{
    auto repository = std::make_shared<GalleryOrdersListRepository>();
    repository->forbidden = true;
    auto host = galleryOrdersHost(repository);
    host->hold(new OrdersScreen(*host->container, *host->router));
    return host;
}

// The picker with its no-order row over a page.
inline std::unique_ptr<QWidget> galleryOrderPicker()
{
    auto repository = std::make_shared<GalleryOrdersListRepository>();
    repository->orders = galleryListOrders();
    auto host = galleryOrdersHost(repository);
    ProviderContainer &container = *host->container;
    auto *page = new CatalogSheetPage;
    QMetaObject::invokeMethod(
        page, [page, &container] { OrderPickerSheet::open(page, container, true); }, Qt::QueuedConnection);
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> ordersListGalleryScreens()
{
    return {
        { QStringLiteral("orders-list"), galleryOrdersList },
        { QStringLiteral("orders-list-forbidden"), galleryOrdersForbidden },
        { QStringLiteral("order-picker-sheet"), galleryOrderPicker },
    };
}

} // namespace lapidor::test
