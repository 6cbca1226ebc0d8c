#pragma once

#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/utils/json.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace lapidor {

class BackendApiClient;

// The signed-in user's profile could not be read because the session is over: no access token
// is stored, or the REST client's token refresh has just yielded false (the refresh token was
// refused, removed or replaced). Not a decision of the organisation's manager.
class SessionExpiredException : public std::runtime_error
{
public:
    SessionExpiredException();
    ~SessionExpiredException() override;
};

// The profile of GET "/users/me", fetched when listened to and then 900 seconds after the end
// of each fetch, until the listener cancels:
// - a profile object is emitted as it is;
// - 403, or 401 although the client's refresh went through, emits {"active": false} (access
//   refused by the server);
// - 401 after a refresh that yielded false, or without a stored access token, is the error
//   event SessionExpiredException;
// - any other failure (network, 5xx, a failed refresh) emits none.
// Timers run on the clock.
Stream<std::optional<Json>> backendProfileStream(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

} // namespace lapidor
