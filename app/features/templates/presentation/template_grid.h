#pragma once

#include <QList>
#include <QScrollArea>

#include <functional>

namespace lapidor {

// The library's grid: as many columns as keep cards at most 300 wide, 12 apart both ways, each
// card 0.85 times as wide as it is high. Cards are made only as they come near the view, so a
// long library costs no more than the screenful shown.
class TemplateGrid : public QScrollArea
{
    Q_OBJECT

public:
    using TileFactory = std::function<QWidget *(int index)>;

    static constexpr int maxTileWidth = 300;
    static constexpr int spacing = 12;
    static constexpr double aspectRatio = 0.85;
    static constexpr int margin = 16;
    static constexpr int aheadDistance = 600;

    explicit TemplateGrid(QWidget *parent = nullptr);

    // Replaces the cards: count of them, made by factory in index order; room px below the last.
    void setContent(int count, TileFactory factory, int room = 0);

    static int columnsFor(int width);
    int columns() const;
    int itemCount() const { return m_count; }
    // The cards made so far, in index order.
    const QList<QWidget *> &tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void buildAhead();
    QRect tileRect(int index) const;

    QWidget *m_canvas;
    TileFactory m_factory;
    QList<QWidget *> m_tiles;
    int m_count = 0;
    int m_room = 0;
};

} // namespace lapidor
