/*
 * Takes the shared icon button and pins its size, so that a row's layout can neither stretch nor
 * squeeze it.
 */
#include "features/configurator/presentation/widgets/compact_icon_button.h"

#include "core/widgets/widget_helpers.h"

#include <QToolButton>

namespace lapidor {

QToolButton *compactIconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent)
{
    QToolButton *button = iconButton(icon, tooltip, name, parent);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(32, 32);
    return button;
}

} // namespace lapidor
