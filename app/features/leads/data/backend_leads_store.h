#pragma once

#include "features/leads/domain/leads_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;

// The leads over the REST client. Lead documents travel as the "data" of the bodies; a write
// sends back the whole document as read, with its own keys merged in, so the server's
// "revision" goes back unchanged and a colleague's write in between is refused (409). Reads
// let every failure through; a refusal of a write (400, 403, 409) becomes a StateError.
class BackendLeadsStore final : public LeadsStore
{
public:
    BackendLeadsStore(
        std::shared_ptr<BackendApiClient> client, LeadActor actor, std::shared_ptr<Clock> clock);

    QCoro::Task<QList<Lead>> recent() override;
    QCoro::Task<std::optional<Lead>> byId(QString leadId) override;
    QCoro::Task<QList<Lead>> ofCustomer(QString customerId) override;
    QCoro::Task<QList<Lead>> touchedSince(DateTime time) override;
    QCoro::Task<QString> create(Json fields, QString idempotencyKey) override;
    QCoro::Task<void> move(QString leadId, LeadTransition transition) override;
    QCoro::Task<void> link(QString leadId, std::optional<QString> customerId,
        std::optional<QString> orderId = std::nullopt) override;
    QCoro::Task<void> assignOwner(
        QString leadId, std::optional<QString> ownerId, std::optional<QString> ownerName) override;
    QCoro::Task<void> assignOwnerAs(QString leadId, std::optional<QString> ownerId,
        std::optional<QString> ownerName, std::optional<QString> reason) override;
    QCoro::Task<bool> assignOwnerIfStill(QString leadId, std::optional<QString> seenOwnerId,
        std::optional<QString> ownerId, std::optional<QString> ownerName,
        std::optional<QString> reason) override;
    QCoro::Task<LeadCohortFunnel> cohortFunnel(DateTime from, DateTime to) override;

    const LeadActor &actor() const { return m_actor; }

private:
    std::shared_ptr<BackendApiClient> m_client;
    LeadActor m_actor;
    std::shared_ptr<Clock> m_clock;
};

// The path of one lead document; ArgumentError for an empty id, so that no request goes out
// without one.
QString leadPath(const QString &leadId);

// The "data" object of a GET of one lead; none when the answer holds no object there.
QCoro::Task<std::optional<Json>> readLeadDocument(
    std::shared_ptr<BackendApiClient> client, QString leadId);
// The same, StateError "Обращение не найдено" without one.
QCoro::Task<Json> readFreshLeadDocument(std::shared_ptr<BackendApiClient> client, QString leadId);
// The lead of a document: its own "id" when that is text, else the id asked for.
std::optional<Lead> leadOfDocument(const QString &leadId, const Json &document);
// PUT of the whole document as {"data": document}.
QCoro::Task<void> putLeadDocument(
    std::shared_ptr<BackendApiClient> client, QString leadId, Json document);

} // namespace lapidor
