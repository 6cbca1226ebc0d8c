/*
 * Gives a tile grid its column rule and builds the scrolling page around it. The page stacks
 * heading, grid and button in one content widget; tiles are reached through grid(), and a click on
 * the button leaves the page as allItemsRequested.
 */
#include "features/catalog/presentation/catalog_tile_grid.h"

#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QFrame>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

constexpr int pageMargin = 16;
constexpr int roomBelow = 96;

} // namespace

CatalogTileGrid::CatalogTileGrid(QWidget *parent)
    : TileGrid(&CatalogTileGrid::columnsFor, spacing, aspectRatio, parent)
{
    setObjectName(QStringLiteral("catalog-tile-grid"));
}

// With one spacing added to both sides, the count is (width + 12) / (220 + 12), rounded up. A
// width of 684 gives 696 / 232 = 3 columns; 685 already gives 4 narrower ones. The lower bound of
// 1 covers a zero or negative width.
int CatalogTileGrid::columnsFor(int width)
{
    // As many columns as it takes so that no tile is wider than the maximum.
    return std::max(1, int(std::ceil(double(width + spacing) / double(maxTileWidth + spacing))));
}

QSize CatalogTileGrid::sizeHint() const
{
    // 3 * 220 + 2 * 12 = 684, the largest width at which columnsFor still answers three.
    const int width = 3 * maxTileWidth + 2 * spacing;
    return QSize(width, heightForWidth(width));
}

CatalogGridPage::CatalogGridPage(const QString &objectName, const QString &heading, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(objectName);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(pageMargin, 8, pageMargin, roomBelow);
    column->setSpacing(12);
    m_heading = new ThemedLabel(heading, &ColorScheme::onSurface, 18, content, QFont::DemiBold);
    m_heading->setObjectName(QStringLiteral("catalog-grid-heading"));
    column->addWidget(m_heading);
    m_grid = new CatalogTileGrid(content);
    column->addWidget(m_grid);
    m_allItems = new QPushButton(content);
    m_allItems->setObjectName(QStringLiteral("catalog-all-items"));
    m_allItems->setProperty("kitFullWidthButtons", true);
    m_allItems->setProperty("variant", QStringLiteral("outlined"));
    m_allItems->setIcon(materialIcon(QStringLiteral("grid_view")));
    m_allItems->setFixedHeight(48);
    // Stays hidden until setAllItemsText brings a text.
    m_allItems->hide();
    connect(m_allItems, &QPushButton::clicked, this, &CatalogGridPage::allItemsRequested);
    column->addWidget(m_allItems);
    // Takes up spare height, so that a short page keeps its content at the top.
    column->addStretch();
    setWidget(content);
}

void CatalogGridPage::setAllItemsText(const QString &text)
{
    m_allItems->setText(text);
    m_allItems->setVisible(!text.isEmpty());
}

} // namespace lapidor
