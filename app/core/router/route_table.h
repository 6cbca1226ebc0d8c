#pragma once

#include "core/router/route_match.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace lapidor {

// Where a route's screen arguments come from.
enum class RouteArgumentRule {
    None,
    PathId, // ":id", validated; a missing or malformed one means page-not-found
    PathCustomerId, // ":customerId", validated the same way
    InviteCode, // query "code", unchanged
    QueryCustomerId, // query "customerId", validated; dropped when it fails
    QueryOrderId, // query "orderId", validated; dropped when it fails
    ExtraText, // the navigation's extra value when it is a text
};

struct RouteDefinition
{
    const char *path; // "/orders/:id/edit"; a ":name" segment is one whole path segment
    const char *name;
    bool inShell;
    RouteArgumentRule rule;
};

// Every route in matching order (the first match wins): the sign-in pages, the shell's
// sections, then the full-screen record pages.
const std::vector<RouteDefinition> &appRoutes();

// The path of a location without its query and fragment, without a trailing "/".
QString locationPath(const QString &location);

// Resolves a location against the table. No redirects happen here.
RouteMatch matchLocation(const QString &location, const QVariant &extra = {});

} // namespace lapidor
