/*
 * Keeps one holder child per QObject, through which the object owns its provider subscriptions
 * until it dies.
 */
#include "core/state/consumer.h"

namespace lapidor::detail {

SubscriptionHolder *subscriptionHolderFor(QObject *owner)
{
    if (auto *holder = owner->findChild<SubscriptionHolder *>(QString(), Qt::FindDirectChildrenOnly))
        return holder;
    return new SubscriptionHolder(owner);
}

} // namespace lapidor::detail
