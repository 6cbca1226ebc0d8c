#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace lapidor::test {

// What a test reads straight from a database file, beside the application's own connection.

// An offline queue row: entityId is empty when the row has none.
struct QueueFileRow
{
    QString operation;
    QString entityType;
    QString entityId;
    std::optional<QString> payload; // the JSON text as stored
};

// Every queue row, in queue order.
QList<QueueFileRow> readQueueRows(const QString &databasePath);
// The cached row's JSON, or none when there is no such row.
std::optional<nlohmann::ordered_json> readCachedJson(
    const QString &databasePath, const QString &entityType, const QString &entityId);
int countCachedRows(const QString &databasePath, const QString &entityType);

// Runs the event loop until no caller waits on a database job any more (at most timeoutMs),
// so work a screen left running ends before the test does. False when time ran out.
bool drainDatabaseWork(int timeoutMs = 30000);

} // namespace lapidor::test
