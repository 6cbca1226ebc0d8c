#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace lapidor {

// A Material icon painted in a colour read when it paints (so a theme switch recolours it).
class TintedIcon : public QWidget
{
    Q_OBJECT

public:
    using Tone = QColor (*)();

    TintedIcon(const QString &name, Tone tone, int size, QWidget *parent = nullptr);

    void setIcon(const QString &name, Tone tone);
    void setIconSize(int size);
    QString iconName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    Tone m_tone;
    int m_size;
};

} // namespace lapidor
