/*
 * Sets the heading's type and margins, and lets long text wrap instead of widening the column.
 */
#include "features/configurator/presentation/widgets/section_label.h"

namespace lapidor {

SectionLabel::SectionLabel(const QString &text, QWidget *parent)
    : ThemedLabel(text, &ColorScheme::onSurface, 14, parent, QFont::DemiBold)
{
    setContentsMargins(0, 14, 0, 2);
    setWordWrap(true);
}

} // namespace lapidor
