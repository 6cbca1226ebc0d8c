#pragma once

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

} // namespace lapidor
