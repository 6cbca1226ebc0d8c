/*
 * Passes events from a producer to its listeners by plain function calls, with no queue and no
 * replay: a listener gets only what is added after it registered. A Stream is no more than a
 * copyable listen function, and map() and distinct() wrap one such function in another.
 * StreamController owns the listener table through a shared state, while its streams and
 * subscriptions hold that state weakly and so never keep it alive. Nothing here locks, so one
 * controller and everything listening to it must stay on one thread.
 */
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QtGlobal>

namespace lapidor {

// Cancels a stream listener when cancelled or destroyed.
class StreamSubscription
{
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    // The source must end up empty, or its destructor would cancel the listener that has just
    // changed hands.
    StreamSubscription(StreamSubscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {}))
    {
    }
    StreamSubscription &operator=(StreamSubscription &&other) noexcept
    {
        if (this != &other) {
            // The old listener goes only now, after the right-hand side has registered the new
            // one. With both on the same controller the count runs 1, 2, 1, so neither onCancel
            // nor onListen fires.
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    StreamSubscription(const StreamSubscription &) = delete;
    StreamSubscription &operator=(const StreamSubscription &) = delete;
    ~StreamSubscription() { cancel(); }

    void cancel()
    {
        // Emptied before the call, so a second cancel, or one made from inside c, does nothing.
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    // Stays true after the controller closes, since closing does not reach the subscription.
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A source of events that can be listened to and cancelled. Events are delivered
// synchronously on the thread that produces them.
template<typename T>
class Stream
{
public:
    using OnData = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;
    using ListenFn = std::function<StreamSubscription(OnData, OnError, OnDone)>;

    Stream() = default;
    explicit Stream(ListenFn listen) : m_listen(std::move(listen)) {}

    bool isValid() const { return static_cast<bool>(m_listen); }

    // Dropping the returned subscription cancels the listener at once, so the caller must store it
    // for as long as it wants events.
    [[nodiscard]] StreamSubscription listen(OnData onData, OnError onError = {},
                                            OnDone onDone = {}) const
    {
        // Without a source nothing is called, not even onDone; the caller just gets an inactive
        // subscription.
        if (!m_listen)
            return {};
        return m_listen(std::move(onData), std::move(onError), std::move(onDone));
    }

    template<typename F>
    auto map(F f) const -> Stream<std::invoke_result_t<F, const T &>>
    {
        using U = std::invoke_result_t<F, const T &>;
        // Copied because the returned stream may outlive this one. Each listen() on the result
        // opens its own listen on the source, so f runs once per event for each listener.
        auto source = *this;
        return Stream<U>([source, f](typename Stream<U>::OnData onData, OnError onError,
                                     OnDone onDone) {
            return source.listen([f, onData](const T &v) { onData(f(v)); }, std::move(onError),
                                 std::move(onDone));
        });
    }

    // Leaves out an event equal to the one before it.
    Stream distinct() const
    {
        auto source = *this;
        return Stream([source](OnData onData, OnError onError, OnDone onDone) {
            // Made per listen, so listeners do not share a memory. It sits behind a pointer
            // because the controller copies a listener's callbacks before each call: a value held
            // in the lambda itself would be lost with the copy.
            auto last = std::make_shared<std::optional<T>>();
            return source.listen(
                [last, onData](const T &v) {
                    // The first event passes since nothing is stored yet; 1, 1, 2, 1 comes out as
                    // 1, 2, 1. The new value is stored before onData runs, so an event raised from
                    // inside it compares with the current one.
                    if (*last && **last == v)
                        return;
                    *last = v;
                    onData(v);
                },
                std::move(onError), std::move(onDone));
        });
    }

private:
    ListenFn m_listen;
};

// A broadcast source: every current listener gets each event in the order it was added.
template<typename T>
class StreamController
{
    struct Listener
    {
        typename Stream<T>::OnData onData;
        typename Stream<T>::OnError onError;
        typename Stream<T>::OnDone onDone;
    };
    struct State
    {
        // Keys only grow, so walking the map gives the order of arrival.
        std::map<quint64, Listener> listeners;
        // Ids are not reused, so a late cancel cannot remove somebody else's listener.
        quint64 nextId = 0;
        bool closed = false;
        std::function<void()> onListen;
        std::function<void()> onCancel;
    };

public:
    StreamController() : m_state(std::make_shared<State>()) {}

    // Called when the first listener arrives and when the last one leaves.
    void setOnListen(std::function<void()> f) { m_state->onListen = std::move(f); }
    void setOnCancel(std::function<void()> f) { m_state->onCancel = std::move(f); }

    bool hasListener() const { return !m_state->listeners.empty(); }
    bool isClosed() const { return m_state->closed; }

    Stream<T> stream() const
    {
        std::weak_ptr<State> weak = m_state;
        return Stream<T>([weak](typename Stream<T>::OnData onData,
                                typename Stream<T>::OnError onError,
                                typename Stream<T>::OnDone onDone) -> StreamSubscription {
            auto state = weak.lock();
            // A controller that is gone counts as closed: the newcomer is told it is done and gets
            // an inactive subscription.
            if (!state || state->closed) {
                if (onDone)
                    onDone();
                return {};
            }
            const quint64 id = state->nextId++;
            // Read before the insertion below, which would make it false for everyone.
            const bool first = state->listeners.empty();
            state->listeners.emplace(id, Listener{std::move(onData), std::move(onError),
                                                  std::move(onDone)});
            // The listener is already in the table, so events added from within onListen reach it,
            // even before its caller holds the subscription.
            if (first && state->onListen)
                state->onListen();
            return StreamSubscription([weak, id] {
                auto s = weak.lock();
                // Nothing is erased when close() has already taken the listeners, so cancelling
                // after a close does not run onCancel.
                if (!s || s->listeners.erase(id) == 0)
                    return;
                if (s->listeners.empty() && s->onCancel)
                    s->onCancel();
            });
        });
    }

    void add(const T &value) const
    {
        forEach([&](const Listener &l) {
            if (l.onData)
                l.onData(value);
        });
    }

    void addError(std::exception_ptr error) const
    {
        forEach([&](const Listener &l) {
            if (l.onError)
                l.onError(error);
        });
    }

    void close() const
    {
        if (m_state->closed)
            return;
        // Set before any onDone runs: events added from there are ignored, and a new listen ends
        // at once.
        m_state->closed = true;
        // Walked as a local table, so a cancel from inside an onDone cannot disturb the loop; the
        // other listeners still get their onDone.
        auto listeners = std::move(m_state->listeners);
        m_state->listeners.clear();
        for (auto &[id, l] : listeners)
            if (l.onDone)
                l.onDone();
    }

private:
    template<typename F>
    void forEach(F f) const
    {
        if (m_state->closed)
            return;
        // Holds the state through the delivery even if a listener destroys the controller.
        auto keep = m_state;
        // A listener may cancel itself or others while we deliver: walk a snapshot of ids.
        std::vector<quint64> ids;
        ids.reserve(keep->listeners.size());
        for (const auto &entry : keep->listeners)
            ids.push_back(entry.first);
        for (const quint64 id : ids) {
            // Looked up afresh for each id. With listeners 0, 1 and 2, if 0 cancels 1 and adds 3,
            // the event goes to 0 and 2 only.
            auto it = keep->listeners.find(id);
            if (it == keep->listeners.end())
                continue;
            // A copy, since a listener that cancels itself erases the entry whose function is
            // still running.
            Listener copy = it->second;
            f(copy);
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace lapidor
