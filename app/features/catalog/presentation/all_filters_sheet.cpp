/*
 * Shows all the catalogue filters in one sheet and edits a draft of them held in its own members.
 * The constructor copies the current filters, builds the controls and starts to watch the
 * material, stone and price providers; the chips of the first two are rebuilt whenever their lists
 * change state. User actions alter the draft, and refresh writes the draft back into the controls.
 * The shared filters stay untouched until the draft is applied, which also asks for the sheet to
 * be closed.
 */
#include "features/catalog/presentation/all_filters_sheet.h"

#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/catalog_purposes.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/price_range_control.h"
#include "features/catalog/presentation/sheet_parts.h"
#include "features/catalog/presentation/sort_sheet_rows.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Lays its items out left to right, wrapping to a new line when the width runs out.
class WrapLayout final : public QLayout
{
public:
    // Placement works on the plain rectangle and never reads the margins, so they are set to zero.
    explicit WrapLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~WrapLayout() override
    {
        // The layout owns its items but not their widgets, which belong to the parent widget.
        // takeAt gives null once the list is empty, and that ends the loop.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which QLayout's callers expect as the end of
    // the items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // QList::takeAt needs a valid index, so the range is tested first and null returned
        // otherwise.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the real placement, so the height reported always fits the lines that
    // setGeometry will make for the same width.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        // The base class remembers the rectangle, which geometry() returns later.
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest minimum width and height among the items: the layout can shrink until its widest
    // item fills a line. The height needed for several lines comes from heightForWidth instead.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Returns the height used and moves the items only when apply is set. With a width of 200 and
    // items 90, 90 and 60 wide and 30 high, the first stands at 0 and the second at 98, ending at
    // 188. The third would run from 196 to 256, so it wraps to y = 38, and the height is 68.
    int place(const QRect &rect, bool apply) const
    {
        constexpr int gap = 8;
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : m_items) {
            const QSize hint = item->sizeHint();
            // The first test keeps an item wider than the whole line on the line it starts, with
            // no empty line above it. QRect::right() is x + width - 1, hence the + 1.
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + gap;
                lineHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + gap;
            // Items on a line may differ in height; the tallest decides where the next line
            // begins.
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

ThemedLabel *sectionHeading(const QString &text, QVBoxLayout *column, QWidget *parent)
{
    auto *heading = new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::DemiBold);
    column->addSpacing(8);
    column->addWidget(heading);
    return heading;
}

// A line for a list that is loading (with a small spinner) or failed.
QWidget *stateLine(const QString &name, ThemedLabel **label, QWidget *parent)
{
    // The label is made a direct child of this line, and the ring gets a fixed object name.
    // showMaterials and showStones depend on both: they reach the line through the label's
    // parentWidget() and the ring by its name.
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *ring = new ProgressRing(16, 2, line);
    ring->setObjectName(QStringLiteral("spinner"));
    row->addWidget(ring);
    *label = new ThemedLabel(&ColorScheme::onSurfaceVariant, line);
    (*label)->setObjectName(name);
    row->addWidget(*label, 1);
    return line;
}

void clearChips(QWidget *host)
{
    // findChildren returns a list of its own, so deleting while looping is fine. The chips are
    // deleted at once, not with deleteLater, so a refresh that follows cannot find old ones; the
    // layout drops their items by itself.
    for (Chip *chip : host->findChildren<Chip *>(Qt::FindDirectChildrenOnly))
        delete chip;
}

} // namespace

BottomSheet *AllFiltersSheet::open(QWidget *anchor, ProviderContainer &container)
{
    return openCatalogSheet(anchor, new AllFiltersSheet(container), 0.85);
}

AllFiltersSheet::AllFiltersSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    const CatalogFilters filters = container.read(catalogFiltersProvider);
    m_material = filters.material;
    // Repeated names are dropped because a click on a chip removes one occurrence only: a name
    // held twice would stay chosen after the click meant to clear it. The purposes below are
    // treated alike for the same reason.
    for (const QString &name : filters.stoneNames) {
        if (!m_stoneNames.contains(name))
            m_stoneNames.append(name);
    }
    m_priceRange = initialPriceRange(filters, sheetMaxPrice(container));
    // An unset filter and a false one both show as off.
    m_inStock = filters.inStock == true;
    for (const QString &purpose : filters.purposes) {
        if (!m_purposes.contains(purpose))
            m_purposes.append(purpose);
    }
    m_sortBy = filters.sortBy;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);
    QHBoxLayout *header = addSheetHeader(column, QStringLiteral("Все фильтры"), this);
    auto *resetTop = new QPushButton(QStringLiteral("Сбросить все"), this);
    resetTop->setObjectName(QStringLiteral("all-reset-top"));
    resetTop->setProperty("variant", QStringLiteral("text"));
    connect(resetTop, &QPushButton::clicked, this, &AllFiltersSheet::reset);
    header->addWidget(resetTop);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    auto *sections = new QVBoxLayout(page);
    sections->setContentsMargins(0, 0, 0, 8);
    sections->setSpacing(8);

    sectionHeading(QStringLiteral("Материал"), sections, page);
    // The label is handed back through the pointer argument, while the returned widget is the
    // whole line that goes into the column.
    QWidget *materialsState = stateLine(QStringLiteral("all-materials-state"), &m_materialsState, page);
    sections->addWidget(materialsState);
    // Stays empty until showMaterials fills it; the layout made on the next line installs itself
    // on this widget.
    m_materials = new QWidget(page);
    new WrapLayout(m_materials);
    sections->addWidget(m_materials);

    sectionHeading(QStringLiteral("Тип гранита"), sections, page);
    QWidget *stonesState = stateLine(QStringLiteral("all-stones-state"), &m_stonesState, page);
    sections->addWidget(stonesState);
    m_stones = new QWidget(page);
    new WrapLayout(m_stones);
    sections->addWidget(m_stones);

    sectionHeading(QStringLiteral("Цена"), sections, page);
    m_slider = new PriceRangeControl(page);
    connect(m_slider, &PriceRangeControl::rangeMoved, this, [this](const PriceRange &range) {
        m_priceRange = range;
        refresh();
    });
    sections->addWidget(m_slider);
    auto *prices = new QHBoxLayout;
    m_priceStart = new ThemedLabel(&ColorScheme::onSurfaceVariant, page);
    m_priceStart->setObjectName(QStringLiteral("all-price-start"));
    m_priceEnd = new ThemedLabel(&ColorScheme::onSurfaceVariant, page);
    m_priceEnd->setObjectName(QStringLiteral("all-price-end"));
    prices->addWidget(m_priceStart);
    prices->addStretch();
    prices->addWidget(m_priceEnd);
    sections->addLayout(prices);

    sectionHeading(QStringLiteral("Назначение"), sections, page);
    m_purposeChips = new QWidget(page);
    new WrapLayout(m_purposeChips);
    for (const CatalogPurpose &purpose : catalogPurposes()) {
        auto *chip = new Chip(purpose.text, Chip::Kind::Filter, m_purposeChips);
        chip->setObjectName(QStringLiteral("all-purpose-") + purpose.text);
        // The text is captured by value, because the loop's reference is gone by the time the chip
        // is clicked.
        connect(chip, &QAbstractButton::clicked, this, [this, text = purpose.text] {
            // Toggles the choice: removeOne gives false when the text was not in the list, and
            // then it is added.
            if (!m_purposes.removeOne(text))
                m_purposes.append(text);
            refresh();
        });
        m_purposeChips->layout()->addWidget(chip);
    }
    sections->addWidget(m_purposeChips);

    auto *inStockRow = new QHBoxLayout;
    inStockRow->addWidget(new ThemedLabel(QStringLiteral("Только в наличии"), &ColorScheme::onSurface, 16, page), 1);
    m_inStockSwitch = new Switch(page);
    m_inStockSwitch->setObjectName(QStringLiteral("all-in-stock"));
    m_inStockSwitch->setCheckable(true);
    m_inStockSwitch->setText(QStringLiteral("Только в наличии"));
    // No refresh is needed, as no other control depends on this choice. When refresh itself sets
    // the switch, toggled fires only on a change and writes back the value the draft already has.
    connect(m_inStockSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_inStock = on; });
    inStockRow->addWidget(m_inStockSwitch);
    sections->addSpacing(8);
    sections->addLayout(inStockRow);

    sectionHeading(QStringLiteral("Сортировка"), sections, page);
    // The rows are stored in the order of sortModeRows(), and refresh pairs the two by index, so
    // that function must give the same order and length at each call.
    for (const SortModeRow &mode : sortModeRows()) {
        auto *row = new SheetOptionRow(mode.text, page);
        row->setObjectName(QStringLiteral("all-sort-") + toWire(mode.mode));
        connect(row, &QAbstractButton::clicked, this, [this, mode = mode.mode] {
            m_sortBy = mode;
            refresh();
        });
        m_sortRows.append(row);
        sections->addWidget(row);
    }
    // Takes up spare height, so the sections stay together at the top of a tall sheet.
    sections->addStretch();
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *resetBottom = new QPushButton(QStringLiteral("Сбросить"), this);
    resetBottom->setObjectName(QStringLiteral("all-reset"));
    resetBottom->setProperty("variant", QStringLiteral("outlined"));
    connect(resetBottom, &QPushButton::clicked, this, &AllFiltersSheet::reset);
    auto *apply = new QPushButton(QStringLiteral("Применить"), this);
    apply->setObjectName(QStringLiteral("all-apply"));
    apply->setProperty("variant", QStringLiteral("filled"));
    connect(apply, &QPushButton::clicked, this, &AllFiltersSheet::apply);
    buttons->addWidget(resetBottom, 1);
    buttons->addWidget(apply, 1);
    column->addLayout(buttons);

    // The observers are registered last because their callbacks use the widgets made above, and
    // refresh reaches into the controls of each section.
    observe(this, m_container, catalogDistinctMaterialsProvider,
        [this](const AsyncValue<QStringList> &materials) { showMaterials(materials); });
    observe(this, m_container, catalogDistinctStoneNamesProvider,
        [this](const AsyncValue<QStringList> &stones) { showStones(stones); });
    // The new value is ignored here: refresh asks sheetMaxPrice again and rebuilds the slider's
    // scale from it.
    observe(this, m_container, catalogMaxPriceProvider, [this](const AsyncValue<double> &) { refresh(); });
    // Brings the controls in line with the draft, whether or not the lists have arrived yet.
    refresh();
}

// Old chips go in every case, then a list, an error or a wait is shown. The draft is not touched,
// so a chosen material survives a reload and its chip is checked again when the list returns.
void AllFiltersSheet::showMaterials(const AsyncValue<QStringList> &materials)
{
    clearChips(m_materials);
    QWidget *state = m_materialsState->parentWidget();
    // A value comes first: when there is one, the error state is not looked at and the whole state
    // line is hidden.
    if (const QStringList *names = materials.valueOrNull()) {
        state->hide();
        for (const QString &name : *names) {
            auto *chip = new Chip(name, Chip::Kind::Filter, m_materials);
            chip->setObjectName(QStringLiteral("all-material-") + name);
            connect(chip, &QAbstractButton::clicked, this, [this, name] {
                // At most one material is chosen: a click on the chosen one clears it, a click on
                // another replaces it. Refresh then unchecks the chip that lost its place.
                m_material = m_material == name ? std::nullopt : std::optional<QString>(name);
                refresh();
            });
            m_materials->layout()->addWidget(chip);
        }
        // The new chips know nothing of the draft yet; this marks the chosen one.
        refresh();
        return;
    }
    state->show();
    // On an error only the spinner disappears, and the line stays to carry the message.
    state->findChild<QWidget *>(QStringLiteral("spinner"))->setVisible(!materials.hasError());
    m_materialsState->setText(materials.hasError() ? QStringLiteral("Ошибка загрузки материалов")
                                                   : QStringLiteral("Загрузка материалов…"));
}

// Works like showMaterials, except that several stones can be chosen together, so the handler adds
// and removes names in a list instead of replacing a single value.
void AllFiltersSheet::showStones(const AsyncValue<QStringList> &stones)
{
    clearChips(m_stones);
    QWidget *state = m_stonesState->parentWidget();
    if (const QStringList *names = stones.valueOrNull()) {
        state->hide();
        for (const QString &name : *names) {
            auto *chip = new Chip(name, Chip::Kind::Filter, m_stones);
            chip->setObjectName(QStringLiteral("all-stone-") + name);
            connect(chip, &QAbstractButton::clicked, this, [this, name] {
                if (!m_stoneNames.removeOne(name))
                    m_stoneNames.append(name);
                refresh();
            });
            m_stones->layout()->addWidget(chip);
        }
        refresh();
        return;
    }
    state->show();
    state->findChild<QWidget *>(QStringLiteral("spinner"))->setVisible(!stones.hasError());
    m_stonesState->setText(stones.hasError() ? QStringLiteral("Ошибка загрузки типов камня")
                                             : QStringLiteral("Загрузка типов камня…"));
}

// Clears the draft only. The catalogue keeps its present filters until apply is pressed, so
// closing the sheet after a reset changes nothing there.
void AllFiltersSheet::reset()
{
    m_material.reset();
    m_stoneNames.clear();
    // No range means no choice of price; refresh gets the limits to show from the slider's scale.
    m_priceRange.reset();
    m_inStock = false;
    m_purposes.clear();
    m_sortBy = CatalogSortMode::popular;
    refresh();
}

// Copies in one direction, from the draft to the controls, and may run at any time after the
// widgets are built. Chips are found by their text, so it must stay equal to the name held in the
// draft. Before a list has arrived there are simply no chips to mark.
void AllFiltersSheet::refresh()
{
    // An empty optional equals no text, so without a chosen material every chip is unchecked.
    for (Chip *chip : m_materials->findChildren<Chip *>(Qt::FindDirectChildrenOnly))
        chip->setChecked(m_material == chip->text());
    for (Chip *chip : m_stones->findChildren<Chip *>(Qt::FindDirectChildrenOnly))
        chip->setChecked(m_stoneNames.contains(chip->text()));
    for (Chip *chip : m_purposeChips->findChildren<Chip *>(Qt::FindDirectChildrenOnly))
        chip->setChecked(m_purposes.contains(chip->text()));
    // Computed anew each time because the highest price can change while the sheet is open. The
    // range shown is derived from the draft and not stored back, so the user's own choice is kept
    // as it was.
    const PriceSliderScale scale = PriceSliderScale::forMaxPrice(sheetMaxPrice(m_container));
    const PriceRange shown = scale.effective(m_priceRange);
    // The scale goes first, as the range on the next line was worked out for it.
    m_slider->setScale(scale);
    m_slider->setRange(shown);
    m_priceStart->setText(priceLabel(shown.start));
    m_priceEnd->setText(priceLabel(shown.end));
    m_inStockSwitch->setChecked(m_inStock);
    const QList<SortModeRow> modes = sortModeRows();
    // The index is used in both lists, so m_sortRows must not be longer than the modes.
    for (qsizetype i = 0; i < m_sortRows.size(); ++i)
        m_sortRows.at(i)->setChecked(modes.at(i).mode == m_sortBy);
}

void AllFiltersSheet::apply()
{
    // Translated with the highest price known now, which may differ from the one the sheet was
    // opened with.
    const PriceBounds bounds = appliedPriceBounds(m_priceRange, sheetMaxPrice(m_container));
    const auto notifier = m_container.read(catalogFiltersProvider.notifier());
    const std::optional<QString> material = m_material;
    const bool inStock = m_inStock;
    // Starts from the notifier's state at this moment, not from the copy read when the sheet was
    // built. Material, prices and stock are passed as functions that may return nullopt, so a
    // cleared choice is written as no value. A switch that is off gives nullopt and not false: it
    // lifts the restriction and does not ask for goods out of stock.
    notifier->setState(notifier->state().copyWith({
        .stoneNames = m_stoneNames,
        .purposes = m_purposes,
        .sortBy = m_sortBy,
        .materialOrNull = [material] { return material; },
        .priceMinOrNull = [bounds] { return bounds.min; },
        .priceMaxOrNull = [bounds] { return bounds.max; },
        .inStockOrNull = [inStock] { return inStock ? std::optional<bool>(true) : std::nullopt; },
    }));
    // Emitted last, so the new filters are already in place when the sheet is asked to close.
    Q_EMIT closeRequested();
}

} // namespace lapidor
