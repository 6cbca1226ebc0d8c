#pragma once

#include <QScrollArea>

class QHBoxLayout;

namespace lapidor {

// A row of items that scrolls sideways without a visible bar: the wheel (either direction)
// moves it while it has room to move, and keyboard focus entering an item, or moving to the
// next one with the arrow keys, brings that item into view. The row keeps a margin around the
// items so their focus ring is not cut off.
class HorizontalStrip : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int ringMargin = 6;

    // rowHeight: the height of the items' row, margins not included.
    HorizontalStrip(int rowHeight, int spacing, QWidget *parent = nullptr);

    // Adds an item at the end of the row; it takes part in arrow-key navigation when it
    // takes focus.
    void addItem(QWidget *item);
    // Removes and deletes every item.
    void clear();
    QList<QWidget *> items() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_row;
    QHBoxLayout *m_layout;
};

} // namespace lapidor
