#pragma once

#include "core/state/async_value.h"
#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/site_visits/domain/site_visit.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

class ListTile;
class ProviderContainer;

// The lead sheet asks the leads screen to plan a visit for the lead.
struct PlanVisitFor
{
    Lead lead;

    friend bool operator==(const PlanVisitFor &, const PlanVisitFor &) = default;
};

// The lead sheet asks the leads screen to move the lead's visit to another time.
struct RescheduleVisitFor
{
    Lead lead;
    site_visits::SiteVisit visit;

    friend bool operator==(const RescheduleVisitFor &, const RescheduleVisitFor &) = default;
};

// The visit of the lead that still takes place, latest planned first (of equal times the
// earlier in the list), or none.
std::optional<site_visits::SiteVisit> currentLeadVisit(const QList<site_visits::SiteVisit> &visits);
// Whether the visit's status may still move to rescheduled.
bool canRescheduleVisit(const site_visits::SiteVisit &visit);
// "dd.MM в HH:mm · <surveyor>".
QString leadVisitShortText(const site_visits::SiteVisit &visit);

// The lead sheet's site-visit row, only for a lead in "Выезд / замер": while the lead's visits
// load, a row that says so; without a running visit, planning one; with one, its time and
// status, and moving it while its status allows.
//
// Object names of the row: "lead-plan-visit-loading", "lead-plan-visit",
// "lead-visit-reschedule", "lead-visit-current".
class LeadPlanVisitTile : public QWidget
{
    Q_OBJECT

public:
    LeadPlanVisitTile(ProviderContainer &container, const Lead &lead, QWidget *parent = nullptr);

    const Lead &lead() const { return m_lead; }
    // The row while it is shown, else null.
    ListTile *row() const;

Q_SIGNALS:
    void planChosen(const lapidor::PlanVisitFor &request);
    void rescheduleChosen(const lapidor::RescheduleVisitFor &request);

private:
    void showVisits(const AsyncValue<QList<site_visits::SiteVisit>> &value);

    Lead m_lead;
    ListTile *m_row = nullptr;
    std::optional<site_visits::SiteVisit> m_current;
    bool m_tappable = false;
};

// Plans a visit for the lead on a day picked in the next 90 days, with its name, phone and
// cemetery filled in; the new visit's id, or none when cancelled or refused (a notice tells).
QCoro::Task<std::optional<QString>> planVisitForLead(
    QWidget *context, ProviderContainer &container, Lead lead, DateTime now);
// Moves the lead's visit: the old one becomes rescheduled, then the new one is created; the new
// id, or none.
QCoro::Task<std::optional<QString>> rescheduleLeadVisit(QWidget *context,
    ProviderContainer &container, Lead lead, site_visits::SiteVisit visit, DateTime now);

} // namespace lapidor
