#pragma once

#include <QAbstractButton>
#include <QColor>

namespace lapidor {

// The small round buttons over an item's picture: a circle (black at 35 % opacity, or the
// primary colour while active) with a white icon. The accessible name is its label and says
// what a press does.
class CardRoundButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int diameter = 30;

    explicit CardRoundButton(QWidget *parent = nullptr);

    void setIconName(const QString &name, int iconSize = 16);
    QString iconName() const { return m_icon; }
    // An icon colour other than white (the red heart); invalid for white.
    void setIconColor(const QColor &color);
    // Drawn in the primary colour.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setLabel(const QString &label);
    // How dark the circle is while not active (0.35 by default).
    void setCircleOpacity(qreal opacity);

    QSize sizeHint() const override { return { diameter, diameter }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_iconSize = 16;
    QColor m_iconColor;
    bool m_active = false;
    qreal m_circleOpacity = 0.35;
};

} // namespace lapidor
