/*
 * Shows the comparison screen with three marked items, with one, and after a failed reload. The
 * items come from an overridden provider whose answer is a coroutine, while the marks are set
 * separately by toggling the same ids, so both sides must agree. For the failed reload a shared
 * counter lets the first read succeed and makes later ones throw.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/network_exception.h"
#include "core/widgets/network_image.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/comparison_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QDir>

namespace lapidor::test {

// A named coroutine: a coroutine lambda's captures die with the lambda.
inline QCoro::Task<QList<CatalogItem>> comparisonGalleryAnswer(QList<CatalogItem> items)
{
    // Taken by value, items is copied into the coroutine frame and stays valid for as long as the
    // coroutine does.
    co_return items;
}

// Three monuments: the same granite, one dearer, one without any dimensions.
inline QList<CatalogItem> demoComparisonItems()
{
    CatalogItem classic;
    classic.id = QStringLiteral("pm-12-1");
    classic.code = QStringLiteral("PM-12-1");
    classic.group = QStringLiteral("monuments-single");
    classic.name = QStringLiteral("Памятник вертикальный «Классика» с цветником и вазой");
    classic.uom = QStringLiteral("шт");
    classic.basePrice = 1450;
    classic.priceFrom = 1450;
    classic.priceTo = 1980;
    classic.material = QStringLiteral("Гранит");
    classic.stoneName = QStringLiteral("Габбро-диабаз");
    classic.stoneColor = QStringLiteral("Чёрный");
    classic.weight = 182.0;
    classic.productionDays = 21;
    classic.warrantyYears = 25;
    classic.inStock = true;
    classic.components = { QStringLiteral("Стела"), QStringLiteral("Тумба"), QStringLiteral("Цветник") };
    classic.dimensions = Json { { "stelaW", 500 }, { "stelaH", 1000 }, { "stelaD", 80 },
        { "tumbaW", 600 }, { "tumbaH", 150 }, { "tumbaD", 200 }, { "tsvetnikW", 500 },
        { "tsvetnikH", 100 }, { "tsvetnikD", 1000 } };

    // Starts as a full copy, so material, stone, dimensions and components equal the first item's,
    // and just the fields set below differ.
    CatalogItem second = classic;
    second.id = QStringLiteral("pm-12-2");
    second.code = QStringLiteral("PM-12-2");
    second.name = QStringLiteral("Памятник вертикальный «Классика»");
    // Loopback with nothing listening: the failure placeholder without a name lookup.
    second.images = { QStringLiteral("http://127.0.0.1:9/pm-12-2.jpg") };
    second.priceFrom = 1980;
    // Without an upper price this item has a single starting price of 1980, where the first has a
    // range from 1450 to 1980.
    second.priceTo.reset();
    second.weight = 175.5;

    // Copied from classic and not from second, so it has no image and keeps the price range. The
    // resets below leave it without dimensions and stone colour, which gives the table missing
    // values next to present ones.
    CatalogItem plain = classic;
    plain.id = QStringLiteral("pm-40");
    plain.code = QStringLiteral("PM-40");
    plain.name = QStringLiteral("Стела с крестом");
    plain.dimensions.reset();
    plain.stoneColor.reset();
    plain.productionDays = 14;
    plain.components.clear();
    plain.attributes = Json { { "availability", "unknown" } };
    return { classic, second, plain };
}

inline std::unique_ptr<QWidget> galleryComparison(int marked)
{
    // mid cuts from the front, so marked = 1 keeps the first item alone and 3 keeps them all.
    QList<CatalogItem> items = demoComparisonItems().mid(0, marked);
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("MANAGER"))); }),
        comparisonItemsProvider.overrideWith(
            [items](Ref &) { return comparisonGalleryAnswer(items); }),
    });
    // Marks exactly the items the provider answers with, in the same order.
    for (const CatalogItem &item : items)
        host->container->read(comparisonProvider.notifier())->toggleItem(item.id);
    host->hold(new ComparisonScreen(*host->container, *host->router));
    return host;
}

inline QCoro::Task<QList<CatalogItem>> comparisonGalleryReads(
    QList<CatalogItem> items, std::shared_ptr<int> reads)
{
    // The test uses the old value: the first read sees 0 and passes, the second sees 1 and throws.
    // The counter is shared through a pointer because each read runs in its own coroutine with its
    // own copies.
    if ((*reads)++ > 0)
        throw NetworkException(NetworkException::Kind::Socket, QStringLiteral("refused"));
    co_return items;
}

// The table on screen, then read again without the server: the table stays under the banner.
inline std::unique_ptr<QWidget> galleryComparisonReloadFailed()
{
    QList<CatalogItem> items = demoComparisonItems();
    auto reads = std::make_shared<int>(0);
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("MANAGER"))); }),
        comparisonItemsProvider.overrideWith(
            [items, reads](Ref &) { return comparisonGalleryReads(items, reads); }),
    });
    for (const CatalogItem &item : items)
        host->container->read(comparisonProvider.notifier())->toggleItem(item.id);
    // The raw pointer is kept for the waits below; they run before the host is returned, while the
    // screen still exists.
    auto *screen = new ComparisonScreen(*host->container, *host->router);
    host->hold(screen);
    // The table has to stand before the provider is invalidated. Otherwise the failing second read
    // could come with no earlier data on screen to keep. The wait ends early once the view
    // changes, or at its limit.
    waitUntil([screen] { return screen->view() == ComparisonScreen::View::Table; }, 2000);
    host->container->invalidate(comparisonItemsProvider);
    waitUntil(
        [screen] {
            // Looked up anew on each check, so it does not matter whether the banner exists
            // beforehand. isHidden tells whether the banner itself was hidden, whereas isVisible
            // would also be false while a parent is not shown.
            auto *banner = screen->findChild<QWidget *>(QStringLiteral("comparison-reload-failed"));
            return banner && !banner->isHidden();
        },
        2000);
    return host;
}

inline QList<GalleryScreen> comparisonGalleryScreens()
{
    return {
        { QStringLiteral("comparison"), [] { return galleryComparison(3); } },
        { QStringLiteral("comparison-one-marked"), [] { return galleryComparison(1); } },
        { QStringLiteral("comparison-reload-failed"), galleryComparisonReloadFailed },
    };
}

} // namespace lapidor::test
