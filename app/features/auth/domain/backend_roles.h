#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace lapidor {

// Role codes are upper case and ranked: ADMIN 100, MANAGER 80, ACCOUNTANT 60, FOREMAN 50,
// WORKER 30, PARTNER 20, VIEWER 10. The rank of a role given in any case; 0 when unknown or
// empty.
int backendRoleRank(const QString &role);

// The roles a user of `role` may grant, as (role code, label) in the order they are offered:
// every labelled role whose rank does not exceed the user's (PARTNER has no label and is never
// offered). Empty for an unknown or empty role.
QList<std::pair<QString, QString>> grantableBackendRoles(const QString &role);

} // namespace lapidor
