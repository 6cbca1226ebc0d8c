#pragma once

#include <QObject>

class QWidget;

namespace lapidor {

// Makes a widget open something: a left click that ends inside it, Enter or Space emit
// activated(). It follows hover and press for the widget's state layer and repaints it when they
// change. The widget keeps focus and cursor to itself.
class PressTracker : public QObject
{
    Q_OBJECT

public:
    // repeatActivates: whether a held Enter or Space fires again on each repeat.
    explicit PressTracker(QWidget *widget, bool repeatActivates = true);

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

Q_SIGNALS:
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    bool m_repeatActivates;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace lapidor
