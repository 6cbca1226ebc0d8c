/*
 * Draws a notice whose text is a child label, while the box and the icon are painted by the widget
 * itself. The layout's margins keep the label clear of the painted icon, so the numbers in the
 * constructor and in paintEvent() must change together.
 */
#include "features/configurator/presentation/widgets/tinted_notice.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace lapidor {

namespace {
constexpr int tintedNoticeIconSize = 18;
} // namespace

TintedNotice::TintedNotice(const QString &icon, const QString &text, qreal tint, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_tint(tint)
    , m_text(new ThemedLabel(text, &ColorScheme::onSurface, 12, this))
{
    m_text->setTone(&kit::pendingColor);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *row = new QHBoxLayout(this);
    // The left margin is 10 px before the icon, 18 for it and 8 after it: the text starts at 36.
    row->setContentsMargins(10 + tintedNoticeIconSize + 8, 8, 10, 8);
    row->setSpacing(0);
    row->addWidget(m_text, 1);
    setMinimumHeight(tintedNoticeIconSize + 16);
}

QString TintedNotice::text() const
{
    return m_text->text();
}

void TintedNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor warning = kit::pendingColor();
    painter.setBrush(kit::withAlpha(warning, m_tint));
    painter.setPen(QPen(kit::withAlpha(warning, 0.6), 1));
    // Half a pixel of inset puts the 1 px border inside the widget and on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The icon stands by the text's first line.
    const int top = 8 + qMax(0, (m_text->fontMetrics().height() - tintedNoticeIconSize) / 2);
    // With a font 24 px high the icon's top is 8 + (24 - 18) / 2 = 11; with a font lower than the
    // icon, qMax holds it at 8.
    materialIcon(m_icon, tintedNoticeIconSize, warning)
        .paint(&painter, QRect(10, top, tintedNoticeIconSize, tintedNoticeIconSize));
}

} // namespace lapidor
