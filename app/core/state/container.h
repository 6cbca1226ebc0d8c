#pragma once

#include "core/state/retry.h"

#include <QObject>

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace lapidor {

class ProviderContainer;
class ProviderElementBase;
class FamilyBase;
class Ref;

// Raised when a Ref or notifier is used after its provider was disposed or rebuilt.
class ProviderDisposedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The description of a provider: global and immutable; its value lives in a container.
// Identity matters (the address is the key), so descriptions are never copied.
class ProviderBase
{
public:
    ProviderBase(bool autoDispose, const char *name) : m_autoDispose(autoDispose), m_name(name) {}
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    virtual ~ProviderBase() = default;

    bool isAutoDispose() const { return m_autoDispose; }
    const char *name() const { return m_name ? m_name : "provider"; }
    const FamilyBase *family() const { return m_family; }
    const std::any &familyArgument() const { return m_familyArgument; }

    virtual std::shared_ptr<ProviderElementBase> createElement(ProviderContainer &container) const = 0;

protected:
    void setFamily(const FamilyBase *family, std::any argument)
    {
        m_family = family;
        m_familyArgument = std::move(argument);
    }

private:
    bool m_autoDispose;
    const char *m_name;
    const FamilyBase *m_family = nullptr;
    std::any m_familyArgument;
};

class FamilyBase
{
public:
    FamilyBase() = default;
    FamilyBase(const FamilyBase &) = delete;
    FamilyBase &operator=(const FamilyBase &) = delete;
    virtual ~FamilyBase() = default;
};

// Replaces a provider (or every member of a family) in one container, e.g. in tests.
struct Override
{
    const void *target = nullptr; // a ProviderBase or a FamilyBase
    std::function<std::shared_ptr<ProviderElementBase>(ProviderContainer &, const ProviderBase &)>
        create;
};

// Ends a listener on a provider when closed or destroyed.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> close) : m_close(std::move(close)) {}
    ProviderSubscription(ProviderSubscription &&other) noexcept
        : m_close(std::exchange(other.m_close, {}))
    {
    }
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            close();
            m_close = std::exchange(other.m_close, {});
        }
        return *this;
    }
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription() { close(); }

    void close()
    {
        if (auto c = std::exchange(m_close, {}))
            c();
    }
    bool isActive() const { return static_cast<bool>(m_close); }

private:
    std::function<void()> m_close;
};

// Keeps an autoDispose provider alive until closed (or destroyed).
using KeepAliveLink = ProviderSubscription;

// One provider's value in one container, with its dependencies and listeners.
class ProviderElementBase : public std::enable_shared_from_this<ProviderElementBase>
{
public:
    ProviderElementBase(ProviderContainer &container, const ProviderBase &provider);
    ProviderElementBase(const ProviderElementBase &) = delete;
    ProviderElementBase &operator=(const ProviderElementBase &) = delete;
    virtual ~ProviderElementBase();

    const ProviderBase &provider() const { return m_provider; }
    ProviderContainer &container() const { return m_container; }
    quint64 generation() const { return m_generation; }
    quint64 order() const { return m_order; }
    bool isDisposed() const { return m_disposed; }
    bool isDirty() const { return m_dirty; }
    bool isBuilding() const { return m_building; }

    virtual bool hasListeners() const = 0;
    bool canBeDisposed() const;

    // The Ref of the current build.
    std::shared_ptr<Ref> currentRef() const { return m_ref; }

    void mount();
    // Throws the current state away and builds again; listeners see the change.
    void rebuild();
    // Rebuilds when a dependency changed since the last build.
    void ensureFresh();
    // A watched provider changed: rebuild when next needed.
    void markDirty();
    void dispose();

    void addOnDispose(std::function<void()> callback);
    void addSubscription(ProviderSubscription subscription);
    KeepAliveLink keepAlive();

protected:
    // Computes the state for a new build; called with m_ref set to a fresh Ref.
    virtual void performBuild() = 0;
    // Stops work that belongs to the current build (pending tasks, stream listeners).
    virtual void teardownBuild() {}
    // Last step of dispose, for the kind's own resources.
    virtual void onDisposed() {}

    // Called when listeners may have gone: lets the container dispose an unused element.
    void listenerRemoved();

private:
    void runTeardown();

    ProviderContainer &m_container;
    const ProviderBase &m_provider;
    std::shared_ptr<Ref> m_ref;
    quint64 m_generation = 0;
    quint64 m_order = 0;
    int m_keepAlive = 0;
    bool m_dirty = false;
    bool m_building = false;
    bool m_mounted = false;
    bool m_disposed = false;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<ProviderSubscription> m_subscriptions;
};

// Holds the values of providers. Single-threaded: use it on the thread that created it.
class ProviderContainer
{
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, RetryRule retry = {});
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;
    ~ProviderContainer();

    // Reading and listening are in providers.h (templates).
    template<typename P>
    auto read(const P &p);
    template<typename P, typename Listener>
    [[nodiscard]] ProviderSubscription listen(const P &p, Listener listener,
                                              bool fireImmediately = false);
    template<typename P>
    auto refresh(const P &p);

    // Throws the value away: rebuilt at once when listened to, else on the next read.
    void invalidate(const ProviderBase &provider);
    // Every member of a family.
    void invalidate(const FamilyBase &family);
    bool exists(const ProviderBase &provider) const;

    // Disposes every provider, newest first, then lets the tasks started by its providers
    // finish (at most taskEndLimit). Also done by the destructor.
    void dispose();
    static constexpr std::chrono::milliseconds taskEndLimit { 10000 };

    const RetryRule &retryRule() const { return m_retry; }

    // Internal API of the elements.
    std::shared_ptr<ProviderElementBase> obtain(const ProviderBase &provider);
    std::shared_ptr<ProviderElementBase> find(const ProviderBase &provider) const;
    quint64 nextOrder() { return ++m_orderCounter; }
    void enqueueDirty(const std::shared_ptr<ProviderElementBase> &element);
    void scheduleDisposeCheck(const std::shared_ptr<ProviderElementBase> &element);
    void requestFlush();
    void beginBuild() { ++m_buildDepth; }
    void endBuild();
    // Runs pending autoDispose checks now (normally posted to the event loop).
    void runDisposeChecks();

private:
    void flush();
    void removeElement(const ProviderBase &provider);

    std::unordered_map<const void *, Override> m_overrides;
    RetryRule m_retry;
    std::unordered_map<const ProviderBase *, std::shared_ptr<ProviderElementBase>> m_elements;
    std::map<quint64, std::weak_ptr<ProviderElementBase>> m_dirty;
    std::vector<std::weak_ptr<ProviderElementBase>> m_pendingDispose;
    std::unique_ptr<QObject> m_context; // receiver of posted dispose checks
    quint64 m_orderCounter = 0;
    int m_buildDepth = 0;
    bool m_flushing = false;
    bool m_disposeCheckPosted = false;
    bool m_disposed = false;
};

} // namespace lapidor
