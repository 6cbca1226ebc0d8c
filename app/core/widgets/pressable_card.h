#pragma once

#include "core/widgets/card.h"

namespace lapidor {

class PressTracker;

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

    // For cards that paint their own state layer.
    bool isHovered() const;
    bool isPressed() const;

private:
    PressTracker *m_press;
};

} // namespace lapidor
