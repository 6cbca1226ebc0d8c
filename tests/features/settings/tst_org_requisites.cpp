/*
 * Tests how an organisation's details are parsed from JSON, fetched for a tenant, and answered
 * from a local database when the server fails. The lower tests call the record and the datasource
 * directly, while the provider test puts them into a container and switches the tenant. outcome()
 * turns a record or a failure into one string, so a single table column can describe both. init()
 * gives each test a new backend, store, clock and directory; the database is created only when a
 * test asks for it.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/offline/providers/database_providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/settings/data/org_requisites_datasource.h"
#include "features/settings/data/org_requisites_providers.h"
#include "features/settings/domain/org_requisites.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_org_requisites {

namespace {

// The backend demands this token and the store holds it, so a client that did not send the stored
// token would not get the scripted replies.
const QString token = u"access-1"_s;
const QString path = u"/api/settings/orgRequisites"_s;

// Stands in for the session's tenant.
class TenantNotifier : public Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build(Ref &) override { return u"tenant-a"_s; }
    // Lets a test change the tenant from outside; passing nullopt means that there is none.
    void set(std::optional<QString> tenant) { setState(std::move(tenant)); }
};

// currentTenantIdProvider is overridden to watch this one, so a change made here reaches whatever
// depends on the current tenant.
inline const NotifierProvider<TenantNotifier> tenantProvider {
    [] { return std::make_shared<TenantNotifier>(); }, "tenantProvider"
};

// The four fields joined with "|", or the failure's kind.
QString outcome(const std::function<OrgRequisites()> &read)
{
    // Only the two expected failures become text. An exception of another kind leaves the helper
    // and fails the test.
    try {
        const OrgRequisites r = read();
        return QStringList { r.companyName, r.unp, r.bankName, r.account }.join(u'|');
    } catch (const TypeError &) {
        return u"TypeError"_s;
    } catch (const BackendApiException &e) {
        return e.toString();
    }
}

} // namespace

class TestOrgRequisites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The database is not opened here; database() does so on first use, inside the directory
    // created below.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        m_store = std::make_shared<FakeSecureStore>();
        m_store->set(storagekeys::backendAccessToken, token);
        m_clock = std::make_shared<FakeClock>();
        m_databaseDir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // A request for which the test registered no route fails the test here, even if its own
        // checks passed.
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        m_backend.reset();
        // Released while its directory still exists; the directory itself goes when the next
        // init() replaces it.
        m_database.reset();
    }

    // Each row gives the JSON, the joined fields or "TypeError", and the two derived answers. In
    // the TypeError rows the last two columns are fillers that are not checked.
    void readsTheRecord_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("isEmpty");
        QTest::addColumn<QString>("displayName");

        // With both parts present the display name is the company name followed by the number in
        // brackets. Without the number only the name is left, and without a name the result is
        // empty.
        QTest::newRow("all four") << Json { { "companyName", "ООО Камень" }, { "unp", "190000001" },
            { "bankName", "Банк" }, { "account", "BY00" } }
                                  << u"ООО Камень|190000001|Банк|BY00"_s << false
                                  << u"ООО Камень (УНП 190000001)"_s;
        QTest::newRow("name only, unp null")
            << Json { { "companyName", "ООО Камень" }, { "unp", nullptr } } << u"ООО Камень|||"_s
            << false << u"ООО Камень"_s;
        // The tax number alone does not make a record worth showing, but an account alone does, as
        // the next row states.
        QTest::newRow("unp only counts as empty")
            << Json { { "unp", "190000001" } } << u"|190000001||"_s << true << QString();
        QTest::newRow("account only is not empty")
            << Json { { "account", "BY00" } } << u"|||BY00"_s << false << QString();
        QTest::newRow("no keys") << Json::object() << u"|||"_s << true << QString();
        // A wrong type is an error and is not converted: the number 190000001 does not become
        // text. A null or missing field, in contrast, reads as empty.
        QTest::newRow("unp as a number") << Json { { "companyName", "X" }, { "unp", 190000001 } }
                                         << u"TypeError"_s << false << QString();
        QTest::newRow("bank as an object")
            << Json { { "bankName", Json::object() } } << u"TypeError"_s << false << QString();
    }

    void readsTheRecord()
    {
        QFETCH(Json, map);
        QFETCH(QString, fields);
        QFETCH(bool, isEmpty);
        QFETCH(QString, displayName);

        QCOMPARE(outcome([&] { return OrgRequisites::fromMap(&map); }), fields);
        // No record exists in this case, and parsing the same map again below would throw out of
        // the test.
        if (fields == u"TypeError"_s)
            return;
        const OrgRequisites record = OrgRequisites::fromMap(&map);
        QCOMPARE(record.isEmpty(), isEmpty);
        QCOMPARE(record.displayName(), displayName);
    }

    // A null pointer means that there is no map at all, and gives the same record as a map without
    // keys.
    void nothingGivesTheEmptyRecord()
    {
        QCOMPARE(OrgRequisites::fromMap(nullptr), OrgRequisites::empty());
        QVERIFY(OrgRequisites::empty().isEmpty());
        QCOMPARE(outcome([] { return OrgRequisites::empty(); }), u"|||"_s);
    }

    // A missing, null, text or list "value" counts as "nothing entered yet" and gives the empty
    // record. Once "value" is an object its fields are checked strictly, so a numeric unp is a
    // TypeError.
    void fetchesForTheTenant_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("result");

        QTest::newRow("value object") << FakeReply::json({ { "key", "orgRequisites" },
            { "value", { { "companyName", "ООО Камень" }, { "unp", "190000001" } } } })
                                      << u"ООО Камень|190000001||"_s;
        QTest::newRow("no value") << FakeReply::json(Json::object()) << u"|||"_s;
        QTest::newRow("value null") << FakeReply::json({ { "value", nullptr } }) << u"|||"_s;
        QTest::newRow("value a text") << FakeReply::json({ { "value", "ООО" } }) << u"|||"_s;
        QTest::newRow("value a list")
            << FakeReply::json({ { "value", Json::array() } }) << u"|||"_s;
        QTest::newRow("unp a number")
            << FakeReply::json({ { "value", { { "unp", 190000001 } } } }) << u"TypeError"_s;
        QTest::newRow("server error") << FakeReply::json({ { "message", "boom" } }, 500)
                                      << uR"(BackendApiException(500): {"message":"boom"})"_s;
        // The reply itself is not scripted as a failure; the client reports a body that is not an
        // object as a 500 of its own.
        QTest::newRow("answer not an object") << FakeReply::json(
            Json::array()) << u"BackendApiException(500): Backend response is not an object"_s;
    }

    void fetchesForTheTenant()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, result);

        m_backend->on(u"GET"_s, path, reply);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
        // No database is passed, so a server error has nothing to fall back on and reaches the
        // caller.
        OrgRequisitesDatasource datasource(client, u"tenant-a"_s);
        QCOMPARE(outcome([&] { return runTask(datasource.get()); }), result);
        // Exactly one request in all rows, so a 500 is not retried.
        QCOMPARE(m_backend->requests(u"GET"_s, path).size(), 1);
    }

    // An empty tenant id returns the empty record before any request is made, which is why no
    // route is registered.
    void withoutTenantAsksNothing()
    {
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
        OrgRequisitesDatasource datasource(client, QString());
        QCOMPARE(runTask(datasource.get()), OrgRequisites::empty());
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // Fetched once per tenant: a second read reuses the record, a new tenant fetches anew,
    // no tenant fetches nothing.
    void providerFetchesOncePerTenant()
    {
        m_backend->on(
            u"GET"_s, path, FakeReply::json({ { "value", { { "companyName", "Org" } } } }));
        // The providers under test stay real; only what lies beneath them is replaced. The
        // database is supplied by a function, so it is opened only if a provider asks for it.
        ProviderContainer container(
            { backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
                secureStorageProvider.overrideWithValue(m_store),
                clockProvider.overrideWithValue(m_clock),
                appDatabaseProvider.overrideWith([this](Ref &) { return database(); }),
                currentTenantIdProvider.overrideWith(
                    [](Ref &ref) { return ref.watch(tenantProvider); }) });

        QCOMPARE(runTask(container.read(orgRequisitesProvider.future())).companyName, u"Org"_s);
        QCOMPARE(runTask(container.read(orgRequisitesProvider.future())).companyName, u"Org"_s);
        QCOMPARE(m_backend->requests(u"GET"_s, path).size(), 1);
        // Kept for comparison with the datasource that belongs to the next tenant.
        const auto firstDatasource = container.read(orgRequisitesDatasourceProvider);
        QCOMPARE(firstDatasource->tenantId(), u"tenant-a"_s);

        // The route gives the same answer to both tenants, so the name "Org" proves nothing here;
        // the request count going from 1 to 2 shows the new fetch.
        container.read(tenantProvider.notifier())->set(u"tenant-b"_s);
        QCOMPARE(runTask(container.read(orgRequisitesProvider.future())).companyName, u"Org"_s);
        QCOMPARE(m_backend->requests(u"GET"_s, path).size(), 2);
        QCOMPARE(container.read(orgRequisitesDatasourceProvider)->tenantId(), u"tenant-b"_s);
        QVERIFY(container.read(orgRequisitesDatasourceProvider) != firstDatasource);

        // Without a tenant the old record must not remain visible, and the count stays at 2.
        container.read(tenantProvider.notifier())->set(std::nullopt);
        QCOMPARE(runTask(container.read(orgRequisitesProvider.future())), OrgRequisites::empty());
        QCOMPARE(m_backend->requests(u"GET"_s, path).size(), 2);
    }

    // The last record read answers while the server cannot be reached or serve, so documents
    // print offline; a refusal is not answered from the cache, nor is another tenant.
    void cachedRecordAnswersWhenTheServerCannot_data()
    {
        // The cache stands in for a 503 but not for a 403, since a refusal is a real answer. The
        // last row repeats the 503 for a tenant that has never been read, so the error must come
        // through and not tenant-a's record.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("result");

        QTest::newRow("server error") << FakeReply::json({ { "message", "boom" } }, 503)
                                      << u"tenant-a"_s << u"Org|190000001||"_s;
        QTest::newRow("refused") << FakeReply::json({ { "message", "no" } }, 403) << u"tenant-a"_s
                                 << uR"(BackendApiException(403): {"message":"no"})"_s;
        QTest::newRow("other tenant") << FakeReply::json({ { "message", "boom" } },
            503) << u"tenant-b"_s << uR"(BackendApiException(503): {"message":"boom"})"_s;
    }

    void cachedRecordAnswersWhenTheServerCannot()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, tenant);
        QFETCH(QString, result);

        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
        m_backend->on(u"GET"_s, path,
            FakeReply::json({ { "value", { { "companyName", "Org" }, { "unp", "190000001" } } } }));
        // This successful read fills the cache. The datasource is a temporary, so the database
        // alone carries the record to the second read.
        QCOMPARE(outcome([&] {
            return runTask(OrgRequisitesDatasource(client, u"tenant-a"_s, database()).get());
        }),
            u"Org|190000001||"_s);

        // From now on the same path gives the row's reply.
        m_backend->on(u"GET"_s, path, reply);
        QCOMPARE(outcome([&] {
            return runTask(OrgRequisitesDatasource(client, tenant, database()).get());
        }),
            result);
    }

    void unreachableServerFallsBackToTheCache()
    {
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
        m_backend->on(
            u"GET"_s, path, FakeReply::json({ { "value", { { "companyName", "Org" } } } }));
        runTask(OrgRequisitesDatasource(client, u"tenant-a"_s, database()).get());

        // A second client with an unreachable address takes the place of the working one; the
        // cached record is all it can return.
        auto gone = std::make_shared<BackendApiClient>(unreachableBaseUrl(), m_store, m_clock);
        QCOMPARE(
            runTask(OrgRequisitesDatasource(gone, u"tenant-a"_s, database()).get()).companyName,
            u"Org"_s);
        // The same call without a database shows that the name above came from the cache: here the
        // network failure reaches the caller.
        QVERIFY_THROWS_EXCEPTION(
            NetworkException, runTask(OrgRequisitesDatasource(gone, u"tenant-a"_s, nullptr).get()));
    }

private:
    // Opens the database on the first call and returns the same one for the rest of the test, so
    // separate datasources share their cached records. It needs the directory and the clock from
    // init().
    std::shared_ptr<AppDatabase> database()
    {
        if (!m_database)
            m_database = std::make_shared<AppDatabase>(
                createDatabaseConnection(m_databaseDir->filePath(u"lapidor.db"_s)), m_clock);
        return m_database;
    }

    // Declared before m_database and so destroyed after it, which keeps the file's directory in
    // place while the database exists.
    std::unique_ptr<QTemporaryDir> m_databaseDir;
    std::shared_ptr<AppDatabase> m_database;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
};

// No widgets are used here, so the test runs without a GUI application.
LAPIDOR_TEST_GUILESS_MAIN(TestOrgRequisites)
} // namespace tst_org_requisites
#include "tst_org_requisites.moc"
