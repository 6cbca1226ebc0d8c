#pragma once

#include "core/state/container.h"

#include <functional>
#include <memory>

namespace lapidor {

// What a provider's build (and a notifier) uses to reach other providers. A Ref belongs to
// one build: once its provider is rebuilt or disposed, using it throws ProviderDisposedError.
class Ref
{
public:
    Ref(std::weak_ptr<ProviderElementBase> element, quint64 generation)
        : m_element(std::move(element)), m_generation(generation)
    {
    }

    // True while this Ref's build is the current one.
    bool mounted() const
    {
        auto e = m_element.lock();
        return e && !e->isDisposed() && e->generation() == m_generation;
    }

    // Value of p; this provider is rebuilt when it changes. Also takes p.select(f),
    // p.future() (a task of the result) and p.notifier().
    template<typename P>
    auto watch(const P &p);
    // Value of p without a dependency.
    template<typename P>
    auto read(const P &p);
    // Calls listener(previous, next) on each change of p while this build is current.
    template<typename P, typename Listener>
    void listen(const P &p, Listener listener, bool fireImmediately = false);
    template<typename P>
    auto refresh(const P &p);

    void invalidate(const ProviderBase &p) { container().invalidate(p); }
    void invalidate(const FamilyBase &f) { container().invalidate(f); }
    // Throws this provider's value away and builds it again.
    void invalidateSelf()
    {
        if (auto e = current())
            e->container().invalidate(e->provider());
    }
    void onDispose(std::function<void()> callback) { element().addOnDispose(std::move(callback)); }
    // Keeps an autoDispose provider alive until the link is closed.
    [[nodiscard]] KeepAliveLink keepAlive() { return element().keepAlive(); }

    ProviderContainer &container() const { return element().container(); }

private:
    std::shared_ptr<ProviderElementBase> current() const
    {
        auto e = m_element.lock();
        if (!e || e->isDisposed() || e->generation() != m_generation)
            return nullptr;
        return e;
    }
    ProviderElementBase &element() const
    {
        auto e = current();
        if (!e)
            throw ProviderDisposedError("Ref used after its provider was rebuilt or disposed");
        return *e; // the container keeps it alive while it is current
    }

    std::weak_ptr<ProviderElementBase> m_element;
    quint64 m_generation;
};

} // namespace lapidor
