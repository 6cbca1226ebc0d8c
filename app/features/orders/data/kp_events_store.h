#pragma once

#include "features/orders/domain/kp_event.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;
struct Order;

// An order's proposal history on the server.
class KpEventsStore
{
public:
    virtual ~KpEventsStore() = default;

    // The order's events, newest first.
    virtual QCoro::Task<QList<KpEvent>> list(QString orderId) = 0;
    virtual QCoro::Task<void> add(QString orderId, KpEvent event) = 0;

    // The signed-in user, for "by" and "byName" of the events callers build.
    virtual QString userId() const = 0;
    virtual QString userFullName() const = 0;
    // The current local time.
    virtual DateTime now() const = 0;
};

class BackendKpEventsStore final : public KpEventsStore
{
public:
    BackendKpEventsStore(std::shared_ptr<BackendApiClient> client, QString userId,
        QString userFullName, std::shared_ptr<Clock> clock);

    // GET /orders/<id>/kp-events; unreadable events are skipped, a mistyped number fails all.
    QCoro::Task<QList<KpEvent>> list(QString orderId) override;
    // POST /orders/<id>/kp-events {"event": …}; the answer is not used.
    QCoro::Task<void> add(QString orderId, KpEvent event) override;

    QString userId() const override { return m_userId; }
    QString userFullName() const override { return m_userFullName; }
    DateTime now() const override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_userId;
    QString m_userFullName;
    std::shared_ptr<Clock> m_clock;
};

// Notes that the order's proposal went out from the application (printed or shared): a `sent`
// event on the channel `app` with the order's total, currency and line count, now, by the
// store's user. Failures reach the caller; the caller invalidates kpEventsProvider.
QCoro::Task<void> recordKpSentFromApp(std::shared_ptr<KpEventsStore> store, Order order);

} // namespace lapidor
