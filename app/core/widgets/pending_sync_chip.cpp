/*
 * Draws a pill-shaped button whose icon, text and colours follow two values, the count of waiting
 * changes and the offline flag. Both setters store their value and go through refresh, which
 * derives text, accessible name and tooltip, then asks for a new layout and a repaint. sizeHint
 * and paintEvent share the same paddings and shadow room, so a change to one must be matched in
 * the other.
 */
#include "core/widgets/pending_sync_chip.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace lapidor {

namespace {

constexpr int chipIconSize = 24;
constexpr int gap = 8;
constexpr int paddingX = 16;
constexpr int paddingY = 12;
constexpr qreal chipRadius = 28;

} // namespace

PendingSyncChip::PendingSyncChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont chipFont = font();
    chipFont.setPixelSize(14);
    chipFont.setWeight(QFont::Medium);
    setFont(chipFont);
    // Goes through refresh, so the button has its text and accessible name from the start.
    setCount(0);
}

void PendingSyncChip::setCount(int count)
{
    m_count = count;
    refresh();
}

void PendingSyncChip::setOffline(bool offline)
{
    m_offline = offline;
    refresh();
}

QString PendingSyncChip::offlineText() const
{
    if (!m_offline)
        return QString();
    QString text = QStringLiteral("Нет связи с сервером");
    // With nothing waiting the text ends after the first part; with 3 it goes on " · ждут
    // отправки: 3".
    if (m_count >= 1)
        text += QStringLiteral(" · ждут отправки: ") + QString::number(m_count);
    return text;
}

void PendingSyncChip::refresh()
{
    setText(m_offline ? offlineText() : QString::number(m_count));
    setAccessibleName(text());
    setToolTip(m_offline
            ? QStringLiteral("Изменения сохраняются на этом компьютере и уйдут на сервер, когда "
                             "он ответит. Нажмите, чтобы проверить связь сейчас.")
            : QString());
    // The text's width feeds sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize PendingSyncChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A text 40 px wide gives 16 + 24 + 8 + 40 + 16 = 104, and 116 with the shadow room on both
    // sides.
    const int width = paddingX + chipIconSize + gap + metrics.horizontalAdvance(text()) + paddingX;
    const int height = paddingY + std::max(chipIconSize, metrics.height()) + paddingY;
    return QSize(width + 2 * shadowRoom, height + 2 * shadowRoom);
}

void PendingSyncChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = AppTheme::current().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF pill = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    // Half the height gives fully round ends: a pill 48 px high gets 24, and the limit of 28
    // applies only above 56.
    const qreal corner = std::min(chipRadius, pill.height() / 2);
    // Elevation 4: a soft shadow a little below the pill.
    for (int i = shadowRoom; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(
            pill.translated(0, 2).adjusted(-i + 1, -i + 1, i - 1, i - 1), corner + i, corner + i);
        painter.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    QPainterPath body;
    body.addRoundedRect(pill, corner, corner);
    // Offline, the pill takes the error container: it tells of a fault, not of progress.
    QColor fill = m_offline ? colors.errorContainer : colors.surface;
    if (isDown())
        fill = fill.darker(108);
    else if (underMouse())
        fill = fill.darker(104);
    painter.fillPath(body, fill);

    const QRectF iconRect(
        pill.left() + paddingX, pill.center().y() - chipIconSize / 2.0, chipIconSize, chipIconSize);
    materialIcon(m_offline ? QStringLiteral("cloud_off") : QStringLiteral("sync"), chipIconSize,
        m_offline ? colors.onErrorContainer : colors.primary)
        .paint(&painter, iconRect.toAlignedRect());
    painter.setPen(m_offline ? colors.onErrorContainer : colors.onSurface);
    painter.setFont(font());
    // Starts a gap after the icon and stops at the right padding, the same sum as in sizeHint.
    const QRectF textRect(iconRect.right() + gap, pill.top(),
        pill.right() - paddingX - iconRect.right() - gap, pill.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace lapidor
