#pragma once

#include <QStringList>
#include <QWidget>

namespace lapidor {

// A row of two to five segments, one of them chosen: 40 px high, fully rounded ends, the
// chosen one filled and checked. It takes focus; Left and Right move the choice, a click
// chooses.
class SegmentedButton : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedButton(const QStringList &segments, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QStringList segments() const { return m_segments; }
    // Material icon names, one a segment, drawn before the label of a segment not chosen (the
    // chosen one shows its check mark).
    void setIcons(const QStringList &icons);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF segmentRect(int index) const;
    int indexAt(const QPoint &point) const;

    QStringList m_segments;
    QStringList m_icons;
    int m_current = 0;
};

} // namespace lapidor
