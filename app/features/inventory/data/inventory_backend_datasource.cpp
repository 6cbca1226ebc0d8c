/*
 * Reads and writes the inventory ledger and reads materials through the backend client. Outgoing
 * moves are checked and translated to the server's type names before the single batch request is
 * made. Ledger reads follow the pages one after another, drop repeated rows and translate types
 * back, and throw when the paging contradicts itself, so that a partial ledger is not taken for a
 * whole one. A 409 answer to a batch becomes a typed stock error when its body names a known code.
 */
#include "features/inventory/data/inventory_backend_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "features/inventory/domain/inventory_errors.h"
#include "features/inventory/domain/inventory_values.h"
#include "features/inventory/domain/material_ledger.h"

#include <QSet>

#include <cmath>

namespace lapidor {

namespace {

const QString materialsPath = QStringLiteral("/inventory/materials");
const QString movesPath = QStringLiteral("/inventory/moves");
const QString batchPath = QStringLiteral("/inventory/moves/batch");

// RETURN and WRITE_OFF merge into IN and OUT, so this mapping cannot be fully undone. A type not
// listed passes through unchanged.
QString serverMoveType(const QString &type)
{
    if (type == u"RELEASE")
        return QStringLiteral("UNRESERVE");
    if (type == u"ADJUST")
        return QStringLiteral("ADJUSTMENT");
    if (type == u"RETURN")
        return QStringLiteral("IN");
    if (type == u"WRITE_OFF")
        return QStringLiteral("OUT");
    return type;
}

// Reverses only the one-to-one names. IN and OUT stay as they are, since a row no longer tells
// whether it was sent as RETURN or WRITE_OFF.
QString clientMoveType(const QString &serverType)
{
    if (serverType == u"UNRESERVE")
        return QStringLiteral("RELEASE");
    if (serverType == u"ADJUSTMENT")
        return QStringLiteral("ADJUST");
    return serverType;
}

// JSON has no notation for NaN or infinity, so such a value is refused while the body is being
// built, before any request.
double finiteOrRefused(double value, const char *what)
{
    if (!std::isfinite(value))
        throw ArgumentError(QStringLiteral("An inventory move needs a finite %1").arg(
            QLatin1StringView(what)));
    return value;
}

Json moveBody(const InventoryMoveRequest &move)
{
    Json body = Json::object();
    body["materialId"] = move.materialId;
    body["type"] = serverMoveType(move.type);
    // fabs also turns a negative zero into 0.
    body["qty"] = std::fabs(finiteOrRefused(move.qty, "quantity"));
    // Without a task the key is left out altogether rather than sent as null.
    if (move.taskId)
        body["taskId"] = *move.taskId;
    body["warehouse"] = "MAIN";
    body["notes"] = move.notes;
    if (move.reserveGuard) {
        Json notes = Json::array();
        for (const QString &note : reserveGuardNotes(move.reserveGuard->orderNumber))
            notes.push_back(note);
        body["reserveGuard"] = Json { { "expected",
                                          finiteOrRefused(move.reserveGuard->expected,
                                              "reserve guard") },
            { "notes", std::move(notes) } };
    }
    return body;
}

// A ledger row with "qty" made a number and "type" in the application's names.
Json ledgerRow(const Json &serverMove)
{
    Json row = serverMove;
    // A missing quantity reaches stockNumber as a null pointer, and one of another kind, such as
    // text, goes through it too. Only a real number is kept as it came.
    const Json *qty = stockMember(row, "qty");
    if (!qty || !qty->is_number())
        row["qty"] = stockNumber(qty);
    const Json *type = stockMember(row, "type");
    // The key is added as null, so each row has a "type" member.
    if (!type)
        row["type"] = nullptr;
    else if (type->is_string())
        row["type"] = clientMoveType(asString(*type));
    return row;
}

// A value of the wrong kind counts as absent, so "pages" given as text makes the caller fall back
// to "total".
std::optional<double> pagingNumber(const Json &answer, std::string_view key)
{
    const Json *value = stockMember(answer, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

FormatException unreadableLedger(const QString &why)
{
    return FormatException(QStringLiteral("Inventory moves answer is unreadable: ") + why);
}

// Whether the answer to page reports another page; seen counts the distinct rows of all pages
// so far, fresh those this page added.
bool reportsMorePages(const Json &answer, qint64 page, qint64 seen, qint64 onPage, qint64 fresh)
{
    // An answer that does not state its page is accepted; only a contradicting number is an error.
    if (const std::optional<double> answered = pagingNumber(answer, "page");
        answered && *answered != double(page))
        throw unreadableLedger(QStringLiteral("page %1 answered as another page").arg(page));
    // A later page of rows already read: the server gave a page again, and asking on would
    // only repeat it.
    if (page > 1 && onPage > 0 && fresh == 0)
        return false;
    // "pages" wins over "total" when both are present. Page 2 of 3 means more, as do 100 rows seen
    // of a total of 120. With neither, a short page is taken as the end, but a full one could be
    // cut off, so it throws.
    bool more = false;
    if (const std::optional<double> pages = pagingNumber(answer, "pages"))
        more = double(page) < *pages;
    else if (const std::optional<double> total = pagingNumber(answer, "total"))
        more = double(seen) < *total;
    else if (onPage >= InventoryBackendDatasource::movesPageSize)
        throw unreadableLedger(QStringLiteral("a full page without paging information"));
    // Asking on after an empty page might never end, and stopping would silently lose rows.
    if (more && onPage == 0)
        throw unreadableLedger(QStringLiteral("page %1 is empty though more were reported")
                .arg(page));
    return more;
}

// The stock conflict a 409 names, thrown as its own error; returns for any other body.
void throwStockConflict(const BackendApiException &error)
{
    // If parsing throws, body stays this empty object, no code is found and the function returns
    // to its caller.
    Json body = Json::object();
    try {
        body = jsonParse(error.body().toUtf8());
    } catch (const FormatException &) {
    }
    if (!body.is_object())
        return;
    const Json *code = stockMember(body, "code");
    if (!code || code->is_null()) {
        // The details may sit one level down, as in {"message": {"code": "RESERVE_RACE"}}. The
        // inner object is copied before the assignment because inner points into the body being
        // replaced.
        if (const Json *inner = stockMember(body, "message"); inner && inner->is_object())
            body = Json(*inner);
        // Looked up again even when nothing was unwrapped, because the earlier pointer may refer
        // to the replaced body.
        code = stockMember(body, "code");
    }
    if (!code || !code->is_string())
        return;
    const QString materialId = stockText(body, "materialId");
    if (asString(*code) == u"RESERVE_RACE")
        throw ReserveRaceError(
            materialId, stockNumber(body, "marked"), stockNumber(body, "expected"));
    if (asString(*code) == u"INSUFFICIENT_STOCK") {
        const Json *field = stockMember(body, "field");
        throw InsufficientStockError(materialId,
            field && !field->is_null() ? stockText(field) : QStringLiteral("available"),
            stockNumber(body, "current"), stockNumber(body, "requested"));
    }
}

} // namespace

InventoryBackendDatasource::InventoryBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

// Each coroutine holds the client itself: the datasource may be dropped while a call waits.

QCoro::Task<QList<Json>> InventoryBackendDatasource::listMovesByNotes(QStringList notes)
{
    if (notes.isEmpty())
        co_return QList<Json>();
    for (const QString &note : notes) {
        // The notes travel as one comma-separated value, so "a,b" would be read as two notes.
        if (note.contains(QLatin1Char(',')))
            throw ArgumentError(QStringLiteral("A ledger note cannot hold a comma: ") + note);
    }
    const auto client = m_client;
    const QString joined = notes.join(QLatin1Char(','));
    QList<Json> rows;
    // A row is counted once, however often the pages repeat it.
    QSet<QString> ids;
    qint64 seen = 0;
    for (qint64 page = 1;; ++page) {
        // Built anew for each page, since the call below moves it away.
        QueryParams query { { QStringLiteral("notes"), joined },
            { QStringLiteral("pageSize"), QString::number(movesPageSize) } };
        if (page > 1)
            query.emplace_back(QStringLiteral("page"), QString::number(page));
        const Json answer = co_await client->getJson(movesPath, std::move(query));
        const Json *items = stockMember(answer, "items");
        // On the first page a missing list means no moves. On a later page it would cut the ledger
        // short, so it throws.
        if (!items || !items->is_array()) {
            if (page == 1)
                co_return QList<Json>();
            throw unreadableLedger(QStringLiteral("page %1 has no list of moves").arg(page));
        }
        const auto onPage = qint64(items->size());
        // Starts at the page size and loses one for each repeated id: 100 items with 3 repeats
        // leave 97. Rows without an id cannot be compared and count as fresh, and so do skipped
        // items that are not objects, which keeps seen comparable with the server's total.
        qint64 fresh = onPage;
        for (const Json &item : *items) {
            if (!item.is_object())
                continue;
            if (const Json *id = stockMember(item, "id"); id && !id->is_null()) {
                const QString key = jsonDumpString(*id);
                if (ids.contains(key)) {
                    --fresh;
                    continue;
                }
                ids.insert(key);
            }
            rows.append(ledgerRow(item));
        }
        seen += fresh;
        if (!reportsMorePages(answer, page, seen, onPage, fresh))
            co_return rows;
    }
}

QCoro::Task<QList<Json>> InventoryBackendDatasource::createInventoryMoves(
    QList<InventoryMoveRequest> moves)
{
    if (moves.isEmpty())
        co_return QList<Json>();
    Json list = Json::array();
    // All bodies are built before the request, so one quantity that is not finite stops the whole
    // batch with nothing sent.
    for (const InventoryMoveRequest &move : moves)
        list.push_back(moveBody(move));
    const auto client = m_client;
    Json answer;
    try {
        answer = co_await client->postJson(batchPath, Json { { "moves", std::move(list) } });
    } catch (const BackendApiException &error) {
        // throwStockConflict returns when it does not recognise the body, and the original
        // exception is then thrown on unchanged, as for any other status.
        if (error.statusCode() == 409)
            throwStockConflict(error);
        throw;
    }
    QList<Json> created;
    // The rows are returned as the server sent them, without ledgerRow, so their types keep the
    // server's names, such as UNRESERVE. An answer with no list gives an empty result, not an
    // error.
    if (const Json *items = stockMember(answer, "items"); items && items->is_array()) {
        for (const Json &item : *items) {
            if (item.is_object())
                created.append(item);
        }
    }
    co_return created;
}

QCoro::Task<MaterialsListResult> InventoryBackendDatasource::listMaterials()
{
    const auto client = m_client;
    co_return co_await client->getListDecoded(materialsPath, {}, [=](const Json &answer) {
        MaterialsListResult result;
        for (const Json &item : answer)
            result.items.append(asObject(item));
        return result;
    });
}

QCoro::Task<Json> InventoryBackendDatasource::getMaterial(QString materialId)
{
    const auto client = m_client;
    // The id is encoded as a single path segment, because a raw slash in it would address a
    // different resource.
    co_return co_await client->getJson(
        materialsPath + QLatin1Char('/') + encodePathSegment(materialId));
}

} // namespace lapidor
