/*
 * Shows the controls that choose among the variants of one product family, in a normal and a
 * failed state. Six demo items are made in memory and served through an override of the variants
 * provider, which returns them or throws. The page joins a selection object, started on the first
 * item, with its controls and with either the error block or the pending placeholder.
 */
#pragma once

#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_variant_controls.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "gallery/gallery_screens.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor::test {

// A family of six: two granites in three stela sizes, one variant without a photo address.
inline QList<CatalogItem> demoVariantFamily()
{
    const QStringList stones { QStringLiteral("Габбро-диабаз"), QStringLiteral("Дымовский") };
    const QList<Json> sizes { Json { { "stelaW", 100 }, { "stelaH", 50 }, { "stelaD", 8 } },
        Json { { "stelaW", 120 }, { "stelaH", 60 }, { "stelaD", 8 } },
        Json { { "stelaW", 80.5 }, { "stelaD", 5 } } };
    QList<CatalogItem> items;
    // The index gives each pair of stone and size once: i / 3 picks the stone and i % 3 the size,
    // so i = 4 is the second stone in 120 by 60 by 8. The third size has no stelaH and a
    // fractional width.
    for (int i = 0; i < 6; ++i) {
        CatalogItem item;
        item.id = QStringLiteral("variant-%1").arg(i + 1);
        item.code = QStringLiteral("PM-7-%1").arg(i + 1);
        item.group = QStringLiteral("monuments");
        item.name = QStringLiteral("Памятник «Классика»");
        item.uom = QStringLiteral("шт");
        item.stoneName = stones.at(i / 3);
        item.dimensions = sizes.at(i % 3);
        // Spreads the prices without following the index order: i = 0 to 5 gives 900, 1650, 1500,
        // 1350, 1200 and 1050, all different.
        item.basePrice = 900 + 150 * ((i * 5) % 6);
        if (i == 4)
            item.priceFrom = 1100;
        item.productFamily = QStringLiteral("PM-7");
        items << item;
    }
    return items;
}

inline std::unique_ptr<QWidget> galleryVariantControls(bool failed)
{
    const QList<CatalogItem> family = demoVariantFamily();
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogVariantsProvider.overrideWith([family, failed](const QString &) {
            return FutureProvider<QList<CatalogItem>>::Builder(
                [family, failed](Ref &) -> QCoro::Task<QList<CatalogItem>> {
                    if (failed)
                        throw std::runtime_error("offline");
                    co_return family;
                });
        }),
    });
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto *selection = new CatalogVariantSelection(*host->container, family.first().id, page);
    // The selection is created with the first item's id and then given that same item, so id and
    // item must agree.
    selection->setRouteItem(family.first());
    layout->addWidget(new CatalogVariantControls(*selection, page));
    if (failed) {
        // Placed by hand according to the flag, so this block does not depend on when the
        // provider's failure arrives.
        layout->addWidget(new VariantLoadErrorBlock(page));
    } else {
        layout->addWidget(new VariantPendingPlaceholder(page));
    }
    layout->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    host->hold(scroll);
    return host;
}

inline QList<GalleryScreen> catalogVariantsGalleryScreens()
{
    return {
        { QStringLiteral("catalog-variant-controls"), [] { return galleryVariantControls(false); } },
        { QStringLiteral("catalog-variant-error"), [] { return galleryVariantControls(true); } },
    };
}

} // namespace lapidor::test
