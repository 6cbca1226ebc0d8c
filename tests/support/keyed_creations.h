#pragma once

#include "support/fake_backend.h"
#include "support/fake_clock.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor::test {

// The server's side of creations answered once per Idempotency-Key, as the development backend
// answers them: a repeat of a key gets the first answer again and makes nothing. Any other
// request makes a record and is answered (201) with what `made` gives for it, numbered from 1;
// with `takenOnce`, once a record exists every new key is refused with 409 and that text (a
// submit the server takes once). The first answer waits at `lostAt`, for loseHeldAnswer.
class KeyedCreations
{
public:
    using Made = std::function<nlohmann::ordered_json(const RecordedRequest &request, int number)>;

    KeyedCreations(Made made, std::shared_ptr<FakeGate> lostAt,
        std::optional<QString> takenOnce = std::nullopt);

    FakeBackend::Handler handler() const;
    // The records made so far.
    int made() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Lets the one request held at the gate run into the client's time limit (30 s on the clock):
// its answer is lost. False when no request came to be held.
bool loseHeldAnswer(const FakeGate &gate, FakeClock &clock);

} // namespace lapidor::test
