#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace lapidor {

// What a route hands to its screen, each value already checked.
struct RouteArguments
{
    // The record id from the path (":id").
    std::optional<QString> id;
    // The customer from the path of a new deceased, or from the query of a new order.
    std::optional<QString> customerId;
    // The order from the query of a new task.
    std::optional<QString> orderId;
    // The invite code from the registration query, exactly as given.
    std::optional<QString> inviteCode;
    // The catalogue item to preselect in the configurator: the navigation's extra text.
    std::optional<QString> preselectedItemId;

    bool operator==(const RouteArguments &) const = default;
};

// One location resolved against the route table.
struct RouteMatch
{
    // The location as navigated to: path and query.
    QString location;
    // The path without the query.
    QString path;
    // The matched route's name; empty when nothing matched.
    QString name;
    // The page lives inside the navigation shell.
    bool inShell = false;
    // The route matched, but a required id in its path is missing or malformed.
    bool missingParameter = false;
    // Path parameters (decoded) and query parameters (decoded, the last of a repeated key).
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    RouteArguments arguments;
    // The value given with go or push.
    QVariant extra;
    // Why the page-not-found screen is shown with a detail text (no route, too many
    // redirects); empty otherwise.
    QString error;
    // The same key means the same page, so a navigator keeps its widget.
    QString pageKey;

    bool matched() const { return !name.isEmpty(); }
    // No screen of the route can be shown: the page-not-found screen stands in.
    bool notFound() const { return !matched() || missingParameter; }
};

} // namespace lapidor
