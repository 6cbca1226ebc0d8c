#pragma once

#include <QList>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace lapidor {

namespace detail {

// A reference to a value handed over to be freed on a worker.
class Released
{
public:
    virtual ~Released() = default;
    // Whether no one else holds the value's data any longer.
    virtual bool lastOwner() const = 0;
    // The value's shared data, which other references handed over may hold too; none for a
    // value of its own.
    virtual const void *data() const = 0;
};

template <class T> class ReleasedValue final : public Released
{
public:
    explicit ReleasedValue(T value)
        : m_value(std::move(value))
    { }
    bool lastOwner() const override
    {
        if constexpr (requires(const T &v) { v.isDetached(); })
            return m_value.isDetached();
        else if constexpr (requires(const T &v) { v.use_count(); })
            return m_value.use_count() <= 1;
        else
            return true;
    }
    const void *data() const override
    {
        if constexpr (requires(const T &v) { v.isDetached(); })
            return m_value.constData();
        else if constexpr (requires(const T &v) { v.use_count(); })
            return m_value.get();
        else
            return nullptr;
    }

private:
    T m_value;
};

void releaseOnWorker(std::unique_ptr<Released> value);

template <class T> struct IsOptional : std::false_type
{ };
template <class T> struct IsOptional<std::optional<T>> : std::true_type
{ };

} // namespace detail

// Lets go of a large value (a list of thousands of records a screen showed) so that freeing
// it, thousands of frees that hold the UI thread for many milliseconds, runs on a worker. A
// list or shared pointer whose data others hold too is kept until they have let go of theirs
// (checked on later turns of the event loop), so the freeing happens on the worker whichever
// holder on the UI thread lets go last. T is plain data (records, texts, lists of them): no
// QObject, widget or pixmap, which must die on their own thread. Used on the application's
// thread; without an application the value is freed at once.
template <class T> void releaseOnWorker(T &&value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (detail::IsOptional<V>::value) {
        if (value)
            releaseOnWorker(std::move(*value));
        value.reset();
    } else {
        if constexpr (requires(const V &v) { v.isEmpty(); }) {
            if (value.isEmpty())
                return;
        }
        detail::releaseOnWorker(std::make_unique<detail::ReleasedValue<V>>(std::move(value)));
    }
}

// Record types whose lists a provider's state lets go of are freed on a worker (see
// releaseLists): records of plain data, of which a screen may hold thousands.
template <class T> inline constexpr bool freedOnWorker = false;

template <class T>
    requires freedOnWorker<T>
void releaseLists(QList<T> &&list)
{
    releaseOnWorker(std::move(list));
}

// A provider's state that its container lets go of (replaced, or the provider disposed): the
// large lists in it are freed on a worker, whoever else still holds them on the UI thread. A
// state type opts in with a releaseLists overload found by its namespace; others are freed
// as they are.
template <class S> void releaseState(S &&state)
{
    if constexpr (requires { releaseLists(std::move(state)); })
        releaseLists(std::move(state));
}

// Values handed to releaseOnWorker that are not freed yet (held, or queued on the workers):
// lets tests and benches wait until the freeing is over.
int valuesAwaitingRelease();

} // namespace lapidor
