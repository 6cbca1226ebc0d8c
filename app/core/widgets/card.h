#pragma once

#include <QColor>
#include <QFrame>

namespace lapidor {

// A card: a surface with 12 px corners and 16 px padding around its layout. Outlined (in the
// outline-variant colour) by default, or filled with the raised surface colour.
class Card : public QFrame
{
    Q_OBJECT

public:
    enum class Look { Outlined, Filled };

    explicit Card(QWidget *parent = nullptr, Look look = Look::Outlined);

    Look look() const { return m_look; }

    // A colour outside the roles laid over the surface at that opacity (kit::pendingColor at
    // 12 % marks a card that asks for attention); null clears it. Read when it paints.
    using Tone = QColor (*)();
    void setTint(Tone tone, qreal opacity = 0.12);
    Tone tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    Tone m_tint = nullptr;
    qreal m_tintOpacity = 0.12;
};

} // namespace lapidor
