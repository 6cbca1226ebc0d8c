/*
 * Draws one chat message as a rounded bubble with its caption. The constructor derives both texts
 * once from the message; from then on layoutFor turns a row width into line breaks and rectangles,
 * and none of that is stored. Height, bubble position and painting all go through this one
 * calculation, so the space reserved and the bubble drawn agree as long as width and font are the
 * same.
 */
#include "features/leads/presentation/chat_bubble.h"

#include "core/theme/kit_colors.h"
#include "core/utils/display_text.h"
#include "core/utils/display_time.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/widget_helpers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace lapidor {

namespace {

constexpr int bubbleSideMargin = 16;
constexpr int bubbleRowSpacing = 4;
constexpr int bubblePadding = 12;
constexpr int bubbleCaptionGap = 4;
constexpr int bubbleRadius = 12;

} // namespace

QString bubbleCaption(const ChatMessage &message)
{
    QString caption = displayDayMonth(message.createdAt) + QLatin1Char(' ')
        + displayClockTime(message.createdAt);
    if (message.direction == MessageDirection::outgoing)
        caption += QStringLiteral(" · ") + MessageStatusX::label(message.status);
    return caption;
}

QString bubbleBody(const ChatMessage &message)
{
    // Text wins over the attachment: a message with both shows just its text, with no sign of the
    // attachment.
    if (message.text.isEmpty() && message.hasAttachment())
        return QStringLiteral("[вложение]");
    return displayText(message.text);
}

ChatBubble::ChatBubble(const ChatMessage &message, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_body(bubbleBody(message))
    , m_caption(bubbleCaption(message))
{
    setObjectName(QStringLiteral("chat-message-") + message.id);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_body);
    setAccessibleDescription(m_caption);
}

QFont ChatBubble::bodyFont() const
{
    return sizedFont(font(), 14);
}

QFont ChatBubble::captionFont() const
{
    return sizedFont(font(), 11, QFont::Medium);
}

ChatBubble::Layout ChatBubble::layoutFor(int width) const
{
    // Row margins and padding come off first: a 600 px row leaves min(420, 568) - 24 = 396 px for
    // text, a 300 px row 268 - 24 = 244. A row too narrow for both gives 0 instead of a negative
    // width.
    const int room
        = std::max(0, std::min(maxBubbleWidth, width - 2 * bubbleSideMargin) - 2 * bubblePadding);
    const QFontMetrics bodyMetrics(bodyFont());
    const QFontMetrics captionMetrics(captionFont());
    Layout layout;
    layout.lines = elidedLines(m_body, bodyFont(), room, std::numeric_limits<int>::max());
    int textWidth = 0;
    for (const QString &line : layout.lines)
        textWidth = std::max(textWidth, bodyMetrics.horizontalAdvance(line));
    const int linesHeight = int(layout.lines.size()) * bodyMetrics.height();
    const int captionWidth = std::min(room, captionMetrics.horizontalAdvance(m_caption));
    // The bubble shrinks to its widest line but not below the caption, which is itself capped at
    // the room and elided when painted.
    const int inner = std::max(textWidth, captionWidth);
    const int textHeight = layout.lines.isEmpty() ? 0 : linesHeight + bubbleCaptionGap;
    const int bubbleWidth = inner + 2 * bubblePadding;
    const int bubbleHeight = bubblePadding + textHeight + captionMetrics.height() + bubblePadding;
    // An outgoing bubble is measured back from the right edge: in a 600 px row a bubble 200 px
    // wide starts at 600 - 16 - 200 = 384.
    const int left = isOutgoing() ? width - bubbleSideMargin - bubbleWidth : bubbleSideMargin;
    layout.bubble = QRect(left, bubbleRowSpacing, bubbleWidth, bubbleHeight);
    layout.text = QRect(left + bubblePadding, bubbleRowSpacing + bubblePadding, inner, linesHeight);
    layout.caption = QRect(left + bubblePadding, bubbleRowSpacing + bubblePadding + textHeight,
        inner, captionMetrics.height());
    return layout;
}

QRect ChatBubble::bubbleRect() const
{
    return layoutFor(width()).bubble;
}

int ChatBubble::heightForWidth(int width) const
{
    // QRect::bottom() is the last pixel row inside the rectangle, one less than top plus height,
    // hence the 1; the spacing then equals the gap above the bubble.
    return layoutFor(width).bubble.bottom() + 1 + bubbleRowSpacing;
}

QSize ChatBubble::sizeHint() const
{
    const int width = maxBubbleWidth + 2 * bubbleSideMargin;
    return { width, heightForWidth(width) };
}

QSize ChatBubble::minimumSizeHint() const
{
    return { 2 * (bubbleSideMargin + bubblePadding) + 40, 0 };
}

void ChatBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const Layout layout = layoutFor(width());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(layout.bubble), bubbleRadius, bubbleRadius);
    painter.fillPath(shape, isOutgoing() ? c.primaryContainer : kit::surfaceContainer());
    const QColor onBubble = isOutgoing() ? c.onPrimaryContainer : c.onSurface;
    painter.setFont(bodyFont());
    painter.setPen(onBubble);
    const QFontMetrics bodyMetrics(bodyFont());
    int y = layout.text.top();
    for (const QString &line : layout.lines) {
        // drawText with a point takes the baseline, so the ascent is added to the line's top.
        painter.drawText(QPoint(layout.text.left(), y + bodyMetrics.ascent()), line);
        y += bodyMetrics.height();
    }
    painter.setFont(captionFont());
    const bool failed = isOutgoing() && m_message.status == MessageStatus::failed;
    painter.setPen(failed ? c.error : kit::withAlpha(onBubble, 0.72));
    painter.drawText(layout.caption, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(captionFont()).elidedText(m_caption, Qt::ElideRight, layout.caption.width()));
}

} // namespace lapidor
