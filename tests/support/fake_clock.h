#pragma once

#include "core/async/clock.h"

#include <map>
#include <memory>

namespace lapidor::test {

// Virtual time: nothing happens until the test advances it. Timers fire in due order, each
// with now() set to its due time; a periodic timer fires as often as the span covers.
class FakeClock final : public Clock, public std::enable_shared_from_this<FakeClock>
{
public:
    explicit FakeClock(DateTime start = DateTime::utc(2026, 1, 15, 9, 0, 0).toLocal());

    DateTime now() const override;
    TimerHandle startTimer(Milliseconds interval, bool periodic,
                           std::function<void()> callback) override;

    // Moves time forward by span, firing every timer that falls due on the way.
    void advance(Milliseconds span);
    // Fires the timers already due (for zero-length timers) without moving time.
    void flush() { advance(Milliseconds(0)); }
    void setNow(DateTime now);

    int pendingTimers() const;
    // Only those set for this interval: tells a wait apart from a request's time limit.
    int pendingTimers(Milliseconds interval) const;
    qint64 elapsedMs() const { return m_elapsedUs / 1000; }

private:
    struct Timer;
    class Core;

    qint64 m_startUs;
    qint64 m_elapsedUs = 0;
    quint64 m_nextSeq = 0;
    // Keyed by (due time, creation sequence): ties fire in the order they were set.
    std::map<std::pair<qint64, quint64>, std::shared_ptr<Timer>> m_timers;
};

} // namespace lapidor::test
