/*
 * Runs the life cycle of provider elements and of the container that keeps them. obtain creates an
 * element on first use and mount builds it; later changes arrive through markDirty, and flush
 * rebuilds the listened elements in build order, while the others wait for ensureFresh. beginBuild
 * and endBuild count nested builds, so a flush waits until the outermost build has ended. An
 * autoDispose element that loses its last listener or link is queued, and a call posted to the
 * event loop looks at it again before removing it.
 */
#include "core/state/container.h"

#include "core/state/ref.h"

#include "core/async/task_registry.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace lapidor {

// ---------------------------------------------------------------------------------------
// ProviderElementBase

ProviderElementBase::ProviderElementBase(ProviderContainer &container, const ProviderBase &provider)
    : m_container(container), m_provider(provider)
{
}

ProviderElementBase::~ProviderElementBase() = default;

bool ProviderElementBase::canBeDisposed() const
{
    return m_provider.isAutoDispose() && !m_disposed && m_keepAlive == 0 && !hasListeners();
}

void ProviderElementBase::mount()
{
    if (m_mounted)
        return;
    m_mounted = true;
    rebuild();
    // Ordered after the first build, so a provider always comes after those it watches.
    m_order = m_container.nextOrder();
    if (canBeDisposed())
        m_container.scheduleDisposeCheck(shared_from_this());
}

void ProviderElementBase::rebuild()
{
    if (m_disposed)
        return;
    // Teardown callbacks and the build can make the container drop its reference to this element;
    // this one holds it until the function returns.
    auto keep = shared_from_this();
    runTeardown();
    // Keep the old dependencies until the new build has subscribed again, so that a
    // provider watched before and after is not disposed in between.
    auto oldSubscriptions = std::move(m_subscriptions);
    m_subscriptions.clear();
    // Asynchronous results carry the number of the build that began them, so raising it makes
    // those still on their way stale.
    ++m_generation;
    m_ref = std::make_shared<Ref>(keep, m_generation);
    m_dirty = false;
    m_building = true;
    m_container.beginBuild();
    struct Done
    {
        ProviderElementBase *self;
        // Also runs when performBuild throws, so the build depth stays balanced. m_building goes
        // off first, because endBuild may flush at once and reach this element.
        ~Done()
        {
            self->m_building = false;
            self->m_container.endBuild();
        }
    } done{this};
    // What the build starts belongs to the container.
    const TaskOwnerScope owner(&m_container);
    performBuild();
    oldSubscriptions.clear();
}

void ProviderElementBase::ensureFresh()
{
    if (m_dirty && !m_building)
        rebuild();
}

void ProviderElementBase::markDirty()
{
    // A provider that is building reads the newest values anyway.
    if (m_disposed || m_building || m_dirty)
        return;
    m_dirty = true;
    m_container.enqueueDirty(shared_from_this());
}

void ProviderElementBase::runTeardown()
{
    teardownBuild();
    // Moved out before the calls, so a callback that registers another does not change the vector
    // being walked.
    auto callbacks = std::move(m_onDispose);
    m_onDispose.clear();
    for (auto &callback : callbacks)
        callback();
}

void ProviderElementBase::dispose()
{
    if (m_disposed)
        return;
    auto keep = shared_from_this();
    runTeardown();
    m_disposed = true;
    ++m_generation;
    m_ref.reset();
    auto subscriptions = std::move(m_subscriptions);
    m_subscriptions.clear();
    subscriptions.clear();
    onDisposed();
}

void ProviderElementBase::addOnDispose(std::function<void()> callback)
{
    m_onDispose.push_back(std::move(callback));
}

void ProviderElementBase::addSubscription(ProviderSubscription subscription)
{
    m_subscriptions.push_back(std::move(subscription));
}

KeepAliveLink ProviderElementBase::keepAlive()
{
    ++m_keepAlive;
    // The link holds the element weakly: closed after the element is gone, it does nothing. With
    // two links open the count is 2, and both must close before disposal.
    std::weak_ptr<ProviderElementBase> weak = shared_from_this();
    return KeepAliveLink([weak] {
        if (auto self = weak.lock()) {
            --self->m_keepAlive;
            self->listenerRemoved();
        }
    });
}

void ProviderElementBase::listenerRemoved()
{
    if (canBeDisposed())
        m_container.scheduleDisposeCheck(shared_from_this());
}

// ---------------------------------------------------------------------------------------
// ProviderContainer

ProviderContainer::ProviderContainer(std::vector<Override> overrides, RetryRule retry)
    : m_retry(retry ? std::move(retry) : RetryRule(&defaultRetry)),
      m_context(std::make_unique<QObject>())
{
    for (auto &o : overrides)
        m_overrides[o.target] = std::move(o);
}

ProviderContainer::~ProviderContainer()
{
    dispose();
}

void ProviderContainer::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that obtain refuses new providers asked for by callbacks that run below.
    m_disposed = true;
    std::vector<std::shared_ptr<ProviderElementBase>> elements;
    elements.reserve(m_elements.size());
    for (auto &[key, element] : m_elements)
        elements.push_back(element);
    // Newest first: a provider goes before the ones it watches.
    std::sort(elements.begin(), elements.end(),
              [](const auto &a, const auto &b) { return a->order() > b->order(); });
    for (auto &element : elements)
        element->dispose();
    m_elements.clear();
    m_dirty.clear();
    m_pendingDispose.clear();
    // Disposing closed what the container's tasks wait on (the REST client); they now end
    // with a failure, and must do so while the container they refer to still exists.
    finishTasks(this, taskEndLimit);
}

std::shared_ptr<ProviderElementBase> ProviderContainer::find(const ProviderBase &provider) const
{
    auto it = m_elements.find(&provider);
    return it == m_elements.end() ? nullptr : it->second;
}

bool ProviderContainer::exists(const ProviderBase &provider) const
{
    return find(provider) != nullptr;
}

std::shared_ptr<ProviderElementBase> ProviderContainer::obtain(const ProviderBase &provider)
{
    if (m_disposed)
        throw ProviderDisposedError("the provider container is disposed");
    if (auto existing = find(provider)) {
        // mount sets the order after the first build, so zero during a build means the request
        // came from inside it: A reads B and B reads A ends here.
        if (existing->isBuilding() && existing->order() == 0)
            throw std::logic_error(std::string("provider depends on itself: ") + provider.name());
        return existing;
    }
    std::shared_ptr<ProviderElementBase> element;
    // An override of the provider itself goes before one of its family.
    if (auto it = m_overrides.find(&provider); it != m_overrides.end())
        element = it->second.create(*this, provider);
    else if (auto fit = m_overrides.find(provider.family()); provider.family() && fit != m_overrides.end())
        element = fit->second.create(*this, provider);
    else
        element = provider.createElement(*this);
    // Registered before mount, so a provider that asks for itself while building is found above
    // instead of being created without end.
    m_elements.emplace(&provider, element);
    element->mount();
    return element;
}

void ProviderContainer::removeElement(const ProviderBase &provider)
{
    auto it = m_elements.find(&provider);
    if (it == m_elements.end())
        return;
    auto element = it->second;
    // Erased before dispose, so a callback that reads the provider does not get the element that
    // is going away.
    m_elements.erase(it);
    element->dispose();
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    auto element = find(provider);
    if (!element)
        return;
    if (element->hasListeners()) {
        element->rebuild();
        requestFlush();
    } else {
        // Nobody listens: drop it, the next reader builds it afresh.
        removeElement(provider);
    }
}

void ProviderContainer::invalidate(const FamilyBase &family)
{
    // Collected first, since invalidating a member without listeners erases it from m_elements
    // during the walk.
    std::vector<const ProviderBase *> members;
    for (auto &[key, element] : m_elements)
        if (element->provider().family() == &family)
            members.push_back(&element->provider());
    for (auto *member : members)
        invalidate(*member);
}

void ProviderContainer::enqueueDirty(const std::shared_ptr<ProviderElementBase> &element)
{
    m_dirty.emplace(element->order(), element);
}

void ProviderContainer::requestFlush()
{
    // A call during a build is made up for by endBuild, and one during a flush by the running
    // loop, which takes new entries too.
    if (m_buildDepth == 0 && !m_flushing)
        flush();
}

void ProviderContainer::endBuild()
{
    --m_buildDepth;
    requestFlush();
}

void ProviderContainer::flush()
{
    m_flushing = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_flushing};
    // Rebuild listened providers whose dependencies changed, oldest first; the others
    // rebuild lazily when read.
    while (!m_dirty.empty()) {
        // The lowest order comes first, and entries added meanwhile take their place: with 3 and 5
        // queued, a 4 made dirty by 3 still goes before 5.
        auto node = m_dirty.extract(m_dirty.begin());
        auto element = node.mapped().lock();
        if (!element || element->isDisposed() || !element->isDirty())
            continue;
        if (element->hasListeners())
            element->rebuild();
    }
}

void ProviderContainer::scheduleDisposeCheck(const std::shared_ptr<ProviderElementBase> &element)
{
    if (m_disposed)
        return;
    m_pendingDispose.push_back(element);
    if (m_disposeCheckPosted)
        return;
    m_disposeCheckPosted = true;
    // Disposal waits for the event loop's turn, so a listener swapped within one step of
    // work does not throw the value away.
    QMetaObject::invokeMethod(m_context.get(), [this] { runDisposeChecks(); }, Qt::QueuedConnection);
}

void ProviderContainer::runDisposeChecks()
{
    m_disposeCheckPosted = false;
    // Removing an element closes its subscriptions and can queue the providers it watched, so a
    // chain of unused ones goes in one run.
    while (!m_pendingDispose.empty()) {
        auto pending = std::move(m_pendingDispose);
        m_pendingDispose.clear();
        for (auto &weak : pending) {
            auto element = weak.lock();
            // The element may have gained a listener while waiting, or another may stand under the
            // same provider by now.
            if (element && element->canBeDisposed() && find(element->provider()) == element)
                removeElement(element->provider());
        }
    }
}

} // namespace lapidor
