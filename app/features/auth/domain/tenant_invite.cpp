/*
 * Builds invites from two sources, local input and a backend answer, and writes them out as JSON.
 * A local invite gets a generated code and an expiry counted from now, while one read from the
 * server takes both from the answer and falls back where a member is missing. Use and revocation
 * arrive as timestamps and are reduced here to a count and a flag.
 */
#include "features/auth/domain/tenant_invite.h"

#include "core/utils/shown_text.h"

#include "features/auth/domain/invite_code.h"

namespace lapidor {

namespace {

constexpr qint64 inviteLifetimeSeconds = 7 * 86'400;

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The fallback covers both a missing or null member and text that does not parse as a date.
DateTime dateOr(const Json &answer, const char *key, const DateTime &fallback)
{
    const std::optional<QString> text = jsonOptString(answer, key);
    if (!text)
        return fallback;
    return DateTime::tryParse(*text).value_or(fallback);
}

// Only presence counts: a member with any value but null is set, whatever that value says.
bool isSet(const Json &answer, const char *key)
{
    const auto it = answer.find(key);
    return it != answer.end() && !it->is_null();
}

} // namespace

Json TenantInvite::toJson() const
{
    Json json {
        { "code", code },
        { "tenantId", tenantId },
        { "role", role },
        { "createdAt", createdAt.toIso8601() },
        { "expiresAt", expiresAt.toIso8601() },
        { "maxUses", maxUses },
        { "usedCount", usedCount },
        { "revoked", revoked },
    };
    if (note)
        json["note"] = *note;
    if (createdBy)
        json["createdBy"] = *createdBy;
    return json;
}

TenantInvite buildInvite(const std::optional<QString> &creatorId, const QString &email,
    const QString &note, const DateTime &now, const QString &role, const QString &tenantId)
{
    TenantInvite invite;
    invite.code = generateInviteCode();
    invite.tenantId = tenantId;
    invite.role = role;
    invite.createdAt = now;
    // 7 * 86,400 gives 604,800 seconds, so the expiry falls at the same time of day in UTC a week
    // later.
    invite.expiresAt = now.addSeconds(inviteLifetimeSeconds);
    invite.note = nonEmpty(note.trimmed());
    invite.createdBy = creatorId;
    // Trimming precedes the emptiness check, so an e-mail of spaces alone is stored as none.
    invite.email = nonEmpty(email.trimmed().toLower());
    return invite;
}

TenantInvite inviteFromBackend(const Json &answer, const DateTime &now)
{
    TenantInvite invite;
    invite.code = jsonOptString(answer, "code").value_or(QString());
    invite.tenantId = jsonOptString(answer, "tenantSlug").value_or(QString());
    invite.role = jsonOptString(answer, "role").value_or(QStringLiteral("USER"));
    invite.createdAt = dateOr(answer, "createdAt", now);
    // Without a readable expiry the invite ends at now, not seven days later.
    invite.expiresAt = dateOr(answer, "expiresAt", now);
    invite.maxUses = 1;
    invite.usedCount = isSet(answer, "usedAt") ? 1 : 0;
    invite.revoked = isSet(answer, "revokedAt");
    invite.note = shownMember("note", jsonOptString(answer, "note"));
    invite.email = jsonOptString(answer, "email");
    return invite;
}

} // namespace lapidor
