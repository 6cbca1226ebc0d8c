#pragma once

#include "features/site_visits/domain/site_visit.h"

#include <QWidget>

namespace lapidor {

class ProviderContainer;

namespace site_visits {

// The plot checklist of one visit as a form. It stores nothing: a save that passes the checks
// emits saved() with the checklist and closes the page; leaving it any other way closes it
// without a result. Opened over its caller with openPageOver.
class VisitChecklistScreen : public QWidget
{
    Q_OBJECT

public:
    VisitChecklistScreen(
        ProviderContainer &container, const SiteVisit &visit, QWidget *parent = nullptr);
    ~VisitChecklistScreen() override;

    // The checklist as the form holds it now: the chip answers and the typed inputs.
    VisitChecklist currentChecklist() const;

Q_SIGNALS:
    // Emitted once, right before the page closes after a save that passed the checks.
    void saved(const lapidor::site_visits::VisitChecklist &checklist);

private:
    ProviderContainer &m_container;
    const SiteVisit m_visit;
    VisitChecklist m_working;
};

} // namespace site_visits
} // namespace lapidor
