/*
 * Builds the list of sort choices and writes the chosen one to the shared catalogue filters. The
 * rows come from sortModeRows(); a click updates the filter state first and then emits
 * closeRequested, which the sheet opened by open() is connected to.
 */
#include "features/catalog/presentation/sort_sheet.h"

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_sort_mode.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/sheet_parts.h"
#include "features/catalog/presentation/sort_sheet_rows.h"

#include <QVBoxLayout>

namespace lapidor {

BottomSheet *SortSheet::open(QWidget *anchor, ProviderContainer &container)
{
    // The argument is a SortSheet pointer, so the template overload is taken, and that one
    // connects closeRequested to the sheet's close.
    return openCatalogSheet(anchor, new SortSheet(container), 0);
}

SortSheet::SortSheet(ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(4);
    addSheetHeader(column, QStringLiteral("Сортировка"), this);
    // Read once: the check mark shows the mode in effect when the sheet was built.
    const CatalogSortMode current = container.read(catalogFiltersProvider).sortBy;
    for (const SortModeRow &mode : sortModeRows()) {
        auto *row = new SheetOptionRow(mode.text, this);
        row->setObjectName(QStringLiteral("sort-") + toWire(mode.mode));
        row->setIconName(mode.icon);
        row->setChecked(mode.mode == current);
        connect(row, &QAbstractButton::clicked, this, [this, &container, mode = mode.mode] {
            const auto notifier = container.read(catalogFiltersProvider.notifier());
            // Copies the state as it is at the click, so the other filters keep their latest
            // values. Clicking the checked row sets the same mode again and still closes.
            notifier->setState(notifier->state().copyWith({ .sortBy = mode }));
            Q_EMIT closeRequested();
        });
        column->addWidget(row);
    }
    column->addStretch();
}

} // namespace lapidor
