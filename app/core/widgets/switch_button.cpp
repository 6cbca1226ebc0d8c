/*
 * Paints a switch by hand in the colours of the current theme, and builds a form row that sets one
 * beside a title and an optional subtitle. QAbstractButton holds the checked and pressed state,
 * and paintEvent reads it afresh each time, so the switch keeps no state of its own.
 */
#include "core/widgets/switch_button.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

// The row belongs to parent, and the labels and the switch to the row. `made` is written without a
// check, so it must point to a variable.
QWidget *switchRow(const QString &name, const QString &title, const QString &subtitle,
    QMargins margins, QWidget *parent, Switch **made)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(margins);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ThemedLabel(title, &ColorScheme::onSurface, 16, line));
    if (!subtitle.isEmpty()) {
        auto *sub = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, line);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    // The stretch gives the texts all the spare width, which keeps the switch at the right edge.
    layout->addLayout(texts, 1);
    auto *toggle = new Switch(line);
    toggle->setObjectName(name);
    toggle->setCheckable(true);
    toggle->setText(title);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    *made = toggle;
    return line;
}

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the switch when the pointer enters or leaves, which the hover circle in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("kitShapeRadius", 16);
    setCursor(Qt::PointingHandCursor);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const bool enabled = isEnabled();
    const bool on = isChecked();
    // The inset of 1 leaves room for the outer half of the 2 px outline. At a height of 32 the
    // track runs from 1 to 51 across, with a radius of 15.
    const QRectF track = QRectF(0, (height() - 32) / 2.0, 52, 32).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? c.primary : kit::withAlpha(c.onSurface, kit::disabledContainerOpacity));
    } else {
        painter.setPen(QPen(enabled ? c.outline : kit::withAlpha(c.onSurface, kit::disabledContainerOpacity), 2));
        painter.setBrush(enabled ? c.surfaceVariant : kit::withAlpha(c.surfaceVariant, kit::disabledContainerOpacity));
    }
    painter.drawRoundedRect(track, radius, radius);
    // The handle: 24 px while on, 16 while off, at the track's end.
    const qreal handle = on ? 24 : 16;
    // For that track the centre is at x = 51 - 15 = 36 while on and 1 + 15 = 16 while off.
    const QPointF centre(on ? track.right() - radius : track.left() + radius, track.center().y());
    // The hover or press circle comes before the handle, so the handle lies on top of it.
    if (enabled && (isDown() || underMouse())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withAlpha(on ? c.primary : c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
        painter.drawEllipse(centre, 20, 20);
    }
    QColor handleColor = on ? c.onPrimary : c.outline;
    if (!enabled)
        handleColor = on ? c.surface : kit::withAlpha(c.onSurface, kit::disabledContentOpacity);
    // While off, the outline pen may still be set from the track and would draw a rim around the
    // handle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(handleColor);
    painter.drawEllipse(centre, handle / 2, handle / 2);
}

} // namespace lapidor
