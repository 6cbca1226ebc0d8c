#pragma once

#include <QColor>
#include <QFrame>

namespace lapidor {

// One key figure: icon and title, the value in large bold type, an optional subtitle.
class FigureCard : public QFrame
{
    Q_OBJECT

public:
    FigureCard(const QString &icon, const QColor &color, const QString &title,
        const QString &value, const QString &subtitle, QWidget *parent = nullptr);
};

} // namespace lapidor
