/*
 * Turns the session's value types into JSON, text, hash values and a session key, and makes
 * changed copies of the state. copyWith() starts from a full copy and replaces only what Changes
 * names, while cleared() starts from the defaults, so no user, tenant or error is carried over.
 */
#include "core/auth/auth_state.h"

#include "core/utils/shown_text.h"

#include <QHash>

namespace lapidor {

Json User::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["email"] = email.toStdString();
    json["fullName"] = fullName.toStdString();
    json["role"] = role.toStdString();
    json["tenantId"] = tenantId.toStdString();
    return json;
}

QString User::toString() const
{
    return QStringLiteral("User(id: %1, email: %2, role: %3)").arg(id, email, role);
}

namespace {

std::optional<QString> trimmedName(const Json &profile, std::string_view key)
{
    std::optional<QString> name = jsonNonEmptyText(profile, key);
    if (name)
        *name = saneText(name->trimmed());
    // A text of blanks becomes empty only through the trim, so emptiness is tested again: "  "
    // gives none.
    if (name && name->isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

ProfileNames profileNamesOf(const Json &profile)
{
    return { trimmedName(profile, "fullName"), trimmedName(profile, "tenantName") };
}

AuthState AuthState::copyWith(const Changes &changes) const
{
    AuthState next = *this;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    // An absent error in Changes means that the old one stays, so removing it needs a flag of its
    // own. With clearError and accessExpired = true the inner reset is skipped and the flag ends
    // up true.
    if (changes.clearError) {
        next.error.reset();
        if (!changes.accessExpired)
            next.accessExpired = false;
    } else if (changes.error) {
        next.error = changes.error;
    }
    if (changes.logoutIncomplete)
        next.logoutIncomplete = *changes.logoutIncomplete;
    if (changes.accessExpired)
        next.accessExpired = *changes.accessExpired;
    if (changes.tenantChoices)
        next.tenantChoices = *changes.tenantChoices;
    return next;
}

AuthState AuthState::cleared(bool logoutIncomplete)
{
    AuthState state;
    // A fresh AuthState starts with isLoading = true, so idle has to be set explicitly.
    state.isLoading = false;
    state.logoutIncomplete = logoutIncomplete;
    return state;
}

namespace {

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

QString AuthState::toString() const
{
    return QStringLiteral("AuthState(authenticated: %1, loading: %2, user: %3, tenantId: %4, "
                          "logoutIncomplete: %5)")
        .arg(authenticated ? QStringLiteral("true") : QStringLiteral("false"),
            isLoading ? QStringLiteral("true") : QStringLiteral("false"),
            user ? user->email : QStringLiteral("null"), orNull(tenantId),
            logoutIncomplete ? QStringLiteral("true") : QStringLiteral("false"));
}

std::size_t qHash(const User &user, std::size_t seed) noexcept
{
    return qHashMulti(seed, user.id, user.email, user.fullName, user.role, user.tenantId);
}

std::size_t qHash(const AuthState &state, std::size_t seed) noexcept
{
    const std::size_t userHash = state.user ? qHash(*state.user) : 0;
    // has_value() goes in beside each optional text because an absent and an empty text are
    // unequal states, yet both give QString() here.
    return qHashMulti(seed, state.authenticated, userHash, state.tenantId.value_or(QString()),
        state.tenantId.has_value(), state.tenantSlug.value_or(QString()),
        state.tenantSlug.has_value(), state.tenantName.value_or(QString()),
        state.tenantName.has_value(), state.isLoading, state.error.value_or(QString()),
        state.error.has_value(), state.logoutIncomplete, state.accessExpired);
}

// User "u1" in tenant "t1" gives "u1|t1"; without user and tenant the key is "|".
QString userAndTenantKey(const AuthState &state)
{
    return (state.user ? state.user->id : QString()) + QLatin1Char('|')
        + state.tenantId.value_or(QString());
}

} // namespace lapidor
