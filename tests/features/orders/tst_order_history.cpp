/*
 * Tests an order's estimate history and its log of KP events, from the pure functions up to the
 * providers that join them to the backend. The first tests feed orders, text lines and JSON
 * straight into the functions; the later ones run the real stores against a fake HTTP server and
 * check both the returned values and the requests sent. A new server, clock, orders repository and
 * provider container are built before each test, and the container takes its base URL from the
 * server, so the server has to exist first. Tests that need another session or counted recordings
 * build a second container over the same fakes. The recorder tests change the stored order,
 * invalidate its provider and wait on request and recording counts, since that work finishes
 * asynchronously.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// QtTest carries data columns through QVariant, and summaryOfEvents has a column of event lists.
// The macro specialises a template in the global namespace, so it has to stay outside the
// namespaces below.
Q_DECLARE_METATYPE(lapidor::KpEvent)

namespace tst_order_history {

namespace {

// Both paths contain o-1, the id that sampleOrder() and itemOf() use; changing one without the
// others sends the stores to routes the tests have not set up.
const QString versionsPath = u"/api/orders/o-1/versions"_s;
const QString eventsPath = u"/api/orders/o-1/kp-events"_s;

// The total is passed in rather than computed from quantity and unit price, so a test can build
// lines whose numbers disagree. Prices are in roubles here, while version lines count in kopecks.
OrderItem itemOf(const QString &code, const QString &name, double qty, double unit, double total)
{
    OrderItem item;
    item.id = code + u"-line"_s;
    item.orderId = u"o-1"_s;
    item.code = code;
    item.name = name;
    item.uom = u"шт"_s;
    item.qty = qty;
    item.unitPrice = unit;
    item.totalPrice = total;
    return item;
}

// A stela and its installation, 1350.50 roubles in all.
Order sampleOrder()
{
    Order order;
    order.id = u"o-1"_s;
    order.orderNumber = u"ORD-1001"_s;
    order.totalAmount = 1350.5;
    // In kopecks: 1 × 100050 plus 2 × 17500 = 35000, together 135050, the figure many expectations
    // below repeat. The two lines differ in code, so swapping them gives a real reordering.
    order.items = { itemOf(u"PM-1"_s, u"Стела"_s, 1, 1000.5, 1000.5),
        itemOf(u"UST-01"_s, u"Установка"_s, 2, 175, 350) };
    return order;
}

// "code:name:qty:totalKopecks" lines joined by ";", unit price = total / qty.
QList<VersionLine> linesOf(const QString &text)
{
    // Each entry must have all four fields, as they are read by index without a check. The unit is
    // the same for every line because the diff rows do not vary it.
    QList<VersionLine> lines;
    // Empty parts are skipped so that an empty text means an estimate without lines, which the
    // "total changed only" row relies on.
    for (const QString &entry : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':');
        const double qty = parts[2] == u"nan"_s ? std::nan("") : parts[2].toDouble();
        const qint64 total = parts[3].toLongLong();
        // "A:Стела:2:200" gives a unit price of 200 / 2 = 100. A quantity of zero or not-a-number
        // fails the qty > 0 test and gets 0, which avoids the division and the rounding of a NaN.
        lines.append(VersionLine { parts[0], parts[1], u"шт"_s, qty,
            qty > 0 ? qint64(std::llround(double(total) / qty)) : 0, total });
    }
    return lines;
}

// Writes a line in the notation linesOf() reads, so input and expected text of a row look alike.
// Unit and unit price are left out; diffIgnoresUnitPriceAndUnitAlone() covers those.
QString lineText(const VersionLine &line)
{
    return line.code + u':' + line.name + u':' + formatCompactNumber(line.qty) + u':'
        + QString::number(line.totalKopecks);
}

// Flattens a diff into one string, for example "+[D:d:1:5] -[B:b:1:50] ~[C:c:1:10>C:c:2:20] -35".
// The order inside each bracket is the diff's own, so a comparison of the text also checks
// ordering.
QString diffText(const EstimateDiff &diff)
{
    QStringList added;
    QStringList removed;
    QStringList changed;
    for (const VersionLine &line : diff.added)
        added << lineText(line);
    for (const VersionLine &line : diff.removed)
        removed << lineText(line);
    for (const auto &[older, newer] : diff.changed)
        changed << lineText(older) + u">"_s + lineText(newer);
    // The three lists are filled in by one call, which replaces %1 to %3 in a single pass; the
    // number then takes the remaining %4.
    return u"+[%1] -[%2] ~[%3] %4"_s.arg(added.join(u';'), removed.join(u';'), changed.join(u';'))
        .arg(diff.totalDeltaKopecks);
}

// By default the version has no lines, so it differs from the sample estimate whatever total is
// given. That makes it a handy "latest version" for tests in which a new one must be recorded.
Json versionJson(qint64 seq, qint64 totalKopecks, Json lines = Json::array())
{
    return Json { { "seq", seq }, { "at", "2025-03-01T10:00:00.000Z" }, { "lines", lines },
        { "totalKopecks", totalKopecks }, { "currency", "BYN" } };
}

// The JSON a version of the sample order's estimate would have.
Json sampleVersionJson(qint64 seq)
{
    // Without a previous version there is always something to store, so the optional holds a value
    // and can be dereferenced. Going through the real function keeps the lines, total and currency
    // equal to what the store computes for the same order; seq is then overwritten, as it comes
    // out as 1 here.
    const std::optional<OrderVersion> version
        = nextOrderVersion(sampleOrder(), std::nullopt, DateTime::utc(2025, 3, 1));
    Json json = version->toJson();
    json["seq"] = seq;
    return json;
}

// Gives one comparable line per version, with "-" for an absent document type or author. A version
// refused by the reader becomes "dropped", the word the rows of versionRead_data() expect.
QString versionSummary(const std::optional<OrderVersion> &version)
{
    if (!version)
        return u"dropped"_s;
    return u"%1 %2 %3 %4 lines=%5 doc=%6 by=%7"_s.arg(version->seq)
        .arg(version->at.toIso8601(), version->currency)
        .arg(version->totalKopecks)
        .arg(version->lines.size())
        .arg(version->docType.value_or(u"-"_s), version->by.value_or(u"-"_s));
}

// The tag travels in the comment, so a test can tell which event was picked. Total and line count
// are stored on sendings alone; for another type the arguments are ignored. The day orders the
// events within one month.
KpEvent eventOf(KpEventType type, int day, const QString &tag,
    std::optional<qint64> total = std::nullopt, std::optional<qint64> lines = std::nullopt)
{
    KpEvent event;
    event.type = type;
    event.at = DateTime::utc(2025, 4, day);
    event.comment = tag;
    if (type == KpEventType::sent) {
        event.channel = KpChannel::viber;
        event.totalKopecks = total;
        event.lines = lines;
    }
    return event;
}

// Wraps the array in the "items" object that the stores read both for the full list and for the
// latest version.
FakeReply versionsReply(const Json &items)
{
    return FakeReply::json(Json { { "items", items } });
}

// How many recordings the recorder started and how many have ended.
struct RecordingCounts
{
    // The two counts differ while a recording is in progress. Tests wait on the ended count and
    // use the started count to show that no recording was begun.
    int started = 0;
    int ended = 0;
};

// The backend store, counted: tells the test when a recording of the recorder has ended.
class CountedVersionsStore final : public OrderVersionsStore
{
public:
    // Keeps a share of the counts, so the test can go on reading them whatever happens to the
    // store that the container holds.
    CountedVersionsStore(
        std::shared_ptr<OrderVersionsStore> inner, std::shared_ptr<RecordingCounts> counts)
        : m_inner(std::move(inner))
        , m_counts(std::move(counts))
    { }

    // Listing is passed on uncounted; list reads are counted from the server's requests instead.
    QCoro::Task<QList<OrderVersion>> list(QString orderId) override
    {
        return m_inner->list(std::move(orderId));
    }

    // The arguments are taken by value because the coroutine suspends: copies live in its frame,
    // while a reference could dangle by the time it resumes.
    QCoro::Task<std::optional<OrderVersion>> recordIfChanged(
        Order order, std::optional<QString> docType, std::optional<QString> docNumber) override
    {
        // The members are copied into locals for the same reason. After the co_await the code
        // touches the locals and not this, so it still works if the container has let go of the
        // store meanwhile.
        const auto inner = m_inner;
        const auto counts = m_counts;
        ++counts->started;
        std::optional<OrderVersion> stored;
        // A failed recording has to count as ended too, or recorderOnlyLogsFailures() would wait
        // in vain. The exception is then thrown on unchanged, so the caller sees the same failure
        // as without the counting.
        try {
            stored = co_await inner->recordIfChanged(std::move(order), docType, docNumber);
        } catch (...) {
            ++counts->ended;
            throw;
        }
        // Reached after the inner store has finished, its requests included, but before the
        // awaiting caller has the result. A test that sees this count must still wait for whatever
        // the caller does next.
        ++counts->ended;
        co_return stored;
    }

private:
    std::shared_ptr<OrderVersionsStore> m_inner;
    std::shared_ptr<RecordingCounts> m_counts;
};

} // namespace

// The private members are the fixture and its helpers; the slots are run by QtTest, where a slot
// with the suffix _data supplies the rows for the slot of the same name. Tests must not depend on
// each other, since init() replaces the fixture before every test function and every row.
class TestOrderHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Fixed time source, so the "at" of a recorded version or event can be compared exactly.
    std::shared_ptr<FakeClock> m_clock;
    // The test keeps this share to swap the stored order behind the provider and to count how
    // often it was read.
    std::shared_ptr<FakeOrdersRepository> m_orders;
    // Null unless startContainer() was called with counted = true; tests that use the default
    // container must not read it.
    std::shared_ptr<RecordingCounts> m_recordings;
    // Its client talks to m_server, so cleanup() destroys it before the server.
    std::unique_ptr<ProviderContainer> m_container;

    // counted: the versions store counts the recordings (for the recorder's tests).
    void startContainer(AuthState session = signedInAs(u"MANAGER"_s), bool counted = false)
    {
        // The token must equal the one init() tells the server to require. It is placed in the
        // store before the container exists, so it is there for the first request.
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        // The local copy lets the lambda below capture the shared pointer itself rather than this.
        auto orders = m_orders;
        std::vector<Override> overrides {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(secrets),
            clockProvider.overrideWithValue(m_clock),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
            ordersRepositoryProvider.overrideWith(
                [orders](Ref &) -> std::shared_ptr<OrdersRepository> { return orders; }),
        };
        // This override replaces the provider's own choice of store, so in counted mode a store
        // exists whatever the session is. User id and name are given here by hand and match those
        // the other tests expect from the signed-in session.
        if (counted) {
            // New counts for each counted container, shared by the fixture and by the store that
            // the lambda creates.
            auto counts = m_recordings = std::make_shared<RecordingCounts>();
            overrides.push_back(orderVersionsStoreProvider.overrideWith(
                [counts](Ref &ref) -> std::shared_ptr<OrderVersionsStore> {
                    // The wrapped store is the real backend store with the container's client and
                    // clock, so counted recordings still send real requests to the fake server.
                    return std::make_shared<CountedVersionsStore>(
                        std::make_shared<BackendOrderVersionsStore>(
                            ref.watch(backendApiClientProvider), u"u-1"_s, u"Анна Петрова"_s,
                            ref.watch(clockProvider)),
                        counts);
                }));
        }
        // Assigning destroys the previous container, which lets a test call this again after
        // init(). Server, clock and orders repository are kept, with their routes and stored
        // orders.
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // The order as the detail screen sees it, once loaded again after an invalidation.
    bool orderLoaded(int reads)
    {
        // Both conditions are needed: the repository notes the read when it is asked, while the
        // state may still be loading. The argument is the total number of reads since init(), not
        // the reads since the last call, and it must match exactly.
        const AsyncValue<Order> state = m_container->read(orderProvider(u"o-1"_s));
        return m_orders->readOrders.size() == reads && !state.isLoading();
    }

    // Null when nobody is signed in, as storesOnlyWhenSignedIn() checks; the other callers run
    // with the signed-in default and use the pointer directly.
    std::shared_ptr<OrderVersionsStore> versionsStore()
    {
        return m_container->read(orderVersionsStoreProvider);
    }

    std::shared_ptr<KpEventsStore> eventsStore()
    {
        return m_container->read(kpEventsStoreProvider);
    }

    // Counts from the start of the test or from the last clearRequests().
    int posts(const QString &path) const { return int(m_server->requests(u"POST"_s, path).size()); }

    // A GET with limit=1 is the store's look at the latest version before recording. The full list
    // uses the same path without that limit, so the query is what tells the two apart.
    int latestReads() const
    {
        int count = 0;
        for (const RecordedRequest &request : m_server->requests(u"GET"_s, versionsPath))
            count += request.queryValue(u"limit"_s) == u"1"_s ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The server comes first because
    // startContainer() asks it for the base URL, and the clock and repository must exist before
    // the overrides capture them.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        // A local time on purpose: the expected request bodies convert it to UTC, so the tests
        // also cover that conversion on machines outside UTC.
        m_clock->setNow(DateTime::local(2025, 5, 6, 14, 30));
        m_orders = std::make_shared<FakeOrdersRepository>();
        startContainer();
    }

    void cleanup()
    {
        // Makes a test fail over a request the server did not expect, even if the test itself
        // never looks at the requests.
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        m_container.reset();
        m_server.reset();
    }

    // In kopecks the first rows are 12.5, which goes to 13, and -0.5, which goes to -1. The double
    // nearest to 1.005 lies slightly below it, so the product stays under 100.5 and gives 100.
    void kopecksRoundHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("roubles");
        QTest::addColumn<qlonglong>("kopecks");
        QTest::newRow("eighth of a kopeck up") << 0.125 << 13LL;
        QTest::newRow("negative half away from zero") << -0.005 << -1LL;
        QTest::newRow("1.005 is just below the half") << 1.005 << 100LL;
        QTest::newRow("whole") << 1350.5 << 135050LL;
        QTest::newRow("zero") << 0.0 << 0LL;
    }

    void kopecksRoundHalvesAwayFromZero()
    {
        QFETCH(double, roubles);
        QFETCH(qlonglong, kopecks);
        QCOMPARE(kop(roubles), kopecks);
    }

    void estimateOfAnOrder()
    {
        Order order = sampleOrder();
        // Comes from the order's total amount, 1350.5 roubles; the sum of the lines is used
        // further down, once that amount is removed.
        QCOMPARE(orderTotalKopecks(order), 135050);
        const QList<VersionLine> lines = versionLinesOf(order);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], (VersionLine { u"PM-1"_s, u"Стела"_s, u"шт"_s, 1.0, 100050, 100050 }));
        // The text is currency, total and then the lines joined by ";", each with code, name,
        // unit, quantity, unit price and total. A whole quantity is written as 1.0. Stored
        // versions are compared through this text, so a change of format would make equal
        // estimates look different.
        QCOMPARE(estimateFingerprint(lines, 135050, u"BYN"_s),
            u"BYN|135050|PM-1|Стела|шт|1.0|100050|100050;UST-01|Установка|шт|2.0|17500|35000"_s);

        // Without a total amount: the lines' totals summed, rounded once.
        order.totalAmount.reset();
        // Each line is 0.4 kopeck. Rounded one by one they would give 0 + 0 = 0, whereas the sum
        // of 0.8 rounds to 1, so the expected 1 proves that rounding comes last.
        order.items
            = { itemOf(u"A"_s, u"a"_s, 1, 0.004, 0.004), itemOf(u"B"_s, u"b"_s, 1, 0.004, 0.004) };
        QCOMPARE(orderTotalKopecks(order), 1);
        // An order with neither amount nor lines is worth 0, and its fingerprint still keeps the
        // separator after the total.
        order.items.clear();
        QCOMPARE(orderTotalKopecks(order), 0);
        QCOMPARE(estimateFingerprint(versionLinesOf(order), 0, u"BYN"_s), u"BYN|0|"_s);

        // Line order does not matter; a quantity keeps its fraction.
        QList<VersionLine> reordered = { lines[1], lines[0] };
        // The changed line stands first in one list and second in the other, with the same
        // content, so the two fingerprints can be equal only if the lines are put into a fixed
        // order.
        reordered[0].qty = 2.5;
        QList<VersionLine> again = { lines[0], reordered[0] };
        QCOMPARE(
            estimateFingerprint(reordered, 1, u"BYN"_s), estimateFingerprint(again, 1, u"BYN"_s));
        QVERIFY(estimateFingerprint(again, 1, u"BYN"_s).contains(u"|2.5|"_s));
        // Duplicate lines all take part.
        QVERIFY(estimateFingerprint({ lines[0], lines[0] }, 1, u"BYN"_s)
            != estimateFingerprint({ lines[0] }, 1, u"BYN"_s));
    }

    void nextVersionOnlyWhenTheEstimateDiffers()
    {
        // The moment is passed in and not read from a clock, so the function can be tested without
        // the container.
        const Order order = sampleOrder();
        const DateTime at = DateTime::local(2025, 5, 6, 12);
        const std::optional<OrderVersion> first = nextOrderVersion(
            order, std::nullopt, at, u"u-1"_s, u"Анна"_s, u"contract"_s, u"5/2025"_s);
        QVERIFY(first);
        QCOMPARE(first->seq, 1);
        QCOMPARE(first->at, at);
        QCOMPARE(first->totalKopecks, 135050);
        QCOMPARE(first->docNumber, u"5/2025"_s);
        QCOMPARE(first->byName, u"Анна"_s);

        // The same estimate in another line order: nothing; a stored version is compared by its
        // fingerprint whatever it was printed for.
        Order reordered = order;
        // Swapping the lines leaves the total and the content alone, so no version may come out
        // although the order object differs.
        std::swap(reordered.items[0], reordered.items[1]);
        QVERIFY(!nextOrderVersion(reordered, first, at));
        QCOMPARE(
            first->fingerprint(), estimateFingerprint(versionLinesOf(reordered), 135050, u"BYN"_s));

        // Total and lines stay the same and the currency alone differs, which is enough for a new
        // version, numbered 1 + 1 = 2.
        Order changed = order;
        changed.currency = u"EUR"_s;
        const std::optional<OrderVersion> second = nextOrderVersion(changed, first, at);
        QVERIFY(second);
        QCOMPARE(second->seq, 2);
        // The first version had a document type and an author. They are not carried over: a
        // version holds just what was passed for it.
        QVERIFY(!second->docType && !second->by);
    }

    // Rows are written in the notation of linesOf(). The totals are separate columns because
    // diffEstimates() takes them as arguments and does not add up the lines.
    void diffMatchesLinesByCodeAndName_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<qlonglong>("olderTotal");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<qlonglong>("newerTotal");
        QTest::addColumn<QString>("expected");
        // The older side merges to quantity 1 + 2 = 3 and total 100 + 200 = 300, which equals the
        // single newer line.
        QTest::newRow("duplicates merged equal one line")
            << u"A:Стела:1:100;A:Стела:2:200"_s << 300LL << u"A:Стела:3:300"_s << 300LL
            << u"+[] -[] ~[] 0"_s;
        // A moved from first to last place and is not reported. The delta is newer minus older,
        // 125 - 160 = -35.
        QTest::newRow("added, removed, changed in their sides' order")
            << u"A:a:1:100;B:b:1:50;C:c:1:10"_s << 160LL << u"D:d:1:5;C:c:2:20;A:a:1:100"_s << 125LL
            << u"+[D:d:1:5] -[B:b:1:50] ~[C:c:1:10>C:c:2:20] -35"_s;
        // Code and name together identify a line, so a renamed item shows up as one removal and
        // one addition, not as a change.
        QTest::newRow("same code, other name is another line")
            << u"A:a:1:100"_s << 100LL << u"A:b:1:100"_s << 100LL
            << u"+[A:b:1:100] -[A:a:1:100] ~[] 0"_s;
        // NaN compares unequal to itself, so the pair is matched by code and name and yet listed
        // as changed.
        QTest::newRow("a not-a-number quantity always differs")
            << u"A:a:nan:100"_s << 100LL << u"A:a:nan:100"_s << 100LL
            << u"+[] -[] ~[A:a:NaN:100>A:a:NaN:100] 0"_s;
        // With no lines on either side the delta is 90 - 100 = -10, and the diff must not count as
        // empty.
        QTest::newRow("total changed only")
            << u""_s << 100LL << u""_s << 90LL << u"+[] -[] ~[] -10"_s;
    }

    void diffMatchesLinesByCodeAndName()
    {
        QFETCH(QString, older);
        QFETCH(qlonglong, olderTotal);
        QFETCH(QString, newer);
        QFETCH(qlonglong, newerTotal);
        QFETCH(QString, expected);
        const EstimateDiff diff
            = diffEstimates(linesOf(older), olderTotal, linesOf(newer), newerTotal);
        QCOMPARE(diffText(diff), expected);
        // isEmpty() has to agree with the text: true when all three lists are empty and the delta
        // is 0. A difference in the total alone makes it false.
        QCOMPARE(diff.isEmpty(), expected == u"+[] -[] ~[] 0"_s);
    }

    void diffIgnoresUnitPriceAndUnitAlone()
    {
        // Quantity 2 and total 100 stay equal while the unit price goes from 50 to 60 and the unit
        // changes too. Matched lines are compared by quantity and total, so nothing is reported.
        const VersionLine older { u"A"_s, u"a"_s, u"шт"_s, 2, 50, 100 };
        VersionLine newer = older;
        newer.unitKopecks = 60;
        newer.uom = u"компл"_s;
        QVERIFY(diffEstimates({ older }, 100, { newer }, 100).isEmpty());
        // Merging takes unit and unit price from the later line.
        VersionLine later = older;
        // Two lines with the same code and name add up to quantity 2 + 2 = 4, while the unit price
        // is 70 from the second one and not an average.
        later.unitKopecks = 70;
        const EstimateDiff diff = diffEstimates({}, 0, { older, later }, 200);
        QCOMPARE(diff.added.size(), 1);
        QCOMPARE(diff.added[0].unitKopecks, 70);
        QCOMPARE(diff.added[0].qty, 4.0);
    }

    // The expected column is the text of versionSummary(), or "dropped" for no version, or "error"
    // for a TypeError. The rows separate two cases: missing or unusable data is dropped or
    // defaulted, while a number sent as text makes the read fail.
    void versionRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("complete") << QByteArray(
            R"({"seq":3,"at":"2025-03-01T10:00:00Z","lines":[{"code":"A","name":"Стела","uom":"шт","qty":1,"unitKopecks":5,"totalKopecks":5}],"totalKopecks":5,"currency":" EUR ","docType":"act","docNumber":"1","by":"u-1","byName":"Анна"})")
                                  << u"3 2025-03-01T10:00:00.000Z EUR 5 lines=1 doc=act by=u-1"_s;
        // 2.9 becomes 2. An author given as a number is not a text and counts as absent, and so
        // does a document type made of blanks; missing lines and total become none and 0.
        QTest::newRow("no currency is BYN, fraction of seq dropped, blank texts absent")
            << QByteArray(R"({"seq":2.9,"at":"2025-03-01T10:00:00Z","docType":"  ","by":5})")
            << u"2 2025-03-01T10:00:00.000Z BYN 0 lines=0 doc=- by=-"_s;
        // Of the four entries just " x " survives: 7 is no object, one name is empty and one is a
        // number. A code that is not text does not cost the line its place.
        QTest::newRow("lines: non-objects and nameless skipped, not an array none")
            << QByteArray(
                   R"({"seq":1,"at":"2025-03-01T10:00:00Z","lines":[7,{"name":""},{"name":3},{"name":" x ","code":4}]})")
            << u"1 2025-03-01T10:00:00.000Z BYN 0 lines=1 doc=- by=-"_s;
        // Numbering starts at 1, so 0 is no valid version.
        QTest::newRow("seq 0 dropped")
            << QByteArray(R"({"seq":0,"at":"2025-03-01T10:00:00Z"})") << u"dropped"_s;
        QTest::newRow("no seq dropped")
            << QByteArray(R"({"at":"2025-03-01T10:00:00Z"})") << u"dropped"_s;
        QTest::newRow("unreadable at dropped")
            << QByteArray(R"({"seq":1,"at":"вчера"})") << u"dropped"_s;
        QTest::newRow("seq as text fails")
            << QByteArray(R"({"seq":"1","at":"2025-03-01T10:00:00Z"})") << u"error"_s;
        // The seq of 0 alone would drop this version, yet the mistyped total still throws. The
        // types are therefore checked before the decision to drop, and reordering the reader would
        // change this result.
        QTest::newRow("total as text fails even when dropped")
            << QByteArray(R"({"seq":0,"totalKopecks":"5"})") << u"error"_s;
        QTest::newRow("line quantity as text fails") << QByteArray(
            R"({"seq":1,"at":"2025-03-01T10:00:00Z","lines":[{"name":"a","qty":"1"}]})")
                                                     << u"error"_s;
    }

    void versionRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // Rows that expect a failure end here, as there is no version to summarise.
        if (expected == u"error"_s) {
            QVERIFY_THROWS_EXCEPTION(TypeError, OrderVersion::fromJson(jsonParse(json)));
            return;
        }
        QCOMPARE(versionSummary(OrderVersion::fromJson(jsonParse(json))), expected);
    }

    void versionWrittenAndReadBack()
    {
        // The last two arguments are 5 milliseconds and 7 microseconds, which must appear as
        // .005007 in the JSON and survive reading back.
        std::optional<OrderVersion> version = nextOrderVersion(sampleOrder(), std::nullopt,
            DateTime::utc(2025, 3, 1, 10, 0, 0, 5, 7), u"u-1"_s, std::nullopt);
        const Json json = version->toJson();
        // The whole text is compared, so key order and number format count as well. Absent values
        // of a version are written as null, unlike those of an event, which are left out.
        QCOMPARE(jsonDumpString(json),
            uR"({"seq":1,"at":"2025-03-01T10:00:00.005007Z","lines":[{"code":"PM-1","name":"Стела","uom":"шт","qty":1.0,"unitKopecks":100050,"totalKopecks":100050},{"code":"UST-01","name":"Установка","uom":"шт","qty":2.0,"unitKopecks":17500,"totalKopecks":35000}],"totalKopecks":135050,"currency":"BYN","docType":null,"docNumber":null,"by":"u-1","byName":null})"_s);
        QCOMPARE(OrderVersion::fromJson(json), version);
    }

    // Expected is "same" when the output must equal the input byte for byte, "dropped" or "error"
    // as for versions, or else the exact JSON written back.
    void kpEventRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sent, written back the same") << QByteArray(
            R"({"type":"SENT","at":"2025-04-01T09:00:00.000Z","channel":"IN_PERSON","comment":"лично","totalKopecks":100,"currency":"BYN","lines":2,"by":"u-1","byName":"Анна"})")
                                                     << u"same"_s;
        // Type codes are matched with their case. An unknown type costs the whole event, whereas
        // an unknown channel, in the next row, costs just the channel.
        QTest::newRow("lower-case type dropped")
            << QByteArray(R"({"type":"sent","at":"2025-04-01T09:00:00Z","channel":"APP"})")
            << u"dropped"_s;
        // Three repairs in one row: the channel SMS and the blank comment vanish from the output,
        // and 9.7 is cut to 9 rather than rounded to 10. The time gains its milliseconds.
        QTest::newRow("unknown channel kept as none, blanks trimmed away")
            << QByteArray(
                   R"({"type":"SENT","at":"2025-04-01T09:00:00Z","channel":"SMS","comment":"  ","totalKopecks":9.7})")
            << uR"({"type":"SENT","at":"2025-04-01T09:00:00.000Z","totalKopecks":9})"_s;
        QTest::newRow("no time dropped") << QByteArray(R"({"type":"SEEN"})") << u"dropped"_s;
        QTest::newRow("lines as text fail the read")
            << QByteArray(R"({"type":"SEEN","at":"2025-04-01T09:00:00Z","lines":"2"})")
            << u"error"_s;
    }

    void kpEventRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const Json value = jsonParse(json);
        if (expected == u"error"_s) {
            QVERIFY_THROWS_EXCEPTION(TypeError, KpEvent::fromJson(value));
            return;
        }
        const std::optional<KpEvent> event = KpEvent::fromJson(value);
        if (expected == u"dropped"_s) {
            QVERIFY(!event);
            return;
        }
        QVERIFY(event);
        // Writing the event again shows every field that was kept, so one comparison covers them
        // all.
        QCOMPARE(jsonDumpString(event->toJson()),
            expected == u"same"_s ? QString::fromUtf8(json) : expected);
    }

    void codesAndLabels()
    {
        QCOMPARE(kpEventTypeFromCode(Json("REVISE")), KpEventType::revise);
        QCOMPARE(kpEventTypeLabel(KpEventType::visit), u"Клиент просит выезд на кладбище"_s);
        QCOMPARE(kpChannelFromCode(Json("IN_PERSON")), KpChannel::inPerson);
        // A code that is not a text gives no channel instead of an exception.
        QCOMPARE(kpChannelFromCode(Json(5)), std::nullopt);
        QCOMPARE(kpChannelLabel(KpChannel::app), u"Из приложения (печать / «Поделиться»)"_s);
        // Every listed channel must be found again by its own code, which catches a channel whose
        // code is written in one direction only.
        for (const KpChannel channel : allKpChannels())
            QCOMPARE(kpChannelFromCode(Json(kpChannelCode(channel).toStdString())), channel);
    }

    // Each row breaks one rule and satisfies the other: the first has a comment but no channel,
    // the second a channel but a comment of blanks. The type travels as an int and is cast back in
    // the test.
    void newKpEventRefusals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withChannel");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("sent without channel")
            << int(KpEventType::sent) << false << u"x"_s << u"Укажите, куда отправлено КП."_s;
        QTest::newRow("revise with blanks") << int(KpEventType::revise) << true << u"   "_s
                                            << u"Запишите, что клиент просит поправить."_s;
    }

    void newKpEventRefusals()
    {
        QFETCH(int, type);
        QFETCH(bool, withChannel);
        QFETCH(QString, comment);
        QFETCH(QString, refusal);
        try {
            // The arguments are checked when the event is created, so a refused event never
            // reaches a store. The message is compared word for word.
            newKpEvent(KpEventType(type), DateTime::utc(2025, 4, 1),
                withChannel ? std::optional(KpChannel::email) : std::nullopt,
                KpEventDetails { .comment = comment });
            QFAIL("not refused");
        } catch (const ArgumentError &error) {
            QCOMPARE(error.message(), refusal);
        }
    }

    void newKpEventDropsWhatTheTypeDoesNotCarry()
    {
        // One set of details serves two types. A visit keeps the trimmed comment and the name but
        // loses channel, total, currency and line count; the empty user id counts as absent for
        // it.
        const KpEventDetails estimate { .comment = u"  на месте  "_s,
            .totalKopecks = 100,
            .currency = u"BYN"_s,
            .lines = 2,
            .by = u""_s,
            .byName = u"Анна"_s };
        const KpEvent visit
            = newKpEvent(KpEventType::visit, DateTime::utc(2025, 4, 1), KpChannel::viber, estimate);
        QCOMPARE(jsonDumpString(visit.toJson()),
            uR"({"type":"VISIT","at":"2025-04-01T00:00:00.000Z","comment":"на месте","byName":"Анна"})"_s);
        // A comment of blanks is accepted here and becomes absent; for a request to revise the
        // same input is refused.
        const KpEvent approved = newKpEvent(KpEventType::approved, DateTime::utc(2025, 4, 1),
            std::nullopt, KpEventDetails { .comment = u"   "_s });
        QVERIFY(!approved.comment);
        // The same details with the type SENT keep the channel and the estimate, so the type
        // decides what is dropped.
        const KpEvent sent
            = newKpEvent(KpEventType::sent, DateTime::utc(2025, 4, 1), KpChannel::app, estimate);
        QCOMPARE(sent.channel, KpChannel::app);
        QCOMPARE(sent.totalKopecks, 100);
        QCOMPARE(sent.lines, 2);
    }

    // The first row lists its events out of time order, with the sending of day 3 before that of
    // day 1, so the summary has to go by time and not by position. The approval of day 2 belongs
    // to the earlier sending and does not answer the later one.
    void summaryOfEvents_data()
    {
        QTest::addColumn<QList<KpEvent>>("events");
        QTest::addColumn<int>("sentCount");
        QTest::addColumn<QString>("lastSent");
        QTest::addColumn<QString>("lastAnswer");
        QTest::addColumn<bool>("changed");
        using T = KpEventType;
        // Current estimate in every row: 2 lines, 500 kopecks.
        QTest::newRow("sent, approved, sent: the second sending has no answer")
            << QList<KpEvent> { eventOf(T::sent, 3, u"s2"_s, 500, 2), eventOf(T::sent, 1, u"s1"_s),
                   eventOf(T::approved, 2, u"a"_s) }
            << 2 << u"s2"_s << u""_s << false;
        // Revise and visit both follow the sending, and the later one wins. The total of 500
        // matches the current one, but 3 lines against 2 mark the estimate as changed.
        QTest::newRow("sent, revise, visit: the latest reaction")
            << QList<KpEvent> { eventOf(T::sent, 1, u"s"_s, 500, 3), eventOf(T::revise, 2, u"r"_s),
                   eventOf(T::visit, 3, u"v"_s) }
            << 1 << u"s"_s << u"v"_s << true;
        // The approval of day 1 precedes the sending of day 2. Here the total differs, 400 against
        // 500, and is enough for a change although no line count was stored.
        QTest::newRow("an answer before any sending is ignored")
            << QList<KpEvent> { eventOf(T::approved, 1, u"a"_s), eventOf(T::sent, 2, u"s"_s, 400) }
            << 1 << u"s"_s << u""_s << true;
        // A reaction without any sending gives neither an answer nor a change, as there is nothing
        // to compare with.
        QTest::newRow("no sending")
            << QList<KpEvent> { eventOf(T::seen, 1, u"x"_s) } << 0 << u""_s << u""_s << false;
        // A sending that stored neither figure cannot be compared with the current estimate and
        // counts as unchanged.
        QTest::newRow("no total and no count: never changed")
            << QList<KpEvent> { eventOf(T::sent, 1, u"s"_s) } << 1 << u"s"_s << u""_s << false;
        QTest::newRow("equal total, other line count")
            << QList<KpEvent> { eventOf(T::sent, 1, u"s"_s, 500, 1) } << 1 << u"s"_s << u""_s
            << true;
    }

    void summaryOfEvents()
    {
        QFETCH(QList<KpEvent>, events);
        QFETCH(int, sentCount);
        QFETCH(QString, lastSent);
        QFETCH(QString, lastAnswer);
        QFETCH(bool, changed);
        // 2 lines and 500 kopecks are the current estimate that the rows are written against;
        // changing either number changes the last column.
        const KpSummary summary = summarizeKp(events, 2, 500);
        QCOMPARE(summary.sentCount, sentCount);
        // The comment holds the tag given to eventOf(), and an absent event shows as an empty
        // text, which is what the rows expect.
        QCOMPARE(summary.lastSent ? *summary.lastSent->comment : QString(), lastSent);
        QCOMPARE(summary.lastAnswer ? *summary.lastAnswer->comment : QString(), lastAnswer);
        QCOMPARE(summary.changedSinceSent, changed);
    }

    void versionsListedNewestFirst()
    {
        // The id "o/1 2" needs escaping: an unescaped slash would split it into two path segments
        // and miss this route.
        const QString encoded = u"/api/orders/o%2F1%202/versions"_s;
        // The number 5 is no object and seq 0 is no valid version, so both are skipped. The rest
        // arrives as 1, 3, 2 and must come out sorted by seq, highest first.
        m_server->on(u"GET"_s, encoded,
            versionsReply(Json::array({ versionJson(1, 10), 5, versionJson(0, 1),
                versionJson(3, 30), versionJson(2, 20) })));
        QList<qint64> seqs;
        for (const OrderVersion &version : runTask(versionsStore()->list(u"o/1 2"_s)))
            seqs << version.seq;
        QCOMPARE(seqs, (QList<qint64> { 3, 2, 1 }));

        // No usable items: empty; a mistyped number: the whole list fails.
        m_server->clearRoutes();
        // The replies are given out in order, one to each of the three calls below: an object
        // without items, a seq sent as text, and a server error.
        m_server->onSequence(u"GET"_s, encoded,
            { FakeReply::json(Json::object()),
                versionsReply(Json::array({ Json { { "seq", "1" } } })),
                FakeReply::json(Json::object(), 503) });
        QVERIFY(runTask(versionsStore()->list(u"o/1 2"_s)).isEmpty());
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(versionsStore()->list(u"o/1 2"_s)));
        try {
            runTask(versionsStore()->list(u"o/1 2"_s));
            QFAIL("no failure");
        } catch (const BackendApiException &error) {
            QCOMPARE(error.statusCode(), 503);
        }
    }

    void recordingStoresTheNextVersion()
    {
        // No version yet: baseSeq 0, seq 1, by the signed-in user; the server's record is returned.
        m_server->onSequence(u"GET"_s, versionsPath, { versionsReply(Json::array()) });
        // This record is dated 1 March, while the clock stands in May. The date checked below
        // therefore shows that the server's copy is returned and not the version the client sent.
        Json stored = sampleVersionJson(1);
        stored["by"] = "u-1";
        stored["docType"] = "contract";
        m_server->onSequence(
            u"POST"_s, versionsPath, { FakeReply::json(Json { { "snapshot", stored } }, 201) });
        std::optional<OrderVersion> version
            = runTask(versionsStore()->recordIfChanged(sampleOrder(), u"contract"_s, u"5/2025"_s));
        QVERIFY(version);
        QCOMPARE(version->at, DateTime::utc(2025, 3, 1));
        const RecordedRequest latest = m_server->requests(u"GET"_s, versionsPath).at(0);
        QCOMPARE(latest.queryValue(u"limit"_s), u"1"_s);
        const Json body = m_server->requests(u"POST"_s, versionsPath).at(0).json();
        // baseSeq names the version the client built upon, with 0 for none. It is always one less
        // than the seq of the snapshot.
        QCOMPARE(body["baseSeq"], Json(0));
        const Json &snapshot = body["snapshot"];
        QCOMPARE(snapshot["seq"], Json(1));
        // The sent time is the clock's, converted to UTC.
        QCOMPARE(snapshot["at"], Json(m_clock->now().toUtc().toIso8601().toStdString()));
        QCOMPARE(snapshot["totalKopecks"], Json(135050));
        QCOMPARE(snapshot["docType"], Json("contract"));
        QCOMPARE(snapshot["docNumber"], Json("5/2025"));
        QCOMPARE(snapshot["by"], Json("u-1"));
        QCOMPARE(snapshot["byName"], Json("Анна Петрова"));

        // An answer without a snapshot: the version sent, with the client's seq.
        m_server->clearRequests();
        // With the requests cleared, index 0 below means the new POST. The latest version has seq
        // 4 and a total of 1 against 135050, so a recording must follow.
        m_server->onSequence(
            u"GET"_s, versionsPath, { versionsReply(Json::array({ versionJson(4, 1) })) });
        m_server->onSequence(u"POST"_s, versionsPath, { FakeReply::json(Json::object(), 201) });
        version = runTask(versionsStore()->recordIfChanged(sampleOrder()));
        // 4 + 1 = 5, computed by the client, as the empty answer brings no number of its own.
        QCOMPARE(version->seq, 5);
        QCOMPARE(version->at, m_clock->now());
        QCOMPARE(m_server->requests(u"POST"_s, versionsPath).at(0).json()["baseSeq"], Json(4));

        // The latest equals the estimate: nothing posted.
        m_server->onSequence(
            u"GET"_s, versionsPath, { versionsReply(Json::array({ sampleVersionJson(5) })) });
        // The latest version now carries the sample's own estimate. The one POST counted next is
        // still that of the previous step.
        QVERIFY(!runTask(versionsStore()->recordIfChanged(sampleOrder())));
        QCOMPARE(posts(versionsPath), 1);
    }

    // Columns: the answer to the first POST, how often the latest version is read, the baseSeq of
    // each POST, and the seq of the result or "none".
    void conflictRetriedOnce_data()
    {
        QTest::addColumn<FakeReply>("conflict");
        QTest::addColumn<int>("latestReads");
        QTest::addColumn<QList<qint64>>("baseSeqs");
        QTest::addColumn<QString>("outcome");
        // The version that got in first already holds this estimate, so after the conflict there
        // is nothing left to store and no second POST.
        QTest::newRow("latest in the body equals the estimate: nothing stored") << FakeReply::json(
            Json { { "message", "занято" }, { "latest", sampleVersionJson(2) } },
            409) << 1 << QList<qint64> { 0 } << u"none"_s;
        // The body supplies the latest version, which saves a read: the retry goes out with
        // baseSeq 7 and gives 7 + 1 = 8.
        QTest::newRow("latest in the body differs: posted against it")
            << FakeReply::json(Json { { "latest", versionJson(7, 1) } }, 409) << 1
            << QList<qint64> { 0, 7 } << u"8"_s;
        // Without a usable latest in the body the store asks again and gets seq 3 from the second
        // GET reply, hence baseSeq 3 and result 4.
        QTest::newRow("body without JSON: read again")
            << FakeReply::text("conflict", 409) << 2 << QList<qint64> { 0, 3 } << u"4"_s;
        QTest::newRow("latest null: read again") << FakeReply::json(Json { { "latest", nullptr } },
            409) << 2 << QList<qint64> { 0, 3 } << u"4"_s;
    }

    void conflictRetriedOnce()
    {
        QFETCH(FakeReply, conflict);
        QFETCH(int, latestReads);
        QFETCH(QList<qint64>, baseSeqs);
        QFETCH(QString, outcome);
        // The first reply makes the first POST go out with baseSeq 0. The second is used just in
        // the rows where the conflict does not tell the latest version.
        m_server->onSequence(u"GET"_s, versionsPath,
            { versionsReply(Json::array()), versionsReply(Json::array({ versionJson(3, 1) })) });
        // The retry is answered with an empty object, so the returned seq is the one the client
        // computed.
        m_server->onSequence(
            u"POST"_s, versionsPath, { conflict, FakeReply::json(Json::object(), 201) });
        const std::optional<OrderVersion> version
            = runTask(versionsStore()->recordIfChanged(sampleOrder()));
        QCOMPARE(version ? QString::number(version->seq) : u"none"_s, outcome);
        // The fetched column hides the helper of the same name, hence this->.
        QCOMPARE(this->latestReads(), latestReads);
        QList<qint64> sent;
        for (const RecordedRequest &request : m_server->requests(u"POST"_s, versionsPath))
            sent << request.json()["baseSeq"].get<qint64>();
        QCOMPARE(sent, baseSeqs);
    }

    void secondConflictReachesTheCaller()
    {
        m_server->on(u"GET"_s, versionsPath, versionsReply(Json::array({ versionJson(1, 1) })));
        // This route answers every POST with the conflict, the retry included. The retry is built
        // on seq 2 from the body, and its failure is passed on.
        m_server->on(u"POST"_s, versionsPath,
            FakeReply::json(Json { { "latest", versionJson(2, 2) } }, 409));
        try {
            runTask(versionsStore()->recordIfChanged(sampleOrder()));
            QFAIL("no failure");
        } catch (const BackendApiException &error) {
            QCOMPARE(error.statusCode(), 409);
        }
        // One attempt and one retry. A store that kept trying would never finish against this
        // server.
        QCOMPARE(posts(versionsPath), 2);
    }

    void kpEventsListedAndAdded()
    {
        // The text "x" and the unknown type OPENED are skipped. The others have the days 2, 3 and
        // 1 and must come out as 3, 2, 1.
        m_server->on(u"GET"_s, eventsPath,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "type", "SEEN" }, { "at", "2025-04-02T09:00:00Z" } }, "x",
                    Json { { "type", "SENT" }, { "at", "2025-04-03T09:00:00Z" },
                        { "channel", "APP" } },
                    Json { { "type", "OPENED" }, { "at", "2025-04-04T09:00:00Z" } },
                    Json { { "type", "SENT" }, { "at", "2025-04-01T09:00:00Z" },
                        { "channel", "EMAIL" } } }) } }));
        QStringList seen;
        for (const KpEvent &event : runTask(eventsStore()->list(u"o-1"_s)))
            seen << kpEventTypeCode(event.type) + u'@' + QString::number(event.at.day());
        QCOMPARE(seen, (QStringList { u"SENT@3"_s, u"SEEN@2"_s, u"SENT@1"_s }));

        // The application's own sending: channel APP, the order's estimate, the store's user.
        m_server->on(u"POST"_s, eventsPath, FakeReply::json(Json::object(), 201));
        // A currency other than the default shows that the event takes it from the order.
        Order order = sampleOrder();
        order.currency = u"EUR"_s;
        runTask(recordKpSentFromApp(eventsStore(), order));
        const Json body = m_server->requests(u"POST"_s, eventsPath).at(0).json();
        // The complete body is compared, so an extra key would fail as well. The line count is 2,
        // the number of lines and not the sum of their quantities, which would be 3.
        const Json expected { { "event",
            Json { { "type", "SENT" }, { "at", m_clock->now().toUtc().toIso8601().toStdString() },
                { "channel", "APP" }, { "totalKopecks", 135050 }, { "currency", "EUR" },
                { "lines", 2 }, { "by", "u-1" }, { "byName", "Анна Петрова" } } } };
        QCOMPARE(body, expected);

        // A mistyped count fails the whole list.
        m_server->clearRoutes();
        // An unusable item is skipped, but an item with a count sent as text fails the read, so
        // the caller gets an error and not a shortened list.
        m_server->on(u"GET"_s, eventsPath,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "type", "SEEN" }, { "at", "2025-04-02T09:00:00Z" },
                    { "lines", "2" } } }) } }));
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(eventsStore()->list(u"o-1"_s)));
    }

    void storesOnlyWhenSignedIn()
    {
        // Replaces the signed-in container that init() has built.
        startContainer(AuthState::cleared());
        QVERIFY(!versionsStore());
        QVERIFY(!eventsStore());
        // The list providers must cope with a missing store: they end with an empty list, and the
        // request count below shows that the server was not asked.
        QVERIFY(runTask(m_container->read(orderVersionsProvider(u"o-1"_s).future())).isEmpty());
        QVERIFY(runTask(m_container->read(kpEventsProvider(u"o-1"_s).future())).isEmpty());
        QCOMPARE(m_server->requestCount(), 0);
    }

    void recorderRecordsChangedEstimates()
    {
        startContainer(signedInAs(u"MANAGER"_s), true);
        // The order has to be stored before anything listens, as listening starts the first load.
        m_orders->stored.insert(u"o-1"_s, sampleOrder());
        m_server->on(u"GET"_s, versionsPath, [](const RecordedRequest &request) {
            // The latest is always the sample's estimate; the full list is empty.
            return versionsReply(request.queryValue(u"limit"_s)
                    ? Json::array({ sampleVersionJson(1) })
                    : Json::array());
        });
        m_server->on(u"POST"_s, versionsPath, FakeReply::json(Json::object(), 201));
        // The subscriptions keep both providers active and end when this vector goes out of scope,
        // which is before cleanup() destroys the container.
        std::vector<ProviderSubscription> watches;
        watches.push_back(
            m_container->listen(orderVersionRecorderProvider(u"o-1"_s), [](const auto &) {}));
        watches.push_back(
            m_container->listen(orderVersionsProvider(u"o-1"_s), [](const auto &) {}));
        // Reads of the full list are all GETs on the path minus those with limit=1.
        const auto listReads
            = [this] { return m_server->requests(u"GET"_s, versionsPath).size() - latestReads(); };
        // The first load and the first list read must both be over before the order is
        // invalidated, or the counts awaited later would mix old and new reads.
        QVERIFY(waitUntil([&] { return orderLoaded(1) && listReads() == 1; }));

        // First load: nothing recorded. A reload of the same order: nothing either.
        m_container->invalidate(orderProvider(u"o-1"_s));
        QVERIFY(waitUntil([&] { return orderLoaded(2); }));
        // The first load merely gives the recorder something to compare with. Without that rule,
        // opening an order would already ask the store for a recording.
        QCOMPARE(m_recordings->started, 0);

        // A changed line: recorded, and the versions list read again.
        Order changed = sampleOrder();
        // Just the quantity goes from 2 to 3; the line total and the order's amount stay. The
        // change must be noticed from the lines, not from the total.
        changed.items[1].qty = 3;
        m_orders->stored.insert(u"o-1"_s, changed);
        m_container->invalidate(orderProvider(u"o-1"_s));
        // The second full read shows that a stored version refreshes the list for whoever is
        // watching it.
        QVERIFY(waitUntil([&] { return m_recordings->ended == 1 && listReads() == 2; }));
        QCOMPARE(posts(versionsPath), 1);
        QCOMPARE(
            m_server->requests(u"POST"_s, versionsPath).at(0).json()["snapshot"]["lines"][1]["qty"],
            Json(3.0));

        // Back to the sample in another line order: the signature changed, so the store is
        // asked, but the estimate equals the latest version and nothing is stored.
        Order reordered = sampleOrder();
        std::swap(reordered.items[0], reordered.items[1]);
        m_orders->stored.insert(u"o-1"_s, reordered);
        m_container->invalidate(orderProvider(u"o-1"_s));
        // Waiting for the end of the recording makes the checks below meaningful: a POST would
        // have been sent before that point.
        QVERIFY(waitUntil([&] { return m_recordings->ended == 2; }));
        QCOMPARE(m_recordings->started, 2);
        QCOMPARE(posts(versionsPath), 1);
        // Nothing was stored, so the list was not read again either.
        QCOMPARE(listReads(), 2);
    }

    void recorderOnlyLogsFailures()
    {
        startContainer(signedInAs(u"MANAGER"_s), true);
        m_orders->stored.insert(u"o-1"_s, sampleOrder());
        // No version exists yet, so the changed estimate is certain to be posted and to meet the
        // refusal set up next.
        m_server->on(u"GET"_s, versionsPath, versionsReply(Json::array()));
        m_server->on(u"POST"_s, versionsPath, FakeReply::json(Json { { "message", "нет" } }, 403));
        ProviderSubscription watch
            = m_container->listen(orderVersionRecorderProvider(u"o-1"_s), [](const auto &) {});
        // The first load must be complete before the order changes. Otherwise the changed order
        // would itself be the first one seen, and nothing would be recorded.
        QVERIFY(waitUntil([&] { return orderLoaded(1); }));
        // This has to be registered before the warning is written. It also acts as a check, as
        // QtTest fails the test if the announced message never arrives. The pattern is open at the
        // end, so the rest of the message may vary.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^order version not recorded: BackendApiException\\(403\\)"_s));
        Order changed = sampleOrder();
        changed.items.removeLast();
        m_orders->stored.insert(u"o-1"_s, changed);
        m_container->invalidate(orderProvider(u"o-1"_s));
        // The count rises inside the counting store, before the exception reaches the recorder, so
        // the events still have to be processed once more for the warning to appear.
        QVERIFY(waitUntil([&] { return m_recordings->ended == 1; }));
        // The failure is logged after the store's task ends, in the same turn.
        QCoreApplication::processEvents();
    }
};

// The class with Q_OBJECT is defined in a .cpp and not in a header, so the generated moc code is
// included at the end, where the class is already complete.
LAPIDOR_TEST_MAIN(TestOrderHistory)
} // namespace tst_order_history
#include "tst_order_history.moc"
