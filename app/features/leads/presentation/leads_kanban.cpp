#include "features/leads/presentation/leads_kanban.h"

#include "features/leads/domain/lead_funnel.h"

namespace lapidor {

bool canDropLead(const Lead &lead, LeadStage stage)
{
    if (stage == LeadStage::won || stage == lead.stage)
        return false;
    return allowedLeadTargets(lead.stage).contains(stage);
}

QList<LeadStage> LeadsKanban::columnStages()
{
    return { LeadStage::inquiry, LeadStage::contacted, LeadStage::qualified, LeadStage::siteSurvey,
        LeadStage::design, LeadStage::deferred, LeadStage::lost };
}

LeadsKanban::LeadsKanban(std::shared_ptr<Clock> clock, QList<Lead> leads, MoveCallback onMove,
    OpenCallback onOpen, SlaMarkCallback slaMark, QWidget *parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_leads(std::move(leads))
    , m_onMove(std::move(onMove))
    , m_onOpen(std::move(onOpen))
    , m_slaMark(std::move(slaMark))
{
    setObjectName(QStringLiteral("leads-kanban"));
    rebuild();
}

void LeadsKanban::setLeads(QList<Lead> leads)
{
    m_leads = std::move(leads);
    rebuild();
}

void LeadsKanban::rebuild() { }

} // namespace lapidor
