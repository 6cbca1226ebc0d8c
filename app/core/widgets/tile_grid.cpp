/*
 * Places widgets in a grid by hand, without a QLayout. The rule turns a width into a column count,
 * the width left after the gaps is shared equally, and the aspect ratio gives the tile height. New
 * tiles and resizes both lead to relayout, which also sets the grid's minimum height.
 */
#include "core/widgets/tile_grid.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace lapidor {

TileGrid::TileGrid(ColumnsRule rule, int spacing, double aspectRatio, QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(rule))
    , m_spacing(spacing)
    , m_aspectRatio(aspectRatio)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::setTiles(const QList<QWidget *> &tiles)
{
    // The old tiles are deleted before the new list is taken, so the new list must not hold any of
    // them.
    qDeleteAll(m_tiles);
    m_tiles = tiles;
    for (QWidget *tile : std::as_const(m_tiles)) {
        tile->setParent(this);
        tile->show();
    }
    // Tab goes through the tiles in reading order.
    for (int i = 1; i < m_tiles.size(); ++i)
        setTabOrder(m_tiles[i - 1], m_tiles[i]);
    relayout();
    updateGeometry();
}

int TileGrid::columnsAt(int width) const
{
    // At least one column, since the callers divide by this.
    return std::max(1, m_rule(width));
}

int TileGrid::tileHeightAt(int width, int columns) const
{
    // Width 410 with 3 columns and a spacing of 8 gives (410 - 16) / 3 = 131; the spare pixel
    // stays at the right. At an aspect ratio of 0.75 the height is 175. Gaps wider than the grid
    // give 0, not a negative width.
    const int tileWidth = std::max(0, (width - m_spacing * (columns - 1)) / columns);
    return int(std::lround(tileWidth / m_aspectRatio));
}

int TileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = columnsAt(width);
    // Rounds up, so a part-filled row counts: 7 tiles in 3 columns take (7 + 2) / 3 = 3 rows.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * tileHeightAt(width, columns) + (rows - 1) * m_spacing;
}

QSize TileGrid::sizeHint() const
{
    return QSize(width(), heightForWidth(width()));
}

QSize TileGrid::minimumSizeHint() const
{
    return QSize(0, 0);
}

void TileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TileGrid::relayout()
{
    // The scroll area sizes its content from the minimum height.
    const int wanted = heightForWidth(width());
    // Raising the minimum can resize the grid and run relayout again; the check ends that, as the
    // width is the same.
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
    if (m_tiles.isEmpty())
        return;
    const int columns = columnsAt(width());
    const int tileWidth = std::max(0, (width() - m_spacing * (columns - 1)) / columns);
    const int tileHeight = tileHeightAt(width(), columns);
    for (int i = 0; i < m_tiles.size(); ++i) {
        // With the numbers above, tile 4 is in row 1, column 1, at x = 139 and y = 183.
        const int row = i / columns;
        const int column = i % columns;
        m_tiles[i]->setGeometry(column * (tileWidth + m_spacing), row * (tileHeight + m_spacing),
            tileWidth, tileHeight);
    }
}

} // namespace lapidor
