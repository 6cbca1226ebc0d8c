#include "features/site_visits/presentation/visit_checklist_screen.h"

namespace lapidor::site_visits {

VisitChecklistScreen::VisitChecklistScreen(
    ProviderContainer &container, const SiteVisit &visit, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_visit(visit)
    , m_working(visit.checklist)
{ }

VisitChecklistScreen::~VisitChecklistScreen() = default;

VisitChecklist VisitChecklistScreen::currentChecklist() const
{
    return m_working;
}

} // namespace lapidor::site_visits
