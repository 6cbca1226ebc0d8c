#pragma once

#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

// Rules that read a user profile (the object of GET "/users/me"); the staff directory reads
// profiles by the same rules.

// False when "active" is false or 0; missing, null, true, texts and other numbers mean on.
bool isProfileActive(const Json &profile);
// The end of the access period; none when "accessUntil" is missing, null or unreadable.
std::optional<DateTime> accessUntilOf(const Json &profile);
// Why the access period is over at `now`, or none while it runs.
std::optional<QString> accessExpiredReason(const Json &profile, const DateTime &now);
// Why the user may not go on at `now` (switched off, period over), or none.
std::optional<QString> accessDeniedReason(const Json &profile, const DateTime &now);

// The reason given when the profile stream reports SessionExpiredException.
QString sessionExpiredReason();

// Ends a signed-in session (through the expiry callback, called once with the reason) as soon
// as the profile says access is off or its period is over: on each profile of the stream, by a
// timer set to the period's end (at most a day ahead, then re-armed), and on recheck().
// The stream's SessionExpiredException ends it with sessionExpiredReason(); its other errors
// and none values change nothing. Timers and the current time come from the clock.
class AccessWatch
{
public:
    using ExpiryCallback = std::function<void(const QString &reason)>;

    AccessWatch(ExpiryCallback onExpired, const Stream<std::optional<Json>> &profiles,
        std::shared_ptr<Clock> clock = Clock::system());
    ~AccessWatch();
    AccessWatch(const AccessWatch &) = delete;
    AccessWatch &operator=(const AccessWatch &) = delete;

    // Evaluates the latest profile against the current time (on return to the foreground).
    void recheck();
    // Stops the timer and the subscription for good. Idempotent.
    void dispose();

private:
    void onProfile(const std::optional<Json> &profile);
    void onStreamError(const std::exception_ptr &error);
    void arm();
    void expire(const QString &reason);

    ExpiryCallback m_onExpired;
    std::shared_ptr<Clock> m_clock;
    StreamSubscription m_subscription;
    std::optional<Json> m_latestProfile;
    TimerHandle m_timer;
    bool m_fired = false;
    bool m_disposed = false;
};

} // namespace lapidor
