/*
 * Paints the leads list by hand: one row per lead and one heading per stage group. A row turns its
 * lead into title and subtitle strings once, in the constructor, and painting only elides and
 * places them. The mark at the right end is a child widget placed by resizeEvent, and paintEvent
 * reads its width to know where the texts must stop. The press tracker is used twice: its state
 * picks the tint in paintRowBackdrop, and its signal is passed on as the row's own activated.
 */
#include "features/leads/presentation/lead_row.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/utils/display_time.h"
#include "core/widgets/press_tracker.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/presentation/lead_sheet.h"
#include "features/leads/presentation/lead_sla_mark.h"

#include <QPainter>

#include <algorithm>

namespace lapidor {

namespace {

constexpr int leadRowMargin = 16;
constexpr int leadRowAvatar = 40;
// Texts start after the margin, the avatar and a gap of 16: 16 + 40 + 16 = 72.
constexpr int leadRowTextLeft = leadRowMargin + leadRowAvatar + 16;
constexpr int leadRowHeight = 72;
constexpr int leadGroupHeight = 40;

} // namespace

// Must run before the caller draws its texts, as the tint fills the whole row and would lie over
// them. It leaves the painter antialiased and without a pen, so the caller has to set a pen before
// drawing text or lines.
void paintRowBackdrop(QPainter &painter, const QWidget *row, const PressTracker &press,
    const QString &icon, int margin, int size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    if (press.isPressed() || press.isHovered()) {
        painter.fillRect(row->rect(),
            kit::withAlpha(
                c.onSurface, press.isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
    }
    // With a size of 40 in a row 72 high the circle starts at y = 16, and the inset of (40 - 22) /
    // 2 = 9 leaves a 22 px square for the icon.
    const QRect avatar(margin, (row->height() - size) / 2, size, size);
    const int inset = (size - 22) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primaryContainer);
    painter.drawEllipse(avatar);
    materialIcon(icon, 22, c.onPrimaryContainer)
        .paint(&painter, avatar.adjusted(inset, inset, -inset, -inset));
}

// The date and the reason need the matching stage as well as a value: a return date still stored
// on a lead that is no longer deferred stays out of the row.
QString LeadRow::subtitleOf(const Lead &lead)
{
    QStringList parts { leadSourceLabel(lead.source) };
    if (lead.interest)
        parts.append(*lead.interest);
    if (lead.stage == LeadStage::deferred && lead.deferredUntil)
        parts.append(QStringLiteral("вернуться ") + displayDate(*lead.deferredUntil));
    if (lead.stage == LeadStage::lost && lead.lostReason)
        parts.append(lostReasonLabel(*lead.lostReason));
    return parts.join(QStringLiteral(" · "));
}

// The lead is copied and its texts are built once, so a changed lead needs a new row. The mark is
// made in the initialiser list because the body already reads its text.
LeadRow::LeadRow(
    const Lead &lead, const DateTime &now, const LeadSlaSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_title(displayText(lead.contactName))
    , m_subtitle(displayText(subtitleOf(lead)))
    , m_mark(new LeadSlaMark(lead, now, settings, this))
    , m_press(new PressTracker(this, false))
{
    setObjectName(QStringLiteral("lead-") + lead.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("kitShapeRadius", 0);
    // The texts are painted rather than held in labels, so the row has to give them to assistive
    // tools itself. A mark without text adds no trailing separator.
    setAccessibleName(m_title);
    setAccessibleDescription(m_mark->text().isEmpty()
            ? m_subtitle
            : m_subtitle + QStringLiteral(" · ") + m_mark->text());
    connect(m_press, &PressTracker::activated, this, &LeadRow::activated);
}

QSize LeadRow::sizeHint() const
{
    return { 360, leadRowHeight };
}

QSize LeadRow::minimumSizeHint() const
{
    return { 200, leadRowHeight };
}

void LeadRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize mark = m_mark->sizeHint();
    // The mark never takes more than half the row, so the name keeps room on a narrow window.
    const int width = std::min(mark.width(), this->width() / 2);
    // No layout manages the mark. In a row 360 wide, a mark of 100 by 24 lands at x = 360 - 16 -
    // 100 = 244 and y = (72 - 24) / 2 = 24.
    m_mark->setGeometry(this->width() - leadRowMargin - width, (height() - mark.height()) / 2,
        width, mark.height());
}

void LeadRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRowBackdrop(
        painter, this, *m_press, leadStageIcon(m_lead.stage), leadRowMargin, leadRowAvatar);
    const ColorScheme &c = kit::colors();

    const int markWidth = m_mark->width() > 0 ? m_mark->width() + 16 : 0;
    // For that 100 px mark the width is 360 - 16 - 116 - 72 = 156, so texts end at 228, 16 px
    // before the mark. The lower bound of 0 keeps a narrow row from getting a negative width.
    const int textWidth = std::max(0, width() - leadRowMargin - markWidth - leadRowTextLeft);
    const QFont titleFont = sizedFont(font(), 16);
    const QFont subtitleFont = sizedFont(font(), 14);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Both lines are centred as one block: heights of 20 and 17 in 72 give a top of 17, and the
    // subtitle follows at 37.
    const int top = (height() - titleMetrics.height() - subtitleMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(c.onSurface);
    painter.drawText(QRect(leadRowTextLeft, top, textWidth, titleMetrics.height()),
        Qt::AlignVCenter, titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(c.onSurfaceVariant);
    painter.drawText(
        QRect(leadRowTextLeft, top + titleMetrics.height(), textWidth, subtitleMetrics.height()),
        Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));

    // Antialiasing is still on from the backdrop and would smear this one-pixel line over two
    // pixel rows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(c.outlineVariant);
    painter.drawLine(leadRowTextLeft, height() - 1, width(), height() - 1);
}

LeadGroupHeader::LeadGroupHeader(LeadStage stage, int count, QWidget *parent)
    : QWidget(parent)
    , m_title(leadStageLabel(stage) + QStringLiteral(" · ") + QString::number(count))
    , m_trailing(QString::number(leadStageWinPercent(stage)) + QLatin1Char('%'))
{
    setObjectName(QStringLiteral("lead-group-") + leadStageCode(stage));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title + QStringLiteral(", ") + m_trailing);
}

QSize LeadGroupHeader::sizeHint() const
{
    return { 360, leadGroupHeight };
}

void LeadGroupHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ColorScheme &c = kit::colors();
    const QRect area = rect().adjusted(leadRowMargin, 0, -leadRowMargin, 0);
    painter.setFont(sizedFont(font(), 14, QFont::Medium));
    painter.setPen(c.primary);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(sizedFont(font(), 12));
    painter.setPen(c.onSurfaceVariant);
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, m_trailing);
}

} // namespace lapidor
