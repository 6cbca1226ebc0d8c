#pragma once

#include "core/router/route_match.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace lapidor {

class AppRouter;
class ProviderContainer;

// What a screen factory gets: the container, the router and the resolved route.
struct PageContext
{
    ProviderContainer &container;
    AppRouter &router;
    const RouteMatch &match;
};

// The screens the routes show, by route name. A route without a registered screen shows the
// page-not-found screen. Features add theirs in registerAppScreens
// (app/composition/app_screens.cpp).
class ScreenRegistry
{
public:
    // Makes the page's widget; the navigator owns it.
    using Factory = std::function<QWidget *(const PageContext &context)>;

    // Replaces an earlier factory for the same name.
    void registerScreen(const QString &routeName, Factory factory);
    bool hasScreen(const QString &routeName) const;
    // Null when none is registered.
    QWidget *createScreen(const PageContext &context) const;

private:
    QHash<QString, Factory> m_factories;
};

} // namespace lapidor
