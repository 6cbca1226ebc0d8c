/*
 * Builds the gallery pictures of the catalogue list, its cards and the quick preview.
 * demoCatalogItems generates items whose properties follow from the index, and
 * demoCatalogOverrides feeds them to the widgets through a DemoLoadMoreNotifier along with fixed
 * favourites and variant counts. Those two providers match items by id and by code, so the
 * generated ids and codes must stay in step with them. Filters, view mode and comparison are set
 * through the container's notifiers before the widgets are created.
 */
#pragma once

#include "core/storage/secure_storage_provider.h"
#include "core/widgets/network_image.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/quick_preview_dialog.h"
#include "features/favorites/data/favorites_providers.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"

#include "core/utils/errors.h"

#include <QDir>

#include <QHBoxLayout>

namespace lapidor::test {

// Items of several kinds: a price range, an unknown price, a long name, no material.
inline QList<CatalogItem> demoCatalogItems(int count)
{
    const QStringList names { QStringLiteral("Памятник вертикальный «Классика»"),
        QStringLiteral("Стела с резным крестом и цветником из габбро-диабаза, полированная"),
        QStringLiteral("Плита надгробная"), QStringLiteral("Ограда кованая «Виноград»"),
        QStringLiteral("Памятник двойной «Семейный»"), QStringLiteral("Ваза гранитная") };
    const QStringList materials { QStringLiteral("Гранит"), QStringLiteral("Габбро-диабаз"),
        QString(), QStringLiteral("Металл") };
    QList<CatalogItem> items;
    // The properties repeat with different periods, so they combine differently from item to item.
    // Index 4, for example, is the first with an unknown price; it is also in stock, has no
    // priceFrom, and reuses the first material.
    for (int i = 0; i < count; ++i) {
        CatalogItem item;
        item.id = QStringLiteral("item-%1").arg(i + 1);
        item.code = QStringLiteral("PM-%1").arg(i + 1);
        item.group = QStringLiteral("monuments");
        item.name = names.at(i % names.size());
        item.uom = QStringLiteral("шт");
        item.basePrice = 850 + 125.5 * (i % 7);
        // Indexes 0, 3, 6 and so on get a starting price of 1200, 1500, 1800. It is computed apart
        // from basePrice, which cycles from 850 to 1603.
        if (i % 3 == 0)
            item.priceFrom = 1200 + 100 * i;
        // Every fourth item, starting at index 2, skips the assignment and keeps the material it
        // was constructed with.
        if (!materials.at(i % materials.size()).isEmpty())
            item.material = materials.at(i % materials.size());
        item.inStock = i % 2 == 0;
        if (i % 5 == 4)
            item.attributes = Json { { "priceStatus", "unknown" } };
        items.append(item);
    }
    return items;
}

// The paged list answers with fixed items at once, or fails.
class DemoLoadMoreNotifier : public CatalogLoadMoreNotifier
{
public:
    enum class Outcome { Items, Failure };
    DemoLoadMoreNotifier(CatalogLoadMoreState state, Outcome outcome)
        : m_state(std::move(state)), m_outcome(outcome)
    {
    }
    QCoro::Task<CatalogLoadMoreState> build(Ref &) override
    {
        // Thrown inside a coroutine, so the error is kept in the returned task and arrives as a
        // failed load, not as an exception from build itself.
        if (m_outcome == Outcome::Failure)
            throw StateError(QStringLiteral("Не удалось связаться с сервером"));
        // Returns a copy and leaves m_state untouched, so building the notifier again gives the
        // same answer.
        co_return CatalogLoadMoreState(m_state);
    }

private:
    CatalogLoadMoreState m_state;
    Outcome m_outcome;
};

inline std::vector<Override> demoCatalogOverrides(CatalogLoadMoreState state,
    DemoLoadMoreNotifier::Outcome outcome = DemoLoadMoreNotifier::Outcome::Items)
{
    return {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        catalogLoadMoreProvider.overrideWith(
            [state, outcome] { return std::make_shared<DemoLoadMoreNotifier>(state, outcome); }),
        isFavoriteProvider.overrideWith([](const QString &id) {
            return FutureProvider<bool>::Builder(
                [id](Ref &) -> QCoro::Task<bool> { co_return id == QStringLiteral("item-2"); });
        }),
        catalogVariantCountsProvider.overrideWith([] {
            // A local type is enough, as it is handed out through its base. The keys are item
            // codes, not ids: PM-1 and PM-4 are the items at index 0 and 3, and the others have no
            // entry.
            struct Counts : CatalogVariantCountsNotifier
            {
                CatalogVariantCounts build(Ref &) override
                {
                    return { { QStringLiteral("PM-1"), 3 }, { QStringLiteral("PM-4"), 2 } };
                }
            };
            return std::make_shared<Counts>();
        }),
    };
}

inline std::unique_ptr<QWidget> galleryCatalogList(CatalogViewMode mode)
{
    CatalogLoadMoreState state;
    // Describes a first page: 14 of 57 items are loaded and page 2 comes next. The total is set by
    // hand and is not derived from the list.
    state.items = demoCatalogItems(14);
    state.total = 57;
    state.hasMore = true;
    state.nextPage = 2;
    auto host = std::make_unique<GalleryHost>(demoCatalogOverrides(state));
    // The filters affect what the list displays about them, not the data: the notifier's items are
    // fixed, so ones priced below 1500.7 are still handed over.
    CatalogFilters filters;
    filters.stoneNames = { QStringLiteral("Габбро-диабаз") };
    filters.priceMin = 1500.7;
    filters.priceMax = 3000;
    host->container->read(catalogFiltersProvider.notifier())->setState(filters);
    host->container->read(catalogViewModeProvider.notifier())->setState(mode);
    host->container->read(comparisonProvider.notifier())->toggleItem(QStringLiteral("item-3"));
    host->hold(new CatalogItemList(*host->container));
    return host;
}

inline std::unique_ptr<QWidget> galleryCatalogListState(DemoLoadMoreNotifier::Outcome outcome)
{
    // An empty state is enough for the failure, which throws before the state is read. With
    // Outcome::Items the same call would give a default state.
    auto host = std::make_unique<GalleryHost>(demoCatalogOverrides({}, outcome));
    host->hold(new CatalogItemList(*host->container));
    return host;
}

inline std::unique_ptr<QWidget> galleryCatalogCards()
{
    auto host = std::make_unique<GalleryHost>(demoCatalogOverrides({}));
    host->container->read(comparisonProvider.notifier())->toggleItem(QStringLiteral("item-1"));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // Five is the smallest count that includes an item with an unknown price, at index 4.
    const QList<CatalogItem> items = demoCatalogItems(5);
    for (const CatalogItem &item : items) {
        auto *card = new CatalogItemCard(*host->container, row);
        card->setItem(item);
        // Fixed sizes make the row predictable: 5 × 200 for the cards, 4 × 12 for the gaps and 2 ×
        // 16 for the margins come to 1080 pixels. The stretch added after the loop takes the
        // remaining width and keeps the cards on the left.
        card->setFixedSize(200, 286);
        layout->addWidget(card);
    }
    layout->addStretch();
    host->hold(row);
    return host;
}

inline std::unique_ptr<QWidget> galleryQuickPreview()
{
    auto host = std::make_unique<GalleryHost>(demoCatalogOverrides({}));
    // An empty widget serves as the background for the dialog opened over the host.
    host->hold(new QWidget);
    CatalogItem item = demoCatalogItems(1).first();
    item.stoneName = QStringLiteral("Шанси Блэк");
    item.dimensions = Json { { "stelaW", 50 }, { "stelaH", 100 } };
    item.weight = 120.4;
    // Index 0 already has a priceFrom of 1200, so this completes a range of 1200 to 2100.
    item.priceTo = 2100;
    item.images = { QString(), QString() };
    auto *dialog = new QuickPreviewDialog(*host->container, item, host.get());
    dialog->open();
    return host;
}

inline QList<GalleryScreen> catalogCardGalleryScreens()
{
    // The last two functions take no parameters and are listed directly; the others need a lambda
    // to pass their argument.
    return {
        { QStringLiteral("catalog-list-grid"), [] { return galleryCatalogList(CatalogViewMode::grid); } },
        { QStringLiteral("catalog-list-rows"), [] { return galleryCatalogList(CatalogViewMode::list); } },
        { QStringLiteral("catalog-list-error"),
            [] { return galleryCatalogListState(DemoLoadMoreNotifier::Outcome::Failure); } },
        { QStringLiteral("catalog-cards"), galleryCatalogCards },
        { QStringLiteral("catalog-quick-preview"), galleryQuickPreview },
    };
}

} // namespace lapidor::test
