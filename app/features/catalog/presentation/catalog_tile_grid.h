#pragma once

#include <QList>
#include <QScrollArea>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ThemedLabel;

// Lays its tiles out in rows: as many columns as it takes to keep tiles at most 220 wide,
// 12 apart both ways, each tile 1.05 times as wide as it is high.
class CatalogTileGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxTileWidth = 220;
    static constexpr int spacing = 12;
    static constexpr double aspectRatio = 1.05;

    explicit CatalogTileGrid(QWidget *parent = nullptr);

    // Takes the tiles; the ones shown before are deleted.
    void setTiles(const QList<QWidget *> &tiles);
    const QList<QWidget *> &tiles() const { return m_tiles; }

    static int columnsFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QList<QWidget *> m_tiles;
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
