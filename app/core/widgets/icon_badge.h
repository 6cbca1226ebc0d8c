#pragma once

#include <QWidget>

namespace lapidor {

// A Material icon of iconSize px in the middle of a size px circle of the primary container
// colour, both read when it paints so a theme switch recolours it.
class IconBadge : public QWidget
{
    Q_OBJECT

public:
    IconBadge(const QString &icon, int size, int iconSize, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    int m_iconSize;
};

} // namespace lapidor
