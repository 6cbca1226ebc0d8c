#include "core/async/release_on_worker.h"

#include "core/async/worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace lapidor {

namespace {

std::atomic<int> awaiting { 0 };

// The values still shared with other holders, looked at again on later turns of the event
// loop (soon after a reload, when the other holders let go within the same turn, then less
// and less often for a value a cache keeps). Owned by the application; a value still held when
// it ends is freed there.
class Holder : public QObject
{
public:
    explicit Holder(QObject *parent)
        : QObject(parent)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    }
    ~Holder() override { awaiting -= int(m_held.size()); }

    void hold(std::unique_ptr<detail::Released> value)
    {
        // Held once: two references kept here would each wait for the other to go.
        const void *data = value->data();
        const bool held = data && std::any_of(m_held.begin(), m_held.end(),
            [data](const std::unique_ptr<detail::Released> &each) { return each->data() == data; });
        if (held) {
            value.reset();
            --awaiting;
            return;
        }
        m_held.push_back(std::move(value));
        m_waitMs = 0;
        m_timer.start(0);
    }

private:
    void look()
    {
        const auto last = std::stable_partition(m_held.begin(), m_held.end(),
            [](const std::unique_ptr<detail::Released> &value) { return !value->lastOwner(); });
        for (auto it = last; it != m_held.end(); ++it)
            free(std::move(*it));
        m_held.erase(last, m_held.end());
        if (m_held.empty())
            return;
        m_waitMs = std::clamp(m_waitMs * 2, 16, 1000);
        m_timer.start(m_waitMs);
    }

public:
    static void free(std::unique_ptr<detail::Released> value)
    {
        startOnWorkerPool([value = std::shared_ptr<detail::Released>(std::move(value))]() mutable {
            value.reset();
            --awaiting;
        });
    }

private:
    std::vector<std::unique_ptr<detail::Released>> m_held;
    QTimer m_timer;
    int m_waitMs = 0;
};

Holder *holder()
{
    static QPointer<Holder> instance;
    if (!instance)
        instance = new Holder(QCoreApplication::instance());
    return instance;
}

} // namespace

void detail::releaseOnWorker(std::unique_ptr<Released> value)
{
    if (!QCoreApplication::instance())
        return; // freed here
    ++awaiting;
    if (value->lastOwner())
        Holder::free(std::move(value));
    else
        holder()->hold(std::move(value));
}

int valuesAwaitingRelease()
{
    return awaiting.load();
}

} // namespace lapidor
