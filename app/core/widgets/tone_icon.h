#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace lapidor {

// A Material icon in a colour of the theme of the moment, read when it paints, so a theme
// switch recolours it.
class ToneIcon : public QWidget
{
    Q_OBJECT

public:
    ToneIcon(const QString &name, int size, std::function<QColor()> tone, QWidget *parent);

    QString iconName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    std::function<QColor()> m_tone;
};

} // namespace lapidor
