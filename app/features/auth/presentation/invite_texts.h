#pragma once

#include <QString>

namespace lapidor {

class DateTime;

// The part of a role's label before " — " ("Менеджер" for MANAGER); a role without a label
// is shown as its code.
QString shortRoleName(const QString &role);

// day.month.year with two-digit day and month, in local time: 07.03.2026.
QString formatInviteDate(const DateTime &date);

// What an administrator sends a new employee along with the code.
QString inviteShareText(const QString &code, const DateTime &expiresAt);

} // namespace lapidor
