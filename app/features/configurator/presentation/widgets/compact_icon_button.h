#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace lapidor {

// The small icon button of the configurator's list rows (quantity steps, reset, remove): an
// 18 px icon on a 32 px square; the tooltip is also its accessible name.
QToolButton *compactIconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent);

} // namespace lapidor
