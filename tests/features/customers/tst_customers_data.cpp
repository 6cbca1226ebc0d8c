/*
 * Runs the customers data layer against a fake backend, a clock under test control and a database
 * file. A test sets the backend's routes, fills cache rows, builds a repository as online or
 * offline, runs its coroutines and then compares the answer with the requests sent, the cache rows
 * and the queue rows. Online reads fall back to the cache when no usable answer comes; offline
 * writes change the cache and add a queue row, which SyncService sends later in the same order.
 * The last test covers the providers that hold the search, the page and the repository.
 */
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/network_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/errors.h"
#include "features/customers/data/customers_backend_datasource.h"
#include "features/customers/data/customers_local_datasource.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/data/customers_repository_impl.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/held_request.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_customers_data {

namespace {

const QString token = u"access-1"_s;
// Together with the method "*" this makes one reply serve whichever route a read uses.
const QRegularExpression anyPath(u".*"_s);

// Phone and e-mail are written as null when not given. The keys left out, such as notes, the flags
// and the deceased list, read as defaults, so the result is a readable customer.
Json customerJson(const QString &id, const QString &name, const std::optional<QString> &phone = {},
    const std::optional<QString> &email = {})
{
    return Json { { "id", id }, { "fullName", name }, { "phone", toJson(phone) },
        { "email", toJson(email) }, { "createdAt", "2024-01-05T10:00:00Z" },
        { "updatedAt", "2024-01-06T10:00:00Z" } };
}

Json deceasedJson(const QString &id, const QString &customerId, const QString &name)
{
    return Json { { "id", id }, { "customerId", customerId }, { "fullName", name },
        { "cemetery", "Северное" }, { "createdAt", "2024-01-05T10:00:00Z" },
        { "updatedAt", "2024-01-06T10:00:00Z" } };
}

// Joins the ids in list order, so one comparison checks which records came and in what order. An
// empty list gives an empty text.
template <typename Record> QString idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids.append(record.id);
    return ids.join(u',');
}

// Rethrows the stored exception to learn its type. The named types are caught before
// std::exception, which would otherwise take them all and lose the prefix the rows expect. A
// network failure gives just its name, so rows do not depend on the wording of a connection error;
// other errors give their own text without a prefix.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ArgumentError &e) {
        return u"ArgumentError: "_s + e.message();
    } catch (const StateError &e) {
        return u"StateError: "_s + e.message();
    } catch (const NetworkException &) {
        return u"NetworkException"_s;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// The task runs inside the try block, so a failure thrown while it is awaited is caught here too.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return failureText(std::current_exception());
    }
    // A task that succeeds gives a text that no row expects, so a missing failure shows up in the
    // comparison.
    return u"no failure"_s;
}

// A queue row cut down to what the tests compare, with its payload parsed. No payload, as for a
// DELETE, stays an empty optional and is not the same as a JSON null.
struct QueueRow
{
    QString operation;
    QString entityType;
    QString entityId;
    std::optional<Json> payload;
};

} // namespace

// The backend, client, store, clock, database and file path used below come from the fixture; just
// the local datasource is added here. QObject has to be the first base for Qt's generated code to
// work.
class TestCustomersData : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before and cleanup after each test function, and for data-driven tests
    // around each row. Every row therefore starts with its own backend, cache and queue.
    void init();
    void cleanup();

    void backendRequests();
    void findByPhoneKeyKeepsExactKeys();
    void cachedListSkipsBadRows();
    void cachedSearch_data();
    void cachedSearch();
    void cachedDeceasedOfOneCustomer();

    void readFallback_data();
    void readFallback();
    void queuedCustomerOutlivesA404();
    void offlinePaging();
    void offlinePagesFollowEveryWrite();
    void offlineCreateCustomer();
    void offlineUpdateCustomer();
    void refusedOfflineWritesQueueNothing_data();
    void refusedOfflineWritesQueueNothing();
    void offlineDeceasedWrites();
    void onlineWrites();
    void writesTheServerCannotTake_data();
    void writesTheServerCannotTake();
    void findByPhone();

    void offlineWorkArrivesUnderServerIds();

    void providersKeepSearchPageAndMode();

private:
    // The write named, against the cached customer c1 and deceased d1; "ok" or the failure.
    static QCoro::Task<QString> write(
        std::shared_ptr<CustomersRepositoryImpl> repo, QString operation)
    {
        // Both parameters are taken by value. A coroutine keeps copies of its parameters in its
        // frame, so they last until it ends; references could outlive their targets while a
        // request is waiting. An operation not named in the chain falls through to deleteDeceased.
        try {
            if (operation == u"createCustomer"_s)
                co_await repo->createCustomer({ .fullName = u" Иван "_s });
            else if (operation == u"updateCustomer"_s)
                co_await repo->updateCustomer(u"c1"_s, Json { { "fullName", "Анна Ли" } });
            else if (operation == u"deleteCustomer"_s)
                co_await repo->deleteCustomer(u"c1"_s);
            else if (operation == u"createDeceased"_s)
                co_await repo->createDeceased({ .customerId = u"c1"_s, .fullName = u"Вера"_s });
            else if (operation == u"updateDeceased"_s)
                co_await repo->updateDeceased(u"d1"_s, Json { { "row", "7" } });
            else
                co_await repo->deleteDeceased(u"d1"_s);
        } catch (...) {
            // Ends the coroutine with the failure as text, so the waiting test reads one result
            // and needs no handler of its own.
            co_return failureText(std::current_exception());
        }
        co_return u"ok"_s;
    }

    // The mode is passed in when the repository is made, so a test that needs both modes builds
    // two over the same database. That is how work done offline is later seen by an online
    // repository.
    std::shared_ptr<CustomersRepositoryImpl> repository(
        bool online, const QString &baseUrl = QString())
    {
        // Without an address the fixture's client is used, whose requests the fake backend
        // records. With one, a new client is made for that address with the same store and clock;
        // the tests use this for a server that cannot be reached.
        auto client = baseUrl.isEmpty()
            ? m_client
            : std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        return std::make_shared<CustomersRepositoryImpl>(
            std::make_shared<CustomersBackendDatasource>(client), m_local, online, m_clock);
    }

    // Writes straight to the database and past the repository, so a row can hold JSON that is no
    // valid record. A second write with the same type and id replaces the row.
    void cacheRow(const QString &type, const QString &id, const Json &json)
    {
        runTask(m_database->upsertCachedEntity(type, id, jsonDumpString(json)));
    }

    QList<QueueRow> queueRows() const
    {
        QList<QueueRow> rows;
        // Read from the database file by its path, so the checks see what was stored and not what
        // an object in memory holds.
        for (const QueueFileRow &row : readQueueRows(m_path)) {
            rows.append({ row.operation, row.entityType, row.entityId,
                row.payload ? std::optional(jsonParse(row.payload->toUtf8())) : std::nullopt });
        }
        return rows;
    }

    // Reads the stored JSON with its extra keys, which a Customer would drop; the search-key
    // checks depend on that. No row gives an empty optional.
    std::optional<Json> cachedRow(const QString &type, const QString &id) const
    {
        return readCachedJson(m_path, type, id);
    }

    int cachedCount(const QString &type) const { return countCachedRows(m_path, type); }

    std::shared_ptr<CustomersLocalDatasource> m_local;
};

void TestCustomersData::init()
{
    // If this fails, QtTest skips the test but still calls cleanup, with the members perhaps not
    // set.
    QVERIFY(openBackendAndDatabase(token));
    m_local = std::make_shared<CustomersLocalDatasource>(m_database);
}

void TestCustomersData::cleanup()
{
    // The backend can be missing when init failed. Otherwise a request noted as unexpected fails
    // the test, even if its own checks passed.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // The datasource was given the database, so it is let go before the fixture closes it.
    m_local.reset();
    closeBackendAndDatabase();
}

// Ids with reserved characters must be encoded in the path: "a/b" becomes a%2Fb, "d?1" d%3F1, "c
// 1" c%201 and "c#1" c%231. Unencoded, the slash would add a path segment, the question mark would
// start a query and the hash would cut the rest off.
void TestCustomersData::backendRequests()
{
    const Json page { { "items", Json::array({ customerJson(u"c1"_s, u"Анна"_s) }) }, { "page", 3 },
        { "pageSize", 20 }, { "total", 41 }, { "pages", 3 } };
    m_backend->on(u"GET"_s, "/api/customers", FakeReply::json(page));
    m_backend->on(
        u"GET"_s, "/api/customers/a%2Fb", FakeReply::json(customerJson(u"a/b"_s, u"Б"_s)));
    m_backend->on(u"GET"_s, "/api/customers/a%2Fb/deceased",
        FakeReply::json(Json::array({ deceasedJson(u"d1"_s, u"a/b"_s, u"В"_s) })));
    m_backend->on(u"GET"_s, "/api/customers/deceased/d%3F1",
        FakeReply::json(deceasedJson(u"d?1"_s, u"a/b"_s, u"В"_s)));
    m_backend->on(u"POST"_s, "/api/customers", FakeReply::json(customerJson(u"c9"_s, u"Новый"_s)));
    m_backend->on(u"POST"_s, "/api/customers/deceased",
        FakeReply::json(deceasedJson(u"d9"_s, u"c9"_s, u"Г"_s)));
    m_backend->on(
        u"PUT"_s, "/api/customers/c%201", FakeReply::json(customerJson(u"c 1"_s, u"Д"_s)));
    m_backend->on(u"PUT"_s, "/api/customers/deceased/d1",
        FakeReply::json(deceasedJson(u"d1"_s, u"c1"_s, u"Е"_s)));
    // Both deletions answer without a body, one with 200 and one with 204, and both must count as
    // success.
    m_backend->on(u"DELETE"_s, "/api/customers/c%231", FakeReply::empty(200));
    m_backend->on(u"DELETE"_s, "/api/customers/deceased/d%2F1", FakeReply::empty(204));

    CustomersBackendDatasource datasource(m_client);
    QCOMPARE(idsOf(runTask(datasource.getCustomers(20, std::nullopt, 3)).items), u"c1"_s);
    // An empty search is treated like none: the recorded query has no search key, and the page
    // falls back to 1.
    runTask(datasource.getCustomers(50, u""_s));
    runTask(datasource.getCustomers(50, u"Ив ан"_s));
    QCOMPARE(runTask(datasource.getCustomer(u"a/b"_s)).id, u"a/b"_s);
    QCOMPARE(idsOf(runTask(datasource.getDeceasedByCustomer(u"a/b"_s))), u"d1"_s);
    QCOMPARE(runTask(datasource.getDeceased(u"d?1"_s)).id, u"d?1"_s);
    QCOMPARE(runTask(datasource.createCustomer({ .fullName = u"Новый"_s })).id, u"c9"_s);
    QCOMPARE(runTask(datasource.createDeceased({ .customerId = u"c9"_s, .fullName = u"Г"_s })).id,
        u"d9"_s);
    runTask(datasource.updateCustomer(u"c 1"_s, Json { { "notes", nullptr } }));
    runTask(datasource.updateDeceased(u"d1"_s, Json { { "row", "3" } }));
    runTask(datasource.deleteCustomer(u"c#1"_s));
    runTask(datasource.deleteDeceased(u"d/1"_s));
    // This operation fails without asking the server, which the request count below confirms.
    QCOMPARE(failureOf(datasource.backfillPhoneKeys()),
        u"StateError: Backfill ключей телефона не применим к backend-хранилищу"_s);

    const QList<RecordedRequest> requests = m_backend->requests();
    // Three list reads, three other reads, two creations, two updates and two deletions make 12.
    // The indexes below follow the order of the calls above, so a call added between them shifts
    // them.
    QCOMPARE(requests.size(), 12);
    QCOMPARE(requests[0].rawQuery, u"page=3&pageSize=20"_s);
    QCOMPARE(requests[1].rawQuery, u"page=1&pageSize=50"_s);
    // Compared after decoding, so the check holds for the Cyrillic letters and the space however
    // they were encoded.
    QCOMPARE(requests[2].queryValue(u"search"_s), u"Ив ан"_s);
    // Creation bodies are the records' JSON, nulls written, no id.
    QCOMPARE(requests[6].json(), CreateCustomerDto { .fullName = u"Новый"_s }.toJson());
    QCOMPARE(requests[6].json().size(), size_t(15));
    QCOMPARE(requests[7].json(),
        (CreateDeceasedDto { .customerId = u"c9"_s, .fullName = u"Г"_s }.toJson()));
    // An update sends just the keys it was given, and a null among them is sent as null, which
    // clears the field instead of being left out.
    QCOMPARE(requests[8].json(), (Json { { "notes", nullptr } }));
    QCOMPARE(requests[9].json(), (Json { { "row", "3" } }));
}

// The server's search may return phones that merely contain the digits, so the datasource keeps
// the exact matches. "+375 (29) 123-45-67" and "8 029 123 45 67" both come down to 291234567;
// "1291234567" contains those digits but is another number, and a customer without a phone cannot
// match.
void TestCustomersData::findByPhoneKeyKeepsExactKeys()
{
    const Json page { { "items",
                          Json::array({ customerJson(u"long"_s, u"А"_s, u"1291234567"_s),
                              customerJson(u"same"_s, u"Б"_s, u"+375 (29) 123-45-67"_s),
                              customerJson(u"none"_s, u"В"_s),
                              customerJson(u"also"_s, u"Г"_s, u"8 029 123 45 67"_s) }) },
        { "page", 1 }, { "pageSize", 50 }, { "total", 4 }, { "pages", 1 } };
    m_backend->on(u"GET"_s, "/api/customers", FakeReply::json(page));
    CustomersBackendDatasource datasource(m_client);

    // An empty key is answered with an empty list and no request.
    QCOMPARE(idsOf(runTask(datasource.findByPhoneKey(QString()))), QString());
    QCOMPARE(m_backend->requestCount(), 0);
    QCOMPARE(idsOf(runTask(datasource.findByPhoneKey(u"291234567"_s))), u"same,also"_s);
    const RecordedRequest request = m_backend->requests().constLast();
    QCOMPARE(request.rawQuery, u"search=291234567&page=1&pageSize=50"_s);
}

void TestCustomersData::cachedListSkipsBadRows()
{
    // Five rows go in: one good, one a list, one cut-off text, one without createdAt and one
    // marked deleted. Three count as malformed. The deleted one is part of the five but is hidden,
    // not faulty, so "3 of 5" leaves a single result.
    cacheRow(u"customer"_s, u"good"_s, customerJson(u"good"_s, u"Анна"_s));
    // Written as raw text, because cacheRow takes parsed JSON and could not store the broken text
    // of the next row.
    runTask(m_database->upsertCachedEntity(u"customer"_s, u"list"_s, u"[1,2]"_s));
    runTask(m_database->upsertCachedEntity(u"customer"_s, u"text"_s, u"{\"fullName\": \"Пётр"_s));
    Json noDate = customerJson(u"nodate"_s, u"Борис Секретов"_s);
    noDate.erase("createdAt");
    cacheRow(u"customer"_s, u"nodate"_s, noDate);
    Json deleted = customerJson(u"gone"_s, u"Вера"_s);
    deleted["deleted"] = true;
    cacheRow(u"customer"_s, u"gone"_s, deleted);

    // Warnings name ids and faults, never a record's contents.
    QTest::failOnWarning(QRegularExpression(u"Секретов|Пётр"_s));
    const QString prefix
        = u"CustomersLocalDatasource.getCachedCustomers: skipped malformed cached customer id="_s;
    // An expected message that does not arrive fails the test, so these lines demand the warnings
    // as well as silence them.
    QTest::ignoreMessage(QtWarningMsg, (prefix + u"list (not a JSON object)"_s).toUtf8());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^"_s + prefix + u"text: "_s));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^"_s + prefix + u"nodate: .*createdAt"_s));
    QTest::ignoreMessage(QtWarningMsg,
        "CustomersLocalDatasource.getCachedCustomers: skipped 3 of 5 cached customer(s)");
    QCOMPARE(idsOf(runTask(m_local->getCachedCustomers(std::nullopt))), u"good"_s);

    // A row marked deleted reads as no record, the same as an id that is not in the cache.
    QVERIFY(!runTask(m_local->getCachedCustomer(u"gone"_s)));
    QVERIFY(!runTask(m_local->getCachedCustomer(u"missing"_s)));
    QTest::ignoreMessage(QtWarningMsg,
        "CustomersLocalDatasource.getCachedCustomer: skipped malformed cached customer id=list "
        "(not a JSON object)");
    // A malformed row gives no record and a warning under the single read's own name; it does not
    // throw.
    QVERIFY(!runTask(m_local->getCachedCustomer(u"list"_s)));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^CustomersLocalDatasource.getCachedCustomer: skipped malformed "
                           "cached customer id=nodate: "_s));
    QVERIFY(!runTask(m_local->getCachedCustomer(u"nodate"_s)));
    QCOMPARE(runTask(m_local->getCachedCustomer(u"good"_s))->fullName, u"Анна"_s);
}

void TestCustomersData::cachedSearch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("ids");

    // Capital Cyrillic letters come before small ones in code order. So ИВАНОВА stands before
    // Иванов, whose second letter is small, and "анна" comes last, after "Ян".
    QTest::newRow("none: all, sorted by character codes") << QString()
                                                          << u"w3,m1,m2,m3,l1,ivanova,"
                                                             "ivanov,n12,w1,w2,w4,e1,lower"_s;
    // "8 029" is taken as the start of a phone number and reduced to 29. The customer l1 has 8029
    // in the name but a number that starts with 17, and so is not found.
    QTest::newRow("8 029: mobile 29 in any form, never names") << u"8 029"_s << u"m1,m2,m3"_s;
    // Reduced to 291: it matches 291234567 and 291112233 but not 293120000.
    QTest::newRow("+375 29 1") << u"+375 29 1"_s << u"m1,m2"_s;
    // The leading 0 is dropped, and "8 017 234-56-78" reduces to 172345678, which starts with 17.
    QTest::newRow("017: landline 17") << u"017"_s << u"l1"_s;
    QTest::newRow("152: a nine-digit landline of another area") << u"152"_s << u"n12"_s;
    QTest::newRow("Ива: names, ignoring case") << u"Ива"_s << u"ivanova,ivanov"_s;
    QTest::newRow("two digits: names, phones, e-mails") << u"12"_s << u"m1,m2,m3,n12,e1"_s;
    // The stored address is in small letters, so case does not count for e-mails either.
    QTest::newRow("e-mail part") << u"MAIL.BY"_s << u"e1"_s;
    QTest::newRow("trimmed") << u" ива "_s << u"ivanova,ivanov"_s;
    // A word's start only ("Степанова" has no word starting "нов"); the surname first, then a
    // later word, the part after a hyphen included.
    QTest::newRow("word starts, surname first") << u"нов"_s << u"w1,w3,w2"_s;
    // The words must be found in the name's order: "Новик Пётр" fits. "Сергеев Олег Новикович" has
    // a word starting "новик", but no word after it that starts with "п".
    QTest::newRow("words in the name's order") << u"новик п"_s << u"w1"_s;
}

void TestCustomersData::cachedSearch()
{
    QFETCH(QString, search);
    QFETCH(QString, ids);

    // The rows go in unsorted, so the expected order can come only from the datasource's own
    // sorting.
    cacheRow(u"customer"_s, u"m1"_s, customerJson(u"m1"_s, u"Алла"_s, u"+375 (29) 123-45-67"_s));
    cacheRow(u"customer"_s, u"m2"_s, customerJson(u"m2"_s, u"Анна"_s, u"80291112233"_s));
    cacheRow(u"customer"_s, u"m3"_s, customerJson(u"m3"_s, u"Борис"_s, u"29 312-00-00"_s));
    cacheRow(u"customer"_s, u"ivanova"_s, customerJson(u"ivanova"_s, u"ИВАНОВА"_s));
    cacheRow(u"customer"_s, u"l1"_s, customerJson(u"l1"_s, u"Женя 8029"_s, u"8 017 234-56-78"_s));
    cacheRow(u"customer"_s, u"ivanov"_s, customerJson(u"ivanov"_s, u"Иванов"_s));
    cacheRow(u"customer"_s, u"n12"_s, customerJson(u"n12"_s, u"Никита"_s, u"152 12-34-56"_s));
    cacheRow(
        u"customer"_s, u"e1"_s, customerJson(u"e1"_s, u"Ян"_s, std::nullopt, u"oleg12@mail.by"_s));
    cacheRow(u"customer"_s, u"lower"_s, customerJson(u"lower"_s, u"анна"_s));
    cacheRow(u"customer"_s, u"w1"_s, customerJson(u"w1"_s, u"Новик Пётр"_s));
    cacheRow(u"customer"_s, u"w2"_s, customerJson(u"w2"_s, u"Сергеев Олег Новикович"_s));
    cacheRow(u"customer"_s, u"w3"_s, customerJson(u"w3"_s, u"Абрамова-Новак Ольга"_s));
    cacheRow(u"customer"_s, u"w4"_s, customerJson(u"w4"_s, u"Степанова Инна"_s));

    // A null text stands for no search at all, passed as an empty optional.
    const std::optional<QString> text = search.isNull() ? std::nullopt : std::optional(search);
    QCOMPARE(idsOf(runTask(m_local->getCachedCustomers(text))), ids);
}

void TestCustomersData::cachedDeceasedOfOneCustomer()
{
    // Five rows again: two good ones, one deleted, one of another customer and one with a text as
    // latitude. The warning counts all five rows of the type, although the unreadable row of the
    // other customer is not reported.
    cacheRow(u"deceased"_s, u"d2"_s, deceasedJson(u"d2"_s, u"c1"_s, u"Борис"_s));
    cacheRow(u"deceased"_s, u"d1"_s, deceasedJson(u"d1"_s, u"c1"_s, u"Анна"_s));
    Json hidden = deceasedJson(u"d3"_s, u"c1"_s, u"Вера"_s);
    hidden["deleted"] = true;
    cacheRow(u"deceased"_s, u"d3"_s, hidden);
    // Another customer's unreadable row is not read, so it is not reported.
    cacheRow(u"deceased"_s, u"x1"_s, Json { { "customerId", "c2" }, { "fullName", 5 } });
    Json broken = deceasedJson(u"d4"_s, u"c1"_s, u"Г"_s);
    broken["latitude"] = "north";
    cacheRow(u"deceased"_s, u"d4"_s, broken);

    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^CustomersLocalDatasource.getCachedDeceasedByCustomer: skipped "
                           "malformed cached deceased id=d4: .*latitude"_s));
    QTest::ignoreMessage(QtWarningMsg,
        "CustomersLocalDatasource.getCachedDeceasedByCustomer: skipped 1 of 5 cached deceased "
        "row(s)");
    const QList<Deceased> records = runTask(m_local->getCachedDeceasedByCustomer(u"c1"_s));
    QCOMPARE(records.size(), 2);
    // Collected into a set because this read promises no order by name.
    QSet<QString> ids { records[0].id, records[1].id };
    QCOMPARE(ids, (QSet<QString> { u"d1"_s, u"d2"_s })); // the store's order
    QVERIFY(!runTask(m_local->getCachedDeceased(u"d3"_s)));
    QCOMPARE(runTask(m_local->getCachedDeceased(u"d1"_s))->fullName, u"Анна"_s);
}

// Five reads with five outcomes each make 25 rows. No connection, a 503 and an unreadable 200 all
// mean that no usable answer came, so the cached data is given. A 403 or a 404 is the server's own
// decision and reaches the caller as an error, even with a cached copy at hand.
void TestCustomersData::readFallback_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status"); // 0: the server cannot be reached; 200: unreadable
    QTest::addColumn<QString>("result"); // ids, or the error's text
    QTest::addColumn<bool>("rowKept"); // the cached copy of c1 (or d1) afterwards

    const QString refused403 = BackendApiException::textForm(403, u"{\"message\":\"no\"}"_s);
    const QString gone404 = BackendApiException::textForm(404, u"{\"message\":\"no\"}"_s);

    for (const QString &operation : { u"getCustomers"_s, u"getCustomer"_s, u"getDeceased"_s,
             u"getDeceasedByCustomer"_s, u"findByPhone"_s }) {
        // What the cache gives for each read: the list has both customers, and the phone search
        // finds c1, since c2 has no phone.
        const QString cached = operation == u"getCustomers"_s ? u"c1,c2"_s
            : operation == u"getDeceasedByCustomer"_s         ? u"d1"_s
            : operation == u"getDeceased"_s                   ? u"d1"_s
                                                              : u"c1"_s;
        const QByteArray name = operation.toUtf8();
        QTest::newRow(name + ", unreachable") << operation << 0 << cached << true;
        QTest::newRow(name + ", 503") << operation << 503 << cached << true;
        QTest::newRow(name + ", unreadable 200") << operation << 200 << cached << true;
        QTest::newRow(name + ", 403") << operation << 403 << refused403 << true;
        // A 404 on a single record means that this record is gone, so its cached copy is dropped.
        // For a list or a search it says nothing about one record, and the rows stay.
        const bool single = operation == u"getCustomer"_s || operation == u"getDeceased"_s;
        QTest::newRow(name + ", 404") << operation << 404 << gone404 << !single;
    }
}

void TestCustomersData::readFallback()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QString, result);
    QFETCH(bool, rowKept);

    cacheRow(u"customer"_s, u"c1"_s, customerJson(u"c1"_s, u"Анна"_s, u"+375 29 123-45-67"_s));
    cacheRow(u"customer"_s, u"c2"_s, customerJson(u"c2"_s, u"Борис"_s));
    cacheRow(u"deceased"_s, u"d1"_s, deceasedJson(u"d1"_s, u"c1"_s, u"Вера"_s));
    if (status == 200) // every route answers a record without its required keys
        m_backend->on(u"*"_s, anyPath, FakeReply::json(Json { { "id", "broken" } }));
    else if (status != 0)
        m_backend->on(u"*"_s, anyPath, FakeReply::json(Json { { "message", "no" } }, status));

    // The expected text of the row decides which warnings are demanded and which are forbidden. An
    // error text starts with the exception's name; cached results are ids.
    const bool fromCache = !result.startsWith(u"BackendApiException"_s);
    if (fromCache)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^"_s + operation + u" remote failed, trying cache: "_s));
    else
        QTest::failOnWarning(QRegularExpression(u"trying cache"_s));
    // Only the two list reads are expected to report a refusal in this form.
    if (!fromCache && (operation == u"getCustomers"_s || operation == u"getDeceasedByCustomer"_s))
        QTest::ignoreMessage(QtWarningMsg,
            (operation + u" domain failure, no cache fallback: HTTP "_s + QString::number(status))
                .toUtf8());
    // Dropping a stale copy is logged with the record's id, in addition to the error that the
    // caller gets.
    if (status == 404 && operation == u"getCustomer"_s)
        QTest::ignoreMessage(
            QtWarningMsg, "getCustomer tombstone: customerId=c1, dropping stale cache");
    if (status == 404 && operation == u"getDeceased"_s)
        QTest::ignoreMessage(
            QtWarningMsg, "getDeceased tombstone: deceasedId=d1, dropping stale cache");
    // A failure reason never carries the server's body.
    QTest::failOnWarning(QRegularExpression(u"message|broken"_s));

    // With status 0 no route is set at all: the client points at an address that does not answer.
    const auto repo = repository(true, status == 0 ? unreachableBaseUrl() : QString());
    // The mode is what the repository was given, not what its last request met. It counts as
    // online even when the server is unreachable.
    QVERIFY(!repo->isOffline());
    QString answer;
    // Ids and failures both end up as text, so one comparison serves the cached and the refused
    // rows.
    try {
        if (operation == u"getCustomers"_s)
            answer = idsOf(runTask(repo->getCustomers(std::nullopt)).items);
        else if (operation == u"getCustomer"_s)
            answer = runTask(repo->getCustomer(u"c1"_s)).id;
        else if (operation == u"getDeceased"_s)
            answer = runTask(repo->getDeceased(u"d1"_s)).id;
        else if (operation == u"getDeceasedByCustomer"_s)
            answer = idsOf(runTask(repo->getDeceasedByCustomer(u"c1"_s)));
        else
            answer = idsOf(runTask(repo->findByPhone(u"8 029 123-45-67"_s)));
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    QCOMPARE(answer, result);
    // The copy checked is d1 for getDeceased and c1 for the other reads, getDeceasedByCustomer
    // included.
    const QString type = operation == u"getDeceased"_s ? u"deceased"_s : u"customer"_s;
    const QString id = operation == u"getDeceased"_s ? u"d1"_s : u"c1"_s;
    QCOMPARE(cachedRow(type, id).has_value(), rowKept);
}

// A customer made offline is unknown to the server until its queue row is sent. A 404 for it
// therefore must not drop the cached copy, as it does for c1 in readFallback: that copy would be
// lost while the creation still waits.
void TestCustomersData::queuedCustomerOutlivesA404()
{
    const Customer made = runTask(repository(false)->createCustomer({ .fullName = u"Офлайн"_s }));
    m_backend->on(u"GET"_s, QRegularExpression(u"/api/customers/.*"_s),
        FakeReply::json(Json { { "message", "no" } }, 404));
    // A new online repository over the same database stands for the link coming back before the
    // queue has been sent.
    QCOMPARE(runTask(repository(true)->getCustomer(made.id)).fullName, u"Офлайн"_s);
    QVERIFY(cachedRow(u"customer"_s, made.id).has_value());
}

void TestCustomersData::offlinePaging()
{
    for (int i = 0; i < 45; ++i) {
        // The number is padded to two digits, so sorting by name gives c00 to c44 in numeric order
        // and the pages can be foretold.
        const QString id = u"c%1"_s.arg(i, 2, 10, QChar(u'0'));
        cacheRow(u"customer"_s, id, customerJson(id, u"Клиент "_s + id));
    }
    const auto repo = repository(false);
    QVERIFY(repo->isOffline());

    // Page 3 at 20 per page starts after 40 rows, so it holds c40 to c44. 45 rows over 20 round up
    // to 3 pages.
    const CustomerListResponse third = runTask(repo->getCustomers(std::nullopt, 3, 20));
    QCOMPARE(idsOf(third.items), u"c40,c41,c42,c43,c44"_s);
    QCOMPARE(third.total, 45);
    QCOMPARE(third.pages, 3);
    // A page past the end is empty and not an error, and it still gives the true totals, from
    // which a caller can find its way back.
    const CustomerListResponse fourth = runTask(repo->getCustomers(std::nullopt, 4, 20));
    QVERIFY(fourth.items.isEmpty());
    QCOMPARE(fourth.total, 45);
    QCOMPARE(fourth.pages, 3);
    // Zero for the page or the size falls back to page 1 and 50 per page, which fits all 45 rows
    // on one page.
    const CustomerListResponse defaults = runTask(repo->getCustomers(std::nullopt, 0, 0));
    QCOMPARE(defaults.page, 1);
    QCOMPARE(defaults.pageSize, 50);
    QCOMPARE(defaults.items.size(), 45);
    QCOMPARE(defaults.pages, 1);
    // With no match there are 0 pages, not one empty page.
    const CustomerListResponse none = runTask(repo->getCustomers(u"нет такого"_s));
    QCOMPARE(none.total, 0);
    QCOMPARE(none.pages, 0);
    QCOMPARE(m_backend->requestCount(), 0);
}

// The pages count only the rows that read as customers, and a row's list columns follow each
// write of it, whoever writes it.
void TestCustomersData::offlinePagesFollowEveryWrite()
{
    cacheRow(u"customer"_s, u"a"_s, customerJson(u"a"_s, u"Иван Алов"_s, u"+375 29 111-11-11"_s));
    cacheRow(u"customer"_s, u"b"_s, customerJson(u"b"_s, u"Иван Борин"_s));
    Json broken = customerJson(u"c"_s, u"Иван Ветров"_s);
    broken.erase("createdAt");
    cacheRow(u"customer"_s, u"c"_s, broken);
    cacheRow(u"customer"_s, u"d"_s, customerJson(u"d"_s, u"Иван Гусев"_s));
    const auto repo = repository(false);

    const QString badRow = u"^CustomersLocalDatasource.getCachedCustomers: skipped malformed "
                           "cached customer id=c: .*createdAt"_s;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(badRow));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"skipped 1 of 4"_s));
    // The readable names sort as a, b, d, so page 2 of two rows holds d alone and the total is 3.
    // Counting the broken row c would give 4.
    const CustomerListResponse second = runTask(repo->getCustomers(u"иван"_s, 2, 2));
    QCOMPARE(idsOf(second.items), u"d"_s);
    QCOMPARE(second.total, 3);

    // Mended, renamed and re-numbered by later writes: the list sees each at once.
    cacheRow(u"customer"_s, u"c"_s, customerJson(u"c"_s, u"Иван Ветров"_s));
    // The new name takes this row out of the "иван" search, and the new phone changes its key from
    // 291111111 to 292222222.
    cacheRow(u"customer"_s, u"a"_s, customerJson(u"a"_s, u"Пётр Алов"_s, u"8 029 222-22-22"_s));
    // Nothing is broken any more, so from here on a warning of whatever kind fails the test.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QCOMPARE(idsOf(runTask(repo->getCustomers(u"иван"_s, 1, 10)).items), u"b,c,d"_s);
    QCOMPARE(idsOf(runTask(repo->findByPhone(u"+375 29 222 22 22"_s))), u"a"_s);
    // The old number must find nobody; a hit would mean that the row's phone key was left over
    // from the first write.
    QCOMPARE(idsOf(runTask(repo->findByPhone(u"+375 29 111 11 11"_s))), QString());
}

void TestCustomersData::offlineCreateCustomer()
{
    const auto repo = repository(false);
    const Customer made = runTask(repo->createCustomer(
        { .fullName = u"  Иван Петров "_s, .phone = u"8 029 123-45-67"_s, .optOutSms = true }));
    // A UUID written without braces has 36 characters, with them 38. The next check asks for the
    // random version, which lets ids be made offline without asking the server.
    QCOMPARE(made.id.size(), 36);
    QCOMPARE(QUuid::fromString(made.id).version(), QUuid::Random);
    // The name is trimmed on creation by the repository. The record itself keeps texts as they
    // are.
    QCOMPARE(made.fullName, u"Иван Петров"_s);
    QVERIFY(made.deceased.isEmpty());
    QVERIFY(!made.count);

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"CREATE"_s);
    QCOMPARE(rows[0].entityType, u"customer"_s);
    // The queue row and the cached row share the id made here. The replay relies on it to put the
    // server's id in place of this one later.
    QCOMPARE(rows[0].entityId, made.id);
    Json expected = CreateCustomerDto { .fullName = u"Иван Петров"_s,
        .phone = u"8 029 123-45-67"_s,
        .optOutSms = true }
                        .toJson();
    // The queued payload is the creation JSON plus two search keys. The name is put in small
    // letters; "8 029 123-45-67" has the digits 80291234567, and without the leading 8 and 0 that
    // is 291234567. The phone itself stays as typed.
    expected["fullNameLower"] = "иван петров";
    expected["phoneKey"] = "291234567";
    QCOMPARE(*rows[0].payload, expected);

    Json row = *cachedRow(u"customer"_s, made.id);
    QCOMPARE(row["fullNameLower"], Json("иван петров"));
    QCOMPARE(row["phoneKey"], Json("291234567"));
    // Reading the row drops the search keys, so the cached customer equals the one returned to the
    // caller.
    QCOMPARE(Customer::fromJson(row), made);
    QCOMPARE(runTask(repo->getCustomer(made.id)), made);

    // A phone with fewer than seven digits has no key.
    const Customer shortPhone
        = runTask(repo->createCustomer({ .fullName = u"Оля"_s, .phone = u"12-34-56"_s }));
    // 12-34-56 has six digits. The key is left out altogether, in the queue and in the cache, not
    // written as null.
    QVERIFY(!queueRows().constLast().payload->contains("phoneKey"));
    QVERIFY(!cachedRow(u"customer"_s, shortPhone.id)->contains("phoneKey"));
}

void TestCustomersData::offlineUpdateCustomer()
{
    Json stored = customerJson(u"c1"_s, u"Анна"_s, u"+375 29 123-45-67"_s);
    // Deceased persons and the counter are stored along with the customer to show that an update
    // keeps what it does not name.
    stored["deceased"] = Json::array({ deceasedJson(u"d1"_s, u"c1"_s, u"Вера"_s) });
    stored["_count"] = Json { { "orders", 3 } };
    cacheRow(u"customer"_s, u"c1"_s, stored);
    const auto repo = repository(false);

    // One key with spaces to trim and one null: the null clears the phone instead of leaving it as
    // it was.
    const Customer renamed = runTask(
        repo->updateCustomer(u"c1"_s, Json { { "fullName", " Анна Ли " }, { "phone", nullptr } }));
    QCOMPARE(renamed.fullName, u"Анна Ли"_s);
    QVERIFY(!renamed.phone);
    QCOMPARE(renamed.deceased.size(), 1);
    QCOMPARE(renamed.count->orders, 3);
    // The second update starts from the result of the first, so the new name must still be there.
    const Customer noted = runTask(repo->updateCustomer(u"c1"_s, Json { { "notes", "звонить" } }));
    QCOMPARE(noted.fullName, u"Анна Ли"_s);

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].operation, u"UPDATE"_s);
    QCOMPARE(rows[0].entityId, u"c1"_s);
    // The queue gets the changed keys and the search keys that follow from them, not the whole
    // record. Since the phone is cleared, phoneKey is an explicit null; left out, the old key
    // would stay in the cached row when the change is laid over it.
    QCOMPARE(*rows[0].payload,
        (Json { { "fullName", "Анна Ли" }, { "phone", nullptr }, { "fullNameLower", "анна ли" },
            { "phoneKey", nullptr } }));
    // Neither name nor phone changed, so no search key is added.
    QCOMPARE(*rows[1].payload, (Json { { "notes", "звонить" } }));
    Json row = *cachedRow(u"customer"_s, u"c1"_s);
    // The cached row holds the sum of both updates and equals the last record returned.
    QCOMPARE(Customer::fromJson(row), noted);
    QCOMPARE(row["fullNameLower"], Json("анна ли"));
    QCOMPARE(row["phoneKey"], Json(nullptr));
}

void TestCustomersData::refusedOfflineWritesQueueNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("error");

    // A name of spaces and a tab is blank once trimmed and is refused like an empty one.
    QTest::newRow("create, blank name")
        << u"create blank"_s
        << u"ArgumentError: Invalid argument (fullName): must not be empty or whitespace-only"_s;
    QTest::newRow("update, blank name")
        << u"update blank"_s
        << u"ArgumentError: Invalid argument (fullName): must not be empty or whitespace-only"_s;
    QTest::newRow("update, null name") << u"update null"_s
                                       << u"ArgumentError: Invalid argument (fullName): must "
                                          "not be null — a customer cannot lose its name"_s;
    QTest::newRow("update, not cached")
        << u"update missing"_s << u"StateError: Cached customer missing for offline update: c9"_s;
    // A row marked deleted counts as missing for an update, so the message is the same as for an
    // id that is not cached.
    QTest::newRow("update, hidden")
        << u"update hidden"_s << u"StateError: Cached customer missing for offline update: gone"_s;
    QTest::newRow("delete, not cached")
        << u"delete missing"_s
        << u"StateError: Customer not found in cache for deleteCustomer: c9"_s;
    QTest::newRow("deceased update, not cached")
        << u"deceased update"_s << u"StateError: Cached deceased missing for offline update: d9"_s;
    QTest::newRow("deceased delete, not cached")
        << u"deceased delete"_s << u"StateError: Cached deceased missing for offline delete: d9"_s;
    QTest::newRow("deceased read, not cached")
        << u"deceased read"_s << u"StateError: Cached deceased missing for offline read: d9"_s;
    // This text has no type prefix: the error is neither an ArgumentError nor a StateError and
    // reaches failureText's general branch.
    QTest::newRow("customer read, not cached")
        << u"customer read"_s << u"Customer c9 not found in cache"_s;
    QTest::newRow("backfill") << u"backfill"_s
                              << u"StateError: Проверка телефонов клиентов — только при связи"_s;
}

void TestCustomersData::refusedOfflineWritesQueueNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, error);

    // One customer that must come through untouched, and one marked deleted for the "hidden" row.
    cacheRow(u"customer"_s, u"c1"_s, customerJson(u"c1"_s, u"Анна"_s));
    Json hidden = customerJson(u"gone"_s, u"Вера"_s);
    hidden["deleted"] = true;
    cacheRow(u"customer"_s, u"gone"_s, hidden);
    // The row's exact text before the attempt, so that even a partial change would show.
    const QByteArray before = QByteArray::fromStdString(cachedRow(u"customer"_s, u"c1"_s)->dump());
    const auto repo = repository(false);
    // Three rows report a cache miss by customer id: the update and the deletion of c9, and the
    // update of the hidden customer. The deceased rows are not expected to warn.
    if (operation.endsWith(u"missing"_s) || operation == u"update hidden"_s)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cache miss: customerId="_s));

    QString failure;
    if (operation == u"create blank"_s)
        failure = failureOf(repo->createCustomer({ .fullName = u" \t "_s }));
    else if (operation == u"update blank"_s)
        failure = failureOf(repo->updateCustomer(u"c1"_s, Json { { "fullName", "  " } }));
    else if (operation == u"update null"_s)
        failure = failureOf(repo->updateCustomer(u"c1"_s, Json { { "fullName", nullptr } }));
    else if (operation == u"update missing"_s)
        failure = failureOf(repo->updateCustomer(u"c9"_s, Json { { "notes", "x" } }));
    else if (operation == u"update hidden"_s)
        failure = failureOf(repo->updateCustomer(u"gone"_s, Json { { "notes", "x" } }));
    else if (operation == u"delete missing"_s)
        failure = failureOf(repo->deleteCustomer(u"c9"_s));
    else if (operation == u"deceased update"_s)
        failure = failureOf(repo->updateDeceased(u"d9"_s, Json { { "row", "1" } }));
    else if (operation == u"deceased delete"_s)
        failure = failureOf(repo->deleteDeceased(u"d9"_s));
    else if (operation == u"deceased read"_s)
        failure = failureOf(repo->getDeceased(u"d9"_s));
    else if (operation == u"customer read"_s)
        failure = failureOf(repo->getCustomer(u"c9"_s));
    else
        failure = failureOf(repo->backfillPhoneKeys());
    QCOMPARE(failure, error);
    // A refusal must leave nothing behind. A queue row would be sent later although the caller was
    // told of a failure, and a changed cache would show something that never reaches the server.
    // The two customers counted are c1 and the hidden one.
    QVERIFY(queueRows().isEmpty());
    QCOMPARE(cachedCount(u"customer"_s), 2);
    QCOMPARE(QByteArray::fromStdString(cachedRow(u"customer"_s, u"c1"_s)->dump()), before);
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestCustomersData::offlineDeceasedWrites()
{
    // The customer is cached first, because the deceased person below belongs to it and it is
    // deleted at the end.
    cacheRow(u"customer"_s, u"c1"_s, customerJson(u"c1"_s, u"Анна"_s));
    const auto repo = repository(false);
    const CreateDeceasedDto payload { .customerId = u"c1"_s,
        .fullName = u"Вера"_s,
        .birthDate = DateTime::parse(u"1950-03-01"),
        .latitude = 53.9 };
    const Deceased made = runTask(repo->createDeceased(payload));
    QCOMPARE(QUuid::fromString(made.id).version(), QUuid::Random);
    QCOMPARE(made.fullName, u"Вера"_s);

    const Deceased changed = runTask(repo->updateDeceased(made.id, Json { { "row", "7" } }));
    QCOMPARE(changed.row, u"7"_s);
    // The birth date must survive being written to the cached row and read again by the update,
    // still as local time.
    QCOMPARE(changed.birthDate, made.birthDate);
    QCOMPARE(idsOf(runTask(repo->getDeceasedByCustomer(u"c1"_s))), made.id);
    runTask(repo->deleteDeceased(made.id));
    // Offline deletion removes the cached row at once; the queue row alone remembers that the
    // server has to be told.
    QVERIFY(!cachedRow(u"deceased"_s, made.id));

    runTask(repo->deleteCustomer(u"c1"_s));
    QVERIFY(!cachedRow(u"customer"_s, u"c1"_s));

    const QList<QueueRow> rows = queueRows();
    // One row for each write: the creation, the update and the deletion of the same person are all
    // kept in order and not folded together, and the customer's deletion comes fourth.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].operation + rows[0].entityType, u"CREATEdeceased"_s);
    // Deceased persons have no local search keys, so the payload is the creation JSON itself with
    // its 12 keys.
    QCOMPARE(*rows[0].payload, payload.toJson());
    QCOMPARE(rows[0].payload->size(), size_t(12));
    QCOMPARE(rows[1].operation + rows[1].entityId, u"UPDATE"_s + made.id);
    // An update queues just the changed key, as it does for customers.
    QCOMPARE(*rows[1].payload, (Json { { "row", "7" } }));
    QCOMPARE(rows[2].operation + rows[2].entityId, u"DELETE"_s + made.id);
    // A deletion needs nothing but the id, so the payload is empty, not an empty object.
    QVERIFY(!rows[2].payload);
    QCOMPARE(rows[3].operation + rows[3].entityType + rows[3].entityId, u"DELETEcustomerc1"_s);
    QVERIFY(!rows[3].payload);
}

void TestCustomersData::onlineWrites()
{
    // The first creation gets a 500 and the second one succeeds.
    m_backend->onSequence(u"POST"_s, "/api/customers",
        { FakeReply::json(Json { { "message", "boom" } }, 500),
            FakeReply::json(customerJson(u"srv-1"_s, u"Анна"_s)) });
    m_backend->on(
        u"PUT"_s, "/api/customers/srv-1", FakeReply::json(customerJson(u"srv-1"_s, u"Анна Ли"_s)));
    m_backend->on(u"GET"_s, "/api/customers/srv-1/deceased",
        FakeReply::json(Json::array({ deceasedJson(u"d1"_s, u"srv-1"_s, u"Вера"_s),
            deceasedJson(u"d2"_s, u"srv-1"_s, u"Олег"_s) })));
    m_backend->on(u"DELETE"_s, "/api/customers/srv-1", FakeReply::empty(204));
    m_backend->on(u"GET"_s, "/api/customers",
        FakeReply::json(Json { { "items", Json::array() }, { "page", 1 }, { "pageSize", 50 },
            { "total", 0 }, { "pages", 0 } }));
    const auto repo = repository(true);

    // The server was reached and answered, so a creation that ends in a 500 is an error for the
    // caller. It is neither queued nor cached; compare writesTheServerCannotTake, where no answer
    // comes.
    QCOMPARE(failureOf(repo->createCustomer({ .fullName = u"Анна"_s })),
        BackendApiException::textForm(500, u"{\"message\":\"boom\"}"_s));
    QVERIFY(queueRows().isEmpty());
    QCOMPARE(cachedCount(u"customer"_s), 0);

    // The id is the server's own, and the record is cached under it at once.
    QCOMPARE(runTask(repo->createCustomer({ .fullName = u"Анна"_s })).id, u"srv-1"_s);
    QCOMPARE((*cachedRow(u"customer"_s, u"srv-1"_s))["fullName"], Json("Анна"));
    runTask(repo->updateCustomer(u"srv-1"_s, Json { { "fullName", "Анна Ли" } }));
    // The cached row follows the successful update, so a later fallback to the cache would not
    // show the old name.
    QCOMPARE((*cachedRow(u"customer"_s, u"srv-1"_s))["fullName"], Json("Анна Ли"));
    // Server lists are not cached; deceased persons read are.
    runTask(repo->getCustomers(std::nullopt));
    QCOMPARE(idsOf(runTask(repo->getDeceasedByCustomer(u"srv-1"_s))), u"d1,d2"_s);
    QCOMPARE(cachedCount(u"deceased"_s), 2);
    runTask(repo->deleteCustomer(u"srv-1"_s));
    QVERIFY(!cachedRow(u"customer"_s, u"srv-1"_s));
    // Writes that the server has taken leave no queue row; one would make the replay send them a
    // second time.
    QVERIFY(queueRows().isEmpty());
}

void TestCustomersData::writesTheServerCannotTake_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure"); // "down", "time-out" or an HTTP status
    QTest::addColumn<QString>("queued"); // the queue row's type and operation; empty: none

    // The six writes and the queue row that each leaves behind when the server is down.
    const QList<QPair<QString, QString>> operations {
        { u"createCustomer"_s, u"customer CREATE"_s },
        { u"updateCustomer"_s, u"customer UPDATE"_s },
        { u"deleteCustomer"_s, u"customer DELETE"_s },
        { u"createDeceased"_s, u"deceased CREATE"_s },
        { u"updateDeceased"_s, u"deceased UPDATE"_s },
        { u"deleteDeceased"_s, u"deceased DELETE"_s },
    };
    for (const auto &[operation, queued] : operations)
        QTest::newRow(operation.toUtf8() + ", server down") << operation << u"down"_s << queued;
    QTest::newRow("createCustomer, time-out")
        << u"createCustomer"_s << u"time-out"_s << u"customer CREATE"_s;
    QTest::newRow("createDeceased, time-out")
        << u"createDeceased"_s << u"time-out"_s << u"deceased CREATE"_s;
    // An update that timed out is queued as well, though the test follows just the creations
    // through the replay.
    QTest::newRow("updateCustomer, time-out")
        << u"updateCustomer"_s << u"time-out"_s << u"customer UPDATE"_s;
    // Refusals by the server, here and in the 409 row below: they go back to the caller, and
    // nothing is queued.
    QTest::newRow("createCustomer, 400") << u"createCustomer"_s << u"400"_s << u""_s;
    // The offline road cannot change a record it does not have: the caller learns why.
    QTest::newRow("updateDeceased, server down, not cached")
        << u"updateDeceased"_s << u"down"_s << u""_s;
    QTest::newRow("updateCustomer, 409") << u"updateCustomer"_s << u"409"_s << u""_s;
}

// Server down with the link up: a write the server could not take is queued as offline; a
// creation whose answer never came is sent again by the replay as the same request under the
// same key, which the server answers once. A refusal queues nothing.
void TestCustomersData::writesTheServerCannotTake()
{
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    QFETCH(QString, queued);

    cacheRow(u"customer"_s, u"c1"_s, customerJson(u"c1"_s, u"Анна"_s));
    // d1 is left out just for the row where the server is down and nothing may be queued:
    // updateDeceased must then fail for want of a cached record.
    if (!queued.isEmpty() || failure != u"down"_s)
        cacheRow(u"deceased"_s, u"d1"_s, deceasedJson(u"d1"_s, u"c1"_s, u"Пётр"_s));
    // What the replay finds once the server is back.
    m_backend->on(
        u"POST"_s, "/api/customers", FakeReply::json(customerJson(u"srv-c"_s, u"Иван"_s), 201));
    m_backend->on(u"POST"_s, "/api/customers/deceased",
        FakeReply::json(deceasedJson(u"srv-d"_s, u"c1"_s, u"Вера"_s), 201));
    // The replay reads what it made again.
    m_backend->on(
        u"GET"_s, "/api/customers/srv-c", FakeReply::json(customerJson(u"srv-c"_s, u"Иван"_s)));
    m_backend->on(u"GET"_s, "/api/customers/deceased/srv-d",
        FakeReply::json(deceasedJson(u"srv-d"_s, u"c1"_s, u"Вера"_s)));
    const auto gate = failRequestsAs(*m_backend, failure);
    if (!queued.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^"_s + operation + u" server unreachable, queued offline: "_s));

    // "down" uses an address that cannot be reached, so its requests do not arrive at the fake
    // backend. The other failures go through the fixture's client.
    const auto repo = repository(true, failure == u"down"_s ? unreachableBaseUrl() : QString());
    // Shared between the coroutine and this function; it stays empty until the write ends, which
    // is what the wait below looks for.
    auto outcome = std::make_shared<std::optional<QString>>();
    // Started without waiting for its end, because the time-out has to be brought about while the
    // request is still open. The lambda captures nothing and takes arguments instead: its
    // temporary object is gone after this statement, while arguments are kept in the coroutine's
    // frame.
    QCoro::Task<void> driver = [](auto repo, QString operation, auto outcome) -> QCoro::Task<void> {
        *outcome = co_await write(std::move(repo), std::move(operation));
    }(repo, operation, outcome);
    if (failure == u"time-out"_s)
        QVERIFY(timeOutWaitingRequest(*m_backend, *m_clock));
    QVERIFY(waitUntil([&] { return outcome->has_value(); }));
    // Opened only once the outcome is known, before the replay below sends its requests.
    gate->open();

    // A queued write counts as success for the caller. Otherwise the network error comes through
    // when the server is down, and the server's own answer when it refuses.
    QCOMPARE(**outcome,
        !queued.isEmpty() ? u"ok"_s
            : failure == u"down"_s
            ? u"NetworkException"_s
            : BackendApiException::textForm(failure.toInt(), u"{\"message\":\"no\"}"_s));
    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), queued.isEmpty() ? 0 : 1);
    if (queued.isEmpty())
        return;
    QCOMPARE(rows[0].entityType + u' ' + rows[0].operation, queued);
    // Just a creation that timed out goes on to the replay: its first request was sent, so the
    // server may have acted on it, and sending it again must not make a second record.
    if (failure != u"time-out"_s || rows[0].operation != u"CREATE"_s)
        return;

    const auto service = std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client);
    QCOMPARE(runTask(service->syncQueue()).synced, 1);
    const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, rows[0].entityType == u"customer"_s
            ? u"/api/customers"_s : u"/api/customers/deceased"_s);
    // The request that timed out and its replay. The same non-empty Idempotency-Key marks both as
    // one creation.
    QCOMPARE(sent.size(), 2);
    QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    QCOMPARE(sent[1].path, sent[0].path);
    // The bodies are equal byte for byte, so neither the search keys of the queue row nor a new
    // key order may show in the second one.
    QCOMPARE(sent[1].body, sent[0].body);
}

void TestCustomersData::findByPhone()
{
    // The first two phones reduce to 291234567, one by dropping 375 and the other by dropping 8
    // and 0. The third has ten digits and is another number, although it ends in the same nine.
    cacheRow(u"customer"_s, u"b"_s, customerJson(u"b"_s, u"Борис"_s, u"+375291234567"_s));
    cacheRow(u"customer"_s, u"a"_s, customerJson(u"a"_s, u"Анна"_s, u"8 (029) 123-45-67"_s));
    cacheRow(u"customer"_s, u"c"_s, customerJson(u"c"_s, u"Вера"_s, u"1291234567"_s));
    const Json page { { "items", Json::array({ customerJson(u"s"_s, u"С"_s, u"291234567"_s) }) },
        { "page", 1 }, { "pageSize", 50 }, { "total", 1 }, { "pages", 1 } };
    m_backend->on(u"GET"_s, "/api/customers", FakeReply::json(page));

    // Six digits are too few for a phone key, so both modes answer with an empty list, and the
    // online one sends no request.
    QVERIFY(runTask(repository(true)->findByPhone(u"12-34-56"_s)).isEmpty());
    QVERIFY(runTask(repository(false)->findByPhone(u"12-34-56"_s)).isEmpty());
    QCOMPARE(m_backend->requestCount(), 0);
    // Sorted by name, Анна before Борис, though b was stored first.
    QCOMPARE(idsOf(runTask(repository(false)->findByPhone(u"029 123 45 67"_s))), u"a,b"_s);
    // Online, the server's answer is used and the cached matches are not mixed in.
    QCOMPARE(idsOf(runTask(repository(true)->findByPhone(u"8 029 123-45-67"_s))), u"s"_s);
    // The server is searched by the reduced key, not by the phone as typed.
    QCOMPARE(m_backend->requests().constLast().queryValue(u"search"_s), u"291234567"_s);
}

void TestCustomersData::offlineWorkArrivesUnderServerIds()
{
    // Three writes build on one another: a customer, a deceased person who names that customer by
    // its offline id, and a change to the customer. The replay has to send them in this order and
    // swap the id on the way.
    const auto offline = repository(false);
    const Customer customer = runTask(
        offline->createCustomer({ .fullName = u" Иван "_s, .phone = u"+375 29 765-43-21"_s }));
    const Deceased deceased
        = runTask(offline->createDeceased({ .customerId = customer.id, .fullName = u"Пётр"_s }));
    runTask(offline->updateCustomer(customer.id, Json { { "fullName", "Иван Иванов" } }));

    // The answer repeats the name that was sent, so the cached row afterwards reflects the request
    // and not a fixed reply.
    m_backend->on(u"POST"_s, "/api/customers", [](const RecordedRequest &request) {
        Json answer = customerJson(
            u"srv-c"_s, QString::fromStdString(request.json()["fullName"].get<std::string>()));
        return FakeReply::json(answer, 201);
    });
    // The answer repeats the customerId it received. If the offline id were sent, it would come
    // back into the cache and fail the last check.
    m_backend->on(u"POST"_s, "/api/customers/deceased", [](const RecordedRequest &request) {
        return FakeReply::json(
            deceasedJson(u"srv-d"_s,
                QString::fromStdString(request.json()["customerId"].get<std::string>()), u"Пётр"_s),
            201);
    });
    m_backend->on(u"PUT"_s, "/api/customers/srv-c",
        FakeReply::json(customerJson(u"srv-c"_s, u"Иван Иванов"_s)));
    // After the replay the records it made are read again.
    m_backend->on(u"GET"_s, "/api/customers/srv-c",
        FakeReply::json(customerJson(u"srv-c"_s, u"Иван Иванов"_s)));
    m_backend->on(u"GET"_s, "/api/customers/deceased/srv-d",
        FakeReply::json(deceasedJson(u"srv-d"_s, u"srv-c"_s, u"Пётр"_s)));

    const auto service = std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client);
    const SyncResult result = runTask(service->syncQueue());
    // One for each queue row; the reads that follow the replay are not counted.
    QCOMPARE(result.synced, 3);
    QCOMPARE(result.failed, 0);

    const QList<RecordedRequest> requests = m_backend->requests();
    // Three writes and then two reads, one for each record that the replay made. The updated
    // customer is not read a second time.
    QCOMPARE(requests.size(), 5);
    // The reads go out together: they may arrive in either order.
    QStringList reads { requests[3].method + u' ' + requests[3].path,
        requests[4].method + u' ' + requests[4].path };
    reads.sort();
    QCOMPARE(reads,
        (QStringList { u"GET /api/customers/deceased/srv-d"_s, u"GET /api/customers/srv-c"_s }));
    // Local search keys and the offline id stay home.
    Json created
        = CreateCustomerDto { .fullName = u"Иван"_s, .phone = u"+375 29 765-43-21"_s }.toJson();
    QCOMPARE(requests[0].json(), created);
    // The deceased person was queued with the offline customer id. The id sent is the one the
    // server gave to the first request, so that answer has to be known before this one goes out.
    QCOMPARE(requests[1].json()["customerId"], Json("srv-c"));
    // The update was queued for the offline id as well, and its path now carries the server's.
    QCOMPARE(requests[2].path, u"/api/customers/srv-c"_s);
    // fullNameLower was queued with the name and is taken out before sending.
    QCOMPARE(requests[2].json(), (Json { { "fullName", "Иван Иванов" } }));

    // The cache follows the server's ids too.
    QVERIFY(!cachedRow(u"customer"_s, customer.id));
    QCOMPARE((*cachedRow(u"customer"_s, u"srv-c"_s))["id"], Json("srv-c"));
    QVERIFY(!cachedRow(u"deceased"_s, deceased.id));
    QCOMPARE((*cachedRow(u"deceased"_s, u"srv-d"_s))["customerId"], Json("srv-c"));
}

void TestCustomersData::providersKeepSearchPageAndMode()
{
    // Not completed until the end of the test, so connectivity stays unknown until then.
    Completer<bool> online;
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        isOnlineProvider.overrideWith([online](Ref &) { return online.future().wait(); }),
    });
    m_backend->on(u"GET"_s, "/api/customers",
        FakeReply::json(Json { { "items", Json::array() }, { "page", 1 }, { "pageSize", 20 },
            { "total", 0 }, { "pages", 0 } }));
    // Counts the notifications of the page provider, so that calls which change nothing can be
    // told from real changes.
    int pageChanges = 0;
    const auto pageWatch
        = container.listen(customersPageProvider, [&](const int *, const int &) { ++pageChanges; });
    auto listWatch
        = container.listen(customersListProvider, [](const AsyncValue<CustomerListResponse> &) {});

    // Connectivity still unknown: the server is asked, 20 per page.
    runTask(container.read(customersListProvider.future()));
    QCOMPARE(m_backend->requests().constLast().rawQuery, u"page=1&pageSize=20"_s);

    const auto page = container.read(customersPageProvider.notifier());
    const auto search = container.read(customersSearchProvider.notifier());
    page->setPage(5);
    page->setPage(5);
    // Setting the same page twice notifies once.
    QCOMPARE(pageChanges, 1);
    // A new search goes back to page 1, since page 5 of the old list means nothing in the new one.
    // That is the second change counted.
    search->setQuery(u"Ив"_s);
    QCOMPARE(container.read(customersPageProvider), 1);
    QCOMPARE(pageChanges, 2);
    runTask(container.read(customersListProvider.future()));
    // The search asks for its first page (loads of the older page may still be recorded after it).
    const QList<RecordedRequest> sent = m_backend->requests();
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const RecordedRequest &request) {
        return request.queryValue(u"search"_s) == u"Ив"_s
            && request.queryValue(u"page"_s) == u"1"_s;
    }));
    listWatch.close(); // no more loads in flight when the test ends
    // The same query set again is no new search, so page 3 stays.
    page->setPage(3);
    search->setQuery(u"Ив"_s);
    QCOMPARE(container.read(customersPageProvider), 3);
    // A page below 1 becomes page 1.
    page->setPage(-2);
    QCOMPARE(container.read(customersPageProvider), 1);

    // Sign-out: the list starts again without a query on page 1.
    page->setPage(4);
    // The page was 4 and the query "Ив"; both must be back at their start values, so the next
    // user's list does not open on the last one's search.
    invalidateTenantScopedProviders(container);
    QCOMPARE(container.read(customersPageProvider), 1);
    QCOMPARE(container.read(customersSearchProvider), CustomersSearch {});

    // While connectivity is unknown the repository works as online, in line with the first load
    // above, which asked the server.
    const auto first = container.read(customersRepositoryProvider);
    QVERIFY(!std::dynamic_pointer_cast<CustomersRepositoryImpl>(first)->isOffline());
    // When the answer "offline" arrives, the provider makes a new repository instead of switching
    // the old one. Code that keeps the first pointer goes on in online mode, so the repository
    // should be read from the provider again.
    online.complete(false);
    const auto second = container.read(customersRepositoryProvider);
    QVERIFY(second != first);
    QVERIFY(std::dynamic_pointer_cast<CustomersRepositoryImpl>(second)->isOffline());
}

LAPIDOR_TEST_GUILESS_MAIN(TestCustomersData)
} // namespace tst_customers_data
#include "tst_customers_data.moc"
