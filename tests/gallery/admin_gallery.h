/*
 * Supplies the administrator's pages to the gallery, each in a host widget that carries its own
 * fake backend and session. The host installs canned replies, starts the session, signs an
 * administrator in by setting the auth state directly, and only then calls the given function to
 * build the page. The list at the end pairs a screen name with a factory, so no session starts
 * until a factory is called. The ids in the replies and in the auth state are meant to agree, so
 * change them together.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/storage/secure_storage_keys.h"
#include "features/analytics/presentation/dashboard_screen.h"
#include "features/audit/presentation/audit_screen.h"
#include "features/home/presentation/home_screen.h"
#include "features/platform_owner/presentation/platform_owner_screen.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"

#include <QVBoxLayout>

namespace lapidor::test {

// A page of a signed-in administrator of "Гранит-Демо" over a fake backend that answers the
// home, audit, analytics and platform-owner requests; the page goes before the session.
class AdminGalleryHost : public QWidget
{
public:
    using Build = std::function<QWidget *(SignInSession &)>;

    // The order matters: replies first, then the session, the token, the auth state, and the page
    // last, so that its first requests find both a signed-in user and an answer. The closing wait
    // has a condition that is never true, so it runs its full 300 while events are handled.
    explicit AdminGalleryHost(const Build &build)
    {
        FakeBackend &b = m_session.backend;
        // The unread count is independent of the list: it says 2 although no items are sent.
        b.on("GET", "/api/notifications", FakeReply::json(Json { { "items", Json::array() }, { "unread", 2 } }));
        // The paging numbers are canned, not computed from the array: three events are sent, while
        // the total says 23 over 3 pages.
        b.on("GET", "/api/audit",
            FakeReply::json(Json { { "events",
                                       Json::array({ event("CREATE", "customer", "Создан клиент Ковалёв И. П.", "2026-03-02T08:30:00Z"),
                                           event("UPDATE", "order", "Заказ №128: статус «В производстве»", "2026-03-02T07:10:00Z"),
                                           event("DELETE", "catalog_item", "Удалена позиция «Стела 100×50»", "2026-03-01T16:45:00Z") }) },
                { "total", 23 }, { "pages", 3 }, { "page", 1 } }));
        // The payment total is a string, which keeps its two decimals exactly; the chart amounts
        // below are whole numbers.
        b.on("GET", "/api/analytics/dashboard",
            FakeReply::json(Json { { "orders", { { "total", 12 } } }, { "customers", 96 },
                { "catalogItems", 340 }, { "payments", { { "totalAmount", "18450.50" } } },
                { "period", "30d" } }));
        // Seven days in a row across the end of February, one of them with no sales. They add up
        // to 9620, so they are not meant to match the 30-day total above.
        b.on("GET", "/api/analytics/sales/chart",
            FakeReply::json(Json::array({ point("2026-02-24", 1200), point("2026-02-25", 450),
                point("2026-02-26", 3100), point("2026-02-27", 0), point("2026-02-28", 2250),
                point("2026-03-01", 980), point("2026-03-02", 1640) })));
        b.on("GET", "/api/analytics/orders/funnel",
            FakeReply::json(Json::array({ Json { { "status", "NEW" }, { "count", 9 } },
                Json { { "status", "PRODUCING" }, { "count", 5 } },
                Json { { "status", "COMPLETED" }, { "count", 3 } } })));
        b.on("GET", "/api/platform-access", FakeReply::json({ { "manageOrganizations", true } }));
        // One active and one inactive organisation, so both states are drawn. The first has the
        // id, name and slug of the signed-in user's own tenant.
        b.on("GET", "/api/super-admin/tenants",
            FakeReply::json(Json::array({ Json { { "id", "t-1" }, { "name", "Гранит-Демо" }, { "slug", "demo" },
                                              { "unp", "190000001" }, { "active", true } },
                Json { { "id", "t-2" }, { "name", "Камень и память, ООО" }, { "slug", "kamen" },
                    { "unp", "191234567" }, { "active", false } } })));
        // The pending invite names the inactive organisation from the reply above.
        b.on("GET", "/api/super-admin/invites",
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "type", "ORG" }, { "tenantName", "Камень и память, ООО" },
                    { "email", "director@kamen.by" }, { "code", "LP-AAAA-1111" }, { "status", "pending" },
                    { "expiresAt", "2026-03-09T21:00:00Z" } } }) } }));
        m_session.start(QStringLiteral("/home"));
        m_session.settle();
        // Stored before the auth state changes, so whatever reacts to the sign-in already finds a
        // token.
        m_session.store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        AuthState state = AuthState::cleared();
        state.authenticated = true;
        state.user = User { "u-irina", "irina@demo.by", "Ирина Ковальчук", "ADMIN", "t-1" };
        state.tenantId = QStringLiteral("t-1");
        state.tenantSlug = QStringLiteral("demo");
        state.tenantName = QStringLiteral("Гранит-Демо");
        // Set once, with every field filled in, so listeners never see a signed-in state without
        // its tenant.
        m_session.notifier()->setState(state);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Built without a parent; adding it to the layout makes this host its parent.
        m_page = build(m_session);
        layout->addWidget(m_page);
        // Let the page's first requests answer.
        waitUntil([] { return false; }, 300);
    }
    // The page is deleted by hand because QWidget deletes its children only in its own destructor,
    // which runs after m_session is gone. Deleting it here also takes it off the child list, so it
    // is not deleted twice.
    ~AdminGalleryHost() override
    {
        delete m_page;
        m_session.stop();
    }

private:
    static Json event(const char *action, const char *entity, const char *summary, const char *at)
    {
        return Json { { "action", action }, { "entity", entity }, { "entityId", "42" },
            { "summary", summary }, { "user", { { "fullName", "Ирина Ковальчук" } } },
            { "createdAt", at } };
    }
    // Turns a day into midnight UTC: "2026-02-24" becomes "2026-02-24T00:00:00Z". The std::string
    // is needed because two C strings cannot be joined with +.
    static Json point(const char *day, int amount)
    {
        return Json { { "date", std::string(day) + "T00:00:00Z" }, { "amount", amount } };
    }

    SignInSession m_session;
    // Unset until the constructor has built the page, after the session is up.
    QWidget *m_page;
};

inline QList<GalleryScreen> adminGalleryScreens()
{
    // Wraps a build function in a factory that keeps its own copy, so the factory can outlive this
    // call. Each call makes a new host, and no state passes from one screen to the next.
    const auto host = [](AdminGalleryHost::Build build) {
        return [build] { return std::make_unique<AdminGalleryHost>(build); };
    };
    return {
        { QStringLiteral("home"),
            host([](SignInSession &s) -> QWidget * { return new HomeScreen(*s.container, *s.router); }) },
        { QStringLiteral("audit"),
            host([](SignInSession &s) -> QWidget * { return new AuditScreen(*s.container); }) },
        { QStringLiteral("dashboard"),
            host([](SignInSession &s) -> QWidget * { return new DashboardScreen(*s.container); }) },
        { QStringLiteral("platform-owner"),
            host([](SignInSession &s) -> QWidget * { return new PlatformOwnerScreen(*s.container); }) },
    };
}

} // namespace lapidor::test
