#pragma once

#include "core/widgets/card.h"

namespace lapidor {

// A card that opens something: it takes focus and is activated by a click, Enter or Space;
// hover and press lay the state layer over it.
class PressableCard : public Card
{
    Q_OBJECT

public:
    explicit PressableCard(QWidget *parent = nullptr, Look look = Look::Outlined);

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace lapidor
