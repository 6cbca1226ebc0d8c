/*
 * Shows the customers list and the customer form through a whole signed-in session with a fake
 * backend, so requests, sign-in and routing take part and only the server's replies are made up.
 * The constructor registers the replies, starts the session, signs in, builds the screen for the
 * chosen page and waits for it to load. The screen uses the container and the router of the
 * session, so it is deleted before the session stops.
 */
#pragma once

#include "core/storage/secure_storage_keys.h"
#include "features/customers/presentation/customer_form_screen.h"
#include "features/customers/presentation/customers_screen.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The customers list and the customer form of a signed-in owner over a few demo customers;
// the screen goes before the session.
class CustomersGalleryHost : public QWidget
{
public:
    enum class Page { List, EmptyList, Forbidden, Create, Edit };

    explicit CustomersGalleryHost(Page page)
    {
        // The phone and the email are Json and not text, so that nullptr can be passed and arrives
        // as a JSON null.
        const auto customer = [](const char *id, const char *name, Json phone, Json email) {
            return Json { { "id", id }, { "fullName", name }, { "phone", phone }, { "email", email },
                { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } };
        };
        // Covers the combinations of contacts: both, a phone only, an email only with a very long
        // name, and neither.
        Json items = Json::array({
            customer("c1", "Иванов Иван Иванович", "+375 29 111-22-33", "ivanov@example.com"),
            customer("c2", "Петрова Анна Сергеевна", "+375 (33) 765-43-21", nullptr),
            customer("c3", "Константинопольский Александр Вячеславович, представитель семьи",
                nullptr, "k.alexander.family-representative@example.com"),
            customer("c4", "Сидоров Пётр", nullptr, nullptr),
        });
        if (page == Page::EmptyList)
            items = Json::array();
        // The usual reply is page 1 of 3, as 44 customers at 20 a page need three pages. For
        // EmptyList the reply says page 4 of 2 with no items, a page past the end while the total
        // is still above zero.
        const Json list { { "items", items }, { "page", page == Page::EmptyList ? 4 : 1 },
            { "pageSize", 20 }, { "total", 44 }, { "pages", page == Page::EmptyList ? 2 : 3 } };
        if (page == Page::Forbidden)
            m_session.backend.on("GET", "/api/customers", FakeReply::text("forbidden", 403));
        else
            m_session.backend.on("GET", "/api/customers", FakeReply::json(list));
        // The full record behind the edit form. It repeats the contacts of c1 in the list and adds
        // the fields that only the form shows.
        Json stored = customer("c1", "Иванов Иван Иванович", "+375 29 111-22-33", "ivanov@example.com");
        stored["address"] = "г. Минск, ул. Ленина, д. 1, кв. 15";
        stored["gdprOptin"] = true;
        stored["optOutSms"] = true;
        stored["passportNumber"] = "MP1234567";
        stored["passportIssuedBy"] = "Московское РУВД г. Минска";
        stored["passportIssueDate"] = "12.05.2015";
        stored["notes"] = "Звонить после 18:00. Предпочитает чёрный гранит.";
        m_session.backend.on("GET", "/api/customers/c1", FakeReply::json(stored));
        // The replies are registered before this, so that requests made from here on find them.
        m_session.start(QStringLiteral("/customers"));
        m_session.settle();
        m_session.signIn();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Taken only after the start, when the session has a container to refer to.
        ProviderContainer &container = *m_session.container;
        // The form edits when it gets an id and creates when it gets none. The id c1 has to match
        // the address registered above, or the record would not be found.
        if (page == Page::Create || page == Page::Edit)
            m_page = new CustomerFormScreen(container, *m_session.router,
                page == Page::Edit ? std::optional<QString>(QStringLiteral("c1")) : std::nullopt);
        else
            m_page = new CustomersScreen(container, *m_session.router);
        layout->addWidget(m_page);
        // The condition never holds, so this always waits to its limit and lets the replies reach
        // the screen before a picture is taken.
        waitUntil([] { return false; }, 300);
    }
    ~CustomersGalleryHost() override
    {
        // Without this the session, a member, would be destroyed first and the screen, a child of
        // the base widget, only after it. A deleted child leaves its parent, so the base does not
        // delete it again.
        delete m_page;
        m_session.stop();
    }

private:
    SignInSession m_session;
    QWidget *m_page;
};

inline QList<GalleryScreen> customersGalleryScreens()
{
    using Page = CustomersGalleryHost::Page;
    // Returns a function that remembers the page by value, so it stays valid after this list has
    // been built.
    const auto at = [](Page page) { return [page] { return std::make_unique<CustomersGalleryHost>(page); }; };
    return {
        { QStringLiteral("customers-list"), at(Page::List) },
        { QStringLiteral("customers-list-beyond-last"), at(Page::EmptyList) },
        { QStringLiteral("customers-list-forbidden"), at(Page::Forbidden) },
        { QStringLiteral("customer-form-create"), at(Page::Create) },
        { QStringLiteral("customer-form-edit"), at(Page::Edit) },
    };
}

} // namespace lapidor::test
