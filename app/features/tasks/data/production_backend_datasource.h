#pragma once

#include "features/tasks/data/tasks_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// A server task document made readable as a Task, on a copy: a missing or null type becomes
// PRODUCTION, a numeric progress text a number, and the display fields a document lacks are
// taken from its nested order (orderNumber, customerId, customer.fullName), process (name) and
// assignee (fullName). The nested objects stay; the Task reader ignores them. TypeError when
// the document is not an object. The synchronisation pull uses it too.
Json mapTask(const Json &document);

// Production tasks on the server, under "/production". Stateless; failures of the client and
// documents that do not read reach the caller unchanged. Ids are percent-encoded as path
// segments.
class ProductionBackendDatasource final : public TasksRemoteDatasource
{
public:
    explicit ProductionBackendDatasource(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<QList<Task>> getTasks(
        std::optional<QString> orderId, std::optional<QString> status) override;
    QCoro::Task<Task> getTask(QString id) override;
    // Sends orderId, processId, stage, type, assigneeId, assigneeName, notes and plannedDate,
    // each optional one only when set.
    QCoro::Task<Task> createTask(CreateTaskDto payload, QString idempotencyKey) override;
    // PUT body: stage, assigneeId, notes, type, plannedDate, orderId, assigneeName and
    // reschedules, each when the changes hold the key (nulls included). With only a status to
    // send, the task is read back after the status call.
    QCoro::Task<Task> updateTask(QString id, Json changes) override;
    QCoro::Task<void> updateTaskStatus(
        QString id, QString status, std::optional<double> progress) override;
    QCoro::Task<void> deleteTask(QString id) override;
    QCoro::Task<QList<TaskBucket>> getKanbanBoard(std::optional<QString> orderId) override;
    QCoro::Task<InstallationRoutesResult> getInstallationRoutes(
        QString day, std::optional<QString> assigneeId) override;
    QCoro::Task<void> geoCheckin(QString id, double latitude, double longitude) override;
    QCoro::Task<void> geoCheckout(QString id, double latitude, double longitude) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
