/*
 * Draws the filter chips and keeps them in step with the catalogue filters. State comes in through
 * the observed provider, which calls showFilters to set labels, counts and highlights. Clicks go
 * out as sheetRequested, and the bar handles its own signal by opening the matching sheet, so
 * other listeners need not open one. In the chip, sizeHint and paintEvent each add up the widths
 * of icon, text, badge and arrow, so a change to one needs the same change in the other.
 */
#include "features/catalog/presentation/filter_chip_bar.h"

#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "features/catalog/presentation/all_filters_sheet.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/granite_filter_sheet.h"
#include "features/catalog/presentation/price_filter_sheet.h"
#include "features/catalog/presentation/purpose_filter_sheet.h"
#include "features/catalog/presentation/sort_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace lapidor {

namespace {

constexpr int chipHeight = 32;
constexpr int chipIconSize = 18;

QFont chipFont(QFont font)
{
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

QFont badgeFont(QFont font)
{
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

// The popular order counts as "not sorted": it gets the plain heading here and no highlight in
// showFilters. The empty string is reached only by a value outside the enumerators.
QString sortLabel(CatalogSortMode mode)
{
    switch (mode) {
    case CatalogSortMode::popular:
        return QStringLiteral("Сортировка");
    case CatalogSortMode::priceAsc:
        return QStringLiteral("Цена ↑");
    case CatalogSortMode::priceDesc:
        return QStringLiteral("Цена ↓");
    case CatalogSortMode::newest:
        return QStringLiteral("Новые");
    }
    return {};
}

// A count on a pill of the primary colour in white.
void paintCountBadge(QPainter &painter, const QRectF &pill, int count, const QFont &font)
{
    QPainterPath path;
    // A radius of half the height makes both ends full half-circles.
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(path, kit::colors().primary);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, QString::number(count));
}

// The digits plus 5 px on either side, but at least 18 so that a single digit sits in a circle on
// the 18 px high pill. A 7 px digit gives 17, raised to 18; two digits 14 px wide give 24.
int badgeWidth(const QFont &font, int count)
{
    return std::max(18, QFontMetrics(font).horizontalAdvance(QString::number(count)) + 10);
}

} // namespace

FilterBarChip::FilterBarChip(const QString &text, Kind kind, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The same radius as the rounded outline in paintEvent.
    setProperty("kitShapeRadius", 8);
    setCursor(Qt::PointingHandCursor);
}

void FilterBarChip::setIconName(const QString &materialName)
{
    m_icon = materialName;
    updateGeometry();
    update();
}

void FilterBarChip::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // The badge takes up room in sizeHint, so a new count can change the chip's width as well as
    // its look.
    updateGeometry();
    update();
}

void FilterBarChip::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // The highlight is colour alone, so assistive tools are told of it in words. No updateGeometry
    // is needed, since sizeHint does not depend on the highlight.
    setAccessibleDescription(highlighted ? QStringLiteral("включён") : QString());
    update();
}

void FilterBarChip::setLabel(const QString &text)
{
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

// With a 50 px label and no icon, a filter chip is 12 + 50 + 12 + 18 = 92 wide; a count with an 18
// px badge adds 6 + 18, giving 116. The action chip has no arrow and needs just 6 px more for its
// badge, which overlaps the icon.
QSize FilterBarChip::sizeHint() const
{
    int width = 12 + QFontMetrics(chipFont(font())).horizontalAdvance(text()) + 12;
    if (!m_icon.isEmpty())
        width += chipIconSize + 8 + (m_kind == Kind::Action && m_count > 0 ? 6 : 0);
    if (m_kind == Kind::Filter) {
        if (m_count > 0)
            width += 6 + badgeWidth(badgeFont(font()), m_count);
        width += chipIconSize; // drop-down arrow
    }
    return { width, chipHeight };
}

void FilterBarChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    if (m_highlighted) {
        painter.fillPath(path, c.secondaryContainer);
    } else {
        painter.setPen(QPen(c.outline, 1));
        painter.drawPath(path);
    }
    // The label colour is also the base of the hover, press and focus layers below. Press replaces
    // hover, while focus is laid on top of either.
    const QColor content = m_highlighted ? c.onSecondaryContainer : c.onSurfaceVariant;
    if (isDown() || underMouse())
        painter.fillPath(path, kit::withAlpha(content, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
    if (hasFocus())
        painter.fillPath(path, kit::withAlpha(content, kit::focusOpacity));

    // showFilters never highlights the action chip, so its count is what turns its icon to the
    // primary colour.
    const bool primaryIcons = m_highlighted || (m_kind == Kind::Action && m_count > 0);
    const QColor iconColour = primaryIcons ? c.primary : content;
    int x = 12;
    if (!m_icon.isEmpty()) {
        // The icon starts 4 px inside the 12 px text margin: it covers 8 to 26, and the label
        // follows at 12 + 18 + 4 = 34.
        const QRect icon(x - 4, (height() - chipIconSize) / 2, chipIconSize, chipIconSize);
        materialIcon(m_icon, chipIconSize, iconColour).paint(&painter, icon);
        if (m_kind == Kind::Action && m_count > 0) {
            const QFont font = badgeFont(this->font());
            const int w = std::max(14, QFontMetrics(font).horizontalAdvance(QString::number(m_count)) + 6);
            // The pill is centred 2 px right of the icon's last pixel column and stands 5 px above
            // its top. At 14 px wide it spans 20 to 34, which is why the label moves on by 6, to
            // 40.
            paintCountBadge(painter, QRectF(icon.right() - w / 2.0 + 2, icon.top() - 5, w, 14), m_count, font);
            x += 6;
        }
        x += chipIconSize + 4;
    }
    painter.setFont(chipFont(font()));
    painter.setPen(content);
    const int textWidth = painter.fontMetrics().horizontalAdvance(text());
    // The 2 px of slack keep the last glyph from being clipped where its ink reaches past its
    // advance.
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth;
    if (m_kind == Kind::Filter) {
        if (m_count > 0) {
            const QFont font = badgeFont(this->font());
            const int w = badgeWidth(font, m_count);
            paintCountBadge(painter, QRectF(x + 6, (height() - 18) / 2.0, w, 18), m_count, font);
            x += 6 + w;
        }
        const QRect arrow(x, (height() - chipIconSize) / 2, chipIconSize, chipIconSize);
        materialIcon(QStringLiteral("arrow_drop_down"), chipIconSize, iconColour).paint(&painter, arrow);
    }
}

FilterChipBar::FilterChipBar(ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    // The 32 px chip height plus the row's 6 px margins above and below.
    setFixedHeight(44);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row fills the view when there is room, with the closing stretch holding the chips at the
    // left. In a narrow window it scrolls instead, because the chips' minimum size equals their
    // size hint and the layout cannot squeeze them.
    scroll->setWidgetResizable(true);
    auto *row = new QWidget;
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(16, 6, 16, 6);
    chips->setSpacing(8);
    // The outer lambda works on constructor locals by reference; the click handler outlives them
    // and so captures sheet by value.
    const auto add = [&](const QString &text, FilterBarChip::Kind kind, const QString &name, Sheet sheet) {
        auto *chip = new FilterBarChip(text, kind, row);
        chip->setObjectName(name);
        connect(chip, &QAbstractButton::clicked, this, [this, sheet] { Q_EMIT sheetRequested(sheet); });
        chips->addWidget(chip);
        return chip;
    };
    m_granite = add(QStringLiteral("Гранит"), FilterBarChip::Kind::Filter, QStringLiteral("chip-granite"), Sheet::granite);
    m_price = add(QStringLiteral("Цена"), FilterBarChip::Kind::Filter, QStringLiteral("chip-price"), Sheet::price);
    m_purpose = add(QStringLiteral("Назначение"), FilterBarChip::Kind::Filter, QStringLiteral("chip-purpose"), Sheet::purpose);
    m_sort = add(sortLabel(CatalogSortMode::popular), FilterBarChip::Kind::Filter, QStringLiteral("chip-sort"), Sheet::sort);
    m_sort->setIconName(QStringLiteral("sort"));
    m_more = add(QStringLiteral("Ещё"), FilterBarChip::Kind::Action, QStringLiteral("chip-more"), Sheet::all);
    m_more->setIconName(QStringLiteral("tune"));
    chips->addStretch();
    scroll->setWidget(row);
    outer->addWidget(scroll);

    // The container is held by reference, so it must outlive the bar.
    connect(this, &FilterChipBar::sheetRequested, this, [this, &container](Sheet sheet) {
        switch (sheet) {
        case Sheet::granite:
            GraniteFilterSheet::open(this, container);
            break;
        case Sheet::price:
            PriceFilterSheet::open(this, container);
            break;
        case Sheet::purpose:
            PurposeFilterSheet::open(this, container);
            break;
        case Sheet::sort:
            SortSheet::open(this, container);
            break;
        case Sheet::all:
            AllFiltersSheet::open(this, container);
            break;
        }
    });
    // Registered after the chips exist, because showFilters uses all five pointers without
    // checking them.
    observe(this, container, catalogFiltersProvider, [this](const CatalogFilters &filters) { showFilters(filters); });
}

FilterBarChip *FilterChipBar::chip(Sheet sheet) const
{
    switch (sheet) {
    case Sheet::granite:
        return m_granite;
    case Sheet::price:
        return m_price;
    case Sheet::purpose:
        return m_purpose;
    case Sheet::sort:
        return m_sort;
    case Sheet::all:
        return m_more;
    }
    return nullptr;
}

void FilterChipBar::showFilters(const CatalogFilters &filters)
{
    // A single choice is already told by the highlight, so 0 and 1 give no badge and 2 is the
    // first number shown.
    const auto countOf = [](qsizetype n) { return n >= 2 ? int(n) : 0; };
    m_granite->setHighlighted(!filters.stoneNames.isEmpty());
    m_granite->setCount(countOf(filters.stoneNames.size()));
    // Either bound alone is enough to highlight the price chip. It gets no count.
    m_price->setHighlighted(filters.priceMin.has_value() || filters.priceMax.has_value());
    m_purpose->setHighlighted(!filters.purposes.isEmpty());
    m_purpose->setCount(countOf(filters.purposes.size()));
    m_sort->setLabel(sortLabel(filters.sortBy));
    m_sort->setHighlighted(filters.sortBy != CatalogSortMode::popular);
    m_more->setCount(filters.totalActiveFilterCount());
}

} // namespace lapidor
