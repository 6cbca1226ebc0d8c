/*
 * Serves catalogue, stock and production requests from memory, and writes stock moves as short
 * texts that tests can compare. install() registers the routes; those that read or change the
 * stored state do so under the mutex, since the test may touch it too. Moves are posted in batches
 * to applyBatch(), which checks them one by one on copies and stores the result only if all pass.
 * The ledger it extends is what the moves route returns and what later reserve guards are counted
 * over. batchTexts() turns the recorded batches back into the application's names.
 */
#include "support/fake_workshop.h"

#include <QUrl>

#include <cmath>

namespace lapidor::test {

CatalogItem workshopCatalogItem(const QString &id, const QString &name, const QString &group,
    std::optional<Json> attributes, QStringList tags)
{
    CatalogItem item;
    item.id = id;
    item.code = id.toUpper();
    item.group = group;
    item.name = name;
    item.uom = QStringLiteral("шт");
    item.tags = std::move(tags);
    item.attributes = std::move(attributes);
    // A fixed time keeps the items the same from run to run.
    item.createdAt = DateTime::utc(2024, 5, 1, 9);
    item.updatedAt = item.createdAt;
    return item;
}

// "RESERVE m1 5 reserve": type, material, quantity and which note of the order (reserve,
// consume, consumeRelease, cancel; anything else is taken as the note itself).
QString workshopNoteOf(const QString &kind, const QString &orderNumber)
{
    if (kind == u"reserve")
        return reserveNoteFor(orderNumber);
    if (kind == u"consume")
        return consumptionNoteFor(orderNumber);
    if (kind == u"consumeRelease")
        return consumptionReleaseNoteFor(orderNumber);
    if (kind == u"cancel")
        return cancelReleaseNoteFor(orderNumber);
    return kind;
}

QString workshopNoteKind(const std::optional<QString> &note, const QString &orderNumber)
{
    // Works backwards by building the order's note of each kind and comparing. A note that matches
    // none is returned whole, so an unexpected one shows up in the compared text, and a missing
    // note gives "-".
    for (const QString &kind : { QStringLiteral("reserve"), QStringLiteral("consume"), QStringLiteral("consumeRelease"), QStringLiteral("cancel") }) {
        if (note == workshopNoteOf(kind, orderNumber))
            return kind;
    }
    return note.value_or(QStringLiteral("-"));
}

QString workshopQty(double qty)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 gives "0.3" and 5.0 gives "5".
    // From 1e12 on the text turns to exponent form.
    return QString::number(qty, 'g', 12);
}

// "RELEASE m1 5 @t1 expects 3 cancel"
QString workshopMovesText(const QList<PlannedMove> &moves, const QString &orderNumber)
{
    QStringList parts;
    for (const PlannedMove &move : moves) {
        QString text = move.type + u' ' + move.materialId + u' ' + workshopQty(move.qty);
        if (move.taskId)
            text += QStringLiteral(" @") + *move.taskId;
        // This tests whether a guard is present, not its value, so a guard of 0 is still written
        // as "expects 0".
        if (move.reserveGuardExpected)
            text += QStringLiteral(" expects ") + workshopQty(*move.reserveGuardExpected);
        parts.append(text + u' ' + workshopNoteKind(move.notes, orderNumber));
    }
    return parts.join(QStringLiteral("; "));
}


void FakeWorkshop::install(FakeBackend &backend)
{
    backend.on(QStringLiteral("GET"), QRegularExpression(QStringLiteral("/api/catalog/items/([^/]+)")),
        [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const QString id = QUrl::fromPercentEncoding(request.captures[0].toUtf8());
            // An id without a document gets the same 500 as one set to fail, so a test must add
            // each item it expects to load.
            if (failingItems.contains(id) || !items.contains(id))
                return FakeReply::json(Json { { "message", "down" } }, 500);
            return FakeReply::json(items.value(id));
        });
    backend.on(QStringLiteral("GET"), QRegularExpression(QStringLiteral("/api/inventory/materials/([^/]+)")),
        [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const QString id = request.captures[0];
            if (!materials.contains(id))
                return FakeReply::json(Json { { "message", "Материал не найден" } }, 404);
            // With 10 on hand and 4 reserved the reply has stock "10", reserved 4 and available
            // "6"; available is derived here and not stored.
            const Material m = materials.value(id);
            // Numbers as text, as the stock service sends some of them.
            return FakeReply::json(Json { { "id", id }, { "stock", workshopQty(m.onHand) },
                { "reserved", m.reserved }, { "available", workshopQty(m.onHand - m.reserved) },
                { "deleted", m.deleted } });
        });
    backend.on(QStringLiteral("GET"), "/api/inventory/moves", [this](const RecordedRequest &request) {
        std::lock_guard lock(mutex);
        if (ledgerFails)
            return FakeReply::json(Json { { "message", "down" } }, 503);
        // The parameter is a comma-separated list and each note must match in full. Without it the
        // split still yields one empty string, so moves with a note are left out.
        const QStringList notes
            = request.queryValue(QStringLiteral("notes")).value_or(QString()).split(u',');
        Json items = Json::array();
        for (const Json &move : moves) {
            if (notes.contains(asString(move["notes"])))
                items.push_back(move);
        }
        // Counted first, because the reply moves the array away before it would reach the total.
        const auto total = items.size();
        return FakeReply::json(Json { { "items", std::move(items) }, { "total", total },
            { "page", 1 }, { "pageSize", 500 }, { "pages", 1 } });
    });
    // No lock here: applyBatch() takes the mutex itself, and a std::mutex must not be locked twice
    // by the same thread.
    backend.on(QStringLiteral("POST"), "/api/inventory/moves/batch",
        [this](const RecordedRequest &request) { return applyBatch(request.json()); });
    backend.on(QStringLiteral("GET"), "/api/production/tasks", [this](const RecordedRequest &request) {
        std::lock_guard lock(mutex);
        if (tasksListRefused)
            return FakeReply::json(Json { { "message", "bad" } }, 400);
        const QString orderId = request.queryValue(QStringLiteral("orderId")).value_or(QString());
        Json items = Json::array();
        for (const Json &task : tasks) {
            if (asString(task["orderId"]) == orderId)
                items.push_back(task);
        }
        const auto total = items.size();
        return FakeReply::json(Json { { "items", std::move(items) }, { "total", total },
            { "page", 1 }, { "pageSize", 200 }, { "pages", 1 } });
    });
    backend.on(QStringLiteral("POST"), "/api/production/tasks", [this](const RecordedRequest &request) {
        std::lock_guard lock(mutex);
        const Json body = request.json();
        // Refused before anything is stored, so taskCount() and taskTypes() do not include the
        // failed task.
        if (failingTaskTypes.contains(asString(body["type"])))
            return FakeReply::json(Json { { "message", "down" } }, 500);
        // Keeps the fields as sent, then sets those the server decides, overwriting any the client
        // gave.
        Json task = body;
        // Numbered by the tasks already there: after two calls of addTask() the first one created
        // is "t3".
        task["id"] = "t" + std::to_string(tasks.size() + 1);
        task["status"] = "PENDING";
        task["progress"] = 0;
        task["createdAt"] = "2024-06-03T10:15:00.000Z";
        task["updatedAt"] = "2024-06-03T10:15:00.000Z";
        tasks.push_back(task);
        return FakeReply::json(task, 201);
    });
    // A fixed reply: the board stays empty whatever tasks are stored.
    backend.on(QStringLiteral("GET"), "/api/production/kanban",
        FakeReply::json(Json { { "PENDING", Json::array() }, { "IN_PROGRESS", Json::array() },
            { "PAUSED", Json::array() }, { "COMPLETED", Json::array() } }));
}

QStringList FakeWorkshop::batchTexts(const QString &orderNumber)
{
    std::lock_guard lock(mutex);
    QStringList texts;
    for (const Json &batch : batches) {
        QList<PlannedMove> sent;
        for (const Json &move : batch["moves"]) {
            const QString type = asString(move["type"]);
            // The server's UNRESERVE is the application's RELEASE; the other types keep their
            // names. Without this the texts would not match those made from planned moves.
            PlannedMove planned { asString(move["materialId"]),
                type == u"UNRESERVE" ? QStringLiteral("RELEASE") : type, asNum(move["qty"]),
                jsonOptString(move, "taskId"), jsonOptString(move, "notes"), std::nullopt };
            if (const Json *guard = jsonOptObject(move, "reserveGuard")) {
                planned.reserveGuardExpected = asNum((*guard)["expected"]);
                // The server sums the reserve and cancel-release notes of the order.
                QStringList notes;
                for (const Json &note : (*guard)["notes"])
                    notes.append(asString(note));
                // Notes that differ, even only in order, are marked in the material's name, giving
                // for example "RELEASE m1(bad guard notes) 5", so a plain text comparison fails
                // and shows why.
                if (notes != reserveGuardNotes(orderNumber))
                    planned.materialId += QStringLiteral("(bad guard notes)");
            }
            sent.append(planned);
        }
        texts.append(workshopMovesText(sent, orderNumber));
    }
    return texts;
}

// Applies a batch whole or not at all. Each move is checked against the levels and ledger left by
// the moves before it, so their order within the batch matters.
FakeReply FakeWorkshop::applyBatch(const Json &body)
{
    std::lock_guard lock(mutex);
    // Recorded before any check, so batchTexts() also lists refused batches.
    batches.push_back(body);
    // A forced refusal names the material of the first move, so the batch needs at least one. The
    // one reply carries the fields of both codes: marked and expected for RESERVE_RACE, current
    // and requested for INSUFFICIENT_STOCK.
    if (refuseBatchWith) {
        const std::string materialId = body["moves"][0]["materialId"];
        return FakeReply::json(
            Json { { "message", "refused" }, { "code", *refuseBatchWith },
                { "materialId", materialId }, { "marked", "1" }, { "expected", "0" },
                { "field", "reserved" }, { "current", "0" }, { "requested", "5" } },
            409);
    }
    // Copies take the changes, so returning early with a refusal leaves the stored state as it
    // was.
    QHash<QString, Material> levels = materials;
    QList<Json> ledger = moves;
    for (const Json &move : body["moves"]) {
        const QString id = asString(move["materialId"]);
        const QString type = asString(move["type"]);
        const double qty = asNum(move["qty"]);
        // The guard states how much the client believes is still reserved under the given notes. A
        // RESERVE of 5 and an UNRESERVE of 2 leave 3 marked, so an expected 5 is refused as
        // RESERVE_RACE with marked "3".
        if (const Json *guard = jsonOptObject(move, "reserveGuard")) {
            double marked = 0;
            QStringList notes;
            for (const Json &note : (*guard)["notes"])
                notes.append(asString(note));
            for (const Json &old : ledger) {
                if (asString(old["materialId"]) != id
                    || !notes.contains(asString(old["notes"])))
                    continue;
                // Quantities in the ledger are text, as reserveFor() and the end of this loop
                // write them.
                const double oldQty = asString(old["qty"]).toDouble();
                marked += asString(old["type"]) == u"RESERVE" ? oldQty
                    : asString(old["type"]) == u"UNRESERVE"   ? -oldQty
                                                              : 0.0;
            }
            // The tolerance absorbs rounding in sums of fractions, such as 0.1 + 0.2 against 0.3.
            if (std::abs(marked - asNum((*guard)["expected"])) > 1e-9)
                return FakeReply::json(Json { { "message", "race" }, { "code", "RESERVE_RACE" },
                                           { "materialId", id }, { "marked", workshopQty(marked) },
                                           { "expected", asNum((*guard)["expected"]) } },
                    409);
        }
        // An unknown material starts at zero here, so reserving or taking out a positive quantity
        // of it is refused as short.
        Material &level = levels[id];
        const double available = level.onHand - level.reserved;
        // A release is limited by what is reserved, the other checked types by what is free. With
        // 5 on hand and all 5 reserved, an OUT of 5 is refused, but passes if an UNRESERVE of 5
        // comes before it in the batch.
        const double limit = type == u"UNRESERVE" ? level.reserved : available;
        if ((type == u"RESERVE" || type == u"UNRESERVE" || type == u"OUT")
            && limit + 1e-9 < qty)
            return FakeReply::json(
                Json { { "message", "short" }, { "code", "INSUFFICIENT_STOCK" },
                    { "materialId", id }, { "current", workshopQty(limit) },
                    { "requested", workshopQty(qty) } },
                409);
        if (type == u"RESERVE")
            level.reserved += qty;
        else if (type == u"UNRESERVE")
            level.reserved -= qty;
        else if (type == u"OUT")
            level.onHand -= qty;
        // The guard is only a condition for the request and is not part of the stored move. The
        // quantity becomes text, the form the guard sum above reads back.
        Json written = move;
        written.erase("reserveGuard");
        written["qty"] = workshopQty(qty);
        ledger.push_back(written);
    }
    // Reached only when every move has passed; levels and ledger are replaced together so that
    // they stay in step.
    materials = levels;
    moves = ledger;
    return FakeReply::json(Json { { "items", Json::array() } }, 201);
}

} // namespace lapidor::test
