/*
 * Decides from a user's profile whether access still holds, and reports the end of it once through
 * a callback. New profiles, the timer and outside calls all lead to recheck(), which either
 * expires the watch or sets the timer for the end of the period. A session error from the stream
 * goes straight to expire(). Once the watch has fired or been disposed, every later trigger is
 * ignored.
 */
#include "core/auth/access_watch.h"

#include "core/auth/backend_profile_stream.h"

#include <algorithm>
#include <variant>

namespace lapidor {

namespace {

constexpr qint64 maxTimerMicroseconds = 86'400'000'000; // a day

// Kept apart from "none" so that a broken date ends access instead of granting it without limit.
struct Unreadable
{
};

// "accessUntil": none (missing or null), a date-time, or unreadable.
std::variant<std::monostate, DateTime, Unreadable> accessUntil(const Json &profile)
{
    if (!profile.is_object())
        return std::monostate {};
    const auto it = profile.find("accessUntil");
    if (it == profile.end() || it->is_null())
        return std::monostate {};
    if (!it->is_string())
        return Unreadable {};
    if (auto parsed = DateTime::tryParse(asString(*it)))
        return *parsed;
    return Unreadable {};
}

// Zero-padded in local time: 5 March 2024 gives 05.03.2024.
QString dayMonthYear(const DateTime &dateTime)
{
    const DateTime local = dateTime.toLocal();
    return QStringLiteral("%1.%2.%3")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.year());
}

} // namespace

bool isProfileActive(const Json &profile)
{
    if (!profile.is_object())
        return true;
    const auto it = profile.find("active");
    if (it == profile.end())
        return true;
    if (it->is_boolean())
        return it->get<bool>();
    // 0 and 0.0 alike: the number zero.
    if (it->is_number())
        return it->get<double>() != 0.0;
    return true;
}

std::optional<DateTime> accessUntilOf(const Json &profile)
{
    // An unreadable date also gives none here, so "no end" from this function does not mean access
    // is allowed; accessExpiredReason() tells the two apart.
    const auto end = accessUntil(profile);
    if (const DateTime *dateTime = std::get_if<DateTime>(&end))
        return *dateTime;
    return std::nullopt;
}

std::optional<QString> accessExpiredReason(const Json &profile, const DateTime &now)
{
    const auto end = accessUntil(profile);
    if (std::holds_alternative<std::monostate>(end))
        return std::nullopt;
    if (std::holds_alternative<Unreadable>(end)) {
        return QStringLiteral(
            "Срок доступа в профиле не читается. Обратитесь к руководителю организации");
    }
    const DateTime until = std::get<DateTime>(end);
    // The end itself is outside the period: at now == until access is already over.
    if (now < until)
        return std::nullopt;
    return QStringLiteral("Срок доступа истёк %1. Обратитесь к руководителю организации")
        .arg(dayMonthYear(until));
}

std::optional<QString> accessDeniedReason(const Json &profile, const DateTime &now)
{
    // Checked first, so a profile both switched off and past its date gives the switched-off
    // reason.
    if (!isProfileActive(profile)) {
        return QStringLiteral(
            "Доступ отключён руководителем организации. Обратитесь к нему, если это ошибка");
    }
    return accessExpiredReason(profile, now);
}

QString sessionExpiredReason()
{
    return QStringLiteral("Сессия истекла — войдите заново");
}

AccessWatch::AccessWatch(ExpiryCallback onExpired, const Stream<std::optional<Json>> &profiles,
    std::shared_ptr<Clock> clock)
    : m_onExpired(std::move(onExpired))
    , m_clock(std::move(clock))
{
    StreamSubscription subscription
        = profiles.listen([this](const std::optional<Json> &profile) { onProfile(profile); },
            [this](std::exception_ptr error) { onStreamError(error); });
    // A stream may deliver while listen() runs, and that may already have ended the watch.
    if (m_disposed)
        subscription.cancel();
    else
        m_subscription = std::move(subscription);
}

AccessWatch::~AccessWatch()
{
    dispose();
}

void AccessWatch::dispose()
{
    // Also tells the constructor, when this runs during its listen() call, to cancel the
    // subscription it is about to receive.
    m_disposed = true;
    m_timer.cancel();
    m_subscription.cancel();
}

void AccessWatch::onProfile(const std::optional<Json> &profile)
{
    // A none value leaves the last known profile and its timer in force.
    if (!profile || m_disposed)
        return;
    m_latestProfile = *profile;
    recheck();
}

void AccessWatch::onStreamError(const std::exception_ptr &error)
{
    if (m_disposed || m_fired)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const SessionExpiredException &) {
        expire(sessionExpiredReason());
    } catch (...) {
        // Other failures of the stream change nothing.
    }
}

void AccessWatch::recheck()
{
    if (m_fired || m_disposed || !m_latestProfile)
        return;
    if (const auto reason = accessDeniedReason(*m_latestProfile, m_clock->now()))
        expire(*reason);
    else
        arm();
}

void AccessWatch::arm()
{
    // Dropped before the early return below, so a profile whose end date was removed leaves no old
    // timer behind.
    m_timer.cancel();
    const std::optional<DateTime> end = accessUntilOf(*m_latestProfile);
    if (!end)
        return;
    // The clock is read again here, after recheck() did, so the end may have just passed; the
    // lower bound turns that into a zero delay. An end three days off is cut to one day, after
    // which recheck() finds access still valid and arms again.
    const qint64 remainingUs
        = std::clamp<qint64>(end->differenceMicroseconds(m_clock->now()), 0, maxTimerMicroseconds);
    // Rounded up: a timer that fires before the end would only re-arm itself.
    const Milliseconds delay((remainingUs + 999) / 1000);
    m_timer = m_clock->singleShot(delay, [this] { recheck(); });
}

void AccessWatch::expire(const QString &reason)
{
    // Set before the callback runs, so a recheck() made from inside it cannot report a second
    // time.
    m_fired = true;
    dispose();
    // The callback may destroy this watch: nothing touches it afterwards.
    const ExpiryCallback onExpired = m_onExpired;
    if (onExpired)
        onExpired(reason);
}

} // namespace lapidor
