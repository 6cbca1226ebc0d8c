#pragma once

#include "support/fake_backend.h"
#include "support/fake_clock.h"

#include <QtTest>

#include <chrono>

namespace lapidor::test {

// Lets the request a call waits on run into the client's time limit: waits until it has reached
// the backend (which holds it) and the limit's timer is set, then moves the clock past it.
inline bool timeOutWaitingRequest(const FakeBackend &backend, FakeClock &clock)
{
    using namespace std::chrono_literals;
    if (!backend.waitForRequests(1)
        || !QTest::qWaitFor([&] { return clock.pendingTimers(30s) == 1; }, 5000))
        return false;
    clock.advance(30s);
    return true;
}

} // namespace lapidor::test
