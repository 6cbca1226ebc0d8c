#pragma once

#include "features/site_visits/data/site_visits_store.h"

#include <memory>

namespace lapidor {
class BackendApiClient;
class Clock;
} // namespace lapidor

namespace lapidor::site_visits {

// The visits over the REST client. A write of a visit or of the hours reads the whole
// document, changes its own keys and sends the rest back as read (the server's "revision"
// included, so a colleague's write in between is refused). Writes turn a refusal (400, 403,
// 409) into a StateError; reads let every failure through, except that a list leaves out a
// visit whose document is mistyped (logged) rather than lose the day.
class BackendSiteVisitsStore final : public SiteVisitsStore
{
public:
    BackendSiteVisitsStore(
        std::shared_ptr<BackendApiClient> client, QString userId, std::shared_ptr<Clock> clock);

    QCoro::Task<QList<SiteVisit>> between(DateTime from, DateTime to) override;
    QCoro::Task<QList<SiteVisit>> ofLead(QString leadId) override;
    QCoro::Task<QString> create(Json fields, QString idempotencyKey) override;
    QCoro::Task<void> move(QString id, VisitStatus to, std::optional<QString> note,
        std::optional<VisitFailReason> failReason) override;
    QCoro::Task<void> saveChecklist(QString id, VisitChecklist checklist) override;
    QCoro::Task<SurveyorAvailability> availability(QString surveyor) override;
    QCoro::Task<void> setWeekly(QString surveyor, QMap<int, DayWindow> weekly) override;
    QCoro::Task<void> setException(
        QString surveyor, DateTime day, std::optional<DayWindow> window) override;
    QCoro::Task<void> clearException(QString surveyor, DateTime day) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_userId;
    std::shared_ptr<Clock> m_clock;
};

// "/site-visits/<id>" with the id as one encoded segment.
QString siteVisitPath(const QString &visitId);
// The "data" object of a GET of one visit; StateError "Выезд не найден" without one.
QCoro::Task<Json> readVisitDocument(std::shared_ptr<BackendApiClient> client, QString visitId);
// PUT of the whole document as {"data": document}, the answer unread.
QCoro::Task<void> putVisitDocument(
    std::shared_ptr<BackendApiClient> client, QString visitId, Json document);

} // namespace lapidor::site_visits
