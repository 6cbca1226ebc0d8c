/*
 * Answers create requests from a table of earlier answers and stages the loss of the first one. A
 * request passes the key lookup, the refusal and then the making, all under one mutex. The handler
 * holds the shared State itself, so it keeps working after the KeyedCreations object is gone.
 */
#include "support/keyed_creations.h"

#include "support/widget_helpers.h"

#include <chrono>
#include <map>
#include <mutex>

namespace lapidor::test {

struct KeyedCreations::State
{
    Made make;
    std::shared_ptr<FakeGate> lostAt;
    std::optional<QString> takenOnce;
    mutable std::mutex mutex;
    std::map<QByteArray, nlohmann::ordered_json> answers; // by key
    int made = 0;
};

KeyedCreations::KeyedCreations(
    Made made, std::shared_ptr<FakeGate> lostAt, std::optional<QString> takenOnce)
    : m_state(std::make_shared<State>())
{
    m_state->make = std::move(made);
    m_state->lostAt = std::move(lostAt);
    m_state->takenOnce = std::move(takenOnce);
}

FakeBackend::Handler KeyedCreations::handler() const
{
    return [state = m_state](const RecordedRequest &request) {
        const std::lock_guard lock(state->mutex);
        const QByteArray key = request.header("Idempotency-Key");
        // Looking up the key before the takenOnce check lets a repeat of the first key get its 201
        // again, where a new key gets 409.
        if (const auto known = state->answers.find(key);
            !key.isEmpty() && known != state->answers.end())
            return FakeReply::json(known->second, 201);
        if (state->takenOnce && state->made > 0)
            return FakeReply::json(
                nlohmann::ordered_json { { "message", state->takenOnce->toStdString() } }, 409);
        // The callback runs with the mutex held, so it must not call made(), which would lock it
        // again.
        const nlohmann::ordered_json answer = state->make(request, ++state->made);
        if (!key.isEmpty())
            state->answers[key] = answer;
        const FakeReply reply = FakeReply::json(answer, 201);
        // Only the answer to record 1 is held. It is already stored, so a retry with its key
        // returns above without meeting the gate.
        return state->made == 1 && state->lostAt ? reply.heldBy(state->lostAt) : reply;
    };
}

int KeyedCreations::made() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->made;
}

bool loseHeldAnswer(const FakeGate &gate, FakeClock &clock)
{
    using namespace std::chrono_literals;
    if (!waitUntil([&] { return gate.waiting() == 1 && clock.pendingTimers(30s) == 1; }))
        return false;
    clock.advance(30s);
    return true;
}

} // namespace lapidor::test
