/*
 * Paints one inbox entry and reports its activation. The constructor turns the conversation and
 * the given moment into a fixed title, subtitle, time and emphasis, so a row does not follow later
 * changes or the passing of the day; that takes a new row. paintEvent draws these texts itself,
 * while the unread count is a child badge that resizeEvent places under the time, and the press
 * tracker supplies the activation signal.
 */
#include "features/leads/presentation/conversation_row.h"

#include "core/theme/kit_colors.h"
#include "core/utils/display_text.h"
#include "core/utils/display_time.h"
#include "core/widgets/badge.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/press_tracker.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/presentation/lead_row.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lapidor {

namespace {

constexpr int rowSideMargin = 16;
constexpr int rowAvatarSize = 40;
constexpr int rowTextLeft = rowSideMargin + rowAvatarSize + 16;
constexpr int rowTrailingWidth = 48;

} // namespace

QString inboxTimeText(const DateTime &lastMessageAt, const DateTime &now)
{
    // Both moments go through the same conversion before their dates are compared, so they are
    // judged on one calendar. At 09:00 a message from 23:50 the evening before shows its date,
    // though it is under ten hours old.
    const DateTime shown = staffReadTime(lastMessageAt);
    const DateTime today = staffReadTime(now);
    const bool sameDay = shown.year() == today.year() && shown.month() == today.month()
        && shown.day() == today.day();
    return sameDay ? displayClockTime(shown) : displayDayMonth(shown);
}

ConversationRow::ConversationRow(
    const Conversation &conversation, const DateTime &now, QWidget *parent)
    : QWidget(parent)
    , m_conversation(conversation)
    , m_title(displayText(conversation.shownTitle()))
    , m_time(inboxTimeText(conversation.lastMessageAt, now))
    , m_emphasised(conversation.needsAttention(now))
    , m_badge(new Badge(this))
    , m_press(new PressTracker(this, false))
{
    setObjectName(QStringLiteral("conversation-") + conversation.id);
    QStringList first { MessageChannelX::label(conversation.channel),
        ConversationStatusX::label(conversation.status) };
    if (conversation.leadId)
        first.append(QStringLiteral("в воронке"));
    m_subtitle = first.join(QStringLiteral(" · "));
    // paintEvent allows two lines in all; the line feed starts the preview on a line of its own
    // under the summary.
    if (conversation.lastMessagePreview)
        m_subtitle += QLatin1Char('\n') + displayText(*conversation.lastMessagePreview);

    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("kitShapeRadius", 0);
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    m_badge->setObjectName(QStringLiteral("conversation-unread"));
    // A negative count is treated as zero.
    m_badge->setCount(std::max(conversation.unreadCount, 0));
    connect(m_press, &PressTracker::activated, this, &ConversationRow::activated);
}

QSize ConversationRow::sizeHint() const
{
    return { 360, m_conversation.lastMessagePreview ? 88 : 72 };
}

QSize ConversationRow::minimumSizeHint() const
{
    return { 200, sizeHint().height() };
}

void ConversationRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize badge = m_badge->sizeHint();
    // The badge starts 2 px below the middle and the time's box ends 2 px above it: in a row 88 px
    // high the box ends at 42 and the badge begins at 46.
    m_badge->setGeometry(
        width() - rowSideMargin - badge.width(), height() / 2 + 2, badge.width(), badge.height());
}

void ConversationRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The channel's avatar.
    paintRowBackdrop(painter, this, *m_press, MessageChannelX::icon(m_conversation.channel),
        rowSideMargin, rowAvatarSize);
    const ColorScheme &c = kit::colors();

    // Time, with the unread count under it (a child badge).
    const QFont timeFont = sizedFont(font(), 12);
    const QFontMetrics timeMetrics(timeFont);
    // A short time still takes 48 px, so such rows cut their names at the same place. In a row 360
    // px wide, right is 344 and the text gets 344 - 48 - 16 - 72 = 208 px.
    const int timeWidth = std::max(rowTrailingWidth, timeMetrics.horizontalAdvance(m_time));
    const int right = width() - rowSideMargin;
    painter.setFont(timeFont);
    painter.setPen(c.onSurfaceVariant);
    painter.drawText(QRect(right - timeWidth, 0, timeWidth, height() / 2 - 2),
        Qt::AlignRight | Qt::AlignBottom, m_time);

    // Name and the lines under it.
    const int textWidth = std::max(0, right - timeWidth - 16 - rowTextLeft);
    const QFont titleFont = sizedFont(font(), 16, m_emphasised ? QFont::Bold : QFont::Normal);
    const QFont subtitleFont = sizedFont(font(), 14);
    const QFontMetrics titleMetrics(titleFont);
    const QStringList lines = elidedLines(m_subtitle, subtitleFont, textWidth, 2);
    const int lineHeight = QFontMetrics(subtitleFont).height();
    // Name and lines are centred as one block, so a row without a preview keeps equal space above
    // and below.
    const int top = (height() - titleMetrics.height() - int(lines.size()) * lineHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(c.onSurface);
    painter.drawText(QRect(rowTextLeft, top, textWidth, titleMetrics.height()), Qt::AlignVCenter,
        titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(c.onSurfaceVariant);
    int y = top + titleMetrics.height();
    for (const QString &line : lines) {
        painter.drawText(QRect(rowTextLeft, y, textWidth, lineHeight), Qt::AlignVCenter, line);
        y += lineHeight;
    }

    // The thin divider under the row.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Without smoothing the one-pixel line stays sharp; height() - 1 is the last pixel row of the
    // widget.
    painter.setPen(c.outlineVariant);
    painter.drawLine(rowTextLeft, height() - 1, width(), height() - 1);
}

} // namespace lapidor
