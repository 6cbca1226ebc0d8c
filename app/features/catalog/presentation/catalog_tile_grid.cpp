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

int tileWidthFor(int width, int columns)
{
    return std::max(0, (width - CatalogTileGrid::spacing * (columns - 1)) / columns);
}

int tileHeightFor(int tileWidth)
{
    return int(std::lround(tileWidth / CatalogTileGrid::aspectRatio));
}

} // namespace

CatalogTileGrid::CatalogTileGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-tile-grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CatalogTileGrid::setTiles(const QList<QWidget *> &tiles)
{
    qDeleteAll(m_tiles);
    m_tiles = tiles;
    for (QWidget *tile : m_tiles) {
        tile->setParent(this);
        tile->show();
    }
    // Tab goes through the tiles in reading order.
    for (int i = 1; i < m_tiles.size(); ++i)
        setTabOrder(m_tiles[i - 1], m_tiles[i]);
    relayout();
    updateGeometry();
}

int CatalogTileGrid::columnsFor(int width)
{
    // As many columns as it takes so that no tile is wider than the maximum.
    return std::max(1, int(std::ceil(double(width + spacing) / double(maxTileWidth + spacing))));
}

int CatalogTileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    const int tileHeight = tileHeightFor(tileWidthFor(width, columns));
    return rows * tileHeight + (rows - 1) * spacing;
}

QSize CatalogTileGrid::sizeHint() const
{
    const int width = 3 * maxTileWidth + 2 * spacing;
    return QSize(width, heightForWidth(width));
}

QSize CatalogTileGrid::minimumSizeHint() const
{
    return QSize(0, 0);
}

void CatalogTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    // The scroll area sizes its content from the minimum height.
    const int wanted = heightForWidth(width());
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
}

void CatalogTileGrid::relayout()
{
    if (m_tiles.isEmpty())
        return;
    const int columns = columnsFor(width());
    const int tileWidth = tileWidthFor(width(), columns);
    const int tileHeight = tileHeightFor(tileWidth);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_tiles[i]->setGeometry(column * (tileWidth + spacing), row * (tileHeight + spacing),
            tileWidth, tileHeight);
    }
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
    m_allItems->hide();
    connect(m_allItems, &QPushButton::clicked, this, &CatalogGridPage::allItemsRequested);
    column->addWidget(m_allItems);
    column->addStretch();
    setWidget(content);
}

void CatalogGridPage::setAllItemsText(const QString &text)
{
    m_allItems->setText(text);
    m_allItems->setVisible(!text.isEmpty());
}

} // namespace lapidor
