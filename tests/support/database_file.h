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

} // namespace lapidor::test
