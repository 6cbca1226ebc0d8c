/*
 * Paints a group heading and a 1 px line by hand. Both ask for their colours at each paint instead
 * of storing them. The heading measures and draws with the same derived font, which keeps the size
 * hint true to what appears.
 */
#include "core/widgets/section_header.h"

#include "core/theme/kit_colors.h"
#include "core/utils/display_text.h"

#include <QPainter>

namespace lapidor {

namespace {

// The copy changes only size and weight, so the family stays the widget's own.
QFont headerFont(QFont font)
{
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

SectionHeader::SectionHeader(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(displayText(text))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

void SectionHeader::setText(const QString &text)
{
    m_text = displayText(text);
    setAccessibleName(m_text);
    update();
}

QSize SectionHeader::sizeHint() const
{
    // The 32 is the 16 px that paintEvent() leaves on either side: a text 100 px wide asks for 132
    // by 40.
    return { QFontMetrics(headerFont(font())).horizontalAdvance(m_text) + 32, 40 };
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(headerFont(font()));
    painter.setPen(isEnabled() ? kit::colors().primary
                               : kit::withAlpha(kit::colors().onSurface, kit::disabledContentOpacity));
    const QRect area = rect().adjusted(16, 0, -16, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(m_text, Qt::ElideRight, area.width()));
}

Divider::Divider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::colors().outlineVariant);
}

} // namespace lapidor
