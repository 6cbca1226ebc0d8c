/*
 * Turns roles, dates and invite codes into the short texts shown to users or sent on.
 */
#include "features/auth/presentation/invite_texts.h"

#include "core/utils/date_time.h"
#include "features/auth/domain/backend_roles.h"

namespace lapidor {

QString shortRoleName(const QString &role)
{
    // The highest role can grant every labelled role: its list is the whole label table.
    for (const auto &[code, label] : grantableBackendRoles(QStringLiteral("ADMIN"))) {
        // Takes what stands before the first separator; a label without one comes back whole.
        if (code == role)
            return label.section(QStringLiteral(" — "), 0, 0);
    }
    return role;
}

QString formatInviteDate(const DateTime &date)
{
    // Converted before it is split, as the day can differ: 23:30 UTC on 6 March is 07.03 at UTC+3.
    const DateTime local = date.toLocal();
    return QStringLiteral("%1.%2.%3")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.year());
}

QString inviteShareText(const QString &code, const DateTime &expiresAt)
{
    return QStringLiteral("Приглашение в Lapidor.\nКод: ") + code
        + QStringLiteral("\nОткройте приложение → «Есть код приглашения», введите код, email, "
                         "пароль и имя. Код действует до ")
        + formatInviteDate(expiresAt) + u'.';
}

} // namespace lapidor
