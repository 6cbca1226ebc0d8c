#pragma once

#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QtTest>

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <memory>

namespace lapidor::test {

// Lets the request a call waits on run into the client's time limit: waits until it has reached
// the backend (which holds it) and the limit's timer is set, then moves the clock past it.
inline bool timeOutWaitingRequest(const FakeBackend &backend, FakeClock &clock)
{
    using namespace std::chrono_literals;
    if (!backend.waitForRequests(1)
        || !waitUntil([&] { return clock.pendingTimers(30s) == 1; }))
        return false;
    clock.advance(30s);
    return true;
}

// The backend's side of a call failing as named: "down" (nothing here: the caller's client uses
// unreachableBaseUrl()), "time-out" (the first request is held at the gate returned; open it
// when done), or an HTTP status that answers every request.
inline std::shared_ptr<FakeGate> failRequestsAs(FakeBackend &backend, const QString &failure)
{
    const QRegularExpression anyPath(QStringLiteral(".*"));
    auto gate = std::make_shared<FakeGate>();
    if (failure == QLatin1String("time-out"))
        backend.onSequence(QStringLiteral("*"), anyPath,
            { FakeReply::json(nlohmann::ordered_json::object()).heldBy(gate) });
    else if (failure != QLatin1String("down"))
        backend.on(QStringLiteral("*"), anyPath,
            FakeReply::json(nlohmann::ordered_json { { "message", "no" } }, failure.toInt()));
    return gate;
}

} // namespace lapidor::test
