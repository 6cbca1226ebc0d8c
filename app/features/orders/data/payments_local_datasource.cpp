/*
 * Reads and writes cached payments as JSON rows of one entity type in the app database. A read
 * asks the store for candidate rows by text fragments, then decodes each row, drops deleted and
 * non-matching ones, and sorts the rest by date. Writing under a guard has a required order: take
 * the wipe guard, ask the server, then pass the guard along with the payment to be cached. A row
 * that does not decode costs only itself, while an exception from the database call leaves the
 * coroutine.
 */
#include "features/orders/data/payments_local_datasource.h"

#include "core/offline/database/app_database.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcPaymentsCache, "lapidor.payments.cache", QtWarningMsg)

namespace {

const QString paymentType = QStringLiteral("payment");
const QString skippedPrefix = QStringLiteral(
    "PaymentsLocalDatasource.getCachedPayments: skipped malformed cached payment id=");

// One equality test on a top-level JSON field; a filter without a value lets every row through.
struct Filter
{
    const char *key;
    std::optional<QString> value;
};

} // namespace

PaymentsLocalDatasource::PaymentsLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{ }

QCoro::Task<QList<Payment>> PaymentsLocalDatasource::getCachedPayments(
    std::optional<QString> orderId, std::optional<QString> status, std::optional<QString> method)
{
    // This copy lives in the coroutine frame, so the database outlives the wait even if the
    // datasource is destroyed meanwhile.
    const auto database = m_database;
    const std::array<Filter, 3> filters { { { "orderId", std::move(orderId) },
        { "status", std::move(status) }, { "method", std::move(method) } } };
    // Rows are compact JSON, so "key":"value" finds the candidates; the decoded comparison
    // below decides (the store's match ignores case and treats _ and % as wildcards).
    QStringList fragments;
    // The value goes through jsonDumpString, as whole rows do in cachePayment, so quotes and other
    // special characters are escaped alike on both sides.
    for (const Filter &filter : filters) {
        if (filter.value) {
            fragments.append(QLatin1Char('"') + QLatin1String(filter.key) + QStringLiteral("\":")
                + jsonDumpString(toJson(*filter.value)));
        }
    }
    const QList<CachedEntity> rows = fragments.isEmpty()
        ? co_await database->getCachedEntities(paymentType)
        : co_await database->getCachedEntitiesMatchingJson(paymentType, fragments);

    int malformed = 0;
    QList<Payment> payments;
    for (const CachedEntity &row : rows) {
        try {
            const Json json = jsonParse(row.jsonData.toUtf8());
            if (!json.is_object()) {
                ++malformed;
                qCWarning(lcPaymentsCache).noquote()
                    << skippedPrefix + row.entityId + QStringLiteral(" (not a JSON object)");
                continue;
            }
            // Only a boolean true marks a deleted payment; a missing field or another type leaves
            // the row in play.
            if (const auto deleted = json.find("deleted");
                deleted != json.end() && deleted->is_boolean() && deleted->get<bool>()) {
                continue;
            }
            const bool matches
                = std::all_of(filters.begin(), filters.end(), [&json](const Filter &filter) {
                      if (!filter.value)
                          return true;
                      // A row without the field fails a filter that has a value, and so does a
                      // null there.
                      const auto it = json.find(filter.key);
                      return it != json.end() && *it == toJson(*filter.value);
                  });
            if (!matches)
                continue;
            payments.append(Payment::fromJson(json));
        } catch (const std::exception &error) {
            ++malformed;
            qCWarning(lcPaymentsCache).noquote() << skippedPrefix + row.entityId
                    + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
    }
    // The second number counts the rows fetched, including deleted and non-matching ones.
    if (malformed > 0) {
        qCWarning(lcPaymentsCache).noquote()
            << QStringLiteral("PaymentsLocalDatasource.getCachedPayments: skipped %1 of %2 cached "
                              "payment(s)")
                   .arg(malformed)
                   .arg(rows.size());
    }
    // Payments with equal createdAt keep the order in which the store returned them.
    std::stable_sort(payments.begin(), payments.end(),
        [](const Payment &a, const Payment &b) { return b.createdAt < a.createdAt; });
    co_return payments;
}

WipeGuard PaymentsLocalDatasource::wipeGuard() const
{
    return m_database->wipeGuard();
}

QCoro::Task<void> PaymentsLocalDatasource::cachePayment(
    QString id, Json json, std::optional<WipeGuard> guard)
{
    const auto database = m_database;
    // The check comes right before the write with no wait in between; when it throws, the upsert
    // is never called.
    if (guard)
        guard->check();
    co_await database->upsertCachedEntity(paymentType, id, jsonDumpString(json));
}

QCoro::Task<void> PaymentsLocalDatasource::removeCachedPayment(QString id)
{
    const auto database = m_database;
    co_await database->deleteCachedEntity(paymentType, id);
}

Json cachedPaymentJson(const Json &serverPayment)
{
    return Payment::fromJson(normalizeServerPayment(serverPayment)).toJson();
}

} // namespace lapidor
