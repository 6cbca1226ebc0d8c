/*
 * Reads and appends the proposal events of an order over the REST client, and builds the event for
 * a proposal sent from the application. The store also carries the user's id, the user's name and
 * a clock, so recordKpSentFromApp can fill in who and when from the store alone. Appending does
 * not refresh a list that was already loaded.
 */
#include "features/orders/data/kp_events_store.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_version.h"

#include <algorithm>

namespace lapidor {

namespace {

// Encoding keeps an id with a slash or a question mark from changing the path: "a/b" is sent as
// "a%2Fb".
QString kpEventsPathOf(const QString &orderId)
{
    return QStringLiteral("/orders/") + encodePathSegment(orderId) + QStringLiteral("/kp-events");
}

} // namespace

// The clock has to be given: no default replaces a null one, and now() uses it unchecked.
BackendKpEventsStore::BackendKpEventsStore(std::shared_ptr<BackendApiClient> client, QString userId,
    QString userFullName, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_userId(std::move(userId))
    , m_userFullName(std::move(userFullName))
    , m_clock(std::move(clock))
{ }

DateTime BackendKpEventsStore::now() const
{
    return m_clock->now();
}

QCoro::Task<QList<KpEvent>> BackendKpEventsStore::list(QString orderId)
{
    // A copy of the pointer keeps the client alive during the request even if the store is dropped
    // meanwhile.
    const auto client = m_client;
    co_return co_await client->getDecoded(kpEventsPathOf(orderId), {}, [=](const Json &answer) {
        QList<KpEvent> events;
        const auto items = answer.find("items");
        // An answer without an "items" array reads as an empty history, not as a failure.
        if (items == answer.end() || !items->is_array())
            return events;
        for (const Json &element : *items) {
            if (!element.is_object())
                continue;
            // An event that gives no value is skipped alone and the others are kept, while an
            // exception from fromJson would end the whole decoding.
            if (std::optional<KpEvent> event = KpEvent::fromJson(element))
                events.append(std::move(*event));
        }
        // Events of one time keep the server's order.
        std::stable_sort(events.begin(), events.end(),
            [](const KpEvent &a, const KpEvent &b) { return a.at > b.at; });
        return events;
    });
}

QCoro::Task<void> BackendKpEventsStore::add(QString orderId, KpEvent event)
{
    const auto client = m_client;
    co_await client->postJson(kpEventsPathOf(orderId), Json { { "event", event.toJson() } });
}

QCoro::Task<void> recordKpSentFromApp(std::shared_ptr<KpEventsStore> store, Order order)
{
    // Total, currency and line count are taken before the request, so the event describes the
    // order as it was passed in. The currency goes along because the total is a bare number of
    // kopecks.
    const KpEvent event = newKpEvent(KpEventType::sent, store->now(), KpChannel::app,
        KpEventDetails { .totalKopecks = orderTotalKopecks(order),
            .currency = order.currency,
            .lines = qint64(order.items.size()),
            .by = store->userId(),
            .byName = store->userFullName() });
    co_await store->add(order.id, event);
}

} // namespace lapidor
