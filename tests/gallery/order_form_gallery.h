/*
 * Runs the real order form in a signed-in session over a scripted backend, once for a new order
 * and once for an edit. The constructor registers the replies, starts the session, signs in, parks
 * the lines if the order is new, and only then creates the form, which works on the session's
 * container and router. The widget is complete when the constructor returns, after a fixed wait.
 */
#pragma once

#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/presentation/order_form_screen.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"
#include "support/widget_helpers.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The order form of a signed-in owner: a new order for a preset customer with two parked
// lines, and the edit of an order in EUR without payments whose customer has two deceased
// persons. The screen goes before the session.
class OrderFormGalleryHost : public QWidget
{
public:
    // Create gives the form a customer id and no order id; Edit gives it an order id and no
    // customer id.
    enum class Page { Create, Edit };

    explicit OrderFormGalleryHost(Page page)
    {
        // Used twice: as the reply for the customer and as the customer embedded in order o1, so
        // both tell the same.
        const Json customer { { "id", "c1" }, { "fullName", "Иванов Иван Иванович" },
            { "phone", "+375 29 111-22-33" }, { "address", "г. Минск, ул. Сурганова, д. 7, кв. 12" },
            { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } };
        // The dates are Json and not strings so that a missing one can be passed as nullptr and
        // sent as null, as for the birth date of d2.
        const auto person = [](const char *id, const char *name, Json birth, Json death) {
            return Json { { "id", id }, { "customerId", "c1" }, { "fullName", name }, { "birthDate", birth },
                { "deathDate", death }, { "cemetery", "Северное кладбище" }, { "createdAt", "2024-01-05T10:00:00Z" },
                { "updatedAt", "2024-01-05T10:00:00Z" } };
        };
        m_session.backend.on("GET", "/api/customers/c1", FakeReply::json(customer));
        m_session.backend.on("GET", "/api/customers/c1/deceased",
            FakeReply::json(Json::array({ person("d1", "Иванова Мария Петровна", "1941-03-08T00:00:00.000", "2023-11-02T00:00:00.000"),
                person("d2", "Иванов Пётр Семёнович", nullptr, "2019-05-20T00:00:00.000") })));
        // The replies for the order and its payments are registered for both pages, though a new
        // order is opened without an order id. The deceasedId points at d1, the first of the two
        // persons above.
        m_session.backend.on("GET", "/api/orders/o1",
            FakeReply::json(Json { { "id", "o1" }, { "orderNumber", "ORD-0142" }, { "customerId", "c1" },
                { "deceasedId", "d1" }, { "status", "NEW" }, { "currency", "EUR" },
                { "address", "г. Минск, ул. Сурганова, д. 7, кв. 12" }, { "cemetery", "Северное кладбище, участок 14" },
                { "desiredDate", "2026-05-15T00:00:00.000" }, { "notes", "Памятник из габбро-диабаза, фото на стеле." },
                { "totalAmount", "0.00" }, { "createdAt", "2026-01-10T10:00:00Z" }, { "updatedAt", "2026-01-10T10:00:00Z" },
                { "customer", customer } }));
        m_session.backend.on("GET", "/api/finance/payments",
            FakeReply::json(Json { { "items", Json::array() }, { "page", 1 }, { "pageSize", 500 }, { "total", 0 } }));
        // Comes after the replies, so a request sent from here on finds its answer prepared.
        m_session.start(QStringLiteral("/orders"));
        m_session.settle();
        m_session.signIn();
        ProviderContainer &container = *m_session.container;
        std::optional<QString> orderId;
        std::optional<QString> customerId = QStringLiteral("c1");
        if (page == Page::Edit) {
            orderId = QStringLiteral("o1");
            customerId.reset();
        } else {
            AddOrderItemDto stele;
            stele.catalogItemId = QStringLiteral("cat-1");
            stele.quantity = 1;
            stele.name = QStringLiteral("Стела гранитная 100×50×8");
            AddOrderItemDto portrait = stele;
            portrait.catalogItemId = QStringLiteral("cat-2");
            portrait.name = QStringLiteral("Портрет гравированный 30×40");
            // Set before the form is created, so the lines are already waiting when it first reads
            // the provider.
            container.read(pendingOrderLinesProvider.notifier())->set({ stele, portrait });
        }
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new OrderFormScreen(container, *m_session.router, orderId, customerId);
        layout->addWidget(m_page);
        // The condition never holds, so this uses up the whole limit of 400 on every build. It
        // gives the form time to take in its replies, but does not check that it has.
        waitUntil([] { return false; }, 400);
    }
    ~OrderFormGalleryHost() override
    {
        // As a child widget the form would be deleted by the QWidget destructor, which runs after
        // the members, the session among them, are gone. Deleting it here lets it go while its
        // container and router still exist, and a deleted child leaves its parent's list, so it is
        // not freed twice.
        delete m_page;
        m_session.stop();
    }

private:
    SignInSession m_session;
    QWidget *m_page;
};

inline QList<GalleryScreen> orderFormGalleryScreens()
{
    using Page = OrderFormGalleryHost::Page;
    // Yields a callable that holds its page by value, so no session is started while the list is
    // made.
    const auto at = [](Page page) { return [page] { return std::make_unique<OrderFormGalleryHost>(page); }; };
    return {
        { QStringLiteral("order-form-create"), at(Page::Create) },
        { QStringLiteral("order-form-edit"), at(Page::Edit) },
    };
}

} // namespace lapidor::test
