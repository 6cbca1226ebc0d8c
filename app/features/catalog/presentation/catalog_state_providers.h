#pragma once

// The state the catalogue screens share: filters, category navigation, view mode, the
// remembered scroll offset and the variant counts of the item cards, and the small read-only
// providers derived from the catalogue. Filters, navigation, scroll offset and variant counts
// belong to the organisation: sign-out invalidates them and the next reader starts afresh.

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_filters.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_nav.h"
#include "features/catalog/domain/catalog_view_mode.h"
#include "features/catalog/presentation/catalog_variant_counts_notifier.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>
#include "features/media/data/media_providers.h"

namespace lapidor {

// Writers read the current filters, derive new ones with copyWith and set them as the state.
class CatalogFiltersNotifier : public Notifier<CatalogFilters>
{
public:
    CatalogFilters build(Ref &) override { return {}; }
};

// Writers set a new CatalogNav as the state.
class CatalogNavNotifier : public Notifier<CatalogNav>
{
public:
    CatalogNav build(Ref &) override { return {}; }
    // Back to the category grid; gives the new state.
    CatalogNav reset();
};

class CatalogViewModeNotifier : public Notifier<CatalogViewMode>
{
public:
    CatalogViewMode build(Ref &) override { return CatalogViewMode::grid; }
};

class CatalogScrollOffsetNotifier : public Notifier<double>
{
public:
    double build(Ref &) override { return 0.0; }
};

extern const NotifierProvider<CatalogFiltersNotifier> catalogFiltersProvider;

extern const NotifierProvider<CatalogNavNotifier> catalogNavProvider;

// Not tied to the organisation: survives a sign-out.
extern const NotifierProvider<CatalogViewModeNotifier> catalogViewModeProvider;

extern const NotifierProvider<CatalogScrollOffsetNotifier> catalogScrollOffsetProvider;

extern const NotifierProvider<CatalogVariantCountsNotifier> catalogVariantCountsProvider;

// The groups of the organisation's catalogue; reloaded when the organisation or the
// repository changes.
QCoro::Task<QList<CatalogGroup>> loadCatalogGroups(Ref &ref);
extern const FutureProvider<QList<CatalogGroup>> catalogGroupsProvider;

// One item by id; dropped when no screen watches it.
QCoro::Task<CatalogItem> loadCatalogItem(Ref &ref, QString id);
extern const ProviderFamily<FutureProvider<CatalogItem>, QString> catalogItemProvider;

// (group slug, item id)
using CatalogSimilarItemsKey = std::pair<QString, QString>;

// Up to 10 other active items of the group, in server order, from one page of 11.
QCoro::Task<QList<CatalogItem>> loadCatalogSimilarItems(Ref &ref, CatalogSimilarItemsKey key);
extern const ProviderFamily<FutureProvider<QList<CatalogItem>>, CatalogSimilarItemsKey>
    catalogSimilarItemsProvider;

// The active items of a product family sorted by code; an empty code gives an empty list.
QCoro::Task<QList<CatalogItem>> loadCatalogVariants(Ref &ref, QString familyCode);
extern const ProviderFamily<FutureProvider<QList<CatalogItem>>, QString> catalogVariantsProvider;

// Taken from the catalogue summary, or from its defaults when it fails: these never fail.
QCoro::Task<QMap<QString, qint64>> loadCatalogGroupCounts(Ref &ref);
extern const FutureProvider<QMap<QString, qint64>> catalogGroupCountsProvider;

QCoro::Task<QStringList> loadCatalogDistinctStoneNames(Ref &ref);
extern const FutureProvider<QStringList> catalogDistinctStoneNamesProvider;

QCoro::Task<QStringList> loadCatalogDistinctMaterials(Ref &ref);
extern const FutureProvider<QStringList> catalogDistinctMaterialsProvider;

QCoro::Task<QStringList> loadCatalogDistinctTags(Ref &ref);
extern const FutureProvider<QStringList> catalogDistinctTagsProvider;

// Uploads and removes catalogue photos.
extern const Provider<std::shared_ptr<MediaDatasource>> catalogMediaDatasourceProvider;

} // namespace lapidor
