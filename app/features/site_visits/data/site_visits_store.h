#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/site_visits/domain/site_visit.h"
#include "features/site_visits/domain/surveyor_availability.h"
#include "features/site_visits/domain/visit_checklist.h"

#include <QList>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor::site_visits {

// The only road between the site visits and the server: visits of a period or of a lead, new
// visits, status changes, checklists and the surveyors' working hours. Nothing is kept here.
class SiteVisitsStore
{
public:
    virtual ~SiteVisitsStore();

    // Visits planned in [from, to), in the server's order.
    virtual QCoro::Task<QList<SiteVisit>> between(DateTime from, DateTime to) = 0;
    // The lead's visits, earliest first.
    virtual QCoro::Task<QList<SiteVisit>> ofLead(QString leadId) = 0;
    // Creates the visit of newVisitFields with its first status-log entry; the new id, or the
    // empty text when the server gives none. idempotencyKey goes out as the Idempotency-Key: a
    // retry of the same plan passes the same key, so a lost answer makes no second visit.
    virtual QCoro::Task<QString> create(Json fields, QString idempotencyKey) = 0;
    // Moves the visit to `to`; StateError with the refusal when the status machine or the
    // server refuses.
    virtual QCoro::Task<void> move(QString id, VisitStatus to, std::optional<QString> note,
        std::optional<VisitFailReason> failReason)
        = 0;
    virtual QCoro::Task<void> saveChecklist(QString id, VisitChecklist checklist) = 0;

    // The surveyor's hours; the default week while the server has none.
    virtual QCoro::Task<SurveyorAvailability> availability(QString surveyor) = 0;
    // Replaces the week (a day missing from it is off); NamedArgumentError for an empty week.
    virtual QCoro::Task<void> setWeekly(QString surveyor, QMap<int, DayWindow> weekly) = 0;
    // The window of one date; none makes it a day off.
    virtual QCoro::Task<void> setException(
        QString surveyor, DateTime day, std::optional<DayWindow> window)
        = 0;
    // Drops the exception of the date: the week holds again.
    virtual QCoro::Task<void> clearException(QString surveyor, DateTime day) = 0;
};

// The name as one key: trimmed, lower case, every run of white space one blank. It names the
// surveyor's hours and tells which visits are the surveyor's.
QString surveyorKey(const QString &name);

} // namespace lapidor::site_visits
