#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace lapidor {

// Tiles in rows, left to right: the column count comes from a rule given the grid's width,
// the tiles are `spacing` apart both ways and `aspectRatio` times as wide as they are high.
// Its height follows its width, so a scroll area around it scrolls the whole grid.
class TileGrid : public QWidget
{
    Q_OBJECT

public:
    using ColumnsRule = std::function<int(int width)>;

    TileGrid(ColumnsRule rule, int spacing, double aspectRatio, QWidget *parent = nullptr);

    // Takes the tiles; the ones shown before are deleted.
    void setTiles(const QList<QWidget *> &tiles);
    const QList<QWidget *> &tiles() const { return m_tiles; }
    int columns() const { return columnsAt(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsAt(int width) const;
    int tileHeightAt(int width, int columns) const;
    void relayout();

    ColumnsRule m_rule;
    int m_spacing;
    double m_aspectRatio;
    QList<QWidget *> m_tiles;
};

} // namespace lapidor
