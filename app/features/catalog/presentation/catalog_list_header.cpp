/*
 * Draws the head of the item list from state handed in by its owner and reports clicks back
 * through signals. setFilters() turns the filters into a row of chips, where each chip already
 * carries the filters that its click should bring, so a click just emits that ready value. The
 * widget does not apply a choice itself: the chips and the lit switch change when the owner
 * answers with setFilters() or setViewMode().
 */
#include "features/catalog/presentation/catalog_list_header.h"
#include "core/utils/money_text.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/chip.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/flow_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

const QString resetAllText = QStringLiteral("Сбросить все");

// Cuts toward zero before formatting, so 1500.9 reads 1500 and is not rounded up to 1501.
QString wholeNumber(double value)
{
    return formatMoneyWhole(std::trunc(value), QString());
}

// Makes the value for copyWith()'s nullable fields: such a field takes a function, so leaving it
// out keeps the old value, while a function that returns nothing clears it. A plain empty optional
// could not tell the two apart.
template<typename T>
std::function<std::optional<T>()> cleared()
{
    return [] { return std::optional<T>(); };
}

} // namespace

// With both bounds missing the text would be "от 0 BYN"; filterChips() asks for it just when at
// least one bound is set.
QString CatalogListHeader::priceChipText(std::optional<double> min, std::optional<double> max)
{
    const QString byn = QStringLiteral(" BYN");
    if (min && max)
        return wholeNumber(*min) + QStringLiteral(" – ") + wholeNumber(*max) + byn;
    if (max)
        return QStringLiteral("до ") + wholeNumber(*max) + byn;
    return QStringLiteral("от ") + wholeNumber(min.value_or(0)) + byn;
}

QList<CatalogListHeader::FilterChip> CatalogListHeader::filterChips(const CatalogFilters &filters)
{
    QList<FilterChip> chips;
    // Removal goes by value: with the names A and B, the chip for A carries the list with B alone,
    // and the other filters stay as they were.
    for (const QString &stone : filters.stoneNames) {
        QStringList rest = filters.stoneNames;
        rest.removeAll(stone);
        chips.append({ stone, filters.copyWith({ .stoneNames = rest }) });
    }
    if (filters.material)
        chips.append({ *filters.material,
            filters.copyWith({ .materialOrNull = cleared<QString>() }) });
    // The two bounds share one chip, so removing it clears both.
    if (filters.priceMin || filters.priceMax)
        chips.append({ priceChipText(filters.priceMin, filters.priceMax),
            filters.copyWith({ .priceMinOrNull = cleared<double>(),
                .priceMaxOrNull = cleared<double>() }) });
    for (const QString &purpose : filters.purposes) {
        QStringList rest = filters.purposes;
        rest.removeAll(purpose);
        chips.append({ purpose, filters.copyWith({ .purposes = rest }) });
    }
    // The optional is compared with true: unset and false both give no chip.
    if (filters.inStock == true)
        chips.append({ QStringLiteral("В наличии"),
            filters.copyWith({ .inStockOrNull = cleared<bool>() }) });
    return chips;
}

CatalogFilters CatalogListHeader::resetExtended(const CatalogFilters &filters)
{
    return filters.copyWith({ .stoneNames = QStringList(),
        .purposes = QStringList(),
        .sortBy = CatalogSortMode::popular,
        .materialOrNull = cleared<QString>(),
        .priceMinOrNull = cleared<double>(),
        .priceMaxOrNull = cleared<double>(),
        .inStockOrNull = cleared<bool>() });
}

CatalogListHeader::CatalogListHeader(QWidget *parent)
    : QWidget(parent)
    , m_chipArea(new QWidget(this))
    , m_flow(new FlowLayout(m_chipArea, 8, 8))
    , m_count(plainLabel(QString(), this))
    , m_grid(iconButton(QStringLiteral("grid_view"), QStringLiteral("Сетка"),
          QStringLiteral("catalog-view-grid"), this))
    , m_list(iconButton(QStringLiteral("view_list"), QStringLiteral("Список"),
          QStringLiteral("catalog-view-list"), this))
{
    setObjectName(QStringLiteral("catalog-list-header"));
    m_count->setObjectName(QStringLiteral("catalog-found"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 8, 0);
    column->setSpacing(4);
    column->addWidget(m_chipArea);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_count, 1);
    row->addWidget(m_grid);
    row->addWidget(m_list);
    column->addLayout(row);
    // Hidden until setFilters() adds a chip, so an empty chip area takes no room above the count.
    m_chipArea->hide();

    connect(m_grid, &QToolButton::clicked, this,
        [this] { Q_EMIT viewModeChosen(CatalogViewMode::grid); });
    connect(m_list, &QToolButton::clicked, this,
        [this] { Q_EMIT viewModeChosen(CatalogViewMode::list); });
    setTotal(0);
    paintSwitches();
}

void CatalogListHeader::setFilters(const CatalogFilters &filters)
{
    // m_filters starts empty, so the first call passes even for default filters; later calls with
    // equal filters leave the chips, and the focus on them, alone.
    if (m_filters == filters)
        return;
    m_filters = filters;
    // A chip may be the one whose click brought these filters: it goes after the click.
    for (Chip *chip : std::as_const(m_chips)) {
        // Out of the layout and hidden at once: deletion waits for the event loop, and until then
        // the old chips would be laid out beside the new ones.
        m_flow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    const QList<FilterChip> wanted
        = filters.activeExtendedFilterCount() > 0 ? filterChips(filters) : QList<FilterChip>();
    for (const FilterChip &entry : wanted) {
        auto *chip = new Chip(entry.text, Chip::Kind::Filter, m_chipArea);
        // The chip acts as a plain button: a click must not leave it checked.
        chip->setCheckable(false);
        chip->setIconName(QStringLiteral("close"));
        chip->setAccessibleName(QStringLiteral("Убрать фильтр: ") + entry.text);
        // A copy for the lambda, because entry and wanted are gone by the time of the click.
        const CatalogFilters without = entry.without;
        connect(chip, &Chip::clicked, this, [this, without] { Q_EMIT filtersChosen(without); });
        m_flow->addWidget(chip);
        m_chips.append(chip);
    }
    // Two stone names make two chips and a third for the reset. The reset chip joins m_chips too,
    // so chips() returns it and the next change of filters removes it.
    if (wanted.size() >= 2) {
        auto *reset = new Chip(resetAllText, Chip::Kind::Choice, m_chipArea);
        reset->setCheckable(false);
        reset->setIconName(QStringLiteral("clear_all"));
        const CatalogFilters cleaned = resetExtended(filters);
        connect(reset, &Chip::clicked, this, [this, cleaned] { Q_EMIT filtersChosen(cleaned); });
        m_flow->addWidget(reset);
        m_chips.append(reset);
    }
    m_chipArea->setVisible(!m_chips.isEmpty());
    updateGeometry();
}

void CatalogListHeader::setTotal(qint64 total)
{
    m_count->setText(QStringLiteral("Найдено: ≈") + QString::number(total));
}

QString CatalogListHeader::countText() const
{
    return m_count->text();
}

void CatalogListHeader::setViewMode(CatalogViewMode mode)
{
    m_mode = mode;
    paintSwitches();
}

// The colour is fixed when an icon is made, so both icons are made anew after a change of mode or
// palette.
void CatalogListHeader::paintSwitches()
{
    const ColorScheme &c = kit::colors();
    const QColor on = c.primary;
    const QColor off = c.onSurfaceVariant;
    m_grid->setIcon(materialIcon(QStringLiteral("grid_view"), 24,
        m_mode == CatalogViewMode::grid ? on : off));
    m_list->setIcon(materialIcon(QStringLiteral("view_list"), 24,
        m_mode == CatalogViewMode::list ? on : off));
}

void CatalogListHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintSwitches();
}

} // namespace lapidor
