/*
 * Lays out cards in a scrolling grid and makes them lazily from a factory. setContent, a resize
 * and scrolling all end in buildAhead, which appends cards in index order until one would start
 * too far below the view. tileRect derives each position from the index and the viewport width
 * alone, so cards can be placed or moved without consulting their neighbours. m_tiles holds the
 * cards for indices 0 up to its size, and its size is the next index to make.
 */
#include "features/templates/presentation/template_grid.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lapidor {

TemplateGrid::TemplateGrid(QWidget *parent)
    : QScrollArea(parent)
    , m_canvas(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_canvas->setAutoFillBackground(false);
    setWidget(m_canvas);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TemplateGrid::buildAhead);
}

void TemplateGrid::setContent(int count, TileFactory factory, int room)
{
    // deleteLater waits for the event loop, so a card may trigger its own replacement from a
    // signal handler.
    for (QWidget *tile : std::as_const(m_tiles))
        tile->deleteLater();
    m_tiles.clear();
    m_factory = std::move(factory);
    m_count = count;
    m_room = room;
    // Factory and count must be set by now, because moving the bar can run buildAhead at once.
    // Going to the top before relayout keeps an old, deep scroll position from building every card
    // above it.
    verticalScrollBar()->setValue(0);
    relayout();
}

int TemplateGrid::columnsFor(int width)
{
    const int usable = std::max(0, width - 2 * margin);
    return std::max(1, int(std::ceil(double(usable) / (maxTileWidth + spacing))));
}

int TemplateGrid::columns() const
{
    return columnsFor(viewport()->width());
}

// At width 1000 there are ceil(968 / 312) = 4 columns, each (1000 - 32 - 36) / 4 = 233 wide and
// 274.1 high. Index 5 is row 1, column 1, at x 261, y 302. Offsets are rounded from the exact
// product, so rounding errors don't add up over many rows.
QRect TemplateGrid::tileRect(int index) const
{
    const int width = viewport()->width();
    const int columns = columnsFor(width);
    const double tileWidth
        = std::max(1.0, (width - 2 * margin - spacing * (columns - 1)) / double(columns));
    const double tileHeight = tileWidth / aspectRatio;
    const int row = index / columns;
    const int column = index % columns;
    const int x = margin + int(std::lround(column * (tileWidth + spacing)));
    const int y = margin + int(std::lround(row * (tileHeight + spacing)));
    return { x, y, int(tileWidth), int(tileHeight) };
}

void TemplateGrid::relayout()
{
    const int rows = (m_count + columns() - 1) / columns();
    // QRect::bottom() is the last row of pixels inside the card, hence the + 1.
    const int bottom = m_count > 0 ? tileRect(m_count - 1).bottom() + 1 : margin;
    m_canvas->resize(viewport()->width(), (rows > 0 ? bottom : 0) + margin + m_room);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(tileRect(i));
    buildAhead();
}

void TemplateGrid::buildAhead()
{
    // With those 274.1 high cards and an 800 high view at the top, the limit is 1400: the row at
    // 1160 is built, the one at 1447 waits.
    const int limit = verticalScrollBar()->value() + viewport()->height() + aheadDistance;
    while (m_tiles.size() < m_count && m_factory) {
        const int index = int(m_tiles.size());
        const QRect rect = tileRect(index);
        if (rect.top() > limit)
            break;
        QWidget *tile = m_factory(index);
        // An empty widget takes the place of a null card, so list position and index stay equal.
        if (!tile)
            tile = new QWidget;
        // setParent hides a widget, so show() has to follow it.
        tile->setParent(m_canvas);
        tile->setGeometry(rect);
        tile->show();
        m_tiles.append(tile);
    }
}

void TemplateGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

} // namespace lapidor
