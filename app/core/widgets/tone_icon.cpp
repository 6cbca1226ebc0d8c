/*
 * Paints an icon in a fixed square, calling the stored function for its colour on each paint, so
 * whatever that function captures must outlive the widget.
 */
#include "core/widgets/tone_icon.h"

#include "core/theme/material_icons.h"

#include <QPainter>

namespace lapidor {

ToneIcon::ToneIcon(const QString &name, int size, std::function<QColor()> tone, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_tone(std::move(tone))
{
    setFixedSize(size, size);
}

void ToneIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    materialIcon(m_name, m_size, m_tone()).paint(&painter, rect());
}

} // namespace lapidor
