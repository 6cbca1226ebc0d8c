#pragma once

#include "features/orders/domain/order_version.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;
class Clock;
struct Order;

// An order's estimate versions on the server: append-only, numbered by the server.
class OrderVersionsStore
{
public:
    virtual ~OrderVersionsStore() = default;

    // All versions of the order, highest seq first.
    virtual QCoro::Task<QList<OrderVersion>> list(QString orderId) = 0;
    // Stores the next snapshot when the order's estimate differs from the latest stored one;
    // the stored version, or none when nothing needed storing. A document printed from the
    // order passes its kind's wire name and number.
    virtual QCoro::Task<std::optional<OrderVersion>> recordIfChanged(Order order,
        std::optional<QString> docType = std::nullopt,
        std::optional<QString> docNumber = std::nullopt)
        = 0;
};

// Over the REST client; nothing kept between calls. A proposal made against an outdated latest
// version (409) is retried once against the latest the server names; a second 409 and every
// other failure reach the caller.
class BackendOrderVersionsStore final : public OrderVersionsStore
{
public:
    // userId and userFullName go into "by" and "byName" (left out when empty).
    BackendOrderVersionsStore(std::shared_ptr<BackendApiClient> client, QString userId,
        QString userFullName, std::shared_ptr<Clock> clock);

    // GET /orders/<id>/versions; unreadable records are skipped, a mistyped number fails all.
    QCoro::Task<QList<OrderVersion>> list(QString orderId) override;
    QCoro::Task<std::optional<OrderVersion>> recordIfChanged(Order order,
        std::optional<QString> docType = std::nullopt,
        std::optional<QString> docNumber = std::nullopt) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_userId;
    QString m_userFullName;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
