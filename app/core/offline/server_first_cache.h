#pragma once

#include "core/offline/cache_fallback.h"
#include "core/offline/cached_entity_rows.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace lapidor {

// The cache side of a server-first repository of one record type (a record with an `id` and
// toJson()): reads fall back to the cache by the kind of failure, answers are written through.

// Logs "<operation> remote failed, trying cache: <reason>" when the cache may answer the
// failed read; rethrows the failure when it may not or there is no cache.
void acceptCacheFallback(bool hasCache, const char *operation, const std::exception_ptr &failure,
    const QLoggingCategory &log);

// The cached JSON of a record made offline: the creation payload with its id and both dates.
Json offlineCreatedJson(Json payload, const QString &id, const QString &at);
// The cached JSON after an offline change: current overwritten key by key with the changes,
// then its id and updatedAt set.
Json offlineChangedJson(Json current, const Json &changes, const QString &id, const QString &at);

// Stores every record under its id, one after the other; a failure is only logged, as
// "<operation> cache write-through failed (ignored): <error>".
template <typename Record>
QCoro::Task<void> writeThroughCache(CachedEntityRows rows, WipeGuard guard, QList<Record> records,
    const char *operation, const QLoggingCategory &log)
{
    try {
        for (const Record &record : records)
            co_await rows.cache(guard, record.id, record.toJson());
    } catch (const std::exception &error) {
        qCWarning(log).noquote() << QLatin1String(operation)
                + QStringLiteral(" cache write-through failed (ignored): ")
                + QString::fromUtf8(error.what());
    }
}

// A failed server read of one record, answered as the cache rules say. Gone on the server (a
// 404): the cached row goes, unless a queued change names the record, whose cached copy then
// answers, as the server cannot know it yet. Otherwise the cached copy answers when the
// failure allows it. Else the failure is rethrown.
template <typename Record>
QCoro::Task<Record> recoverOneFromCache(CachedEntityRows rows, WipeGuard guard, QString id,
    std::exception_ptr failure,
    std::function<QCoro::Task<std::optional<Record>>(QString id)> readCached, const char *operation,
    const QLoggingCategory &log)
{
    if (recordGoneOnServer(failure)) {
        if (co_await rows.hasQueuedChange(id)) {
            if (std::optional<Record> cached = co_await readCached(id))
                co_return std::move(*cached);
        } else {
            try {
                co_await rows.remove(guard, id);
            } catch (const std::exception &error) {
                qCWarning(log).noquote() << QLatin1String(operation)
                        + QStringLiteral(" stale cache removal failed: ")
                        + QString::fromUtf8(error.what());
            }
        }
        std::rethrow_exception(failure);
    }
    acceptCacheFallback(true, operation, failure, log);
    std::optional<Record> cached = co_await readCached(id);
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

// A list read, server first: the server's answer, written through when there are cache rows;
// on a failure, the cache's answer when acceptCacheFallback lets it give one.
template <typename Record>
QCoro::Task<QList<Record>> readListServerFirst(std::function<QCoro::Task<QList<Record>>()> server,
    std::optional<CachedEntityRows> rows, std::function<QCoro::Task<QList<Record>>()> cached,
    const char *operation, const QLoggingCategory &log)
{
    const std::optional<WipeGuard> guard = rows ? std::optional(rows->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        QList<Record> records = co_await server();
        if (rows)
            co_await writeThroughCache(*rows, *guard, records, operation, log);
        co_return records;
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback(rows.has_value(), operation, failure, log);
    co_return co_await cached();
}

// A read of one record, server first: the server's answer, written through when there are
// cache rows; on a failure, what recoverOneFromCache gives.
template <typename Record>
QCoro::Task<Record> readOneServerFirst(std::function<QCoro::Task<Record>()> server,
    std::optional<CachedEntityRows> rows, QString id,
    std::function<QCoro::Task<std::optional<Record>>(QString id)> readCached, const char *operation,
    const QLoggingCategory &log)
{
    const std::optional<WipeGuard> guard = rows ? std::optional(rows->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        Record record = co_await server();
        if (rows)
            co_await writeThroughCache(*rows, *guard, QList { record }, operation, log);
        co_return record;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!rows)
        std::rethrow_exception(failure);
    co_return co_await recoverOneFromCache<Record>(
        *rows, *guard, std::move(id), failure, std::move(readCached), operation, log);
}

} // namespace lapidor
