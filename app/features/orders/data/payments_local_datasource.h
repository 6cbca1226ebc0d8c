#pragma once

#include "core/offline/database/wipe_guard.h"
#include "core/utils/json.h"
#include "features/orders/domain/payment.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;

// Payments cached as "payment" entities, written by the synchronisation pull and the payments
// list. Payments deleted on the server are never returned; bad rows are skipped and logged by
// id; failures of the database itself reach the caller.
class PaymentsLocalDatasource
{
public:
    explicit PaymentsLocalDatasource(std::shared_ptr<AppDatabase> database);

    // The cached payments equal to every filter given, newest first (by createdAt).
    QCoro::Task<QList<Payment>> getCachedPayments(std::optional<QString> orderId = {},
        std::optional<QString> status = {}, std::optional<QString> method = {});
    // Taken before the server read whose answer is cached: a guarded write throws StoreWiped,
    // writing nothing, when the store was wiped since (sign-out).
    WipeGuard wipeGuard() const;
    // Inserts or replaces the row with the compact text of json.
    QCoro::Task<void> cachePayment(QString id, Json json, std::optional<WipeGuard> guard = {});
    QCoro::Task<void> removeCachedPayment(QString id);

private:
    std::shared_ptr<AppDatabase> m_database;
};

// A server payment as the cache keeps it: made readable (normalizeServerPayment), read as a
// Payment and written back. Throws on a record that does not read. The synchronisation pull
// runs it off the UI thread: it depends on its input only.
Json cachedPaymentJson(const Json &serverPayment);

} // namespace lapidor
