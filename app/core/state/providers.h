/*
 * Puts typed values on top of the container: descriptions create elements, and elements compute,
 * store and deliver the values. A read obtains the element, rebuilds it when dirty and copies its
 * state; a watch also adds a listener to the source that marks the watching element dirty, and the
 * container's flush or the next read rebuilds it. Synchronous kinds set their state inside
 * performBuild. Asynchronous kinds set a loading state first and end in resolveData or
 * resolveError, which drop results of an older generation. New states pass through
 * ListenableElement::setState, which compares, notifies and asks for a flush.
 */
#pragma once

// The provider container's typed parts: the kinds of providers, their elements, families,
// selection, and Ref/ProviderContainer reading and listening.
//
//   // in the header: a declaration only, so that includers do not compile the provider again
//   extern const Provider<int> answerProvider;
//   extern const ProviderFamily<FutureProvider<Item>, QString> itemProvider;
//   // in one .cpp file
//   const Provider<int> answerProvider{[](Ref &) { return 42; }};
//   const ProviderFamily<FutureProvider<Item>, QString> itemProvider
//       = FutureProvider<Item>::family<QString>(
//           [](Ref &ref, const QString &id) { return loadItem(ref.read(apiProvider), id); });
//   int v = container.read(answerProvider);
//   auto sub = container.listen(itemProvider("7"), [](const AsyncValue<Item> *prev,
//                                                     const AsyncValue<Item> &next) { ... });

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/async/stream.h"
#include "core/async/task_registry.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "core/state/ref.h"

#include <QLoggingCategory>

#include <any>
#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace lapidor {

Q_DECLARE_LOGGING_CATEGORY(lcState)

template<typename P, typename R>
struct Selection;
template<typename P>
struct NotifierOf;
template<typename P>
struct FutureOf;

namespace detail {

template<typename S>
bool statesEqual(const S &a, const S &b)
{
    // A type without operator== counts as changed each time, so its listeners are called even for
    // an identical value. AsyncValue has the operator, but answers false for data whose own type
    // cannot be compared.
    if constexpr (std::equality_comparable<S>)
        return a == b;
    else
        return false;
}

// Calls listener(previous, next) or listener(next), whichever it takes.
template<typename S, typename L>
void callListener(L &listener, const S *previous, const S &next)
{
    // A callable that accepts both forms gets the two-argument call. previous is null when there
    // is no earlier value to show.
    if constexpr (std::is_invocable_v<L &, const S *, const S &>)
        listener(previous, next);
    else
        listener(next);
}

void reportListenerFailure(const char *providerName, const std::exception_ptr &error);

} // namespace detail

// ---------------------------------------------------------------------------------------
// Elements

template<typename S>
class ListenableElement : public ProviderElementBase
{
public:
    using StateType = S;
    using Listener = std::function<void(const S *previous, const S &next)>;

    using ProviderElementBase::ProviderElementBase;
    ~ListenableElement() override
    {
        // The last state goes the same way as replaced ones, so a type that opts in is not freed
        // here.
        if (m_state)
            releaseState(std::move(*m_state));
    }

    bool hasListeners() const override { return !m_listeners.empty(); }
    bool hasState() const { return m_state.has_value(); }

    // The current value, rebuilt first when a dependency changed; rethrows a build failure.
    const S &state()
    {
        ensureFresh();
        return currentState();
    }

    // The value as it stands, without rebuilding.
    const S &currentState() const
    {
        // A failed rebuild leaves the older value in m_state, yet the error wins here until the
        // next setState clears it.
        if (m_buildError)
            std::rethrow_exception(m_buildError);
        if (!m_state)
            throw std::logic_error(std::string("provider has no value yet: ") + provider().name());
        return *m_state;
    }

    ProviderSubscription addListener(Listener listener)
    {
        // Ids only grow and the map is ordered by them, so listeners are called in the order in
        // which they were added.
        const quint64 id = m_nextListener++;
        m_listeners.emplace(id, std::move(listener));
        // Held weakly, so a subscription may outlive the element: closing it then does nothing.
        std::weak_ptr<ProviderElementBase> weak = shared_from_this();
        return ProviderSubscription([weak, id] {
            auto self = std::static_pointer_cast<ListenableElement>(weak.lock());
            if (!self || self->m_listeners.erase(id) == 0)
                return;
            self->listenerRemoved();
        });
    }

    // Replaces the value; listeners hear of it when it differs from the one before.
    void setState(S next)
    {
        if (isDisposed())
            return;
        // The old value is moved aside and not overwritten, because the comparison and the
        // listeners below still need it.
        std::optional<S> previous = std::move(m_state);
        m_state.emplace(std::move(next));
        m_buildError = nullptr;
        // A first value counts as a change and comes with a null previous. After that 5 over 5 is
        // stored silently, while 6 over 5 calls the listeners with 5 and 6.
        if (!previous || !detail::statesEqual(*previous, *m_state)) {
            notify(previous ? &*previous : nullptr);
            container().requestFlush();
        }
        // Let go of last, since the listeners were given a pointer to it.
        if (previous)
            releaseState(std::move(*previous));
    }

protected:
    // Stores the error for the next read and calls no listener.
    void setBuildError(std::exception_ptr error) { m_buildError = std::move(error); }

private:
    void notify(const S *previous)
    {
        // A listener may close the last thing that keeps this element alive.
        auto keep = shared_from_this();
        // Walking a copy of the ids allows listeners to come and go during delivery: one added now
        // waits for the next change, and one removed before its turn is skipped by the lookup
        // below.
        std::vector<quint64> ids;
        ids.reserve(m_listeners.size());
        for (const auto &entry : m_listeners)
            ids.push_back(entry.first);
        const S current = *m_state; // listeners may replace the state while we deliver
        for (const quint64 id : ids) {
            auto it = m_listeners.find(id);
            if (it == m_listeners.end())
                continue;
            // Copied because a listener may close its own subscription while it runs, which erases
            // the map entry. Each call therefore runs on a fresh copy: state captured by value is
            // lost between calls and must sit behind a shared pointer, as last does in
            // ProviderContainer::listen.
            Listener listener = it->second;
            // One failing listener is logged and neither stops the others nor throws into the code
            // that set the state.
            try {
                listener(previous, current);
            } catch (...) {
                detail::reportListenerFailure(provider().name(), std::current_exception());
            }
        }
    }

    // Empty until the first setState; a failed build does not empty it.
    std::optional<S> m_state;
    std::exception_ptr m_buildError;
    std::map<quint64, Listener> m_listeners;
    quint64 m_nextListener = 0;
};

// Runs the builder to its end inside performBuild. An exception does not leave the build: it is
// stored and rethrown to whoever reads the state.
template<typename T>
class ValueElement final : public ListenableElement<T>
{
public:
    using Builder = std::function<T(Ref &)>;
    ValueElement(ProviderContainer &c, const ProviderBase &p, Builder builder)
        : ListenableElement<T>(c, p), m_builder(std::move(builder))
    {
    }

protected:
    void performBuild() override
    {
        try {
            this->setState(m_builder(*this->currentRef()));
        } catch (...) {
            this->setBuildError(std::current_exception());
        }
    }

private:
    Builder m_builder;
};

// ---------------------------------------------------------------------------------------
// Provider descriptions

struct AutoDisposeTag
{
};
// Picks the constructors that fix autoDispose to true, as in Provider<int>(builder,
// autoDisposeTag).
inline constexpr AutoDisposeTag autoDisposeTag{};

template<typename P, typename Arg>
class ProviderFamily;

// Joins an element type to the builder type it takes. An element gets its own copy of the builder
// but only a reference to the description, so the description must outlive the containers that
// hold its elements.
template<typename ElementT, typename BuilderT>
class BasicProvider : public ProviderBase
{
public:
    using Element = ElementT;
    using State = typename ElementT::StateType;
    using Builder = BuilderT;

    BasicProvider(Builder builder, bool autoDispose, const char *name)
        : ProviderBase(autoDispose, name), m_builder(std::move(builder))
    {
    }

    std::shared_ptr<ProviderElementBase> createElement(ProviderContainer &c) const override
    {
        return std::make_shared<Element>(c, *this, m_builder);
    }

    // Replaces this provider's computation in one container.
    Override overrideWith(Builder builder) const
    {
        // The container looks a target up by the address of its ProviderBase part, so ProviderBase
        // has to stay the first base. The new element still refers to the original description and
        // so keeps its name and autoDispose setting.
        return Override{this, [builder](ProviderContainer &c, const ProviderBase &base) {
                            return std::make_shared<Element>(c, base, builder);
                        }};
    }

    // A part of the value: watchers rebuild only when that part changes.
    template<typename F>
    auto select(F f) const
    {
        using R = std::decay_t<std::invoke_result_t<F, const State &>>;
        return Selection<BasicProvider, R>{*this, std::function<R(const State &)>(std::move(f))};
    }

    // Used by families to record which member this is.
    void attachToFamily(const FamilyBase *family, std::any argument)
    {
        // Has to happen before an element is created, because obtain looks for a family override
        // at that moment.
        setFamily(family, std::move(argument));
    }

private:
    Builder m_builder;
};

// A family: one provider per argument, made on first use. Arg needs operator<.
template<typename P, typename Arg>
class ProviderFamily : public FamilyBase
{
public:
    using MemberBuilder = typename P::Builder;
    using Bind = std::function<MemberBuilder(const Arg &)>;

    ProviderFamily(Bind bind, bool autoDispose, const char *name)
        : m_bind(std::move(bind)), m_autoDispose(autoDispose), m_name(name)
    {
    }

    const P &operator()(const Arg &arg) const
    {
        // Equal arguments must lead to the same description, since its address is the key in a
        // container: itemProvider("7") called twice returns one object. The map is changed here
        // without a lock, so a family belongs to one thread.
        auto it = m_members.find(arg);
        if (it == m_members.end()) {
            auto member = std::make_unique<P>(m_bind(arg), m_autoDispose, m_name);
            // The argument is kept with the member so that an override of the whole family can
            // make a builder for it later.
            member->attachToFamily(this, std::any(arg));
            // Held through unique_ptr, so the address stays the same while the map grows. Members
            // are not removed when their elements are disposed; they live as long as the family.
            it = m_members.emplace(arg, std::move(member)).first;
        }
        return *it->second;
    }

    // Replaces every member's computation in one container; bind makes a member's builder.
    Override overrideWith(Bind bind) const
    {
        return Override{this, [bind](ProviderContainer &c, const ProviderBase &base) {
                            // The type must match exactly or any_cast throws; it does, because
                            // operator() stored a std::any made from an Arg.
                            const Arg &arg = std::any_cast<const Arg &>(base.familyArgument());
                            // bind runs when a container first needs the member, not when the
                            // override is made.
                            return std::make_shared<typename P::Element>(c, base, bind(arg));
                        }};
    }

private:
    Bind m_bind;
    bool m_autoDispose;
    const char *m_name;
    mutable std::map<Arg, std::unique_ptr<P>> m_members;
};

// A computed value.
template<typename T>
class Provider : public BasicProvider<ValueElement<T>, std::function<T(Ref &)>>
{
    using Base = BasicProvider<ValueElement<T>, std::function<T(Ref &)>>;

public:
    using typename Base::Builder;
    template<typename Arg>
    using FamilyBuilder = std::function<T(Ref &, const Arg &)>;

    explicit Provider(Builder b, const char *name = nullptr) : Base(std::move(b), false, name) {}
    Provider(Builder b, AutoDisposeTag, const char *name = nullptr) : Base(std::move(b), true, name)
    {
    }
    // For callers that know the setting only at run time; ProviderFamily makes its members with
    // this form, so each provider kind needs it.
    Provider(Builder b, bool autoDispose, const char *name) : Base(std::move(b), autoDispose, name)
    {
    }

    // Arg has to be written out by the caller, as in family<QString>(...), because it cannot be
    // deduced from a lambda passed as a std::function.
    template<typename Arg>
    static ProviderFamily<Provider, Arg> family(FamilyBuilder<Arg> f, const char *name = nullptr,
                                                bool autoDispose = false)
    {
        return ProviderFamily<Provider, Arg>(bindFamily(std::move(f)), autoDispose, name);
    }
    template<typename Arg>
    static ProviderFamily<Provider, Arg> autoDisposeFamily(FamilyBuilder<Arg> f,
                                                           const char *name = nullptr)
    {
        return family<Arg>(std::move(f), name, true);
    }
    template<typename Arg>
    static typename ProviderFamily<Provider, Arg>::Bind bindFamily(FamilyBuilder<Arg> f)
    {
        // Works in two steps: the outer function takes the argument, the inner one the Ref. For
        // the argument 7 it yields a builder that calls f(ref, 7). Both f and arg are copied into
        // that builder, which runs again on each rebuild, long after the caller's argument may be
        // gone.
        return [f](const Arg &arg) { return Builder([f, arg](Ref &ref) { return f(ref, arg); }); };
    }

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value](Ref &) { return value; });
    }
};

// The clock every timer and wait goes through; tests override it with a fake one.
extern const Provider<std::shared_ptr<Clock>> clockProvider;

// ---------------------------------------------------------------------------------------
// Asynchronous elements: loading, data or error, with the container's retry rule.

template<typename T>
class AsyncElement : public ListenableElement<AsyncValue<T>>
{
public:
    using ValueType = T;
    using ListenableElement<AsyncValue<T>>::ListenableElement;

    // The result of the current computation (the next one while it is being rebuilt).
    SharedFuture<T> future()
    {
        // A dirty element must rebuild first, or the caller would get the completed future of the
        // outdated build.
        this->ensureFresh();
        return m_completer->future();
    }

protected:
    bool stale(quint64 generation) const
    {
        // A task begun in generation 3 that ends after a rebuild to 4 is stale, and so is one that
        // ends after disposal.
        return this->isDisposed() || this->generation() != generation;
    }

    void beginAsyncBuild()
    {
        if (!m_retrying)
            m_retryCount = 0; // a rebuild for any other reason starts a new run of failures
        // Used up by this build, so a later rebuild that does not come from the retry timer starts
        // counting from zero again.
        m_retrying = false;
        m_retryTimer.cancel();
        // A build replaced before it finished leaves its completer open, and the new build takes
        // it over: code already waiting then gets the newer result. Only a completed one is
        // replaced.
        if (!m_completer || m_completer->isCompleted())
            m_completer.emplace();
        // Data of an earlier build stays visible while the new one runs, but an earlier error is
        // dropped.
        this->setState(this->hasState() ? this->currentState().asReloading()
                                        : AsyncValue<T>::loading());
    }

    void resolveData(quint64 generation, T value)
    {
        if (stale(generation))
            return;
        m_retryCount = 0;
        auto completer = *m_completer;
        // The state is set before the future completes, so code that resumes on the future finds
        // the new state in place. The value is copied here because the completer needs it too.
        this->setState(AsyncValue<T>::data(value));
        completer.complete(std::move(value));
    }

    void resolveError(quint64 generation, std::exception_ptr error, bool mayRetry = true)
    {
        if (stale(generation))
            return;
        // Data that survived the reload is passed on into the error value: data 5, then a reload
        // that fails, gives an error that still holds 5.
        std::optional<T> previous;
        if (const T *v = this->currentState().valueOrNull())
            previous = *v;
        auto completer = *m_completer;
        this->setState(AsyncValue<T>::error(error, std::move(previous)));
        completer.completeError(error);
        // Asked again because listeners or code waiting on the future may have rebuilt or disposed
        // the element in the lines above; a retry would then belong to a build that is gone.
        if (!mayRetry || stale(generation))
            return;
        // The rule gets 0 after the first failure, 1 after the first retry has failed too, and so
        // on. An empty result ends the retries.
        const auto delay = this->container().retryRule()(m_retryCount, error);
        if (!delay)
            return;
        auto clock = this->container().read(clockProvider);
        // A waiting retry does not keep the element alive.
        std::weak_ptr<ProviderElementBase> weak = this->shared_from_this();
        m_retryTimer = clock->singleShot(*delay, [weak, generation] {
            auto self = std::static_pointer_cast<AsyncElement>(weak.lock());
            if (!self || self->stale(generation))
                return;
            // The count and the flag must be set before rebuild, because beginAsyncBuild reads the
            // flag there and would otherwise reset the count to zero.
            ++self->m_retryCount;
            self->m_retrying = true;
            self->rebuild();
        });
    }

    // Follows a build's task to its end; a result of a superseded build is dropped.
    // The element (with its builder and the build's arguments) and `extra` (a notifier)
    // stay alive until the task ends, since the task's code may still refer to them.
    void follow(quint64 generation, QCoro::Task<T> task, std::shared_ptr<void> extra = {})
    {
        // The returned task is not kept: a QCoro coroutine goes on to its end without its Task
        // object.
        drive(this->shared_from_this(), generation, this->currentRef(), std::move(extra),
              std::move(task));
    }

    // Runs before each rebuild and on disposal, so a retry planned for an older build does not
    // fire later.
    void teardownBuild() override { m_retryTimer.cancel(); }

    // Nobody may wait for ever on a provider that is gone.
    void onDisposed() override
    {
        if (m_completer && !m_completer->isCompleted())
            m_completer->completeError(std::make_exception_ptr(
                ProviderDisposedError("the provider was disposed before its value was ready")));
    }

private:
    // Static and with its parameters by value, so that the coroutine frame owns what the task may
    // refer to. keepRef and extra are not read; they are there to live until the task ends.
    static QCoro::Task<void> drive(std::shared_ptr<ProviderElementBase> element,
                                   quint64 generation, [[maybe_unused]] std::shared_ptr<Ref> keepRef,
                                   [[maybe_unused]] std::shared_ptr<void> extra, QCoro::Task<T> task)
    {
        // Names the container as the owner, the same key that ProviderContainer::dispose gives to
        // finishTasks.
        const RunningTask running(
            QString::fromUtf8(element->provider().name()), &element->container());
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            // Kept for later, so that listeners and retry planning run outside the handler.
            error = std::current_exception();
        }
        auto self = std::static_pointer_cast<AsyncElement>(element);
        if (error)
            self->resolveError(generation, error);
        else
            self->resolveData(generation, std::move(*value));
    }

    // Set by the first beginAsyncBuild and present from then on.
    std::optional<Completer<T>> m_completer;
    TimerHandle m_retryTimer;
    // Retries started in the current run of failures; data or a rebuild for another reason sets it
    // back to zero.
    int m_retryCount = 0;
    bool m_retrying = false;
};

// Starts the builder's task and leaves its end to follow. The builder gets the Ref by reference,
// and the same Ref travels into the task's frame, so it can be used after a wait.
template<typename T>
class FutureElement final : public AsyncElement<T>
{
public:
    using Builder = std::function<QCoro::Task<T>(Ref &)>;
    FutureElement(ProviderContainer &c, const ProviderBase &p, Builder builder)
        : AsyncElement<T>(c, p), m_builder(std::move(builder))
    {
    }

protected:
    void performBuild() override
    {
        // Comes before the builder, because a task that never waits can resolve before
        // performBuild returns: its result needs the completer and must not be overwritten by
        // loading.
        this->beginAsyncBuild();
        const quint64 generation = this->generation();
        try {
            auto task = m_builder(*this->currentRef());
            this->follow(generation, std::move(task));
        } catch (...) {
            // A builder that throws before it returns a task ends like a failed task, with an
            // error state and a possible retry.
            this->resolveError(generation, std::current_exception());
        }
    }

private:
    Builder m_builder;
};

// Turns each event of a stream into a new state and stays subscribed until the next rebuild or
// disposal.
template<typename T>
class StreamElement final : public AsyncElement<T>
{
public:
    using Builder = std::function<Stream<T>(Ref &)>;
    StreamElement(ProviderContainer &c, const ProviderBase &p, Builder builder)
        : AsyncElement<T>(c, p), m_builder(std::move(builder))
    {
    }

protected:
    void performBuild() override
    {
        this->beginAsyncBuild();
        // All events of one stream share the generation of its build, so events that arrive after
        // a rebuild are dropped.
        const quint64 generation = this->generation();
        try {
            Stream<T> stream = m_builder(*this->currentRef());
            // The element owns the subscription, so callbacks that held the element strongly could
            // keep both alive for ever.
            std::weak_ptr<ProviderElementBase> weak = this->shared_from_this();
            m_subscription = stream.listen(
                [weak, generation](const T &value) {
                    if (auto self = std::static_pointer_cast<StreamElement>(weak.lock()))
                        self->resolveData(generation, value);
                },
                [weak, generation](std::exception_ptr error) {
                    // The stream goes on after an error event: nothing to retry.
                    if (auto self = std::static_pointer_cast<StreamElement>(weak.lock()))
                        self->resolveError(generation, error, false);
                });
        } catch (...) {
            // Failing to create the stream may be retried, unlike an error event from a stream
            // that runs.
            this->resolveError(generation, std::current_exception());
        }
    }

    void teardownBuild() override
    {
        // The old stream is let go of before the builder makes the next one.
        m_subscription.cancel();
        AsyncElement<T>::teardownBuild();
    }

private:
    Builder m_builder;
    StreamSubscription m_subscription;
};

// The value of an asynchronous task, seen as AsyncValue<T>.
template<typename T>
class FutureProvider : public BasicProvider<FutureElement<T>, std::function<QCoro::Task<T>(Ref &)>>
{
    using Base = BasicProvider<FutureElement<T>, std::function<QCoro::Task<T>(Ref &)>>;

public:
    using typename Base::Builder;
    using ValueType = T;
    template<typename Arg>
    using FamilyBuilder = std::function<QCoro::Task<T>(Ref &, const Arg &)>;

    explicit FutureProvider(Builder b, const char *name = nullptr) : Base(std::move(b), false, name)
    {
    }
    FutureProvider(Builder b, AutoDisposeTag, const char *name = nullptr)
        : Base(std::move(b), true, name)
    {
    }
    FutureProvider(Builder b, bool autoDispose, const char *name)
        : Base(std::move(b), autoDispose, name)
    {
    }

    template<typename Arg>
    static ProviderFamily<FutureProvider, Arg> family(FamilyBuilder<Arg> f,
                                                      const char *name = nullptr,
                                                      bool autoDispose = false)
    {
        return ProviderFamily<FutureProvider, Arg>(
            [f](const Arg &arg) { return Builder([f, arg](Ref &ref) { return f(ref, arg); }); },
            autoDispose, name);
    }
    template<typename Arg>
    static ProviderFamily<FutureProvider, Arg> autoDisposeFamily(FamilyBuilder<Arg> f,
                                                                 const char *name = nullptr)
    {
        return family<Arg>(std::move(f), name, true);
    }

    // Returns only a token that refers to this provider; the computation is looked up when the
    // token is given to read or watch.
    FutureOf<FutureProvider> future() const { return {*this}; }

    Override overrideWithValue(T value) const
    {
        // The coroutine reads value out of the lambda's own capture. That is valid because the
        // running task holds the element, and the element holds its builder.
        return this->overrideWith([value](Ref &) -> QCoro::Task<T> { co_return value; });
    }
};

// The events of a stream, seen as AsyncValue<T> of the latest one.
template<typename T>
class StreamProvider : public BasicProvider<StreamElement<T>, std::function<Stream<T>(Ref &)>>
{
    using Base = BasicProvider<StreamElement<T>, std::function<Stream<T>(Ref &)>>;

public:
    using typename Base::Builder;
    using ValueType = T;
    template<typename Arg>
    using FamilyBuilder = std::function<Stream<T>(Ref &, const Arg &)>;

    explicit StreamProvider(Builder b, const char *name = nullptr) : Base(std::move(b), false, name)
    {
    }
    StreamProvider(Builder b, AutoDisposeTag, const char *name = nullptr)
        : Base(std::move(b), true, name)
    {
    }
    StreamProvider(Builder b, bool autoDispose, const char *name)
        : Base(std::move(b), autoDispose, name)
    {
    }

    template<typename Arg>
    static ProviderFamily<StreamProvider, Arg> family(FamilyBuilder<Arg> f,
                                                      const char *name = nullptr,
                                                      bool autoDispose = false)
    {
        return ProviderFamily<StreamProvider, Arg>(
            [f](const Arg &arg) { return Builder([f, arg](Ref &ref) { return f(ref, arg); }); },
            autoDispose, name);
    }
    template<typename Arg>
    static ProviderFamily<StreamProvider, Arg> autoDisposeFamily(FamilyBuilder<Arg> f,
                                                                 const char *name = nullptr)
    {
        return family<Arg>(std::move(f), name, true);
    }

    // The first event of the current stream.
    FutureOf<StreamProvider> future() const { return {*this}; }
};

// ---------------------------------------------------------------------------------------
// Notifiers: a class that owns mutable state and whose methods change it.

template<typename N>
class NotifierElement;
template<typename N>
class AsyncNotifierElement;

// What both kinds of notifier share. The element sets m_ref after the factory has returned, so a
// constructor cannot use ref() or state(); such work belongs in build.
class NotifierBase : public std::enable_shared_from_this<NotifierBase>
{
public:
    NotifierBase() = default;
    NotifierBase(const NotifierBase &) = delete;
    NotifierBase &operator=(const NotifierBase &) = delete;
    virtual ~NotifierBase() = default;

    // False once the provider was rebuilt or disposed: results that arrive later are dropped.
    bool mounted() const { return m_ref && m_ref->mounted(); }
    Ref &ref() const
    {
        if (!m_ref)
            throw ProviderDisposedError("notifier used after its provider was disposed");
        return *m_ref;
    }

protected:
    // An asynchronous method holds this across its waits: a rebuild or sign-out may drop the
    // provider's reference to the notifier while the method still runs.
    template<typename Self>
    std::shared_ptr<Self> keepSelf(Self *self)
    {
        // Works only once a shared_ptr owns the notifier; in a constructor shared_from_this throws
        // std::bad_weak_ptr.
        return std::static_pointer_cast<Self>(self->shared_from_this());
    }

    // The Ref of the build this notifier was made for. Detaching leaves it set, so mounted() can
    // still ask it after a rebuild.
    std::shared_ptr<Ref> m_ref;
};

// Keeps no live state of its own: while attached, reads and writes go to the element, and after
// that reads are answered from m_last and writes are ignored.
template<typename S>
class Notifier : public NotifierBase
{
public:
    using StateType = S;

    // The initial state; rerun (on a new notifier) whenever the provider is rebuilt.
    virtual S build(Ref &ref) = 0;

    const S &state() const
    {
        // During build this is the state left by the build before; in the first build there is
        // none and currentState throws.
        if (mounted() && m_element)
            return m_element->currentState();
        // Lets a method that is still running after a rebuild or disposal read the last state it
        // could have seen.
        if (m_last)
            return *m_last;
        throw std::logic_error("notifier has no state yet");
    }

    // Listeners hear of the new state when it differs from the old one. Ignored once the
    // notifier is no longer mounted.
    void setState(S next)
    {
        if (mounted() && m_element)
            m_element->setState(std::move(next));
    }

    template<typename F>
    void update(F f)
    {
        // The state is const, so f returns a new one: update([](int n) { return n + 1; }) turns 4
        // into 5. On a detached notifier f still runs, on the last state, and its result is
        // dropped.
        setState(f(state()));
    }

private:
    template<typename>
    friend class NotifierElement;
    // Not owned. The element clears it when it lets go of the notifier, which others may hold for
    // longer.
    ListenableElement<S> *m_element = nullptr;
    std::optional<S> m_last;
};

// The asynchronous counterpart of Notifier. Methods may set a state while the task of build is
// still running, but the result of that task replaces it when it arrives.
template<typename T>
class AsyncNotifier : public NotifierBase
{
public:
    using StateType = AsyncValue<T>;
    using ValueType = T;

    // The state is already loading, or reloading with the older data, when this is called.
    virtual QCoro::Task<T> build(Ref &ref) = 0;

    const AsyncValue<T> &state() const
    {
        if (mounted() && m_element)
            return m_element->currentState();
        if (m_last)
            return *m_last;
        throw std::logic_error("notifier has no state yet");
    }
    void setState(AsyncValue<T> next)
    {
        if (mounted() && m_element)
            m_element->setState(std::move(next));
    }
    // Does not complete future(), which waits for the result of build itself.
    void setData(T value) { setState(AsyncValue<T>::data(std::move(value))); }

    // The result of the current build.
    QCoro::Task<T> future() const
    {
        // This is no coroutine, so the exception comes from the call and not from the returned
        // task.
        if (!mounted() || !m_element)
            throw ProviderDisposedError("notifier used after its provider was disposed");
        return m_element->future().wait();
    }

private:
    template<typename>
    friend class AsyncNotifierElement;
    AsyncElement<T> *m_element = nullptr;
    std::optional<AsyncValue<T>> m_last;
};

// Makes a new notifier for each build, so fields of the notifier class do not survive a rebuild;
// only the state held by the element does, until build returns the next one.
template<typename N>
class NotifierElement final : public ListenableElement<typename N::StateType>
{
    using S = typename N::StateType;

public:
    using Builder = std::function<std::shared_ptr<N>()>;
    NotifierElement(ProviderContainer &c, const ProviderBase &p, Builder factory)
        : ListenableElement<S>(c, p), m_factory(std::move(factory))
    {
    }

    // Does not throw when build has failed: the notifier exists even if its state cannot be read.
    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return m_notifier;
    }

protected:
    void performBuild() override
    {
        m_notifier = m_factory();
        // The Ref and the element are set before build, which may already use ref() and state().
        m_notifier->m_ref = this->currentRef();
        m_notifier->m_element = this;
        try {
            this->setState(m_notifier->build(*this->currentRef()));
        } catch (...) {
            this->setBuildError(std::current_exception());
        }
    }

    void teardownBuild() override { detach(); }
    void onDisposed() override { detach(); }

private:
    void detach()
    {
        // dispose gets here twice, through teardownBuild and then onDisposed; the second call
        // normally finds no notifier.
        if (!m_notifier)
            return;
        if (this->hasState())
            m_notifier->m_last = this->currentStateOrNone();
        // Cleared before the reference is dropped, because a running method may still own the
        // notifier and must not reach the element through it.
        m_notifier->m_element = nullptr;
        m_notifier.reset();
    }
    std::optional<S> currentStateOrNone() const
    {
        // hasState can be true while currentState throws: an older value is stored but the latest
        // build failed. The notifier is then left without a last state.
        try {
            return this->currentState();
        } catch (...) {
            return std::nullopt;
        }
    }

    Builder m_factory;
    std::shared_ptr<N> m_notifier;
};

// Combines a fresh notifier per build with the loading, result and retry steps of AsyncElement.
template<typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::ValueType>
{
    using T = typename N::ValueType;

public:
    using Builder = std::function<std::shared_ptr<N>()>;
    AsyncNotifierElement(ProviderContainer &c, const ProviderBase &p, Builder factory)
        : AsyncElement<T>(c, p), m_factory(std::move(factory))
    {
    }

    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return m_notifier;
    }

protected:
    void performBuild() override
    {
        m_notifier = m_factory();
        m_notifier->m_ref = this->currentRef();
        m_notifier->m_element = this;
        // Comes after the notifier is attached, so a listener that hears of the loading state and
        // asks for the notifier gets the new one.
        this->beginAsyncBuild();
        const quint64 generation = this->generation();
        try {
            auto task = m_notifier->build(*this->currentRef());
            // The notifier goes along with its task: a rebuild drops m_notifier while the older
            // build may still be using its own fields.
            this->follow(generation, std::move(task), m_notifier);
        } catch (...) {
            this->resolveError(generation, std::current_exception());
        }
    }

    void teardownBuild() override
    {
        detach();
        AsyncElement<T>::teardownBuild();
    }
    void onDisposed() override
    {
        detach();
        // Has to be called as well, or code waiting on the future of a disposed provider would not
        // be woken.
        AsyncElement<T>::onDisposed();
    }

private:
    void detach()
    {
        if (!m_notifier)
            return;
        // Needs no guard against exceptions: failures of asynchronous builds are stored inside the
        // AsyncValue and not as a build error.
        if (this->hasState())
            m_notifier->m_last = this->currentState();
        m_notifier->m_element = nullptr;
        m_notifier.reset();
    }

    Builder m_factory;
    std::shared_ptr<N> m_notifier;
};

// Here the builder makes the notifier and not the state. read(p) gives the state,
// read(p.notifier()) the object whose methods change it.
template<typename N>
class NotifierProvider
    : public BasicProvider<NotifierElement<N>, std::function<std::shared_ptr<N>()>>
{
    using Base = BasicProvider<NotifierElement<N>, std::function<std::shared_ptr<N>()>>;

public:
    using typename Base::Builder;
    using NotifierType = N;
    template<typename Arg>
    using FamilyFactory = std::function<std::shared_ptr<N>(const Arg &)>;

    explicit NotifierProvider(Builder f, const char *name = nullptr)
        : Base(std::move(f), false, name)
    {
    }
    NotifierProvider(Builder f, AutoDisposeTag, const char *name = nullptr)
        : Base(std::move(f), true, name)
    {
    }
    NotifierProvider(Builder f, bool autoDispose, const char *name)
        : Base(std::move(f), autoDispose, name)
    {
    }

    template<typename Arg>
    static ProviderFamily<NotifierProvider, Arg> family(FamilyFactory<Arg> f,
                                                        const char *name = nullptr,
                                                        bool autoDispose = false)
    {
        // build receives only a Ref, so the argument has to reach the notifier through the
        // factory.
        return ProviderFamily<NotifierProvider, Arg>(
            [f](const Arg &arg) { return Builder([f, arg] { return f(arg); }); }, autoDispose,
            name);
    }

    NotifierOf<NotifierProvider> notifier() const { return {*this}; }
};

// Offers three views: read(p) gives an AsyncValue, read(p.notifier()) the notifier and
// read(p.future()) a task that ends with the data or the error.
template<typename N>
class AsyncNotifierProvider
    : public BasicProvider<AsyncNotifierElement<N>, std::function<std::shared_ptr<N>()>>
{
    using Base = BasicProvider<AsyncNotifierElement<N>, std::function<std::shared_ptr<N>()>>;

public:
    using typename Base::Builder;
    using NotifierType = N;
    using ValueType = typename N::ValueType;
    template<typename Arg>
    using FamilyFactory = std::function<std::shared_ptr<N>(const Arg &)>;

    explicit AsyncNotifierProvider(Builder f, const char *name = nullptr)
        : Base(std::move(f), false, name)
    {
    }
    AsyncNotifierProvider(Builder f, AutoDisposeTag, const char *name = nullptr)
        : Base(std::move(f), true, name)
    {
    }
    AsyncNotifierProvider(Builder f, bool autoDispose, const char *name)
        : Base(std::move(f), autoDispose, name)
    {
    }

    template<typename Arg>
    static ProviderFamily<AsyncNotifierProvider, Arg> family(FamilyFactory<Arg> f,
                                                             const char *name = nullptr,
                                                             bool autoDispose = false)
    {
        return ProviderFamily<AsyncNotifierProvider, Arg>(
            [f](const Arg &arg) { return Builder([f, arg] { return f(arg); }); }, autoDispose,
            name);
    }

    NotifierOf<AsyncNotifierProvider> notifier() const { return {*this}; }
    FutureOf<AsyncNotifierProvider> future() const { return {*this}; }
};

// ---------------------------------------------------------------------------------------
// Tokens for the other ways of reading a provider

template<typename P, typename R>
struct Selection
{
    // A reference, so a selection must not outlive the provider it was made from.
    const P &provider;
    std::function<R(const typename P::State &)> select;
};

template<typename P>
struct NotifierOf
{
    const P &provider;
};

template<typename P>
struct FutureOf
{
    const P &provider;
};

namespace detail {

// These traits let read, watch and listen pick their branch at compile time; a type that matches
// no token has to be a provider, which a static_assert checks.
template<typename X>
struct IsSelection : std::false_type
{
};
template<typename P, typename R>
struct IsSelection<Selection<P, R>> : std::true_type
{
};
template<typename X>
struct IsNotifierOf : std::false_type
{
};
template<typename P>
struct IsNotifierOf<NotifierOf<P>> : std::true_type
{
};
template<typename X>
struct IsFutureOf : std::false_type
{
};
template<typename P>
struct IsFutureOf<FutureOf<P>> : std::true_type
{
};

template<typename P>
std::shared_ptr<typename P::Element> obtain(ProviderContainer &c, const P &p)
{
    // The cast is not checked at run time. It holds because createElement and both overrideWith
    // functions make a P::Element; an Override written by hand has to do the same.
    return std::static_pointer_cast<typename P::Element>(c.obtain(p));
}

// The result of an asynchronous provider; an autoDispose one stays alive until it is there.
template<typename E>
QCoro::Task<typename E::ValueType> awaitKeepingAlive(std::shared_ptr<E> element)
{
    // Lives in the coroutine frame, so it is closed when the wait ends, also by an exception, and
    // the element may then be disposed.
    const KeepAliveLink link = element->keepAlive();
    co_return co_await element->future();
}

// Makes `watcher` rebuild when `source` tells of a change that `changed` accepts.
template<typename S, typename Changed>
void addDependency(ProviderElementBase &watcher, ListenableElement<S> &source, Changed changed)
{
    // The source stores this listener, so a strong pointer would keep the watcher alive. The
    // watcher owns the subscription and drops it with the build that made it.
    std::weak_ptr<ProviderElementBase> weak = watcher.shared_from_this();
    watcher.addSubscription(source.addListener([weak, changed](const S *previous, const S &next) {
        if (auto w = weak.lock(); w && changed(previous, next))
            w->markDirty();
    }));
}

} // namespace detail

// ---------------------------------------------------------------------------------------
// Reading, watching and listening

template<typename P>
auto ProviderContainer::read(const P &p)
{
    if constexpr (detail::IsSelection<P>::value) {
        return p.select(read(p.provider));
    } else if constexpr (detail::IsNotifierOf<P>::value) {
        return detail::obtain(*this, p.provider)->notifier();
    } else if constexpr (detail::IsFutureOf<P>::value) {
        return detail::awaitKeepingAlive(detail::obtain(*this, p.provider));
    } else {
        static_assert(std::is_base_of_v<ProviderBase, P>, "not a provider");
        // Copied, because a reference would end with the next setState. Reading does not keep an
        // autoDispose provider: without a listener or link by the event loop's turn it is removed.
        typename P::State value = detail::obtain(*this, p)->state();
        return value;
    }
}

template<typename P>
auto ProviderContainer::refresh(const P &p)
{
    // With listeners this already rebuilds, and the read returns the new state; without them the
    // read builds it. The state of an asynchronous provider may still be loading then.
    invalidate(p);
    return read(p);
}

template<typename P, typename Listener>
ProviderSubscription ProviderContainer::listen(const P &p, Listener listener, bool fireImmediately)
{
    if constexpr (detail::IsSelection<P>::value) {
        using R = std::decay_t<decltype(p.select(std::declval<const typename std::decay_t<
                                                     decltype(p.provider)>::State &>()))>;
        auto element = detail::obtain(*this, p.provider);
        // Shared by the copies of the listener that notify makes, so that each call compares with
        // the selection of the call before.
        auto last = std::make_shared<std::optional<R>>();
        // When the provider has failed, last stays empty, and the first value that comes later is
        // delivered with a null previous.
        try {
            last->emplace(p.select(element->state()));
        } catch (...) {
        }
        // Copied, since p may be a temporary that is gone when the first change comes.
        auto select = p.select;
        auto sub = element->addListener(
            [last, select, listener](const auto *, const auto &next) mutable {
                R selected = select(next);
                // For a selected count, going from 2 to 2 is silent although another part of the
                // state changed, while 2 to 3 calls the listener with both.
                if (*last && detail::statesEqual(**last, selected))
                    return;
                // Stored before the call, so a change made inside the listener is compared with
                // the newest selection.
                std::optional<R> previous = std::exchange(*last, selected);
                detail::callListener<R>(listener, previous ? &*previous : nullptr, selected);
            });
        if (fireImmediately && *last)
            detail::callListener<R>(listener, nullptr, **last);
        return sub;
    } else {
        static_assert(std::is_base_of_v<ProviderBase, P>, "not a provider");
        using S = typename P::State;
        auto element = detail::obtain(*this, p);
        auto sub = element->addListener([listener](const S *previous, const S &next) mutable {
            detail::callListener<S>(listener, previous, next);
        });
        if (fireImmediately) {
            try {
                // A copy, because the listener may replace the state while it runs.
                const S current = element->state();
                detail::callListener<S>(listener, nullptr, current);
            } catch (...) {
                // A failed synchronous provider has nothing to show yet.
            }
        }
        return sub;
    }
}

template<typename P>
auto Ref::read(const P &p)
{
    // Adds no dependency: a later change of p does not rebuild this provider.
    return container().read(p);
}

template<typename P>
auto Ref::refresh(const P &p)
{
    return container().refresh(p);
}

// Reads p and makes the building provider depend on it. Dependencies belong to one build and are
// collected anew in the next, so a provider watched in one branch of a builder counts only while
// that branch is taken.
template<typename P>
auto Ref::watch(const P &p)
{
    ProviderElementBase &self = element();
    ProviderContainer &c = self.container();
    if constexpr (detail::IsSelection<P>::value) {
        auto source = detail::obtain(c, p.provider);
        using R = std::decay_t<decltype(p.select(source->state()))>;
        auto last = std::make_shared<R>(p.select(source->state()));
        auto select = p.select;
        detail::addDependency(self, *source, [last, select](const auto *, const auto &next) {
            // The watcher is marked dirty only when the selected part differs, whatever else
            // changed in the source.
            R selected = select(next);
            if (detail::statesEqual(*last, selected))
                return false;
            *last = std::move(selected);
            return true;
        });
        return R(*last);
    } else if constexpr (detail::IsNotifierOf<P>::value) {
        auto source = detail::obtain(c, p.provider);
        std::weak_ptr<ProviderElementBase> weakSource = source;
        const quint64 generation = source->generation();
        // Changes of the notifier's state do not rebuild the watcher. With generation 2 recorded,
        // notices from build 2 are refused, and one that arrives after a rebuild to 3 is accepted.
        detail::addDependency(self, *source, [weakSource, generation](const auto *, const auto &) {
            auto s = weakSource.lock();
            return !s || s->generation() != generation; // a new notifier
        });
        return source->notifier();
    } else if constexpr (detail::IsFutureOf<P>::value) {
        auto source = detail::obtain(c, p.provider);
        std::weak_ptr<ProviderElementBase> weakSource = source;
        const quint64 generation = source->generation();
        // Only a new computation of the source matters, not its result arriving.
        detail::addDependency(self, *source, [weakSource, generation](const auto *, const auto &) {
            // A rebuild raises the generation before it sets the loading state, so the notice of
            // that state already counts as a new computation.
            auto s = weakSource.lock();
            return !s || s->generation() != generation;
        });
        return source->future().wait();
    } else {
        static_assert(std::is_base_of_v<ProviderBase, P>, "not a provider");
        auto source = detail::obtain(c, p);
        // Subscribed before the state is read: if the source has failed, state() throws, but the
        // watcher is still marked dirty once the source gets a value.
        detail::addDependency(self, *source, [](const auto *, const auto &) { return true; });
        typename P::State value = source->state();
        return value;
    }
}

template<typename P, typename Listener>
void Ref::listen(const P &p, Listener listener, bool fireImmediately)
{
    ProviderElementBase &self = element();
    // The element holds the subscription, so it ends with the next rebuild or disposal. Unlike
    // watch, a change runs the listener and does not rebuild the provider.
    self.addSubscription(self.container().listen(p, std::move(listener), fireImmediately));
}

} // namespace lapidor
