#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// A personal invite code of an organisation: one e-mail address, one role, one use, 7 days.
struct TenantInvite
{
    QString code; // "LP-XXXX-XXXX"
    QString tenantId; // the organisation's id when built here, its slug when read from the server
    QString role;
    DateTime createdAt;
    DateTime expiresAt;
    int maxUses = 1;
    int usedCount = 0;
    bool revoked = false;
    std::optional<QString> note;
    std::optional<QString> createdBy; // the issuer's user id
    std::optional<QString> email; // lower case; not part of toJson

    // Keys in the order of the fields; "note" and "createdBy" only when present.
    Json toJson() const;

    bool operator==(const TenantInvite &) const = default;
};

// A new local invite with a generated code, valid from now for 7 days. The note and e-mail are
// trimmed (the e-mail lower-cased) and dropped when empty.
TenantInvite buildInvite(const std::optional<QString> &creatorId, const QString &email,
    const QString &note, const DateTime &now, const QString &role, const QString &tenantId);

// The invite as the server answered it. A missing or unreadable date becomes now. A member that
// is present but neither text nor null throws TypeError.
TenantInvite inviteFromBackend(const Json &answer, const DateTime &now);

} // namespace lapidor
