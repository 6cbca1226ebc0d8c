#pragma once

#include "features/tasks/domain/installation_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;

// Installations under "/installations". The clock gives today for the list window and the
// moment recorded in a move. Failures of the client reach the caller; ids are percent-encoded
// as path segments.
class InstallationBackendDatasource final : public InstallationRemoteDatasource
{
public:
    InstallationBackendDatasource(
        std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

    // GET with from and to: local midnights of today's month and day a year back and two
    // years ahead (29 February gives 1 March). A list element that does not read fails the
    // whole call; elements that are not objects are skipped. truncated only for JSON true.
    QCoro::Task<InstallationsListResult> getAll() override;
    // POST {"data": record}; the answer's data read back.
    QCoro::Task<std::optional<Installation>> create(Installation installation) override;
    // PUT /<id>/status {"status": status}.
    QCoro::Task<void> setStatus(QString id, QString status) override;
    // GET /<id>, then PUT /<id> {"data": the stored object with the update written over it}.
    QCoro::Task<void> reschedule(
        QString id, std::optional<QString> byName, QString reason, DateTime to) override;
    // POST /<id>/delete {}.
    QCoro::Task<void> remove(QString id) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
