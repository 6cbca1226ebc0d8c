/*
 * Supplies the configurator's lists as future providers, from the catalogue repository and from
 * packaged assets. Catalogue lists go through fetchAllItems, which joins the pages, and then
 * through plain functions that pick and key the items. Their providers dispose automatically but
 * hold themselves alive once built, and a failed build gives up that hold. The providers of forms,
 * contours and decor names are declared without automatic disposal and so need no such hold.
 */
#include "features/configurator/data/configurator_catalog_providers.h"

#include "core/utils/app_assets.h"
#include "core/utils/errors.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_repository.h"
#include "features/configurator/data/shared_stela_forms.h"

#include <stdexcept>

namespace lapidor {

namespace {

const QStringList configuratorModelGroups { QStringLiteral("monuments-single"),
    QStringLiteral("monuments-double"), QStringLiteral("monuments-exclusive") };
const QStringList configuratorFenceGroups { QStringLiteral("fences-granite"),
    QStringLiteral("fences-forged"), QStringLiteral("fences-metal"),
    QStringLiteral("fences-stainless") };
const QString configuratorServicesGroup = QStringLiteral("services");
const QString configuratorMedallionsGroup = QStringLiteral("accessories-medallions");

// Holds the provider alive from the start of a build; a failed build lets go, so that a list
// that could not be read is read again when a screen next asks instead of staying failed.
template<typename T>
QCoro::Task<T> keptAliveUnlessFailed(std::shared_ptr<KeepAliveLink> link, QCoro::Task<T> task)
{
    // The outcome is stored first and acted on after the handler; the optional spares T a default
    // constructor.
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The hold ends before the error is passed on, so whoever receives it no longer finds the
        // provider held by this build.
        link->close();
        std::rethrow_exception(failure);
    }
    co_return std::move(*value);
}

// Takes the hold at once, while ref is certainly valid; the coroutine gets the link and never the
// Ref. The link is shared because either the failed task or the disposal may close it, and after a
// failure both do.
template<typename T>
QCoro::Task<T> keepConfiguratorListAlive(Ref &ref, QCoro::Task<T> task)
{
    auto link = std::make_shared<KeepAliveLink>(ref.keepAlive());
    // A rebuild or disposal ends this build's hold; the next build takes its own.
    ref.onDispose([link] { link->close(); });
    return keptAliveUnlessFailed(std::move(link), std::move(task));
}

QCoro::Task<QList<CatalogItem>> configuratorItemList(
    std::shared_ptr<CatalogRepository> repository, QStringList groups)
{
    CatalogItemsFetch fetch = co_await fetchAllItems(std::move(repository), std::move(groups));
    co_return fetch.items;
}

QCoro::Task<BlgWorkList> loadBlgWorkList(std::shared_ptr<CatalogRepository> repository)
{
    // The truncated flag is handed on with the works, so a reader can tell a missing work from an
    // incomplete list.
    const CatalogItemsFetch fetch
        = co_await fetchAllItems(std::move(repository), { configuratorServicesGroup });
    co_return BlgWorkList { fetch.truncated, blgWorksFrom(fetch.items) };
}

QCoro::Task<MedallionPriceList> loadMedallionPriceList(std::shared_ptr<CatalogRepository> repository)
{
    const CatalogItemsFetch inGroup = co_await fetchAllItems(
        repository, { configuratorMedallionsGroup }, medallionFetchPageSize);
    QMap<QString, double> prices = medallionPricesFrom(inGroup.items);
    // Reached also when the group has items but none of their codes is a medallion code. The
    // second search drops the group filter and looks by name prefix instead.
    if (prices.isEmpty()) {
        // Workshops that keep medallions in another group still name them so.
        const CatalogItemsFetch found = co_await fetchAllItems(
            repository, {}, medallionFetchPageSize, QStringLiteral("медальон"));
        prices = medallionPricesFrom(found.items);
    }
    // The first field is true when neither search gave a price.
    co_return MedallionPriceList { prices.isEmpty(), prices };
}

QCoro::Task<QMap<QString, Json>> loadStelaForms()
{
    // As this is a coroutine, an unreadable or malformed asset fails the task instead of throwing
    // at the provider's builder.
    co_return configuratorJsonAsset(QStringLiteral("assets/web3d/forms.json"));
}

QCoro::Task<QMap<QString, Json>> laidOverShippedContours(std::shared_ptr<StelaFormsSync> sync)
{
    QMap<QString, Json> contours
        = configuratorJsonAsset(QStringLiteral("assets/web3d/contours.json"));
    const QMap<QString, Json> forms = co_await sync->overlay();
    // A form with the same code replaces the shipped contour, and a new code is added beside the
    // others.
    for (auto it = forms.cbegin(); it != forms.cend(); ++it)
        contours.insert(it.key(), it.value());
    co_return contours;
}

QCoro::Task<QSet<QString>> loadDecorAssets()
{
    co_return decorNamesFrom(appAssetManifest());
}

} // namespace

// Requests active items page by page from page 1 until the server reports no more. With a limit of
// 3 and four pages on the server, the items of pages 1 to 3 come back with truncated set. An
// exception from a request loses the pages gathered so far, since nothing is caught here.
QCoro::Task<CatalogItemsFetch> fetchAllItems(std::shared_ptr<CatalogRepository> repository,
    QStringList groups, int pageSize, std::optional<QString> searchPrefix)
{
    CatalogItemsFetch fetch;
    int page = 1;
    for (int request = 0; request < configuratorFetchPageLimit; ++request) {
        const CatalogCursorResponse response = co_await repository->getItems(pageSize,
            CatalogItemsQuery { .groups = groups, .searchPrefix = searchPrefix, .active = true,
                .page = page });
        fetch.items += response.items;
        if (!response.hasMore)
            co_return fetch;
        // More items are promised but no page is named, so the loop cannot go on and the list
        // counts as truncated.
        if (!response.nextPage)
            break;
        page = *response.nextPage;
    }
    // Reached by the break above or by using up the request limit; a complete list has already
    // returned.
    fetch.truncated = true;
    co_return fetch;
}

// Keyed by the full code, in exact letter case: "BLG-1" is kept and "blg-1" is not. A repeated
// code keeps the later item.
QMap<QString, CatalogItem> blgWorksFrom(const QList<CatalogItem> &items)
{
    QMap<QString, CatalogItem> works;
    for (const CatalogItem &item : items) {
        if (item.code.startsWith(QLatin1String("BLG-"), Qt::CaseSensitive))
            works.insert(item.code, item);
    }
    return works;
}

// Brings medallion codes to one spelling, so that a Latin or a Cyrillic first letter in either
// case gives the same key. " m-12 " is trimmed, passes the letter check and is stored with the
// Cyrillic letter as "М-12". "M-" is too short and "MD-3" has no dash in second place, so both are
// skipped.
QMap<QString, double> medallionPricesFrom(const QList<CatalogItem> &items)
{
    // Given by its code point because the letter looks the same as the Latin M.
    static const QChar cyrillicEm(0x041C);
    QMap<QString, double> prices;
    for (const CatalogItem &item : items) {
        const QString code = item.code.trimmed();
        if (code.size() <= 2 || code.at(1) != QLatin1Char('-'))
            continue;
        const QChar first = code.at(0).toUpper();
        if (first != cyrillicEm && first != QLatin1Char('M'))
            continue;
        // Two items that differ only in the spelling of the first letter share a key, and the
        // later price wins.
        prices.insert(QString(cyrillicEm) + QLatin1Char('-') + code.mid(2), item.basePrice);
    }
    return prices;
}

// Reduces asset paths to bare file names: "assets/web3d/decor/rose.png" gives "rose". Subfolders
// are dropped from the name, so equal file names in two of them become one entry.
QSet<QString> decorNamesFrom(const QStringList &assetPaths)
{
    static const QString folder = QStringLiteral("assets/web3d/decor/");
    static const QString suffix = QStringLiteral(".png");
    QSet<QString> names;
    for (const QString &path : assetPaths) {
        if (!path.startsWith(folder) || !path.endsWith(suffix, Qt::CaseSensitive))
            continue;
        const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        names.insert(file.chopped(suffix.size()));
    }
    return names;
}

// Splits a packaged JSON object into its top-level entries. An array or a plain value at the top
// is refused with FormatException naming the asset.
QMap<QString, Json> configuratorJsonAsset(const QString &relativePath)
{
    const Json document = jsonParse(readAppAsset(relativePath));
    if (!document.is_object())
        throw FormatException(QStringLiteral("%1: the top level is not an object").arg(relativePath));
    QMap<QString, Json> entries;
    for (auto it = document.begin(); it != document.end(); ++it)
        entries.insert(QString::fromStdString(it.key()), it.value());
    return entries;
}

// Watching the repository provider means that a new repository rebuilds the list; the old build's
// hold is closed by its onDispose callback. The other catalogue lists below follow the same
// pattern.
const FutureProvider<QList<CatalogItem>> configuratorModelsProvider {
    [](Ref &ref) {
        return keepConfiguratorListAlive(ref,
            configuratorItemList(ref.watch(catalogRepositoryProvider), configuratorModelGroups));
    },
    autoDisposeTag, "configuratorModelsProvider"
};

const FutureProvider<QList<CatalogItem>> fenceModelsProvider {
    [](Ref &ref) {
        return keepConfiguratorListAlive(ref,
            configuratorItemList(ref.watch(catalogRepositoryProvider), configuratorFenceGroups));
    },
    autoDisposeTag, "fenceModelsProvider"
};

const FutureProvider<QList<CatalogItem>> landscapingServicesProvider {
    [](Ref &ref) {
        return keepConfiguratorListAlive(ref,
            configuratorItemList(ref.watch(catalogRepositoryProvider), { configuratorServicesGroup }));
    },
    autoDisposeTag, "landscapingServicesProvider"
};

const FutureProvider<BlgWorkList> blgWorksProvider {
    [](Ref &ref) {
        return keepConfiguratorListAlive(ref, loadBlgWorkList(ref.watch(catalogRepositoryProvider)));
    },
    autoDisposeTag, "blgWorksProvider"
};

const FutureProvider<MedallionPriceList> medallionPricesProvider {
    [](Ref &ref) {
        return keepConfiguratorListAlive(
            ref, loadMedallionPriceList(ref.watch(catalogRepositoryProvider)));
    },
    autoDisposeTag, "medallionPricesProvider"
};

// Depends on no other provider, as the forms come from a packaged asset.
const FutureProvider<QMap<QString, Json>> stelaFormsProvider {
    [](Ref &) { return loadStelaForms(); }, "stelaFormsProvider"
};

// Watches the sync object, so a new one makes the contours be read and overlaid afresh.
const FutureProvider<QMap<QString, Json>> stelaContoursProvider {
    [](Ref &ref) { return laidOverShippedContours(ref.watch(stelaFormsSyncProvider)); },
    "stelaContoursProvider"
};

const FutureProvider<QSet<QString>> decorAssetsProvider {
    [](Ref &) { return loadDecorAssets(); }, "decorAssetsProvider"
};

} // namespace lapidor
