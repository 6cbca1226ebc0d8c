/*
 * Opens the dialog that takes persons from an order and pictures it at either of its two steps.
 * Orders and deceased are made in memory and served by overridden providers as coroutines, so the
 * dialog goes through its usual asynchronous loading. The event loop is therefore turned by hand
 * after opening and again after an order is activated. The dialog's task is kept alive by a
 * connection to the page.
 */
#pragma once

#include "core/widgets/list_tile.h"
#include "features/configurator/presentation/order_persons_dialog.h"
#include "features/customers/data/customers_providers.h"
#include "features/orders/data/add_to_order_providers.h"
#include "gallery/gallery_screens.h"

#include <optional>

namespace lapidor::test {

// Named coroutines: a coroutine lambda's captures die with the lambda.
template <typename T> QCoro::Task<T> orderPersonsGalleryAnswer(T value)
{
    // A coroutine keeps its by-value parameters in its own frame, so value stays valid after the
    // calling lambda has returned.
    co_return value;
}

inline Deceased orderPersonsGalleryDeceased(const QString &id, const QString &name, int born, int died,
    const QString &cemetery)
{
    Deceased d;
    d.id = id;
    d.customerId = QStringLiteral("c1");
    d.fullName = name;
    d.birthDate = DateTime::utc(born, 5, 12);
    d.deathDate = DateTime::utc(died, 2, 3);
    d.cemetery = cemetery;
    // Section, row and place are the same for everyone made here, so the cemetery alone tells who
    // lies together: d2 and d3 share one, while d1 is elsewhere.
    d.section = QStringLiteral("3");
    d.row = QStringLiteral("12");
    d.place = QStringLiteral("4");
    return d;
}

// "Усопшие из заказа" over a page: the open orders, or the persons of the first order with
// the order's deceased and the one buried beside them ticked.
inline std::unique_ptr<QWidget> galleryOrderPersons(bool persons)
{
    QList<Order> orders;
    for (const auto &[id, number, customer, status] :
        { std::tuple { "o1", "ORD-1042", "Ковалёва Ирина Николаевна", OrderStatus::newOrder },
            std::tuple { "o2", "ORD-1040", "", OrderStatus::quote } }) {
        Order order;
        order.id = QString::fromUtf8(id);
        order.orderNumber = QString::fromUtf8(number);
        order.customerId = QStringLiteral("c1");
        order.status = status;
        order.deceasedId = QStringLiteral("d2");
        // Looks at the first character, so an empty name leaves order.customer unset. That is the
        // case of o2, which still carries a customerId.
        if (*customer) {
            Customer c;
            c.id = QStringLiteral("c1");
            c.fullName = QString::fromUtf8(customer);
            order.customer = c;
        }
        orders.append(order);
    }
    const QList<Deceased> deceased {
        orderPersonsGalleryDeceased(QStringLiteral("d1"), QStringLiteral("Ковалёв Николай Петрович"), 1931, 2001,
            QStringLiteral("Восточное кладбище")),
        orderPersonsGalleryDeceased(QStringLiteral("d2"), QStringLiteral("Ковалёв Пётр Семёнович"), 1905, 1999,
            QStringLiteral("Северное кладбище")),
        orderPersonsGalleryDeceased(QStringLiteral("d3"), QStringLiteral("Ковалёва Анна Ильинична"), 1910, 2010,
            QStringLiteral("Северное кладбище")),
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        openOrdersForAddProvider.overrideWith(
            [orders](Ref &) { return orderPersonsGalleryAnswer(orders); }),
        deceasedByCustomerProvider.overrideWith([deceased](const QString &) {
            // The provider is looked up by customer id, but the id is ignored here and the same
            // three persons are returned for any customer.
            return FutureProvider<QList<Deceased>>::Builder(
                [deceased](Ref &) { return orderPersonsGalleryAnswer(deceased); });
        }),
    });
    auto *page = new QWidget;
    host->hold(page);
    host->resize(1400, 900);
    host->show();
    QCoreApplication::processEvents();
    // A task can be moved but not copied; the shared pointer lets the lambda at the end capture it
    // and keep it after this function returns.
    auto task = std::make_shared<std::optional<QCoro::Task<std::optional<QList<PersonPrefill>>>>>(
        pickOrderPersons(page, *host->container));
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // The tiles appear only once the orders have loaded, hence the turns above. findChild returns
    // one tile of that name, and emitting its signal stands for a click; if none is found, the
    // dialog stays at the list of orders.
    if (persons) {
        if (auto *tile = host->findChild<ListTile *>(QStringLiteral("order-persons-order")))
            Q_EMIT tile->activated();
        // The persons of the chosen order are loaded asynchronously too and need turns of their
        // own.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The dialog's wait lives as long as the page.
    QObject::connect(page, &QObject::destroyed, [task] {});
    return host;
}

inline QList<GalleryScreen> configuratorPersonsGalleryScreens()
{
    return {
        { QStringLiteral("configurator-persons-orders"), [] { return galleryOrderPersons(false); } },
        { QStringLiteral("configurator-persons-ticks"), [] { return galleryOrderPersons(true); } },
    };
}

} // namespace lapidor::test
