/*
 * Holds the rules of the routes screen that need no widget: day texts, usable coordinates, the
 * "only mine" filter, card texts, and the wording of failures. The functions keep no state between
 * calls and work from their arguments alone. For failures, routesErrorMessage asks routesTimedOut
 * first and then picks a text by exception type and HTTP status.
 */
#include "features/tasks/presentation/installation_routes_rules.h"

#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/utils/errors.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/presentation/kanban_time_limit.h"

#include <QStringList>

#include <cmath>

namespace lapidor {

namespace {

QString routesPadded(int value)
{
    // Two is a minimum width: 6 becomes "06", 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Chooses by how the message begins, so details after a known opening don't prevent a match. An
// offline refusal is returned whole, the other known messages are replaced by a fixed text.
QString routesStateErrorMessage(const StateError &error, const QString &fallback)
{
    const QString text = error.message().trimmed();
    // The repository's offline refusals are worded for the user already.
    static const QStringList offlineRefusals {
        QStringLiteral("Маршруты монтажа недоступны без сети"),
        QStringLiteral("Отметка прибытия недоступна без сети"),
        QStringLiteral("Отметка убытия недоступна без сети"),
    };
    for (const QString &offline : offlineRefusals) {
        if (text.startsWith(offline))
            return text;
    }
    if (text.startsWith(QLatin1String("Invalid task status transition")))
        return QStringLiteral("Недопустимый переход статуса задачи — обновите список");
    if (text.startsWith(QStringLiteral("Офлайн-режим недоступен в веб-версии")))
        return QStringLiteral("Действие доступно только онлайн");
    return fallback;
}

} // namespace

QString routesDayLabel(const QDate &day)
{
    return routesPadded(day.day()) + QLatin1Char('.') + routesPadded(day.month()) + QLatin1Char('.')
        + QString::number(day.year());
}

QString routesDayQuery(const QDate &day)
{
    return QString::number(day.year()) + QLatin1Char('-') + routesPadded(day.month())
        + QLatin1Char('-') + routesPadded(day.day());
}

bool routeHasUsableCoordinates(const RoutePoint &point)
{
    // A stop needs both values: latitude 52.1 without a longitude is not usable.
    if (!point.latitude || !point.longitude)
        return false;
    const double latitude = *point.latitude;
    const double longitude = *point.longitude;
    if (std::isnan(latitude) || std::isnan(longitude))
        return false;
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

bool routesHaveUsableCoordinates(const QList<RoutePoint> &points)
{
    // An empty list gives false, and one usable stop is enough for true.
    return std::any_of(points.begin(), points.end(), routeHasUsableCoordinates);
}

QList<RoutePoint> routesOnlyMine(
    const QList<RoutePoint> &points, bool onlyMine, const std::optional<User> &user)
{
    if (!onlyMine || !user)
        return points;
    // An id or name made only of spaces counts as absent. Either of the two is enough to filter
    // by.
    if (user->id.trimmed().isEmpty() && user->fullName.trimmed().isEmpty())
        return points;
    QList<RoutePoint> mine;
    for (const RoutePoint &point : points) {
        if (point.isAssignedTo(user->fullName, user->id))
            mine.append(point);
    }
    return mine;
}

QString routeStopTitle(const RoutePoint &point)
{
    // Presence alone decides here: an order number that is present but empty is still the title,
    // and the customer is not tried.
    if (point.orderNumber)
        return *point.orderNumber;
    if (point.customerName)
        return *point.customerName;
    return QStringLiteral("—");
}

QString routeStopSubtitle(const RoutePoint &point)
{
    QStringList parts;
    for (const std::optional<QString> &part : { point.cemetery, point.address }) {
        // Empty parts are left out so that no separator stands alone: an empty cemetery with the
        // address "A 1" gives just "A 1".
        if (part && !part->isEmpty())
            parts.append(*part);
    }
    return parts.join(QStringLiteral(" • "));
}

bool routeStopOffersMarks(const RoutePoint &point)
{
    return point.status == TaskStatus::pending || point.status == TaskStatus::inProgress;
}

// Rethrowing is the way to learn the type behind an exception_ptr. The pointer keeps its
// exception, so routesErrorMessage can rethrow the same one afterwards.
bool routesTimedOut(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const KanbanTimeLimitExceeded &) {
        return true;
    } catch (const NetworkException &error) {
        return error.isTimeout();
    } catch (...) {
        return false;
    }
}

QString routesErrorMessage(const std::exception_ptr &failure, const QString &fallback)
{
    if (!failure)
        return fallback;
    // This must come before the branches below: they have none for NetworkException or
    // KanbanTimeLimitExceeded, so a time-out would end in the fallback.
    if (routesTimedOut(failure))
        return QStringLiteral("Нет связи с сервером — операция не завершена, повторите");
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        return routesStateErrorMessage(error, fallback);
    } catch (const BackendApiException &error) {
        switch (error.statusCode()) {
        case 401:
            return QStringLiteral("Сессия истекла — войдите заново");
        case 403:
            return QStringLiteral("Нет доступа к маршрутам");
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return QStringLiteral("Сервис временно недоступен, попробуйте позже");
        // Any other status, such as 404, gets this general text; the caller's fallback is not used
        // for server answers.
        default:
            return QStringLiteral("Не удалось выполнить операцию, попробуйте позже");
        }
    } catch (...) {
        return fallback;
    }
}

} // namespace lapidor
