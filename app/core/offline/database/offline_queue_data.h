#pragma once

#include "core/utils/date_time.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace lapidor {

// A row of "offline_queue": one change made offline, waiting to be replayed.
// Pending while synced is false; done or rejected for good once it is true.
struct OfflineQueueData
{
    qint64 id = 0; // assigned by SQLite, strictly increasing, never reused
    QString operation; // "CREATE", "UPDATE" or "DELETE"
    QString entityType;
    std::optional<QString> entityId;
    std::optional<QString> payload; // JSON text
    DateTime createdAt; // local time
    bool synced = false;
    std::optional<QString> errorMessage; // the last replay failure
    // Sent with a replayed creation so the server applies it once however often it is sent;
    // none in rows queued before the key existed, until their first send.
    std::optional<QString> idempotencyKey;

    // "OfflineQueueData(id: …, operation: …, …, errorMessage: …)"; none is written as null.
    QString toString() const;

    friend bool operator==(const OfflineQueueData &, const OfflineQueueData &) = default;
    friend size_t qHash(const OfflineQueueData &row, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, row.id, row.operation, row.entityType,
            row.entityId.value_or(QString()), row.entityId.has_value(),
            row.payload.value_or(QString()), row.payload.has_value(), row.createdAt, row.synced,
            row.errorMessage.value_or(QString()), row.errorMessage.has_value(),
            row.idempotencyKey.value_or(QString()));
    }
};

} // namespace lapidor
