/*
 * Builds the gallery pictures of the bundle list and of the bundle card: filled, empty, failed,
 * searched, and with the delete question open. galleryBundles makes the sample data, whose totals
 * are computed from the lines, and galleryBundleForCard extends one of those bundles for the card.
 * galleryBundleList and galleryBundleDetail each create a host whose providers return that data or
 * throw a status, then give it the real screen. The delete dialog needs the longest path, as the
 * card has to finish loading before the question can be opened.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/bundles/presentation/bundle_detail_screen.h"
#include "features/bundles/presentation/bundle_list_screen.h"
#include "features/bundles/presentation/bundle_screen_providers.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QDir>

namespace lapidor::test {

inline BundleLineItem galleryBundleLine(const QString &type, const QString &name, qint64 quantity,
    double price, std::optional<double> discount = std::nullopt)
{
    // The name doubles as the item id, so two lines with the same name also share an id, as the
    // repeated stela in bundle b3 does.
    return { .itemId = name,
        .itemType = type,
        .itemName = name,
        .quantity = quantity,
        .unitPrice = price,
        .discount = discount };
}

inline CatalogBundle galleryBundle(const char *id, const QString &code, const QString &name,
    QList<BundleLineItem> lines, std::optional<double> discount = std::nullopt,
    QStringList tags = {}, bool active = true)
{
    CatalogBundle bundle;
    bundle.id = QString::fromLatin1(id);
    bundle.code = code;
    bundle.name = name;
    bundle.items = std::move(lines);
    double total = 0;
    // as_const keeps the loop from detaching the implicitly shared list, which a range loop over a
    // non-const QList may do.
    for (const BundleLineItem &line : std::as_const(bundle.items))
        total += bundleLineTotal(line);
    bundle.totalPrice = total;
    bundle.discountPercent = discount;
    // A discounted price is set just for a discount strictly between 0 and 100: a total of 450
    // with 5 percent gives 427.5. With no discount, or one outside that range, the field stays
    // unset, though discountPercent still keeps the value it was given.
    if (discount && *discount > 0 && *discount < 100)
        bundle.discountedPrice = total * (1 - *discount / 100);
    bundle.tags = std::move(tags);
    bundle.active = active;
    bundle.createdAt = DateTime::utc(2026, 1, 10, 9);
    bundle.updatedAt = bundle.createdAt;
    return bundle;
}

inline QList<CatalogBundle> galleryBundles()
{
    const auto stela = galleryBundleLine(QStringLiteral("product"),
        QStringLiteral("Стела гранитная 100×50×8, габбро-диабаз, полировка с пяти сторон"), 1,
        1850);
    const auto install = galleryBundleLine(
        QStringLiteral("service"), QStringLiteral("Установка памятника"), 1, 450);
    const auto engraving = galleryBundleLine(
        QStringLiteral("service"), QStringLiteral("Гравировка портрета"), 1, 320, 10.0);
    return {
        galleryBundle(
            "b1", QStringLiteral("BND_001"), QStringLiteral("Стандарт"), { stela, install }),
        galleryBundle("b2", QStringLiteral("BND_002"),
            QStringLiteral("Премиум с портретом, цветником и установкой под ключ"),
            { stela, install, engraving }, 12.5,
            { QStringLiteral("хит"), QStringLiteral("гранит"), QStringLiteral("портрет"),
                QStringLiteral("vip"), QStringLiteral("скидка") }),
        galleryBundle("b3", QStringLiteral("BND_003"), QStringLiteral("Семейный"),
            { stela, stela, install }, std::nullopt, { QStringLiteral("двойной") }),
        galleryBundle("b4", QStringLiteral("BND_004"), QStringLiteral("Эконом"), { install }, 5.0),
    };
}

// error: the list fails with that status; search: the text held by the filters.
inline std::unique_ptr<QWidget> galleryBundleList(QList<CatalogBundle> bundles,
    std::optional<int> error = std::nullopt, std::optional<QString> search = std::nullopt)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogBundlesProvider.overrideWith(
            [bundles, error](Ref &) -> QCoro::Task<QList<CatalogBundle>> {
                // The co_return below makes this lambda a coroutine, so the exception is stored in
                // the task and reaches whoever awaits it instead of leaving the call. The captures
                // live in the lambda and not in the coroutine. They are read before any
                // suspension, so a co_await added ahead of them would need the values copied
                // first.
                if (error)
                    throw BackendApiException(*error, QString());
                co_return bundles;
            }),
    });
    // Set before the screen is constructed, so its first build already sees the text. The
    // overridden provider does not look at the filters: the picture of a search without results
    // also needs an empty list from the caller.
    if (search)
        host->container->read(bundleFiltersProvider.notifier())->setSearch(search);
    host->hold(new BundleListScreen(*host->container, *host->router));
    return host;
}

inline CatalogBundle galleryBundleForCard()
{
    // Taken by position: this is b2, with three lines, five tags and a 12.5 percent discount.
    // Reordering galleryBundles would change the card.
    CatalogBundle bundle = galleryBundles().at(1);
    bundle.description = QStringLiteral("Стела с портретом, установка на бетонное основание, "
                                        "цветник из того же камня. Вывоз мусора включён.");
    // The .invalid domain is reserved and does not resolve, so the card has two image addresses
    // that cannot be fetched from the network.
    bundle.images = { QStringLiteral("https://media.invalid/b1.jpg"),
        QStringLiteral("https://media.invalid/b2.jpg") };
    return bundle;
}

// failure: the card's load fails with that status; deleteDialog: the delete question is open.
inline std::unique_ptr<QWidget> galleryBundleDetail(
    CatalogBundle bundle, std::optional<int> failure = std::nullopt, bool deleteDialog = false)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        catalogBundleProvider.overrideWith([bundle, failure](const QString &) {
            // The outer lambda ignores the id, so the card gets this bundle or this failure
            // whichever id it asks for.
            return FutureProvider<CatalogBundle>::Builder(
                [bundle, failure](Ref &) -> QCoro::Task<CatalogBundle> {
                    if (failure)
                        throw BackendApiException(*failure, QString());
                    co_return bundle;
                });
        }),
    });
    auto *screen = new BundleDetailScreen(*host->container, *host->router, bundle.id);
    host->hold(screen);
    if (deleteDialog) {
        host->resize(800, 600);
        host->show();
        // isVisibleTo checks for hidden widgets between the button and the screen, so this waits
        // until the screen has stopped hiding its menu button. The question is asked for after
        // that.
        waitUntil([screen] { return screen->menuButton()->isVisibleTo(screen); });
        screen->showDeleteDialog();
        // The lambda takes the raw pointer because a unique_ptr cannot be copied into it. Waiting
        // for the dialog among the host's children means it exists by the time the host is
        // returned.
        waitUntil([window = host.get()] { return window->findChild<InWindowDialog *>() != nullptr; });
    }
    return host;
}

inline QList<GalleryScreen> bundlesTemplatesGalleryScreens()
{
    return {
        { QStringLiteral("bundles"), [] { return galleryBundleList(galleryBundles()); } },
        { QStringLiteral("bundles-empty"), [] { return galleryBundleList({}); } },
        { QStringLiteral("bundles-search-none"),
            [] { return galleryBundleList({}, std::nullopt, QStringLiteral("мрамор")); } },
        { QStringLiteral("bundles-error"), [] { return galleryBundleList({}, 500); } },
        { QStringLiteral("bundle-detail"),
            [] { return galleryBundleDetail(galleryBundleForCard()); } },
        { QStringLiteral("bundle-detail-plain"),
            [] {
                // Works on a copy of b1. Clearing its lines does not recompute anything, so the
                // card has no lines but still a total of 1850 + 450 = 2300.
                CatalogBundle bundle = galleryBundles().at(0);
                bundle.items.clear();
                return galleryBundleDetail(bundle);
            } },
        { QStringLiteral("bundle-detail-failure"),
            [] { return galleryBundleDetail(galleryBundleForCard(), 403); } },
        { QStringLiteral("bundle-delete-dialog"),
            [] { return galleryBundleDetail(galleryBundleForCard(), std::nullopt, true); } },
    };
}

} // namespace lapidor::test
