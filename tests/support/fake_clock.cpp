/*
 * Keeps time that moves only when advance() is called, and runs timer callbacks synchronously
 * inside that call. Timers wait in a map ordered by due time, while TimerHandle cores share them
 * and can cancel them.
 */
#include "support/fake_clock.h"

#include <limits>

namespace lapidor::test {

namespace {

constexpr qint64 endOfTimeUs = std::numeric_limits<qint64>::max();

// Whole spans of any length, saturated rather than overflowing; negative spans count as 0.
qint64 toMicroseconds(Milliseconds span)
{
    if (span.count() <= 0)
        return 0;
    // Dividing the limit avoids the overflow that multiplying first could cause.
    return span.count() > endOfTimeUs / 1000 ? endOfTimeUs : span.count() * 1000;
}

// a and b are not negative.
qint64 later(qint64 a, qint64 b)
{
    return b > endOfTimeUs - a ? endOfTimeUs : a + b;
}

} // namespace

struct FakeClock::Timer
{
    qint64 intervalUs;
    bool periodic;
    bool active = true;
    std::function<void()> callback;
};

class FakeClock::Core final : public lapidor::detail::TimerCore
{
public:
    explicit Core(std::shared_ptr<Timer> timer) : m_timer(std::move(timer)) {}
    void cancel() override
    {
        // The map entry stays behind; advance() discards it when its time comes.
        m_timer->active = false;
        m_timer->callback = nullptr;
    }
    bool isActive() const override { return m_timer->active; }

private:
    std::shared_ptr<Timer> m_timer;
};

FakeClock::FakeClock(DateTime start) : m_startUs(start.microsecondsSinceEpoch()) {}

DateTime FakeClock::now() const
{
    return DateTime::fromMicrosecondsSinceEpoch(m_startUs + m_elapsedUs);
}

void FakeClock::setNow(DateTime now)
{
    // Shifts only the wall clock; timers depend on m_elapsedUs and keep their remaining time.
    m_startUs = now.microsecondsSinceEpoch() - m_elapsedUs;
}

TimerHandle FakeClock::startTimer(Milliseconds interval, bool periodic,
                                  std::function<void()> callback)
{
    auto timer = std::make_shared<Timer>();
    timer->intervalUs = toMicroseconds(interval);
    timer->periodic = periodic;
    timer->callback = std::move(callback);
    // The sequence number makes timers due at the same moment fire in the order they were queued.
    m_timers.emplace(std::make_pair(later(m_elapsedUs, timer->intervalUs), m_nextSeq++), timer);
    return TimerHandle(std::make_shared<Core>(timer));
}

// Fires due timers in order, including ones that callbacks start within the span. A periodic 300
// ms timer advanced by 1000 ms fires at 300, 600 and 900.
void FakeClock::advance(Milliseconds span)
{
    const qint64 target = later(m_elapsedUs, toMicroseconds(span));
    while (!m_timers.empty()) {
        auto it = m_timers.begin();
        if (it->first.first > target)
            break;
        auto timer = it->second;
        const qint64 due = it->first.first;
        m_timers.erase(it);
        if (!timer->active)
            continue;
        // A callback may itself call advance(), so the clock can already be past this due time and
        // must not go back.
        m_elapsedUs = std::max(m_elapsedUs, due);
        if (timer->periodic) {
            // A zero interval would fire forever within one advance: step at least 1 ms.
            const qint64 step = std::max<qint64>(timer->intervalUs, 1000);
            // At the end of time it has fired for the last time.
            if (due < endOfTimeUs)
                m_timers.emplace(std::make_pair(later(due, step), m_nextSeq++), timer);
            // A copy is called because the callback may cancel its own timer, which clears the
            // stored function.
            auto callback = timer->callback;
            callback();
        } else {
            timer->active = false;
            auto callback = std::move(timer->callback);
            callback();
        }
    }
    m_elapsedUs = std::max(m_elapsedUs, target);
}

int FakeClock::pendingTimers() const
{
    int n = 0;
    // Cancelled timers can still be in the map and are not counted.
    for (const auto &entry : m_timers)
        if (entry.second->active)
            ++n;
    return n;
}

int FakeClock::pendingTimers(Milliseconds interval) const
{
    int n = 0;
    for (const auto &entry : m_timers)
        if (entry.second->active && entry.second->intervalUs == interval.count() * 1000)
            ++n;
    return n;
}

} // namespace lapidor::test
