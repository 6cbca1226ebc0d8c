#pragma once

// The configurator's catalogue data: three lists of catalogue items for the picker, the works
// price list and the medallion prices (all read through the catalogue repository), and the
// stela forms, contours and decor pictures that ship with the application.

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_catalog_data.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class CatalogRepository;

// Items read page after page, in the order received.
struct CatalogItemsFetch
{
    QList<CatalogItem> items;
    bool truncated = false; // the catalogue had more items than were read

    friend bool operator==(const CatalogItemsFetch &, const CatalogItemsFetch &) = default;
};

// At most this many pages make one list: 1500 items at the default page size.
inline constexpr int configuratorFetchPageLimit = 5;
inline constexpr int configuratorFetchPageSize = 300;
inline constexpr int medallionFetchPageSize = 50;

// Reads active items of the groups (and search prefix) until a page says there are no more or
// the page limit is reached. A repository failure fails the fetch (the repository has already
// tried its cache).
QCoro::Task<CatalogItemsFetch> fetchAllItems(std::shared_ptr<CatalogRepository> repository,
    QStringList groups = {}, int pageSize = configuratorFetchPageSize,
    std::optional<QString> searchPrefix = std::nullopt);

// The works price list of the service items: code → item for codes beginning exactly "BLG-";
// a later item of the same code wins.
QMap<QString, CatalogItem> blgWorksFrom(const QList<CatalogItem> &items);

// Medallion base prices under "М-" (Cyrillic) + the number part of the code. Codes are trimmed;
// one needs more than two characters, "-" as its second, and М or M (either case, either
// alphabet) as its first. A later item of the same key wins.
QMap<QString, double> medallionPricesFrom(const QList<CatalogItem> &items);

// Whether a list or price provider's state carries an error (a reload keeps it until it ends).
template<typename T>
bool priceLoadFailed(const AsyncValue<T> &state)
{
    return state.hasError();
}

// The decor ids among shipped asset paths: files under "assets/web3d/decor/" (sub-folders
// included) ending in ".png" exactly, named by the file name without ".png".
QSet<QString> decorNamesFrom(const QStringList &assetPaths);

// A shipped JSON file whose top level is an object, by key. Fails when the file is missing,
// is not JSON or its top level is not an object.
QMap<QString, Json> configuratorJsonAsset(const QString &relativePath);

// The catalogue-backed lists. Each is read on first use, stays once it has been read (also
// when no screen uses it), and reads again after invalidateCatalogItemCaches, a retry, or a
// rebuilt catalogue repository (online state or organisation changed).
extern const FutureProvider<QList<CatalogItem>> configuratorModelsProvider;
extern const FutureProvider<QList<CatalogItem>> fenceModelsProvider;
extern const FutureProvider<QList<CatalogItem>> landscapingServicesProvider;
extern const FutureProvider<BlgWorkList> blgWorksProvider;
extern const FutureProvider<MedallionPriceList> medallionPricesProvider;

// The form catalogue (assets/web3d/forms.json); read once per run.
extern const FutureProvider<QMap<QString, Json>> stelaFormsProvider;
// The shipped contours (assets/web3d/contours.json) with the stela forms of the organisation
// and of this device over them (the synchroniser's overlay); rebuilt with the synchroniser.
extern const FutureProvider<QMap<QString, Json>> stelaContoursProvider;
// The decor ids whose pictures ship (from the asset manifest); read once per run.
extern const FutureProvider<QSet<QString>> decorAssetsProvider;

} // namespace lapidor
