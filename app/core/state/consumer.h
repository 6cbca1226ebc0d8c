#pragma once

#include "core/state/providers.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace lapidor {

namespace detail {
// Owns the subscriptions of one QObject; dies with it, which ends them.
class SubscriptionHolder final : public QObject
{
    Q_OBJECT
public:
    explicit SubscriptionHolder(QObject *parent) : QObject(parent) {}
    void add(ProviderSubscription subscription) { m_subscriptions.push_back(std::move(subscription)); }

private:
    std::vector<ProviderSubscription> m_subscriptions;
};

SubscriptionHolder *subscriptionHolderFor(QObject *owner);
} // namespace detail

// Calls callback(next) or callback(previous, next) on the UI thread whenever the value of p
// (a provider or p.select(...)) changes, for as long as owner lives. With fireImmediately
// the callback also runs at once with the current value, so a screen fills itself in one
// place. The callback should update existing child widgets rather than recreate them.
template<typename P, typename Callback>
void observe(QObject *owner, ProviderContainer &container, const P &p, Callback callback,
             bool fireImmediately = true)
{
    QPointer<QObject> guard(owner);
    auto subscription = container.listen(
        p,
        [guard, callback](const auto *previous, const auto &next) mutable {
            if (!guard)
                return;
            using S = std::decay_t<decltype(next)>;
            detail::callListener<S>(callback, previous, next);
        },
        fireImmediately);
    if (guard)
        detail::subscriptionHolderFor(owner)->add(std::move(subscription));
}

} // namespace lapidor
