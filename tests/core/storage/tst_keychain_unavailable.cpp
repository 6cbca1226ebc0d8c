#include "core/storage/keychain_secure_store.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using lapidor::test::runTask;

namespace tst_keychain_unavailable {

// The real store on a machine where no Secret Service answers (no session bus): every
// operation fails with SecureStoreUnavailable, so the sign-in can name the cause.
class TestKeychainUnavailable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Before anything in this process talks to D-Bus: a bus address where nobody listens.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-bus"))));
        qunsetenv("DISPLAY");
        // Finds no bus either, and leaves the store's own failures as they are.
        KeychainSecureStore::warmUpPlatformStore();
    }

    void everyOperationFailsAsUnavailable()
    {
        KeychainSecureStore store(QStringLiteral("lapidor-test-unavailable"));
        const QString key = QStringLiteral("backend_access_token");
        QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailable, runTask(store.read(key), 30000));
        QVERIFY_THROWS_EXCEPTION(
            SecureStoreUnavailable, runTask(store.write(key, QStringLiteral("v")), 30000));
        QVERIFY_THROWS_EXCEPTION(SecureStoreUnavailable, runTask(store.remove(key), 30000));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestKeychainUnavailable)
} // namespace tst_keychain_unavailable
#include "tst_keychain_unavailable.moc"
