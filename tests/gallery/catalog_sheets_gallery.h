/*
 * Builds gallery screens for the catalogue's filter and sort sheets and for its search field. They
 * share catalogSheetGallery, which overrides the summary providers, sets the filters, and then
 * calls a builder for the page. Sheet screens open their sheet through a queued call, so the page
 * is already held by the host when it opens. The search screen instead advances a fake clock once
 * its field is shown.
 */
#pragma once

#include "core/widgets/bottom_sheet.h"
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

#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor::test {

// The catalogue's state over summary data of its own, with some filters set; build makes
// the page.
inline std::unique_ptr<QWidget> catalogSheetGallery(
    const std::function<QWidget *(ProviderContainer &)> &build)
{
    // Fixed values for the price limit, stones and materials stand in for what the real providers
    // would work out; the fake clock is the one the search screen later moves forward.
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
    // Lies below the overridden price limit of 12480, so the lower bound falls inside the range.
    filters.priceMin = 1500;
    filters.sortBy = CatalogSortMode::priceAsc;
    // The filters are set before build runs, so the page and its sheet are made with the choices
    // already in place.
    host->container->read(catalogFiltersProvider.notifier())->setState(filters);
    host->hold(build(*host->container));
    // Handles what build has posted, including the queued opening of a sheet, before the host is
    // returned.
    QCoreApplication::processEvents();
    return host;
}

// A page that takes the sheets open over its window with it, before the window's layer goes.
class CatalogSheetPage : public QWidget
{
public:
    // The search starts at the window because an open sheet need not be a descendant of this page.
    // findChildren returns a list of its own, so deleting the sheets does not disturb the
    // iteration.
    ~CatalogSheetPage() override { qDeleteAll(window()->findChildren<BottomSheet *>()); }
};

// A page with the chip bar and the sheet open opens over it, once the page is on screen.
inline std::function<std::unique_ptr<QWidget>()> catalogOpenSheetGallery(
    std::function<void(QWidget *, ProviderContainer &)> open)
{
    // Two nested copies of open: the outer one lets the factory be called again, the inner one
    // serves the page builder of a single call.
    return [open] {
        return catalogSheetGallery([open](ProviderContainer &container) {
            auto *page = new CatalogSheetPage;
            auto *layout = new QVBoxLayout(page);
            layout->addWidget(new FilterChipBar(container, page));
            layout->addStretch();
            // With page as the context object, the call is dropped if the page is destroyed first.
            // The container is captured by reference, so it has to live as long as the page does.
            QMetaObject::invokeMethod(page, [page, open, &container] { open(page, container); },
                Qt::QueuedConnection);
            return page;
        });
    };
}

// Runs an action once, after the watched widget is first shown.
class CatalogGalleryOnShow : public QObject
{
public:
    CatalogGalleryOnShow(QObject *parent, std::function<void()> action)
        : QObject(parent), m_action(std::move(action))
    {
    }

protected:
    // The first Show moves m_action out and leaves it empty, so a later Show finds nothing to run.
    // The action is queued and thus runs after the widget has handled the event; returning false
    // lets that event through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_action)
            QMetaObject::invokeMethod(this, std::exchange(m_action, nullptr), Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_action;
};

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
        // Typed now; the pause ends once the field is on screen, so that the list has a place
        // to float.
        field->lineEdit()->setText(QStringLiteral("ра"));
        // setText emits textChanged but not textEdited, which QLineEdit keeps for typing, so the
        // edit is signalled by hand.
        Q_EMIT field->lineEdit()->textEdited(QStringLiteral("ра"));
        // The cast holds because catalogSheetGallery overrides the clock provider with a
        // FakeClock; with another clock there it would be undefined.
        auto clock = std::static_pointer_cast<FakeClock>(container.read(clockProvider));
        // The filter is a child of the field it watches, so the field deletes it. It is installed
        // before the page is returned to the host, and so before the first show.
        field->installEventFilter(new CatalogGalleryOnShow(field, [clock] {
            clock->advance(std::chrono::milliseconds(300));
        }));
        return column;
    });
}

inline QList<GalleryScreen> catalogSheetsGalleryScreens()
{
    return {
        { QStringLiteral("catalog-sort-sheet"),
            catalogOpenSheetGallery([](QWidget *page, ProviderContainer &c) { SortSheet::open(page, c); }) },
        { QStringLiteral("catalog-granite-sheet"),
            catalogOpenSheetGallery([](QWidget *page, ProviderContainer &c) { GraniteFilterSheet::open(page, c); }) },
        { QStringLiteral("catalog-price-sheet"),
            catalogOpenSheetGallery([](QWidget *page, ProviderContainer &c) { PriceFilterSheet::open(page, c); }) },
        { QStringLiteral("catalog-purpose-sheet"),
            catalogOpenSheetGallery([](QWidget *page, ProviderContainer &c) { PurposeFilterSheet::open(page, c); }) },
        { QStringLiteral("catalog-all-filters-sheet"),
            catalogOpenSheetGallery([](QWidget *page, ProviderContainer &c) { AllFiltersSheet::open(page, c); }) },
        { QStringLiteral("catalog-search-and-chips"), catalogSearchAndChipsGallery },
    };
}

} // namespace lapidor::test
