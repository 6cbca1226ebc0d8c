#pragma once

#include <QPoint>
#include <QWidget>

class QVariantAnimation;

namespace lapidor {

// A row that a mouse drag towards the reading start removes: while dragged the content slides
// aside over a red ground with a white delete icon at its far end; let go past the threshold it
// slides out and asks for removal, otherwise it springs back. Clicks on the content pass as
// usual; keyboard users need another way (a remove button in the content).
class SwipeToRemove : public QWidget
{
    Q_OBJECT

public:
    // Takes the content over as its child.
    explicit SwipeToRemove(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The share of the width a drag must pass to remove (0.4 by default).
    void setThreshold(qreal fraction) { m_threshold = fraction; }
    qreal threshold() const { return m_threshold; }
    // How far the content is moved aside now, in pixels (0 or negative in a left-to-right row).
    int offset() const { return m_offset; }
    bool isDragging() const { return m_dragging; }
    // Puts the content back in place at once.
    void reset();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void removeRequested();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watch(QWidget *widget);
    void setOffset(int offset);
    void cancelPress(QObject *receiver, const QPointF &global);
    void finishDrag();
    // +1 where a drag to the right reveals the ground, -1 where a drag to the left does.
    int direction() const;

    QWidget *m_content;
    QVariantAnimation *m_slide;
    qreal m_threshold = 0.4;
    int m_offset = 0;
    QPoint m_pressAt; // global position of the press; null without one
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_cancelling = false;
};

} // namespace lapidor
