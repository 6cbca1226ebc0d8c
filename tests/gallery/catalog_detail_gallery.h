/*
 * Builds the gallery pictures of a catalogue item's page at three scroll positions.
 * demoDetailFamily gives the item and a second variant of it, and galleryCatalogDetail derives
 * four similar items from the first. The overridden providers return these values for whatever key
 * they are asked, with an administrator signed in through DetailGalleryOwner. The screen is then
 * held by the host, and scrolling is left to a timer, because the page has to be laid out before
 * it has anything to scroll.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/network_image.h"
#include "features/catalog/presentation/catalog_detail_screen.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace lapidor::test {

// The owner sees cost and margin on the item's page.
class DetailGalleryOwner : public AuthNotifier
{
public:
    AuthState build(Ref &) override
    {
        // Returned directly and not as a task, so the page finds a signed-in user on its first
        // build and has no loading state to pass through. The tenant is the same in the user and
        // in the state.
        AuthState state;
        state.authenticated = true;
        state.isLoading = false;
        state.user = User { .id = QStringLiteral("u1"), .email = QStringLiteral("owner@example.test"),
            .role = QStringLiteral("ADMIN"), .tenantId = QStringLiteral("t1") };
        state.tenantId = QStringLiteral("t1");
        return state;
    }
};

// A named coroutine: a coroutine lambda's captures die with the lambda.
template<typename T>
QCoro::Task<T> detailGalleryAnswer(T value)
{
    // The value is a parameter, so it is stored in the coroutine's own frame and remains valid
    // after the calling lambda is gone.
    co_return value;
}

// A monument with everything the page can show, and its family in two granites.
inline QList<CatalogItem> demoDetailFamily()
{
    CatalogItem item;
    item.id = QStringLiteral("pm-12-1");
    item.code = QStringLiteral("PM-12-1");
    item.group = QStringLiteral("monuments-single");
    item.name = QStringLiteral("Памятник вертикальный «Классика» с цветником");
    item.uom = QStringLiteral("шт");
    item.basePrice = 1450;
    item.priceFrom = 1450;
    // Equal to the price of the second variant below, so the range of 1450 to 1980 spans the
    // family.
    item.priceTo = 1980;
    item.images = { QStringLiteral("https://media.invalid/1.jpg"),
        QStringLiteral("https://media.invalid/2.jpg"), QStringLiteral("https://media.invalid/3.jpg") };
    item.material = QStringLiteral("Гранит");
    item.stoneName = QStringLiteral("Габбро-диабаз");
    item.weight = 182.6;
    item.productionDays = 21;
    item.warrantyYears = 25;
    item.inStock = true;
    // Copied into the second variant as well, which gives both items the same family.
    item.productFamily = QStringLiteral("PM-12");
    item.components = { QStringLiteral("Стела"), QStringLiteral("Тумба"), QStringLiteral("Цветник"),
        QStringLiteral("Ваза гранитная") };
    item.dimensions = Json { { "stelaW", 500 }, { "stelaH", 1000 }, { "stelaD", 80 },
        { "tumbaW", 600 }, { "tumbaH", 150 }, { "tsvetnikH", 100 } };
    item.description = QStringLiteral("Классическая вертикальная стела с полированной лицевой "
                                      "стороной, тумбой и цветником. Гравировка портрета и текста "
                                      "выполняется в мастерской.");
    // Mixes keys with Latin names, one of them a nested manufacturer object, with free properties
    // in Russian. The cost of 980 against the base price of 1450 leaves a difference of 470.
    item.attributes = Json { { "availability", "in_stock" }, { "costPrice", 980 },
        { "Полировка", "5 сторон" }, { "Фаска", "да" },
        { "manufacturer",
            { { "id", "m1" }, { "name", "Гранит-Мастер" }, { "website", "https://granit.example/" },
                { "phone", "+375291234567" }, { "email", "info@granit.example" },
                { "verifiedAt", "2025-03-05" },
                { "orderingNote", "Заказ от двух изделий, срок изготовления — 3 недели." } } } };
    // Copied once the first item is complete, so photos, dimensions and attributes are shared, and
    // a field added above reaches both variants. What follows replaces just the identity, the
    // stone and the prices.
    CatalogItem black = item;
    black.id = QStringLiteral("pm-12-2");
    black.code = QStringLiteral("PM-12-2");
    black.stoneName = QStringLiteral("Шанси Блэк");
    black.basePrice = 1980;
    black.priceFrom = 1980;
    // Cleared because the copy carries an upper price of 1980, the same as its new starting price,
    // which would make a range with equal ends.
    black.priceTo.reset();
    return { item, black };
}

// scrolledBy: how far the page is scrolled once it is shown (the body under the photos).
inline std::unique_ptr<QWidget> galleryCatalogDetail(int scrolledBy = 0)
{
    const QList<CatalogItem> family = demoDetailFamily();
    QList<CatalogItem> similar;
    for (int i = 0; i < 4; ++i) {
        // Starts from the full item and changes what a small card would show: names alternate
        // between two, and prices run 900, 1050, 1200, 1350. Photos are removed, and so is the
        // starting price of 1450, which would not match these base prices.
        CatalogItem other = family.first();
        other.id = QStringLiteral("sim-%1").arg(i);
        other.name = i % 2 ? QStringLiteral("Стела с резным крестом") : QStringLiteral("Памятник двойной «Семейный»");
        other.images.clear();
        other.basePrice = 900 + 150 * i;
        other.priceFrom.reset();
        similar << other;
    }
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        authProvider.overrideWith([] { return std::make_shared<DetailGalleryOwner>(); }),
        catalogItemProvider.overrideWith([family](const QString &) {
            return FutureProvider<CatalogItem>::Builder(
                [family](Ref &) { return detailGalleryAnswer(family.first()); });
        }),
        catalogVariantsProvider.overrideWith([family](const QString &) {
            // The answer holds the whole family, including the item the page is opened for.
            return FutureProvider<QList<CatalogItem>>::Builder(
                [family](Ref &) { return detailGalleryAnswer(family); });
        }),
        catalogSimilarItemsProvider.overrideWith([similar](const CatalogSimilarItemsKey &) {
            return FutureProvider<QList<CatalogItem>>::Builder(
                [similar](Ref &) { return detailGalleryAnswer(similar); });
        }),
        isFavoriteProvider.overrideWith([](const QString &) {
            // A coroutine lambda works here because it captures nothing.
            return FutureProvider<bool>::Builder([](Ref &) -> QCoro::Task<bool> { co_return true; });
        }),
    });
    auto *screen = new CatalogDetailScreen(*host->container, *host->router, family.first().id);
    host->hold(screen);
    if (scrolledBy > 0) {
        // Runs when control next returns to the event loop, so after this function has handed over
        // the host. The screen is the context, and destroying it first cancels the call.
        QTimer::singleShot(0, screen, [screen, scrolledBy] {
            if (auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("detail-scroll")))
                scroll->verticalScrollBar()->setValue(scrolledBy);
        });
    }
    return host;
}

inline QList<GalleryScreen> catalogDetailGalleryScreens()
{
    // Even the call without an argument needs a lambda, since a default argument is not part of a
    // function's type. A scroll bar limits a value to its range, so 1800 stops at the bottom if
    // the page is shorter than that.
    return {
        { QStringLiteral("catalog-detail"), [] { return galleryCatalogDetail(); } },
        { QStringLiteral("catalog-detail-body"), [] { return galleryCatalogDetail(660); } },
        { QStringLiteral("catalog-detail-end"), [] { return galleryCatalogDetail(1800); } },
    };
}

} // namespace lapidor::test
