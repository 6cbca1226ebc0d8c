#pragma once

// The stock, the catalogue and the production tasks of one organisation, served by a fake
// backend the way the server keeps them, for the order workflow and the screens over it.

#include "core/utils/json.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/orders/domain/production_launch.h"
#include "support/fake_backend.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace lapidor::test {

// "RESERVE m1 5 reserve": the note of an order by its kind (reserve, consume, consumeRelease,
// cancel; anything else is taken as the note itself), and back.
QString workshopNoteOf(const QString &kind, const QString &orderNumber);
QString workshopNoteKind(const std::optional<QString> &note, const QString &orderNumber);
// A quantity as the stock service writes it in text.
QString workshopQty(double qty);
// "RELEASE m1 5 @t1 expects 3 cancel; OUT m1 5 @t1 consume"
QString workshopMovesText(const QList<PlannedMove> &moves, const QString &orderNumber);

// A catalogue item of the workshop: code the id in capitals, unit "шт".
CatalogItem workshopCatalogItem(const QString &id, const QString &name, const QString &group,
    std::optional<Json> attributes, QStringList tags = {});

// The stock, the catalogue and the production tasks of one organisation, as the server keeps
// them: batches applied whole, the reserve guard counted over the guard notes.
class FakeWorkshop
{
public:
    struct Material
    {
        double onHand = 0;
        double reserved = 0;
        bool deleted = false;
    };

    std::mutex mutex;
    QHash<QString, Material> materials;
    QHash<QString, Json> items; // catalogue documents by id
    QList<Json> moves; // in the server's names
    QList<Json> tasks;
    QList<Json> batches; // every batch asked for, refused or not
    QSet<QString> failingTaskTypes;
    QSet<QString> failingItems;
    bool ledgerFails = false;
    bool tasksListRefused = false;
    std::optional<QString> refuseBatchWith; // "RESERVE_RACE" or "INSUFFICIENT_STOCK"

    // Back to an empty organisation, refusing nothing.
    void reset()
    {
        std::lock_guard lock(mutex);
        materials.clear();
        items.clear();
        moves.clear();
        tasks.clear();
        batches.clear();
        failingTaskTypes.clear();
        failingItems.clear();
        ledgerFails = false;
        tasksListRefused = false;
        refuseBatchWith.reset();
    }

    void install(FakeBackend &backend);

    void reserveFor(const QString &orderNumber, const QString &materialId, double qty)
    {
        std::lock_guard lock(mutex);
        materials[materialId].reserved += qty;
        moves.push_back(Json { { "id", "seed" }, { "materialId", materialId },
            { "type", "RESERVE" }, { "qty", workshopQty(qty) }, { "taskId", nullptr },
            { "notes", reserveNoteFor(orderNumber) } });
    }

    void addTask(const QString &type, const QString &orderId = QStringLiteral("o1"))
    {
        std::lock_guard lock(mutex);
        tasks.push_back(Json { { "id", "old-" + type.toStdString() }, { "orderId", orderId.toStdString() },
            { "type", type }, { "stage", "PENDING" }, { "status", "PENDING" }, { "progress", 0 },
            { "createdAt", "2024-05-01T09:00:00Z" }, { "updatedAt", "2024-05-01T09:00:00Z" } });
    }

    // The batches sent, one text each, in the application's names.
    QStringList batchTexts(const QString &orderNumber);

    int taskCount()
    {
        std::lock_guard lock(mutex);
        return int(tasks.size());
    }

    QStringList taskTypes()
    {
        std::lock_guard lock(mutex);
        QStringList types;
        for (const Json &task : tasks)
            types.append(asString(task["type"]));
        return types;
    }

private:
    FakeReply applyBatch(const Json &body);
};

} // namespace lapidor::test
