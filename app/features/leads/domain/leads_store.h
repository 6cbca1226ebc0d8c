#pragma once

// The only way lead documents are read and written: live requests, no cache and no queue.
// Every write reads the current document, lets the rules compute the change from it, merges
// the change in and puts the whole document back, so keys written by others survive.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/leads/domain/lead.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace lapidor {

// One stage of the cohort funnel as the server counts it.
struct CohortStageRow
{
    LeadStage stage = LeadStage::inquiry;
    qint64 reached = 0;
    std::optional<double> convFromPrev; // percent

    friend bool operator==(const CohortStageRow &, const CohortStageRow &) = default;
};

struct LeadCohortFunnel
{
    qint64 cohortTotal = 0;
    QList<CohortStageRow> stages; // in the server's order
    qint64 lostCount = 0;

    friend bool operator==(const LeadCohortFunnel &, const LeadCohortFunnel &) = default;

    // TypeError without a numeric "cohortTotal" or a row without a numeric "reached".
    static LeadCohortFunnel fromJson(const Json &document);
};

class LeadsStore
{
public:
    virtual ~LeadsStore() = default;

    // GET "/leads": the readable leads in the server's order.
    virtual QCoro::Task<QList<Lead>> recent() = 0;
    // None when the answer holds no readable lead.
    virtual QCoro::Task<std::optional<Lead>> byId(QString leadId) = 0;
    // The customer's leads, latest received first.
    virtual QCoro::Task<QList<Lead>> ofCustomer(QString customerId) = 0;
    virtual QCoro::Task<QList<Lead>> touchedSince(DateTime time) = 0;
    // Posts the fields (normally newLeadFields) with the creation entry as the history; the
    // new id, empty when the answer names none. idempotencyKey goes out as the Idempotency-Key:
    // a retry of the same creation passes the same key, so a lost answer makes no second lead.
    virtual QCoro::Task<QString> create(Json fields, QString idempotencyKey) = 0;
    // StateError with the conflict or refusal before anything is written.
    virtual QCoro::Task<void> move(QString leadId, LeadTransition transition) = 0;
    // Sets the links that are given, in any stage, without a history entry.
    virtual QCoro::Task<void> link(QString leadId, std::optional<QString> customerId,
        std::optional<QString> orderId = std::nullopt)
        = 0;
    // A manual owner change; none or a blank id releases the lead.
    virtual QCoro::Task<void> assignOwner(
        QString leadId, std::optional<QString> ownerId, std::optional<QString> ownerName)
        = 0;
    // An owner change with its reason ("auto", "sla", none for manual).
    virtual QCoro::Task<void> assignOwnerAs(QString leadId, std::optional<QString> ownerId,
        std::optional<QString> ownerName, std::optional<QString> reason)
        = 0;
    // An automatic owner change that must not override a colleague: written only when the
    // freshly read lead is still owned by seenOwnerId (none: unowned); false, with nothing
    // written, when it is not.
    virtual QCoro::Task<bool> assignOwnerIfStill(QString leadId, std::optional<QString> seenOwnerId,
        std::optional<QString> ownerId, std::optional<QString> ownerName,
        std::optional<QString> reason)
        = 0;
    virtual QCoro::Task<LeadCohortFunnel> cohortFunnel(DateTime from, DateTime to) = 0;
};

// The history entry and fields of an owner change of the freshly read lead; StateError when
// the lead is closed or the owner would not change.
std::pair<LeadLogEntry, Json> leadOwnerChange(const Lead &lead, const LeadActor &actor,
    const std::optional<QString> &reason, const DateTime &now,
    const std::optional<QString> &ownerId, const std::optional<QString> &ownerName);

} // namespace lapidor
