#include "features/training/presentation/training_page_parts.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/themed_label.h"

#include <QPushButton>

namespace lapidor {

ThemedLabel *pageErrorLabel(const QString &name, QWidget *parent)
{
    auto *label = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, parent);
    label->setTone(kit::negativeColor);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 0, 12);
    return label;
}

QPushButton *filledButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace lapidor
