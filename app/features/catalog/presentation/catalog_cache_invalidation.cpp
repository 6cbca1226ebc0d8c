/*
 * Refreshes what depends on catalogue items after a write. Both overloads of the public call run
 * one shared template, which first clears the service list cache and then walks the targets
 * resolved for the given item id. Without an id the per-item targets drop out.
 */
#include "features/catalog/presentation/catalog_cache_invalidation.h"

#include "core/state/providers.h"

#include <QLoggingCategory>

#include <exception>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcCatalogInvalidation, "lapidor.catalog.invalidation", QtWarningMsg)

// The same steps through a container or through a Ref.
template<typename Owner>
void invalidateThrough(Owner &owner, const std::optional<QString> &itemId)
{
    // The clear comes before the invalidations because watched providers recompute at once and
    // would otherwise read the old service lists.
    try {
        const CatalogServiceCacheClear clear = owner.read(catalogServiceCacheClearProvider);
        if (clear)
            clear();
    } catch (...) {
        // The lists of services then answer from their cache once more; the rest refreshes.
        qCWarning(lcCatalogInvalidation)
            << "Service list cache not cleared:" << describeError(std::current_exception());
    }
    for (const CatalogCacheTarget &target : catalogItemCacheProviders(itemId)) {
        if (target.provider)
            owner.invalidate(*target.provider);
        else if (target.family)
            owner.invalidate(*target.family);
    }
}

} // namespace

CatalogCacheTarget::CatalogCacheTarget(const ProviderBase &p)
    : provider(&p)
    , name(p.name())
{ }

CatalogCacheTarget::CatalogCacheTarget(const FamilyBase &f, const char *familyName)
    : family(&f)
    , name(familyName)
{ }

CatalogCacheTarget::CatalogCacheTarget(ItemMember member, const char *familyName)
    : itemMember(std::move(member))
    , name(familyName)
{ }

std::vector<CatalogCacheTarget> catalogItemCacheProviders(const std::optional<QString> &itemId)
{
    std::vector<CatalogCacheTarget> targets;
    // A per-item target is replaced by the provider its function returns, wrapped by the
    // ProviderBase constructor, so the entry carries that provider's own name, not the family
    // name.
    for (CatalogCacheTarget &target : catalogCacheTargets()) {
        if (!target.itemMember)
            targets.push_back(std::move(target));
        else if (itemId)
            targets.emplace_back(target.itemMember(*itemId));
    }
    return targets;
}

void invalidateCatalogItemCaches(ProviderContainer &container, std::optional<QString> itemId)
{
    invalidateThrough(container, itemId);
}

void invalidateCatalogItemCaches(Ref &ref, std::optional<QString> itemId)
{
    invalidateThrough(ref, itemId);
}

} // namespace lapidor
