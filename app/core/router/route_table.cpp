/*
 * Turns a location text such as "/orders/42/edit" into a RouteMatch that the router view can act
 * on. matchLocation separates path and query, tries the fixed table from the top and stops at the
 * first pattern that fits; that route's rule then copies parameters into the match's arguments.
 * The rule runs last because it reads the path parameters, query parameters and extra already
 * stored in the match. A location that fits no pattern comes back with an empty name and its own
 * text as the error.
 */
#include "core/router/route_table.h"

#include "core/router/route_id.h"

#include <QRegularExpression>
#include <QUrl>

namespace lapidor {

namespace {

using Rule = RouteArgumentRule;

// A query component as a browser form encodes it: "+" is a space.
QString decodeQueryComponent(QString text)
{
    // This has to come before the percent-decoding: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c",
    // while the other order would turn the encoded plus into a space too.
    text.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QMap<QString, QString> parseQuery(const QString &location)
{
    QMap<QString, QString> parameters;
    const qsizetype question = location.indexOf(u'?');
    if (question < 0)
        return parameters;
    QString query = location.mid(question + 1);
    const qsizetype hash = query.indexOf(u'#');
    if (hash >= 0)
        query.truncate(hash);
    // Splitting comes before decoding, so an encoded "%26" stays inside its value. Empty pairs, as
    // in "a=1&&b=2", are skipped.
    for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = decodeQueryComponent(equals < 0 ? pair : pair.left(equals));
        // Only the first "=" separates, so "code=a=b" gives "a=b". A key without "=" is stored
        // with a null text, which valueOf still reports as present.
        const QString value = equals < 0 ? QString() : decodeQueryComponent(pair.mid(equals + 1));
        parameters.insert(key, value);
    }
    return parameters;
}

// The decoded parameters when every segment of the pattern fits; none otherwise.
std::optional<QMap<QString, QString>> matchPath(const QString &pattern, const QString &path)
{
    // The leading "/" yields an empty first part: "/catalog/:id" and "/catalog/42" both have three
    // parts, the first one empty.
    const QStringList wanted = pattern.split(u'/');
    const QStringList given = path.split(u'/');
    if (wanted.size() != given.size())
        return std::nullopt;
    QMap<QString, QString> parameters;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wanted[i].startsWith(u':')) {
            // An empty segment, as in "/catalog//edit", means that the pattern does not fit, not
            // that the id is malformed, so the search goes on with the next route.
            if (given[i].isEmpty())
                return std::nullopt;
            // Decoded only after the split, so "%2F" cannot add a segment: "/catalog/a%2Fb" still
            // fits "/catalog/:id", and its id "a/b" is refused later by validRouteId.
            parameters.insert(wanted[i].mid(1), QUrl::fromPercentEncoding(given[i].toUtf8()));
        } else if (wanted[i] != given[i]) {
            return std::nullopt;
        }
    }
    return parameters;
}

std::optional<QString> valueOf(const QMap<QString, QString> &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

void applyRule(Rule rule, RouteMatch &match)
{
    switch (rule) {
    case Rule::None:
        break;
    case Rule::PathId:
        match.arguments.id = validRouteId(valueOf(match.pathParameters, QStringLiteral("id")));
        // The name stays set, so matched() is true while notFound() is true as well; the view then
        // shows the page-not-found screen without a detail text.
        match.missingParameter = !match.arguments.id;
        break;
    case Rule::PathCustomerId:
        match.arguments.customerId
            = validRouteId(valueOf(match.pathParameters, QStringLiteral("customerId")));
        match.missingParameter = !match.arguments.customerId;
        break;
    case Rule::InviteCode:
        // "?code=" gives a code that is present but empty; without the key there is none.
        match.arguments.inviteCode = valueOf(match.queryParameters, QStringLiteral("code"));
        break;
    case Rule::QueryCustomerId:
        // A refused id leaves just this argument empty. missingParameter is not touched, so the
        // page still opens.
        match.arguments.customerId
            = validRouteId(valueOf(match.queryParameters, QStringLiteral("customerId")));
        break;
    case Rule::QueryOrderId:
        match.arguments.orderId
            = validRouteId(valueOf(match.queryParameters, QStringLiteral("orderId")));
        break;
    case Rule::ExtraText:
        // The type is tested first because toString would also turn a number into text. Without an
        // extra the argument stays empty.
        if (match.extra.typeId() == QMetaType::QString)
            match.arguments.preselectedItemId = match.extra.toString();
        break;
    }
}

} // namespace

const std::vector<RouteDefinition> &appRoutes()
{
    // A fixed word must stand before a parameter of the same depth: "create" is itself a valid id,
    // so with "/catalog/:id" first, "/catalog/create" would open the detail page. The names are
    // also the keys under which ScreenRegistry finds the screens, so a rename has to be made in
    // both places.
    static const std::vector<RouteDefinition> routes {
        { "/login", "login", false, Rule::None },
        { "/register", "register", false, Rule::InviteCode },
        // The shell's sections.
        { "/home", "home", true, Rule::None },
        { "/dashboard", "dashboard", true, Rule::None },
        { "/catalog", "catalog", true, Rule::None },
        { "/customers", "customers", true, Rule::None },
        { "/orders", "orders", true, Rule::None },
        { "/tasks", "tasks", true, Rule::None },
        { "/tasks/routes", "installation-routes", true, Rule::None },
        { "/tasks/kanban", "kanban", true, Rule::None },
        { "/inventory", "inventory", true, Rule::None },
        { "/audit", "audit", true, Rule::None },
        { "/epitaph", "epitaph", true, Rule::None },
        { "/services", "services", true, Rule::None },
        { "/bundles", "bundles", true, Rule::None },
        { "/calculator", "calculator", true, Rule::None },
        { "/favorites", "favorites", true, Rule::None },
        { "/documents", "documents", true, Rule::None },
        { "/scheduler", "scheduler", true, Rule::None },
        { "/settings", "settings", true, Rule::None },
        { "/configurator", "configurator", true, Rule::ExtraText },
        { "/templates", "templates", true, Rule::None },
        { "/payments", "payments", true, Rule::None },
        // Full-screen record pages above the shell.
        { "/catalog/compare", "catalog-compare", false, Rule::None },
        { "/catalog/create", "catalog-create", false, Rule::None },
        { "/catalog/:id", "catalog-detail", false, Rule::PathId },
        { "/catalog/:id/edit", "catalog-edit", false, Rule::PathId },
        { "/customers/create", "customers-create", false, Rule::None },
        { "/customers/:id", "customer-detail", false, Rule::PathId },
        { "/customers/:id/edit", "customer-edit", false, Rule::PathId },
        { "/orders/create", "orders-create", false, Rule::QueryCustomerId },
        { "/orders/:id", "order-detail", false, Rule::PathId },
        { "/orders/:id/edit", "order-edit", false, Rule::PathId },
        { "/customers/:customerId/deceased/create", "deceased-create", false,
            Rule::PathCustomerId },
        { "/customers/deceased/:id", "deceased-detail", false, Rule::PathId },
        { "/customers/deceased/:id/edit", "deceased-edit", false, Rule::PathId },
        { "/services/create", "services-create", false, Rule::None },
        { "/services/:id", "services-detail", false, Rule::PathId },
        { "/services/:id/edit", "services-edit", false, Rule::PathId },
        { "/bundles/create", "bundles-create", false, Rule::None },
        { "/bundles/:id", "bundle-detail", false, Rule::PathId },
        { "/bundles/:id/edit", "bundle-edit", false, Rule::PathId },
        { "/templates/create", "templates-create", false, Rule::None },
        { "/templates/:id", "template-detail", false, Rule::PathId },
        { "/templates/:id/edit", "template-edit", false, Rule::PathId },
        { "/tasks/create", "tasks-create", false, Rule::QueryOrderId },
        { "/tasks/:id/edit", "task-edit", false, Rule::PathId },
        { "/scan", "qr-scanner", false, Rule::None },
    };
    return routes;
}

QString locationPath(const QString &location)
{
    QString path = location;
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    // "/orders/?a=1" has been cut to "/orders/" by now and becomes "/orders". A lone "/" is kept,
    // and just one slash goes: "/orders//" still ends in "/" and fits no route.
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

RouteMatch matchLocation(const QString &location, const QVariant &extra)
{
    // pageKey is left empty here; whoever puts the match on show fills it in, as RouterView does
    // for its sign-in page.
    RouteMatch match;
    match.location = location;
    match.path = locationPath(location);
    match.queryParameters = parseQuery(location);
    match.extra = extra;
    for (const RouteDefinition &route : appRoutes()) {
        auto parameters = matchPath(QString::fromLatin1(route.path), match.path);
        if (!parameters)
            continue;
        match.name = QString::fromLatin1(route.name);
        match.inShell = route.inShell;
        match.pathParameters = std::move(*parameters);
        applyRule(route.rule, match);
        return match;
    }
    match.error = location;
    return match;
}

} // namespace lapidor
