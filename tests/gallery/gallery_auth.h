/*
 * Builds the sign-in, registration and invite screens, each inside a GalleryAuthPage that owns a
 * whole SignInSession. The page's constructor starts the session first and then calls the given
 * build function, which may add backend replies or a signed-in state before it creates the screen.
 * The functions that need a later state then work on the finished page: they replace the auth
 * state, or click and wait for the faked answer.
 */
#pragma once

#include "core/storage/secure_storage_keys.h"
#include "features/auth/presentation/invite_registration_screen.h"
#include "features/auth/presentation/invites_screen.h"
#include "features/auth/presentation/login_screen.h"
#include "support/sign_in_session.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace lapidor::test {

// A sign-in page over a session of its own (fake backend, nobody signed in); the page goes
// before the session does.
class GalleryAuthPage : public QWidget
{
public:
    using Build = std::function<QWidget *(SignInSession &)>;

    // The session is started and settled before build runs, so the screen meets a session at rest.
    // Replies that the screen itself needs are registered inside build, before the screen is
    // constructed.
    GalleryAuthPage(const QString &location, const Build &build)
    {
        // Registered ahead of start, so the reply is in place for requests made while the session
        // starts.
        m_session->backend.on("GET", "/api/users/me", FakeReply::json(Json { { "active", true } }));
        m_session->start(location);
        m_session->settle();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = build(*m_session);
        layout->addWidget(m_page);
    }

    ~GalleryAuthPage() override
    {
        // Members are destroyed before the QWidget base deletes its children, so without this the
        // page would outlive the container and router it refers to.
        delete m_page;
        m_session->stop();
    }

    SignInSession &session() { return *m_session; }

private:
    std::unique_ptr<SignInSession> m_session = std::make_unique<SignInSession>();
    QWidget *m_page = nullptr;
};

inline std::unique_ptr<QWidget> galleryLogin()
{
    return std::make_unique<GalleryAuthPage>(QStringLiteral("/login"), [](SignInSession &s) {
        return new LoginScreen(*s.container, *s.router);
    });
}

// The sign-in page asking which organisation to enter, after an expired access period.
inline std::unique_ptr<QWidget> galleryLoginTenantChoice()
{
    auto page = std::make_unique<GalleryAuthPage>(QStringLiteral("/login"),
        [](SignInSession &s) { return new LoginScreen(*s.container, *s.router); });
    // Works on a copy of the current state, so fields not named here keep their values. The page
    // already exists and receives this as a change.
    AuthState state = page->session().state();
    state.accessExpired = true;
    state.error = QStringLiteral("Срок доступа организации истёк. Обратитесь к администратору.");
    state.tenantChoices = { { QStringLiteral("north"), QStringLiteral("Гранит Север") },
        { QStringLiteral("190000001"), QStringLiteral("190000001") } };
    page->session().notifier()->setState(state);
    return page;
}

// Registration with a code from a link that the server found valid.
inline std::unique_ptr<QWidget> galleryInviteRegistration()
{
    auto page = std::make_unique<GalleryAuthPage>(QStringLiteral("/register"), [](SignInSession &s) {
        s.backend.on("GET", QRegularExpression(QStringLiteral("/api/invites/(.+)")),
            FakeReply::json(Json { { "valid", true }, { "role", "MANAGER" },
                { "organization", Json { { "name", "Гранит" }, { "slug", "granit" } } } }));
        return new InviteRegistrationScreen(
            *s.container, *s.router, QStringLiteral("LP-ABCD-1234"));
    });
    page->session().clock->flush();
    // The screen is looked up on each try, and a missing one counts as not ready yet.
    waitUntil([&] {
        auto *screen = page->findChild<InviteRegistrationScreen *>();
        return screen && screen->inviteInfo().has_value();
    });
    return page;
}

// Staff invites of an administrator, with one code issued a moment ago.
inline std::unique_ptr<QWidget> galleryInvites()
{
    auto page = std::make_unique<GalleryAuthPage>(QStringLiteral("/home"), [](SignInSession &s) {
        // The answer to the click made further down; it has to be registered before that click.
        s.backend.on("POST", QStringLiteral("/api/invites/staff"),
            FakeReply::json(Json { { "code", "LP-AAAA-0001" }, { "tenantSlug", "acme" },
                                { "role", "MANAGER" }, { "email", "petr@acme.by" },
                                { "note", "Пётр, цех" }, { "createdAt", "2026-01-15T09:00:00.000Z" },
                                { "expiresAt", "2026-01-22T12:00:00.000Z" } },
                201));
        // The session starts with nobody signed in, so token and administrator state are put in by
        // hand before the screen is constructed. The tenant "t-1" appears both in the user and in
        // the state and should stay the same in both.
        s.store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        AuthState state = AuthState::cleared();
        state.authenticated = true;
        state.user = User { "u-anna", "anna@acme.by", "Анна", "ADMIN", "t-1" };
        state.tenantId = QStringLiteral("t-1");
        s.notifier()->setState(state);
        return new InvitesScreen(*s.container);
    });
    auto *screen = page->findChild<InvitesScreen *>();
    screen->findChild<QLineEdit *>(QStringLiteral("invite-email"))
        ->setText(QStringLiteral("petr@acme.by"));
    // click() runs its handlers at once, so the email has to be filled in before it.
    screen->findChild<QPushButton *>(QStringLiteral("invite-issue"))->click();
    // Waits for both the code and the end of the busy state, so the screen is not returned between
    // the two.
    waitUntil([screen] { return !screen->issuedNow().isEmpty() && !screen->isBusy(); });
    return page;
}

} // namespace lapidor::test
