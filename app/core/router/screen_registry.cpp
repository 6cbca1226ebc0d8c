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
    if (it == m_factories.constEnd())
        return nullptr;
    return (*it)(context);
}

void ScreenRegistry::setSectionHook(const QString &sectionRoute, SectionHook hook)
{
    m_sectionHooks.insert(sectionRoute, std::move(hook));
}

void ScreenRegistry::runSectionHook(const QString &sectionRoute, ProviderContainer &container) const
{
    const auto it = m_sectionHooks.constFind(sectionRoute);
    if (it != m_sectionHooks.constEnd())
        (*it)(container);
}

} // namespace lapidor
