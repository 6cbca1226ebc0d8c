/*
 * Ranks the backend's roles and derives from the rank which roles a user may grant. Both functions
 * scan one static table whose rows stand in the order of offering, not of rank, so neither may
 * stop at the first lower rank.
 */
#include "features/auth/domain/backend_roles.h"

namespace lapidor {

namespace {

struct RoleEntry
{
    QString code;
    int rank;
    QString label; // empty: never offered
};

// In the order the labelled roles are offered.
const QList<RoleEntry> &roleTable()
{
    static const QList<RoleEntry> table {
        { QStringLiteral("ADMIN"), 100,
            QStringLiteral("Администратор — полный доступ, включая настройки") },
        { QStringLiteral("MANAGER"), 80,
            QStringLiteral("Менеджер — заказы, клиенты, каталог, платежи") },
        { QStringLiteral("FOREMAN"), 50, QStringLiteral("Бригадир — производство и монтаж") },
        { QStringLiteral("WORKER"), 30, QStringLiteral("Рабочий — задачи и табель") },
        { QStringLiteral("ACCOUNTANT"), 60, QStringLiteral("Бухгалтер — финансы и документы") },
        { QStringLiteral("VIEWER"), 10, QStringLiteral("Просмотр — без изменений") },
        { QStringLiteral("PARTNER"), 20, QString() },
    };
    return table;
}

} // namespace

int backendRoleRank(const QString &role)
{
    // Only the argument is upper-cased, so the codes in the table must be upper case to be found.
    const QString code = role.toUpper();
    for (const RoleEntry &entry : roleTable()) {
        if (entry.code == code)
            return entry.rank;
    }
    return 0;
}

QList<std::pair<QString, QString>> grantableBackendRoles(const QString &role)
{
    const int rank = backendRoleRank(role);
    QList<std::pair<QString, QString>> roles;
    if (rank == 0)
        return roles;
    for (const RoleEntry &entry : roleTable()) {
        // FOREMAN, rank 50, gets FOREMAN, WORKER and VIEWER in that order; PARTNER, rank 20, gets
        // only VIEWER, since its own row has no label.
        if (!entry.label.isEmpty() && entry.rank <= rank)
            roles.append({ entry.code, entry.label });
    }
    return roles;
}

} // namespace lapidor
