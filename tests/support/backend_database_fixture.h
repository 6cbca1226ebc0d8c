#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace lapidor {
class AppDatabase;
class BackendApiClient;
} // namespace lapidor

namespace lapidor::test {

class FakeBackend;
class FakeClock;
class FakeSecureStore;

// A data test's world: a loopback backend that wants the stored token, a client signed in with
// it, and a database file of its own, all on one fake clock. A test class inherits it and calls
// openBackendAndDatabase in init and closeBackendAndDatabase in cleanup.
class BackendDatabaseFixture
{
protected:
    BackendDatabaseFixture();
    ~BackendDatabaseFixture();

    // False when the temporary folder could not be made. The file exists afterwards.
    bool openBackendAndDatabase(const QString &token);
    // Drops everything, the database before the client and the backend.
    void closeBackendAndDatabase();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace lapidor::test
