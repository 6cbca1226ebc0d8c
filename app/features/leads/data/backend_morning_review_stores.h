#pragma once

#include "features/leads/data/morning_review_stores.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The marks over the REST client. Failures of the reads pass unchanged; a refusal of a write
// (400, 403, 409) becomes a StateError with the server's message, other failures pass
// unchanged. Nothing is retried.
class BackendMorningReviewStore final : public MorningReviewStore
{
public:
    explicit BackendMorningReviewStore(std::shared_ptr<BackendApiClient> client);

    // GET "/morning-review?day=": the answer's "marks"; elements that are no mark are
    // skipped, a later mark with the same key replaces an earlier one.
    QCoro::Task<ReviewMarks> forDay(QString day) override;
    // PUT "/morning-review/mark" with {"key", "data"}.
    QCoro::Task<void> resolve(ReviewMark mark) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

// The snapshots and resolved keys over the REST client, with the failures of
// BackendMorningReviewStore.
class BackendMorningReviewDebtStore final : public MorningReviewDebtStore
{
public:
    explicit BackendMorningReviewDebtStore(std::shared_ptr<BackendApiClient> client);

    // POST "/morning-review/days/snapshot" with {"day", "keys"}.
    QCoro::Task<void> snapshot(QString day, QStringList keys) override;
    // GET "/morning-review/days?from=": the answer's "days"; the texts of each list, an empty
    // list for a day whose value is no list.
    QCoro::Task<QMap<QString, QStringList>> snapshotsSince(QString firstDay) override;
    // GET "/morning-review/resolved?from=": the texts of the answer's "keys".
    QCoro::Task<QSet<QString>> resolvedSince(QString firstDay) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
