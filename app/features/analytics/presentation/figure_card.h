#pragma once

#include "core/widgets/card.h"

#include <QColor>

class QLabel;

namespace lapidor {

class ElidedLabel;

// One key figure: icon and title, the value in large bold type, an optional subtitle.
class FigureCard : public Card
{
    Q_OBJECT

public:
    FigureCard(const QString &icon, const QColor &color, const QString &title,
        const QString &value, const QString &subtitle, QWidget *parent = nullptr);

    void setValue(const QString &value);

private:
    ElidedLabel *m_value = nullptr;
};

} // namespace lapidor
