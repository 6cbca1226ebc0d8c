/*
 * Polls the user's profile for one listener and sorts each result into a profile, no answer or an
 * expired session. readProfile() makes that decision and fetchProfile() delivers it, then arms a
 * timer for the next round, so fetches of one poll never overlap. Both work on a shared
 * ProfilePoll, whose cancelled flag is tested after each point where the listener could have
 * cancelled.
 */
#include "core/auth/backend_profile_stream.h"

#include "core/async/detached.h"
#include "core/network/backend_api_client.h"

#include <chrono>

namespace lapidor {

using namespace std::chrono_literals;

namespace {

constexpr Milliseconds profilePollInterval = 900s;

// The fixed body of the REST client's refusal to send without a stored access token.
const QString accessTokenMissing = QStringLiteral("Backend access token missing");

struct ProfileOutcome
{
    enum class Kind { Profile, None, SessionExpired };
    Kind kind = Kind::None;
    Json profile;
};

QCoro::Task<ProfileOutcome> readProfile(std::shared_ptr<BackendApiClient> client)
{
    // co_await is not allowed inside a catch handler, so the handlers only record what happened
    // and the refresh is asked for after them.
    int refusedStatus = 0;
    bool tokenMissing = false;
    try {
        Json profile = co_await client->getJson(QStringLiteral("/users/me"));
        co_return ProfileOutcome { ProfileOutcome::Kind::Profile, std::move(profile) };
    } catch (const BackendApiException &e) {
        refusedStatus = e.statusCode();
        // Status and body together tell the client's own refusal, made without a stored token,
        // from a 401 sent by the server.
        tokenMissing = e.statusCode() == 401 && e.body() == accessTokenMissing;
    } catch (...) { }
    const ProfileOutcome accessOff { ProfileOutcome::Kind::Profile, Json { { "active", false } } };
    if (refusedStatus == 403)
        co_return accessOff;
    if (refusedStatus != 401)
        co_return ProfileOutcome {};
    if (tokenMissing)
        co_return ProfileOutcome { ProfileOutcome::Kind::SessionExpired, {} };

    // A 401 reaches us either after a refresh that yielded false or when the repeat with the
    // fresh token was refused as well. The client keeps its last refresh result for 2 seconds,
    // so asking now gives that result without a new request.
    bool refreshed = false;
    try {
        refreshed = co_await client->refreshAccessToken();
    } catch (...) {
        // A refresh that throws has not decided anything about the session, so it counts as no
        // answer and the next round tries again.
        co_return ProfileOutcome {};
    }
    co_return refreshed ? accessOff : ProfileOutcome { ProfileOutcome::Kind::SessionExpired, {} };
}

struct ProfilePoll
{
    std::shared_ptr<BackendApiClient> client;
    std::shared_ptr<Clock> clock;
    Stream<std::optional<Json>>::OnData onData;
    Stream<std::optional<Json>>::OnError onError;
    TimerHandle next;
    bool cancelled = false;

    // Clearing the callbacks also releases what the listener captured in them, even while a fetch
    // still holds the poll.
    void cancel()
    {
        cancelled = true;
        next.cancel();
        onData = nullptr;
        onError = nullptr;
    }
};

QCoro::Task<void> fetchProfile(std::shared_ptr<ProfilePoll> poll)
{
    const ProfileOutcome outcome = co_await readProfile(poll->client);
    if (poll->cancelled)
        co_return;
    // Listeners may cancel while they handle the event: call copies.
    if (outcome.kind == ProfileOutcome::Kind::SessionExpired) {
        if (auto onError = poll->onError)
            onError(std::make_exception_ptr(SessionExpiredException()));
    } else if (auto onData = poll->onData) {
        onData(outcome.kind == ProfileOutcome::Kind::Profile ? std::optional<Json>(outcome.profile)
                                                             : std::nullopt);
    }
    // Tested again because the listener may have cancelled during the event. The cancel of the
    // timer has then already run, and a timer armed now would outlast it.
    if (poll->cancelled)
        co_return;
    // The poll owns the timer handle, so the timer's callback refers back weakly and does not keep
    // the poll alive.
    std::weak_ptr<ProfilePoll> weak = poll;
    poll->next = poll->clock->singleShot(profilePollInterval, [weak] {
        if (auto p = weak.lock(); p && !p->cancelled)
            launchDetached(fetchProfile(p), QStringLiteral("Profile fetch"));
    });
}

} // namespace

SessionExpiredException::SessionExpiredException()
    : std::runtime_error("Session expired: the token refresh yielded no new tokens")
{ }

SessionExpiredException::~SessionExpiredException() = default;

Stream<std::optional<Json>> backendProfileStream(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
{
    return Stream<std::optional<Json>>([client, clock](auto onData, auto onError, auto) {
        // Each listener gets a poll of its own, with its own first fetch and timer. Between
        // fetches, the cancel callback below is what keeps it alive.
        auto poll = std::make_shared<ProfilePoll>();
        poll->client = client;
        poll->clock = clock;
        poll->onData = std::move(onData);
        poll->onError = std::move(onError);
        launchDetached(fetchProfile(poll), QStringLiteral("Profile fetch"));
        return StreamSubscription([poll] { poll->cancel(); });
    });
}

} // namespace lapidor
