/*
 * Turns a lead's first-answer status into one line of text, chosen once in the constructor. The
 * same choice steers both size hints, so a lead without a status takes no room in a layout.
 */
#include "features/leads/presentation/lead_sla_mark.h"

#include "core/utils/display_time.h"

namespace lapidor {

namespace {

constexpr int markPixelSize = 12;

} // namespace

LeadSlaMark::LeadSlaMark(
    const Lead &lead, const DateTime &now, const LeadSlaSettings &settings, QWidget *parent)
    : ThemedLabel(QString(), &ColorScheme::onSurface, markPixelSize, parent)
{
    const std::optional<LeadSlaStatus> status = leadSlaStatus(lead, now, settings);
    // Returns before m_shown is set, so the hints stay zero along with the fixed size.
    if (!status) {
        setFixedSize(0, 0);
        return;
    }
    m_shown = true;
    if (status->isOverdue()) {
        setObjectName(QStringLiteral("sla-overdue-") + lead.id);
        setRole(&ColorScheme::error);
        // font() gives a copy; changing its weight alone and setting it back keeps the family and
        // size.
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        setFont(bold);
        setText(QStringLiteral("Ответ просрочен · ") + formatOverdue(status->overdueMinutes()));
        return;
    }
    // Only the time of day, also for a deadline on a later day.
    setObjectName(QStringLiteral("sla-due-") + lead.id);
    setText(QStringLiteral("Ответить до ") + displayClockTime(status->dueAt));
}

QSize LeadSlaMark::sizeHint() const
{
    return m_shown ? ThemedLabel::sizeHint() : QSize(0, 0);
}

QSize LeadSlaMark::minimumSizeHint() const
{
    return m_shown ? ThemedLabel::minimumSizeHint() : QSize(0, 0);
}

} // namespace lapidor
