#pragma once

#include <QWidget>

namespace lapidor {

class BottomSheet;
class ProviderContainer;

// The sort order of the catalogue list: one row per sort mode, the current one checked.
// Choosing a row sets that mode in the catalogue filters (nothing else changes) and asks to
// close at once; there is no apply button.
//
// Object names: "sort-<mode>" for the rows (sort-popular, sort-priceAsc, ...).
class SortSheet : public QWidget
{
    Q_OBJECT

public:
    explicit SortSheet(ProviderContainer &container, QWidget *parent = nullptr);

    // Opens the sheet in a bottom sheet over the anchor's window; it closes itself.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container);

Q_SIGNALS:
    void closeRequested();
};

} // namespace lapidor
