#include "core/storage/keychain_secure_store.h"
#include "support/run_task.h"

#include <QUuid>
#include <QtTest>

using namespace lapidor;
using lapidor::test::runTask;

namespace tst_keychain_secure_store {

namespace {

// The platform store answers over D-Bus, and the first contact may start the keyring.
constexpr int timeoutMs = 30000;

} // namespace

// Runs against a real Secret Service: scripts/test.sh starts the tests in a private D-Bus
// session with a throw-away, unlocked GNOME keyring.
class TestKeychainSecureStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KeychainSecureStore> m_store;
    QString m_service;

public:
    // As the application does, before the application object exists: every case below then
    // runs with the connections that it made (or makes meanwhile).
    static void initMain() { KeychainSecureStore::warmUpPlatformStore(); }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("No D-Bus session: the Secret Service cannot be reached here "
                  "(scripts/test.sh provides one with a temporary keyring)");
        // Entries of this run only, whatever else the keyring holds.
        m_service = u"lapidor-test-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_store = std::make_unique<KeychainSecureStore>(m_service);
    }

    void longTokenRoundTrips()
    {
        const QString key = u"backend_access_token"_qs;
        QString token;
        while (token.size() < 10 * 1024)
            token += QUuid::createUuid().toString(QUuid::Id128);
        runTask(m_store->write(key, token), timeoutMs);

        QCOMPARE(runTask(m_store->read(key), timeoutMs), token);
        // Read back through a fresh instance: nothing is cached in the object.
        KeychainSecureStore other(m_service);
        QCOMPARE(runTask(other.read(key), timeoutMs), token);
        runTask(m_store->remove(key), timeoutMs);
    }

    void shortValueOverLongLeavesNoStaleChunks()
    {
        const QString key = u"backend_refresh_token"_qs;
        runTask(m_store->write(key, QString(6000, u'r')), timeoutMs);
        const auto chunk = ChunkedSecureStore::chunkKey(key, u'a', 0);
        QVERIFY(runTask(m_store->entries()->read(chunk), timeoutMs).has_value());

        runTask(m_store->write(key, u"short"_qs), timeoutMs);

        QCOMPARE(runTask(m_store->read(key), timeoutMs), u"short"_qs);
        for (const QChar slot : { u'a', u'b' }) {
            for (int i = 0; i < 4; ++i) {
                const auto stale = ChunkedSecureStore::chunkKey(key, slot, i);
                QCOMPARE(runTask(m_store->entries()->read(stale), timeoutMs), std::nullopt);
            }
        }
        runTask(m_store->remove(key), timeoutMs);
        QCOMPARE(runTask(m_store->read(key), timeoutMs), std::nullopt);
    }

    void removingAbsentKeySucceeds()
    {
        runTask(m_store->remove(u"never_written"_qs), timeoutMs);
        QCOMPARE(runTask(m_store->read(u"never_written"_qs), timeoutMs), std::nullopt);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestKeychainSecureStore)
} // namespace tst_keychain_secure_store
#include "tst_keychain_secure_store.moc"
