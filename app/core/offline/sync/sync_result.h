#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace lapidor {

// The outcome of a synchronisation step or of a whole run.
struct SyncResult
{
    // Pull: records received per entity type; reconcile: cached rows removed per type.
    QMap<QString, int> counts;
    // Failure texts: per entity type, "queue_<row id>" for a queue operation that failed,
    // "queue_<row id>_db" when recording its outcome failed.
    QMap<QString, QString> errors;
    int synced = 0;
    int failed = 0;
    int rejected = 0;
    // A step failed as a whole.
    bool hasErrors = false;
    std::optional<QString> error;

    static SyncResult failedWith(const QString &error)
    {
        SyncResult result;
        result.hasErrors = true;
        result.error = error;
        return result;
    }

    bool operator==(const SyncResult &) const = default;
};

} // namespace lapidor
