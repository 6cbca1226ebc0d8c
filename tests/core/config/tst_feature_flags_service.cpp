/*
 * Checks how the feature flags are fetched once, shared between callers and replaced by an empty
 * object when the fetch fails. A real BackendApiClient talks to a fake HTTP server, while a fake
 * clock decides when the time limit is reached. Failures do not reach the caller of initialize();
 * they show as one logged warning, which WarningCapture collects for comparison. Gates hold an
 * answer back so that a test can look at the service while its request is still open.
 */
#include "core/async/shared_future.h"
#include "core/config/feature_flags_service.h"
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTest>

#include <chrono>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_feature_flags_service {

namespace {

// Collects the warnings of the feature flags while it lives.
class WarningCapture
{
public:
    // Construct it just before the code under test. The list is static, so captures that overlap
    // in time would share and clear the same lines.
    WarningCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    // Puts back the handler that was active before, so later tests log as usual.
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Qt takes a plain function pointer here, which is why this is static and writes to a static
    // list. Messages of other types or categories are swallowed while the capture lives, not
    // passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "lapidor.featureflags") == 0)
            s_lines << message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

struct Fixture
{
    FakeBackend backend;
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    // The client answers 401 by itself and sends nothing when no access token is stored, so one
    // has to be there before a request can be counted.
    Fixture() { store->set(storagekeys::backendAccessToken, QStringLiteral("acc-1")); }

    // An empty address stands for the fake backend's own. The client shares the fixture's store
    // and clock, so a test can steer it through them.
    std::shared_ptr<BackendApiClient> client(const QString &baseUrl = {})
    {
        return std::make_shared<BackendApiClient>(
            baseUrl.isEmpty() ? backend.baseUrl() : baseUrl, store, clock);
    }
    int flagRequests() const
    {
        return int(
            backend.requests(QStringLiteral("GET"), QStringLiteral("/api/settings/featureFlags"))
                .size());
    }
};

} // namespace

class TestFeatureFlagsService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initializeSendsOneRequestForAllCallers();
    void answers_data();
    void answers();
    void timesOutAfterTenSecondsOfClockTime();
    void withoutClientThereIsNothingToFetch();
    void providersFetchAgainAfterTheyAreReset();
};

void TestFeatureFlagsService::initializeSendsOneRequestForAllCallers()
{
    // The gate keeps the one answer back, so the three calls below are certain to overlap.
    Fixture f;
    auto gate = std::make_shared<FakeGate>();
    f.backend.on(QStringLiteral("GET"), "/api/settings/featureFlags",
        FakeReply::json({ { "value", { { "newCatalog", true } } } }).heldBy(gate));
    FeatureFlagsService service(f.client(), f.clock);

    QList<SharedFuture<void>> callers;
    for (int i = 0; i < 3; ++i)
        callers << SharedFuture<void>::fromTask(service.initialize());
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Once the first request is at the gate, this real pause gives a wrongly sent second one time
    // to arrive before the count is taken.
    QTest::qWait(50);
    QCOMPARE(f.flagRequests(), 1);
    for (const auto &caller : callers)
        QVERIFY(!caller.isDone());

    gate->open();
    QVERIFY(waitUntil([&] {
        return std::all_of(
            callers.begin(), callers.end(), [](const auto &c) { return c.isDone(); });
    }));
    // The service keeps the content of "value", not the whole answer.
    QCOMPARE(service.flags(), Json({ { "newCatalog", true } }));

    // A call after completion returns without asking the server again, so the count stays at 1.
    runTask(service.initialize());
    QCOMPARE(f.flagRequests(), 1);
}

void TestFeatureFlagsService::answers_data()
{
    QTest::addColumn<int>("status"); // 0: the server cannot be reached
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expectedFlags");
    QTest::addColumn<QString>("expectedWarning"); // empty: none

    QTest::newRow("flags") << 200 << QByteArray(R"({"value":{"a":true,"b":{"x":1},"c":null}})")
                           << QByteArray(R"({"a":true,"b":{"x":1},"c":null})") << "";
    // A "value" that is missing or is not an object counts as having no flags. The fetch itself
    // worked, so these rows expect no warning.
    QTest::newRow("value a list") << 200 << QByteArray(R"({"value":["a"]})") << QByteArray("{}")
                                  << "";
    QTest::newRow("value a text") << 200 << QByteArray(R"({"value":"a=1"})") << QByteArray("{}")
                                  << "";
    QTest::newRow("no value") << 200 << QByteArray(R"({"flags":{"a":true}})") << QByteArray("{}")
                              << "";
    QTest::newRow("server error")
        << 500 << QByteArray(R"({"message":"boom"})") << QByteArray("{}")
        << R"(Feature flags fetch failed (category: network, runtimeType: BackendApiException, )"
           R"(error: BackendApiException(500): {"message":"boom"}))";
    // The server sends 200 here. The 500 in the warning comes from the client, which reports an
    // answer of the wrong shape that way.
    QTest::newRow("answer not an object")
        << 200 << QByteArray("[]") << QByteArray("{}")
        << "Feature flags fetch failed (category: network, runtimeType: BackendApiException, "
           "error: BackendApiException(500): Backend response is not an object)";
    // The expected text stops after "error: " because the rest is the parser's own wording. The
    // unreachable row does the same with the network's wording.
    QTest::newRow("answer not JSON") << 200 << QByteArray("<html>") << QByteArray("{}")
                                     << "Feature flags fetch failed (category: parse, "
                                        "runtimeType: FormatException, error: ";
    QTest::newRow("unreachable") << 0 << QByteArray() << QByteArray("{}")
                                 << "Feature flags fetch failed (category: network, "
                                    "runtimeType: NetworkException, error: ";
}

void TestFeatureFlagsService::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expectedFlags);
    QFETCH(QString, expectedWarning);
    Fixture f;
    f.backend.on(QStringLiteral("GET"), "/api/settings/featureFlags",
        FakeReply::text(body, status, "application/json"));
    // Status 0 sends the client to an address where nothing answers. The reply registered above is
    // then not used.
    FeatureFlagsService service(f.client(status ? QString() : unreachableBaseUrl()), f.clock);

    WarningCapture warnings;
    runTask(service.initialize());

    // Both sides are compared as JSON text, so a null flag and a nested object must come through
    // unchanged.
    QCOMPARE(QString::fromUtf8(jsonDump(service.flags())), QString::fromUtf8(expectedFlags));
    if (expectedWarning.isEmpty()) {
        QCOMPARE(warnings.lines(), QStringList());
    } else {
        QCOMPARE(warnings.lines().size(), 1);
        // Compares only the beginning, since some rows give just the fixed part of the warning.
        // The actual line is printed on failure.
        QVERIFY2(warnings.lines()[0].startsWith(expectedWarning), qPrintable(warnings.lines()[0]));
    }
}

void TestFeatureFlagsService::timesOutAfterTenSecondsOfClockTime()
{
    Fixture f;
    auto gate = std::make_shared<FakeGate>();
    f.backend.on(QStringLiteral("GET"), "/api/settings/featureFlags",
        FakeReply::json({ { "value", { { "late", true } } } }).heldBy(gate));
    FeatureFlagsService service(f.client(), f.clock);

    WarningCapture warnings;
    const auto initialized = SharedFuture<void>::fromTask(service.initialize());
    // The request has to be at the server before the clock moves, so that the time limit runs
    // against an open request.
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Stops at 9999 ms to show that the limit does not strike early. The next millisecond reaches
    // it.
    f.clock->advance(10s - 1ms);
    QVERIFY(!initialized.isDone());
    f.clock->advance(1ms);
    // No event loop turn lies between the advance and this check, so the time-out must complete
    // the call within advance(). It completes without an error, as the failure is only logged.
    QVERIFY(initialized.isDone() && !initialized.hasError());
    QCOMPARE(warnings.lines(),
        QStringList { "Feature flags fetch failed (category: network, runtimeType: "
                      "NetworkException, error: Feature flags request timed out)" });

    // The late answer is not heeded.
    gate->open();
    // Real time for the released answer to travel. If it were still used, the flags would hold
    // "late".
    QTest::qWait(100);
    QCOMPARE(service.flags(), Json::object());
}

void TestFeatureFlagsService::withoutClientThereIsNothingToFetch()
{
    // Without a client the call is complete as soon as it returns, with no event loop turn and no
    // warning.
    FeatureFlagsService service(nullptr, std::make_shared<FakeClock>());
    WarningCapture warnings;
    const auto initialized = SharedFuture<void>::fromTask(service.initialize());
    QVERIFY(initialized.isDone());
    QCOMPARE(warnings.lines(), QStringList());
}

void TestFeatureFlagsService::providersFetchAgainAfterTheyAreReset()
{
    Fixture f;
    f.backend.on(QStringLiteral("GET"), "/api/settings/featureFlags",
        FakeReply::json({ { "value", { { "a", 1 } } } }));
    ProviderContainer container({ backendBaseUrlProvider.overrideWithValue(f.backend.baseUrl()),
        secureStorageProvider.overrideWithValue(f.store),
        clockProvider.overrideWithValue(f.clock) });

    // The future of featureFlagsProvider completes once the flags are fetched, and gives the same
    // service object that featureFlagsServiceProvider holds.
    const auto service = runTask(container.read(featureFlagsProvider.future()));
    QCOMPARE(service, container.read(featureFlagsServiceProvider));
    QCOMPARE(service->flags(), Json({ { "a", 1 } }));
    QCOMPARE(f.flagRequests(), 1);

    // As sign-out resets them.
    container.invalidate(featureFlagsProvider);
    // The service has to be dropped as well: one that is already initialized does not send a
    // second request, so keeping it would leave the old flags in use.
    container.invalidate(featureFlagsServiceProvider);
    const auto next = runTask(container.read(featureFlagsProvider.future()));
    QVERIFY(next != service);
    QCOMPARE(f.flagRequests(), 2);
}

LAPIDOR_TEST_GUILESS_MAIN(TestFeatureFlagsService)
} // namespace tst_feature_flags_service
#include "tst_feature_flags_service.moc"
