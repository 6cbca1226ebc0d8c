#include "features/tasks/data/production_backend_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/server_numbers.h"

namespace lapidor {

namespace {

const QString tasksPath = QStringLiteral("/production/tasks");
const QString kanbanPath = QStringLiteral("/production/kanban");
const QString routesPath = QStringLiteral("/production/installation-routes");
// The largest page the server gives.
const QString pageSize = QStringLiteral("200");

QString taskPath(const QString &id)
{
    return tasksPath + QLatin1Char('/') + encodePathSegment(id);
}

// Fills key from source[sourceKey] unless the copy already holds a value for it.
void fillFrom(Json &copy, const char *key, const Json &source, const char *sourceKey)
{
    if (holdsJsonValue(copy, key) || !holdsJsonValue(source, sourceKey))
        return;
    copy[key] = source.at(sourceKey);
}

const Json *nestedObject(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

Task readTask(const Json &document)
{
    return Task::fromJson(mapTask(document));
}

// Paging numbers of a list answer; texts of digits count too.
std::optional<qint64> pagingNumber(const Json &answer, const char *key)
{
    const auto it = answer.find(key);
    if (it == answer.end())
        return std::nullopt;
    const std::optional<Json> number = numberOrDecimalText(*it);
    if (!number)
        return std::nullopt;
    return qint64(number->get<double>());
}

// Whether the answer to page `page` says another page follows. Counted by the page asked for,
// so a server that ignores the page parameter cannot keep the loop going past its page count.
bool reportsMorePages(const Json &answer, qint64 page, qint64 received, qint64 onThisPage)
{
    if (onThisPage == 0)
        return false;
    if (const std::optional<qint64> pages = pagingNumber(answer, "pages"))
        return page < *pages;
    if (const std::optional<qint64> total = pagingNumber(answer, "total"))
        return received < *total;
    return false;
}

QCoro::Task<void> putStatus(std::shared_ptr<BackendApiClient> client, QString id, QString status,
    std::optional<double> progress)
{
    Json body { { "status", status } };
    if (progress)
        body["progress"] = *progress;
    co_await client->putJson(taskPath(id) + QStringLiteral("/status"), std::move(body));
}

Json coordinates(double latitude, double longitude)
{
    return Json { { "latitude", latitude }, { "longitude", longitude } };
}

} // namespace

Json mapTask(const Json &document)
{
    Json copy = asObject(document);
    if (!holdsJsonValue(copy, "type"))
        copy["type"] = TaskType::production.latin1();
    if (const auto progress = copy.find("progress"); progress != copy.end()) {
        if (std::optional<Json> number = numberOrDecimalText(*progress))
            *progress = std::move(*number);
    }
    if (const Json *order = nestedObject(copy, "order")) {
        const Json nested = *order; // copy[...] below may move the nested object
        fillFrom(copy, "orderNumber", nested, "orderNumber");
        fillFrom(copy, "customerId", nested, "customerId");
        if (const Json *customer = nestedObject(nested, "customer"))
            fillFrom(copy, "customerName", *customer, "fullName");
    }
    if (const Json *process = nestedObject(copy, "process")) {
        const Json nested = *process;
        fillFrom(copy, "processName", nested, "name");
    }
    if (const Json *assignee = nestedObject(copy, "assignee")) {
        const Json nested = *assignee;
        fillFrom(copy, "assigneeName", nested, "fullName");
    }
    return copy;
}

ProductionBackendDatasource::ProductionBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

// Each coroutine holds the client itself: the datasource may be dropped while a call waits.

QCoro::Task<QList<Task>> ProductionBackendDatasource::getTasks(
    std::optional<QString> orderId, std::optional<QString> status)
{
    const auto client = m_client;
    QList<Task> tasks;
    for (qint64 page = 1;; ++page) {
        const qint64 readBefore = tasks.size();
        auto [onPage, more] = co_await client->getDecoded(tasksPath,
            {
                { QStringLiteral("orderId"), orderId },
                { QStringLiteral("status"), status },
                // The first request is the plain one; later pages name themselves.
                { QStringLiteral("page"),
                    page > 1 ? std::optional<QString>(QString::number(page)) : std::nullopt },
                { QStringLiteral("pageSize"), pageSize },
            },
            [page, readBefore](const Json &answer) {
                QList<Task> read;
                if (const auto items = answer.find("items");
                    items != answer.end() && items->is_array()) {
                    for (const Json &document : *items)
                        read += readTask(document);
                }
                const bool more
                    = reportsMorePages(answer, page, readBefore + read.size(), qint64(read.size()));
                return std::pair { std::move(read), more };
            });
        tasks += std::move(onPage);
        if (!more)
            break;
    }
    co_return tasks;
}

QCoro::Task<Task> ProductionBackendDatasource::getTask(QString id)
{
    const auto client = m_client;
    const Json answer = co_await client->getJson(taskPath(id));
    co_return readTask(answer);
}

QCoro::Task<Task> ProductionBackendDatasource::createTask(
    CreateTaskDto payload, QString idempotencyKey)
{
    const auto client = m_client;
    Json body { { "orderId", payload.orderId } };
    if (payload.processId)
        body["processId"] = *payload.processId;
    body["stage"] = payload.stage;
    body["type"] = payload.type;
    if (payload.assigneeId)
        body["assigneeId"] = *payload.assigneeId;
    // A typed assignee has no id; without its name the server would never learn who does it.
    if (payload.assigneeName)
        body["assigneeName"] = *payload.assigneeName;
    if (payload.notes)
        body["notes"] = *payload.notes;
    if (payload.plannedDate)
        body["plannedDate"] = payload.plannedDate->toIso8601();
    const Json answer = co_await client->postJson(
        tasksPath, std::move(body), {}, idempotencyKeyHeader(idempotencyKey));
    co_return readTask(answer);
}

QCoro::Task<Task> ProductionBackendDatasource::updateTask(QString id, Json changes)
{
    const auto client = m_client;
    const Json &fields = asObject(changes);
    Json body = Json::object();
    // A null is sent too: it clears the value on the server. orderId, assigneeName and
    // reschedules go with the rest, or a change of order, a typed assignee or a move's reason
    // would be lost while the form reports success.
    for (const char *key : { "stage", "assigneeId", "notes", "type", "plannedDate", "orderId",
             "assigneeName", "reschedules" }) {
        if (const auto it = fields.find(key); it != fields.end())
            body[key] = *it;
    }
    const auto status = fields.find("status");
    const bool changesStatus = status != fields.end();
    if (changesStatus) {
        // The server moves a task's status only through its own call; first, so that a refused
        // move leaves the other fields unsent.
        std::optional<double> progress;
        if (const auto it = fields.find("progress"); it != fields.end() && it->is_number())
            progress = it->get<double>();
        co_await putStatus(client, id, asString(*status), progress);
    }
    if (changesStatus && body.empty()) {
        const Json answer = co_await client->getJson(taskPath(id));
        co_return readTask(answer);
    }
    const Json answer = co_await client->putJson(taskPath(id), std::move(body));
    co_return readTask(answer);
}

QCoro::Task<void> ProductionBackendDatasource::updateTaskStatus(
    QString id, QString status, std::optional<double> progress)
{
    co_await putStatus(m_client, std::move(id), std::move(status), progress);
}

QCoro::Task<void> ProductionBackendDatasource::deleteTask(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(taskPath(id));
}

QCoro::Task<QList<TaskBucket>> ProductionBackendDatasource::getKanbanBoard(
    std::optional<QString> orderId)
{
    const auto client = m_client;
    co_return co_await client->getDecoded(
        kanbanPath, { { QStringLiteral("orderId"), orderId } }, [=](const Json &answer) {
            QList<TaskBucket> buckets;
            for (const auto &[name, value] : answer.items()) {
                TaskBucket bucket { QString::fromStdString(name), {} };
                // A marker such as true, or anything else that is not a list, is an empty bucket.
                if (value.is_array()) {
                    bucket.documents.reserve(qsizetype(value.size()));
                    for (const Json &document : value)
                        bucket.documents += mapTask(document);
                }
                buckets += std::move(bucket);
            }
            return buckets;
        });
}

QCoro::Task<InstallationRoutesResult> ProductionBackendDatasource::getInstallationRoutes(
    QString day, std::optional<QString> assigneeId)
{
    const auto client = m_client;
    co_return co_await client->getDecoded(routesPath,
        { { QStringLiteral("date"), day }, { QStringLiteral("assigneeId"), assigneeId } },
        [=](const Json &answer) {
            InstallationRoutesResult result;
            if (const auto listed = answer.find("tasks");
                listed != answer.end() && listed->is_array()) {
                result.tasks.reserve(qsizetype(listed->size()));
                for (const Json &document : *listed)
                    result.tasks += asObject(document);
            }
            result.total = result.tasks.size();
            return result;
        });
}

QCoro::Task<void> ProductionBackendDatasource::geoCheckin(
    QString id, double latitude, double longitude)
{
    const auto client = m_client;
    co_await client->putJson(
        taskPath(id) + QStringLiteral("/geo-checkin"), coordinates(latitude, longitude));
}

QCoro::Task<void> ProductionBackendDatasource::geoCheckout(
    QString id, double latitude, double longitude)
{
    const auto client = m_client;
    co_await client->putJson(
        taskPath(id) + QStringLiteral("/geo-checkout"), coordinates(latitude, longitude));
}

} // namespace lapidor
