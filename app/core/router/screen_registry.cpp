/*
 * Maps route names to factories and runs the one for the matched route.
 */
#include "core/router/screen_registry.h"

namespace lapidor {

void ScreenRegistry::registerScreen(const QString &routeName, Factory factory)
{
    m_factories.insert(routeName, std::move(factory));
}

bool ScreenRegistry::hasScreen(const QString &routeName) const
{
    return m_factories.contains(routeName);
}

QWidget *ScreenRegistry::createScreen(const PageContext &context) const
{
    const auto it = m_factories.constFind(context.match.name);
    // The null answer makes RouterView::createPage put the page-not-found screen in place.
    if (it == m_factories.constEnd())
        return nullptr;
    return (*it)(context);
}

} // namespace lapidor
