#pragma once

#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/all_filters_sheet.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/filter_chip_bar.h"
#include "features/catalog/presentation/granite_filter_sheet.h"
#include "features/catalog/presentation/price_filter_sheet.h"
#include "features/catalog/presentation/purpose_filter_sheet.h"
#include "features/catalog/presentation/search_autocomplete_field.h"
#include "features/catalog/presentation/sort_sheet.h"
#include "gallery/gallery_screens.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor::test {

// The catalogue's sheets over summary data of their own, with some filters set. Each sheet
// stands at the top of the page, at most 640 px wide, as it will stand in its sheet.
inline std::unique_ptr<QWidget> catalogSheetGallery(
    const std::function<QWidget *(ProviderContainer &)> &build)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogMaxPriceProvider.overrideWithValue(12480.0),
        catalogDistinctStoneNamesProvider.overrideWithValue(QStringList { QStringLiteral("Габбро-диабаз"),
            QStringLiteral("Дымовский"), QStringLiteral("Карельский красный"), QStringLiteral("Shanxi Black"),
            QStringLiteral("Aurora"), QStringLiteral("Амфиболит") }),
        catalogDistinctMaterialsProvider.overrideWithValue(QStringList { QStringLiteral("Гранит"),
            QStringLiteral("Мрамор"), QStringLiteral("Бетон"), QStringLiteral("Литьевой мрамор") }),
    });
    CatalogFilters filters;
    filters.material = QStringLiteral("Гранит");
    filters.stoneNames = { QStringLiteral("Дымовский"), QStringLiteral("Aurora") };
    filters.purposes = { QStringLiteral("Женский") };
    filters.priceMin = 1500;
    filters.sortBy = CatalogSortMode::priceAsc;
    host->container->read(catalogFiltersProvider.notifier())->setState(filters);

    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    QWidget *sheet = build(*host->container);
    sheet->setMaximumWidth(640);
    sheet->setMinimumHeight(860);
    row->addWidget(sheet, 1, Qt::AlignTop);
    row->addStretch();
    host->hold(page);
    QCoreApplication::processEvents();
    return host;
}

// The search field with its suggestions open and the chip bar under it.
inline std::unique_ptr<QWidget> catalogSearchAndChipsGallery()
{
    return catalogSheetGallery([](ProviderContainer &container) {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 16, 16, 16);
        auto *field = new SearchAutocompleteField(container, column);
        layout->addWidget(field);
        layout->addWidget(new FilterChipBar(container, column));
        layout->addStretch();
        // Typed once the page is on screen, so that the list has a place to float; without the
        // focus, which the window's activation could take away again.
        QMetaObject::invokeMethod(field, [field, &container] {
            field->lineEdit()->setText(QStringLiteral("ра"));
            Q_EMIT field->lineEdit()->textEdited(QStringLiteral("ра"));
            auto *clock = static_cast<FakeClock *>(container.read(clockProvider).get());
            clock->advance(std::chrono::milliseconds(300));
        }, Qt::QueuedConnection);
        return column;
    });
}

inline QList<GalleryScreen> catalogSheetsGalleryScreens()
{
    const auto sheet = [](std::function<QWidget *(ProviderContainer &)> build) {
        return [build] { return catalogSheetGallery(build); };
    };
    return {
        { QStringLiteral("catalog-sort-sheet"), sheet([](ProviderContainer &c) { return new SortSheet(c); }) },
        { QStringLiteral("catalog-granite-sheet"),
            sheet([](ProviderContainer &c) { return new GraniteFilterSheet(c); }) },
        { QStringLiteral("catalog-price-sheet"), sheet([](ProviderContainer &c) { return new PriceFilterSheet(c); }) },
        { QStringLiteral("catalog-purpose-sheet"),
            sheet([](ProviderContainer &c) { return new PurposeFilterSheet(c); }) },
        { QStringLiteral("catalog-all-filters-sheet"),
            sheet([](ProviderContainer &c) { return new AllFiltersSheet(c); }) },
        { QStringLiteral("catalog-search-and-chips"), catalogSearchAndChipsGallery },
    };
}

} // namespace lapidor::test
