#include "features/templates/data/template_providers.h"

#include "core/auth/auth_providers.h"

namespace lapidor {

namespace {

QString templateSessionKey(const AuthState &state)
{
    return (state.user ? state.user->id : QString()) + QLatin1Char('|')
        + state.tenantId.value_or(QString());
}

} // namespace

TemplateFilters TemplateFiltersNotifier::build(Ref &ref)
{
    ref.watch(authProvider.select(&templateSessionKey));
    return TemplateFilters {};
}

void TemplateFiltersNotifier::setCategory(std::optional<TemplateCategory> category)
{
    setState(state().copyWith([&] { return category; }));
}

void TemplateFiltersNotifier::setSearch(std::optional<QString> search)
{
    setState(state().copyWith({}, [&] { return search; }));
}

void TemplateFiltersNotifier::reset()
{
    setState(TemplateFilters {});
}

const Provider<bool> templatesTenantMissingProvider { [](Ref &) { return false; },
    "templatesTenantMissingProvider" };

const NotifierProvider<TemplateFiltersNotifier> templateFiltersProvider {
    [] { return std::make_shared<TemplateFiltersNotifier>(); }, "templateFiltersProvider"
};

} // namespace lapidor
