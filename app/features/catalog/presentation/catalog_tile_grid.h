#pragma once

#include "core/widgets/tile_grid.h"

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ThemedLabel;

// Lays its tiles out in rows: as many columns as it takes to keep tiles at most 220 wide,
// 12 apart both ways, each tile 1.05 times as wide as it is high.
class CatalogTileGrid : public TileGrid
{
    Q_OBJECT

public:
    static constexpr int maxTileWidth = 220;
    static constexpr int spacing = 12;
    static constexpr double aspectRatio = 1.05;

    explicit CatalogTileGrid(QWidget *parent = nullptr);

    static int columnsFor(int width);

    QSize sizeHint() const override;
};

// A page of the catalogue screen in category mode: a heading, a grid of tiles and, for a
// category, the full-width button that opens all its items; 96 px of room below, clear of the
// floating buttons. Scrolls vertically.
//
// Object names: "catalog-grid-heading", "catalog-tile-grid", "catalog-all-items".
class CatalogGridPage : public QScrollArea
{
    Q_OBJECT

public:
    CatalogGridPage(const QString &objectName, const QString &heading, QWidget *parent = nullptr);

    CatalogTileGrid *grid() const { return m_grid; }
    // The "all items" button: shown with text when it is not empty, else hidden.
    void setAllItemsText(const QString &text);
    QPushButton *allItemsButton() const { return m_allItems; }

Q_SIGNALS:
    void allItemsRequested();

private:
    ThemedLabel *m_heading = nullptr;
    CatalogTileGrid *m_grid = nullptr;
    QPushButton *m_allItems = nullptr;
};

} // namespace lapidor
