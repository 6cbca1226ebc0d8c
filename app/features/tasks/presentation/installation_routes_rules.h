#pragma once

#include "core/auth/auth_state.h"
#include "features/tasks/domain/route_point.h"

#include <QDate>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace lapidor {

// The day as the routes screen shows it: "01.06.2024".
QString routesDayLabel(const QDate &day);
// The day as the route request sends it: "2024-06-01" (the year as it is, unpadded).
QString routesDayQuery(const QDate &day);

// Both coordinates present and within the globe, bounds included.
bool routeHasUsableCoordinates(const RoutePoint &point);
bool routesHaveUsableCoordinates(const QList<RoutePoint> &points);

// The stops shown: all of them, or with onlyMine those of the user. Without a user, or a user
// without id and name, all of them.
QList<RoutePoint> routesOnlyMine(
    const QList<RoutePoint> &points, bool onlyMine, const std::optional<User> &user);

// A stop card's title (the order number, else the customer, else "—") and subtitle (the
// cemetery and the address that are there, joined with " • ").
QString routeStopTitle(const RoutePoint &point);
QString routeStopSubtitle(const RoutePoint &point);
// Whether a stop offers check-in and check-out: only while waiting or under way.
bool routeStopOffersMarks(const RoutePoint &point);

// Whether the failure is a time-out: a write's own limit or the request's.
bool routesTimedOut(const std::exception_ptr &failure);
// What the routes screen says about a failure; fallback for what it has no words of its own.
QString routesErrorMessage(const std::exception_ptr &failure, const QString &fallback);

// The texts of the routes screen that more than one place uses.
namespace routestext {
inline const QString loadFailed = QStringLiteral("Не удалось загрузить маршруты");
inline const QString actionFailed = QStringLiteral("Не удалось выполнить действие");
inline const QString noLocationAccess = QStringLiteral("Нет доступа к геолокации");
inline const QString locationOff = QStringLiteral("Служба геолокации отключена");
inline const QString noFix
    = QStringLiteral("Не удалось получить координаты — попробуйте на открытом месте");
inline const QString locationFailed = QStringLiteral("Не удалось определить местоположение");
inline const QString locationUnavailable = QStringLiteral("Геолокация недоступна");
} // namespace routestext

} // namespace lapidor
