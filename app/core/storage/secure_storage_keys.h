#pragma once

#include <QString>

namespace lapidor {

// The keys of the session in the secure store. The store is never listed: every access names
// one of these keys.
namespace storagekeys {

// The bearer access token.
inline const QString backendAccessToken = QStringLiteral("backend_access_token");
// The refresh token.
inline const QString backendRefreshToken = QStringLiteral("backend_refresh_token");
// The organisation's slug, or the empty text when none is known.
inline const QString authTenantSlug = QStringLiteral("auth_tenant_slug");
// The organisation's id (the token's "tenantId" claim); kept in step with the other keys.
inline const QString authTenantId = QStringLiteral("auth_tenant_id");
// "1" while a session write is under way; stays "1" when the write failed.
inline const QString authSessionWriteIncomplete = QStringLiteral("auth_session_write_incomplete");
// "1" when the local wipe of a sign-out failed.
inline const QString authLogoutIncomplete = QStringLiteral("auth_logout_incomplete");

} // namespace storagekeys

} // namespace lapidor
