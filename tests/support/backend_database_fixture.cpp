/*
 * Builds the backend, client and database that data tests share, and takes them down again. The
 * one token given is both demanded by the backend and put in the store handed to the client, and
 * the client and database run on the same clock.
 */
#include "support/backend_database_fixture.h"

#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/storage/secure_storage_keys.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

namespace lapidor::test {

// Defined here, where FakeBackend is a complete type: the header only declares it, and the
// unique_ptr member needs the full type to delete it.
BackendDatabaseFixture::BackendDatabaseFixture() = default;
BackendDatabaseFixture::~BackendDatabaseFixture() = default;

bool BackendDatabaseFixture::openBackendAndDatabase(const QString &token)
{
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;
    m_path = m_dir->filePath(QStringLiteral("lapidor.db"));
    m_backend = std::make_unique<FakeBackend>();
    m_backend->requireBearerToken(token);
    m_store = std::make_shared<FakeSecureStore>();
    m_store->set(storagekeys::backendAccessToken, token);
    m_clock = std::make_shared<FakeClock>();
    m_client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
    m_database = std::make_shared<AppDatabase>(createDatabaseConnection(m_path), m_clock);
    runTask(m_database->getLastSynced(QStringLiteral("open"))); // the first statement creates the file
    return true;
}

void BackendDatabaseFixture::closeBackendAndDatabase()
{
    // Resetting releases only this fixture's share; a copy of the pointer held elsewhere keeps the
    // database alive.
    m_database.reset();
    m_client.reset();
    m_backend.reset();
    m_dir.reset();
}

} // namespace lapidor::test
