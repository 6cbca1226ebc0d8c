#pragma once

#include "features/leads/data/lead_rotation_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The rotation over the REST client, with nothing kept between calls.
class BackendLeadRotationStore final : public LeadRotationStore
{
public:
    explicit BackendLeadRotationStore(std::shared_ptr<BackendApiClient> client);

    // GET "/leads/rotation": the answer's "items", each {"uid", "data"}; items that are no
    // object, whose "data" is no object or that give no member are left out. A present "uid"
    // that is no text, or a mistyped weight, fails the whole list with a TypeError.
    QCoro::Task<QList<RotationMember>> list() override;
    // PUT "/leads/rotation/<uid>" with {"fields": fields}; a refusal (400, 403, 409) becomes a
    // StateError with the server's message. An empty uid is an ArgumentError, with no request.
    QCoro::Task<void> save(QString uid, Json fields) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
