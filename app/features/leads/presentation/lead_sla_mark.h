#pragma once

#include "core/utils/date_time.h"
#include "core/widgets/themed_label.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"

namespace lapidor {

// The first-touch badge of a lead's row or card: "Ответить до HH:mm" while the answer is due,
// "Ответ просрочен · …" in the error colour once it is late, and nothing of any size for a
// lead that waits for no first answer. It has no timer: its owner makes it anew with a later
// now. Object names "sla-due-" or "sla-overdue-" and the lead's id.
class LeadSlaMark : public ThemedLabel
{
    Q_OBJECT

public:
    LeadSlaMark(const Lead &lead, const DateTime &now, const LeadSlaSettings &settings,
        QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    bool m_shown = false;
};

} // namespace lapidor
