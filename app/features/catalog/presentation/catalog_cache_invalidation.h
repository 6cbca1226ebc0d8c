#pragma once

// After a catalogue item is created, changed or deleted, every value derived from the
// catalogue is recomputed, or screens elsewhere keep showing the old item: the catalogue's
// lists and summary, the comparison, the favourites, and the services, the calculator and the
// configurator, which read catalogue items too.
//
// What to recompute names providers of features the catalogue must not include, so the list
// is registered by the composition (app/composition/catalog_cache_targets.cpp), as the
// sign-out list is: catalogCacheTargets() and catalogServiceCacheClearProvider are declared
// here and defined there, and each feature joins the list at its place when it is built.
// Screens call invalidateCatalogItemCaches after a write; nothing else needs this file.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace lapidor {

class FamilyBase;
class ProviderBase;
class ProviderContainer;
class Ref;
template<typename T>
class Provider;

// Something to recompute after an item changed: one provider, every member of a family, or
// the one member of a family that belongs to the changed item.
struct CatalogCacheTarget
{
    // Gives the family's member of an item id.
    using ItemMember = std::function<const ProviderBase &(const QString &itemId)>;

    CatalogCacheTarget(const ProviderBase &p);
    CatalogCacheTarget(const FamilyBase &f, const char *familyName);
    CatalogCacheTarget(ItemMember member, const char *familyName);

    const ProviderBase *provider = nullptr;
    const FamilyBase *family = nullptr;
    ItemMember itemMember;
    const char *name;
};

// Every target in invalidation order, those of one item last. Defined by the composition.
std::vector<CatalogCacheTarget> catalogCacheTargets();

// Clears the service repository's cache of service lists, so that the next service query asks
// the catalogue again. Empty while there is no service repository. Building it reads that
// repository, which may fail: the invalidation then goes on without it. Defined by the
// composition.
using CatalogServiceCacheClear = std::function<void()>;
extern const Provider<CatalogServiceCacheClear> catalogServiceCacheClearProvider;

// The targets to invalidate, in order: the providers and whole families, then, with an item
// id, that item's members of the per-item families. Each entry has provider or family set.
std::vector<CatalogCacheTarget> catalogItemCacheProviders(const std::optional<QString> &itemId);

// After an item is created, changed or deleted: clears the service list cache (a failure is
// only logged), then invalidates every target of catalogItemCacheProviders. Watched providers
// recompute at once, so open screens refresh; filters, navigation and scroll stay.
// The container form is for code that finishes after its screen has gone (a save or delete
// whose screen was closed meanwhile); the Ref form needs a current Ref, like every Ref use.
void invalidateCatalogItemCaches(ProviderContainer &container, std::optional<QString> itemId = std::nullopt);
void invalidateCatalogItemCaches(Ref &ref, std::optional<QString> itemId = std::nullopt);

} // namespace lapidor
