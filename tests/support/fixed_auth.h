#pragma once

#include "core/auth/auth_providers.h"

#include <QString>

#include <optional>

namespace lapidor::test {

// A session that stays as given: override authProvider with it when a test needs a signed-in
// user but not the sign-in itself.
class FixedAuth : public AuthNotifier
{
public:
    explicit FixedAuth(AuthState state)
        : m_state(std::move(state))
    {
    }
    AuthState build(Ref &) override { return m_state; }

private:
    AuthState m_state;
};

// Anna Petrova (u-1, anna@example.com) signed in with this role in organisation t-1.
inline AuthState signedInAs(const QString &role)
{
    AuthState state = AuthState::cleared();
    state.authenticated = true;
    state.tenantId = QStringLiteral("t-1");
    state.user = User { QStringLiteral("u-1"), QStringLiteral("anna@example.com"),
        QStringLiteral("Анна Петрова"), role, QStringLiteral("t-1") };
    return state;
}

} // namespace lapidor::test
