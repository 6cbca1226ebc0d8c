/*
 * Runs the catalogue datasource against a fake HTTP backend and checks both ends: the requests it
 * sends and what it makes of the answers, failures included. Each test starts from a fresh chain
 * of backend, token store, clock, API client and datasource, built by init() and taken apart by
 * cleanup(). Tables feed the first half of the tests; an Operation reduces calls with different
 * result types to a text, so that one test body can run them. The second half covers the variant
 * siblings, whose results are shared and kept for a while, and counts requests to tell a kept
 * answer from a new one.
 */
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "features/catalog/data/catalog_backend_datasource.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_catalog_backend_datasource {

using QueryPairs = QList<QPair<QString, QString>>;
// An operation on the datasource and a short text of its result.
using Operation = std::function<QCoro::Task<QString>(CatalogBackendDatasource &)>;
} // namespace tst_catalog_backend_datasource
// The macro specialises a Qt template and so has to stand at global scope, which is why the
// namespace is closed before it and opened again after it. It lets a test table carry an Operation
// in a column.
Q_DECLARE_METATYPE(tst_catalog_backend_datasource::Operation)
namespace tst_catalog_backend_datasource {

namespace {

// Used on both sides: init() makes the backend require it and puts it into the store as the access
// token. Both must stay the same value.
const QString token = u"access-1"_s;
// Lets passesFailuresOn() answer whichever path the operation under test happens to ask for.
const QRegularExpression anyPath(u".*"_s);

// Gives a complete item; only id, code and active vary. Tests of broken answers start from it and
// then remove or spoil one field, so the rest has to stay readable.
Json itemJson(const QString &id, const QString &code, bool active = true)
{
    return Json { { "id", id }, { "code", code }, { "group", "monuments" }, { "name", "Стела" },
        { "uom", "pcs" }, { "basePrice", 100 }, { "active", active },
        { "createdAt", "2024-01-01T00:00:00Z" }, { "updatedAt", "2024-01-02T00:00:00Z" } };
}

// Holds neither "total" nor "pages", so a reader has to fall back on the items themselves; see the
// first row of readsItemPages_data().
Json page(const Json &items)
{
    return Json { { "items", items } };
}

// Keeps the order and the letter case of the codes, so a comparison with its result checks sorting
// as well as filtering.
QStringList codesOf(const QList<CatalogItem> &items)
{
    QStringList codes;
    for (const CatalogItem &item : items)
        codes.append(item.code);
    return codes;
}

// Serves both as the argument of the create calls and, through toJson(), as the source of the body
// expected from them. The attribute is the double 3.0, so the comparison also covers how a
// whole-numbered double is written.
CreateCatalogItemDto payload()
{
    return { .code = u"PM-1"_s,
        .group = u"g"_s,
        .name = u"N"_s,
        .uom = u"pcs"_s,
        .basePrice = 100,
        .attributes = Json { { "k", 3.0 } } };
}

// Turns the outcome into text that a table can hold. A run that throws nothing gives "no failure",
// so a missing exception fails the comparison instead of passing unnoticed. Exceptions of types
// not listed here are let through to the caller.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const BackendApiException &e) {
        return e.toString();
    } catch (const TypeError &) {
        return u"TypeError"_s;
    } catch (const FormatException &) {
        return u"FormatException"_s;
    }
    return u"no failure"_s;
}

} // namespace

class TestCatalogBackendDatasource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sendsItemQueries_data();
    void sendsItemQueries();
    void readsItemPages_data();
    void readsItemPages();
    void sendsCalls_data();
    void sendsCalls();
    void readsGroupSummaries();
    void passesFailuresOn_data();
    void passesFailuresOn();

    void variantSiblingsFilterAndSort();
    void variantSiblingsOfEmptyCodeAskNothing();
    void variantSiblingsShareOneRequestFor45Seconds();
    void variantSiblingsKeyedByExactCode();
    void variantSiblingsKeepAtMost64Families();
    void variantSiblingsForgetFailedRequests();
    void variantSiblingsOutliveDatasource();

private:
    // Blocks until the task is done. Tests that need two calls at once, or something to happen
    // while a call is pending, use getVariantSiblings() directly.
    QList<CatalogItem> siblings(const QString &code)
    {
        return runTask(m_datasource->getVariantSiblings(code));
    }

    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    // Shared by the client and the datasource. Moving it forward lets kept siblings expire without
    // real waiting.
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;
    std::unique_ptr<CatalogBackendDatasource> m_datasource;
};

// QtTest calls this before each test function and before each row of a table, so no recorded
// request and no kept sibling list carries over from one row to the next.
void TestCatalogBackendDatasource::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_backend->requireBearerToken(token);
    m_store = std::make_shared<FakeSecureStore>();
    // The token has to be in the store before the first request, because the backend has just been
    // told to require it.
    m_store->set(storagekeys::backendAccessToken, token);
    m_clock = std::make_shared<FakeClock>();
    m_client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
    m_datasource = std::make_unique<CatalogBackendDatasource>(m_client, m_clock);
}

// Runs after each test and row, and fails it if the backend recorded requests that it did not
// expect, so the tests need not check for stray traffic themselves.
void TestCatalogBackendDatasource::cleanup()
{
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // Users go before what they use: the datasource holds the client, and the client talks to the
    // backend's address.
    m_datasource.reset();
    m_client.reset();
    m_backend.reset();
}

// The expected query is a list of pairs and not a map, so the order of the parameters is part of
// what is checked. Sort mode, page and page size close the query in each row, even when no filter
// is set.
void TestCatalogBackendDatasource::sendsItemQueries_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<CatalogItemsQuery>("query");
    QTest::addColumn<QueryPairs>("sent");

    QTest::newRow("defaults") << 20 << CatalogItemsQuery {}
                              << QueryPairs { { u"sortBy"_s, u"popular"_s }, { u"page"_s, u"1"_s },
                                     { u"pageSize"_s, u"20"_s } };
    // A filter that is set but empty must leave no parameter behind, not one with an empty value.
    // Only the sort mode, the page and the page size remain.
    QTest::newRow("empty lists and texts are not sent")
        << 12
        << CatalogItemsQuery { .groups = {},
               .searchPrefix = QString(),
               .material = u""_s,
               .stoneNames = {},
               .productFamily = u""_s,
               .sortBy = CatalogSortMode::newest }
        << QueryPairs { { u"sortBy"_s, u"newest"_s }, { u"page"_s, u"1"_s },
               { u"pageSize"_s, u"12"_s } };
    // Lists are joined with commas into one parameter. False is sent for inStock, so it differs
    // from a filter left unset. The whole number 1500 goes out as "1500.0", and the space and the
    // ampersand in the search text must arrive as part of the value.
    QTest::newRow("every filter, in order")
        << 20
        << CatalogItemsQuery { .groups = { u"monuments"_s, u"fences"_s },
               .tags = { u"hit"_s },
               .searchPrefix = u"gra nit&x"_s,
               .active = true,
               .material = u"granite"_s,
               .priceMin = 1500,
               .priceMax = 2500.5,
               .inStock = false,
               .stoneNames = { u"Габбро"_s, u"Дымовский"_s },
               .purposes = { u"Мужской"_s },
               .productFamily = u"PM-12"_s,
               .sortBy = CatalogSortMode::priceDesc,
               .page = 3 }
        << QueryPairs { { u"groups"_s, u"monuments,fences"_s }, { u"tags"_s, u"hit"_s },
               { u"search"_s, u"gra nit&x"_s }, { u"active"_s, u"true"_s },
               { u"material"_s, u"granite"_s }, { u"priceMin"_s, u"1500.0"_s },
               { u"priceMax"_s, u"2500.5"_s }, { u"inStock"_s, u"false"_s },
               { u"stoneNames"_s, u"Габбро,Дымовский"_s }, { u"purposes"_s, u"Мужской"_s },
               { u"productFamily"_s, u"PM-12"_s }, { u"sortBy"_s, u"priceDesc"_s },
               { u"page"_s, u"3"_s }, { u"pageSize"_s, u"20"_s } };
    // Both prices lie where number writers tend to switch to exponents. They have to go out in
    // plain digits: a form such as 1.5e-05 for the lower bound would not match.
    QTest::newRow("price bounds outside the JSON writer's plain range")
        << 5 << CatalogItemsQuery { .priceMin = 0.000015, .priceMax = 1e15 }
        << QueryPairs { { u"priceMin"_s, u"0.000015"_s },
               { u"priceMax"_s, u"1000000000000000.0"_s }, { u"sortBy"_s, u"popular"_s },
               { u"page"_s, u"1"_s }, { u"pageSize"_s, u"5"_s } };
    QTest::newRow("priceAsc") << 5 << CatalogItemsQuery { .sortBy = CatalogSortMode::priceAsc }
                              << QueryPairs { { u"sortBy"_s, u"priceAsc"_s }, { u"page"_s, u"1"_s },
                                     { u"pageSize"_s, u"5"_s } };
}

void TestCatalogBackendDatasource::sendsItemQueries()
{
    QFETCH(int, pageSize);
    QFETCH(CatalogItemsQuery, query);
    QFETCH(QueryPairs, sent);
    // An empty page is enough of an answer, since only the request is looked at.
    m_backend->on(u"GET"_s, "/api/catalog/items", FakeReply::json(page(Json::array())));

    runTask(m_datasource->getItems(pageSize, query));

    const auto requests = m_backend->requests(u"GET"_s, u"/api/catalog/items"_s);
    QCOMPARE(requests.size(), 1);
    // The lists are equal only if names, values and order all agree.
    QCOMPARE(requests[0].query, sent);
}

// Each row pairs an answer with the page that was asked for. More pages exist when that page is
// below "pages": page 2 of 5 leads to 3, while page 5 of 5 ends the list.
void TestCatalogBackendDatasource::readsItemPages_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("nextPage"); // 0: none

    const Json three = Json::array(
        { itemJson(u"a"_s, u"A"_s), itemJson(u"b"_s, u"B"_s), itemJson(u"c"_s, u"C"_s) });
    // Without "total" the number of items received is used, here 3, and without "pages" there is
    // no next page.
    QTest::newRow("no total, no pages")
        << page(three) << 1 << QStringList { u"a"_s, u"b"_s, u"c"_s } << qint64(3) << false << 0;
    QTest::newRow("page 2 of 5") << Json { { "items", three }, { "total", 100 }, { "pages", 5 } }
                                 << 2 << QStringList { u"a"_s, u"b"_s, u"c"_s } << qint64(100)
                                 << true << 3;
    QTest::newRow("page 5 of 5") << Json { { "items", three }, { "total", 100 }, { "pages", 5 } }
                                 << 5 << QStringList { u"a"_s, u"b"_s, u"c"_s } << qint64(100)
                                 << false << 0;
    // Page 4 is past the last page, 2. This must read as the end of the list and not offer page 5;
    // the missing total becomes 0, the number of items.
    QTest::newRow("page beyond the count") << Json { { "items", Json::array() }, { "pages", 2 } }
                                           << 4 << QStringList() << qint64(0) << false << 0;
    // A null list reads as an empty one, yet the total of 7 is still taken from the answer and not
    // counted from the items.
    QTest::newRow("items null") << Json { { "items", nullptr }, { "total", 7 } } << 1
                                << QStringList() << qint64(7) << false << 0;
    QTest::newRow("items absent") << Json::object() << 1 << QStringList() << qint64(0) << false
                                  << 0;
}

void TestCatalogBackendDatasource::readsItemPages()
{
    QFETCH(Json, answer);
    QFETCH(int, page);
    QFETCH(QStringList, ids);
    QFETCH(qint64, total);
    QFETCH(bool, hasMore);
    QFETCH(int, nextPage);
    m_backend->on(u"GET"_s, "/api/catalog/items", FakeReply::json(answer));

    // The answers carry no page number, so hasMore and nextPage can only follow from the page
    // passed here and the "pages" of the answer.
    const CatalogCursorResponse response = runTask(m_datasource->getItems(20, { .page = page }));

    QStringList actualIds;
    for (const CatalogItem &item : response.items)
        actualIds.append(item.id);
    QCOMPARE(actualIds, ids);
    QCOMPARE(response.total, total);
    QCOMPARE(response.hasMore, hasMore);
    // Page numbers start at 1, so 0 is free to stand for "no next page" in the table.
    QCOMPARE(response.nextPage.value_or(0), nextPage);
}

// Each row names one call, the request it must cause and a text drawn from its result. The ids in
// the results are those of the fake answers, "srv-1" and "srv-g", which shows that the server's
// version is returned and not the argument.
void TestCatalogBackendDatasource::sendsCalls_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path"); // as sent
    QTest::addColumn<QByteArray>("body"); // compact JSON, empty for none
    QTest::addColumn<QString>("result");

    const QByteArray payloadText = jsonDump(payload().toJson());
    CatalogGroup group;
    group.id = u"g1"_s;
    group.name = u"Ограды"_s;
    group.sortOrder = 3;

    // The slash, the space and the question mark must be encoded. Left as they are, the slash
    // would split the id into two path segments and the question mark would start a query.
    QTest::newRow("getItem, id encoded")
        << Operation([](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
               co_return (co_await d.getItem(u"a/b ?"_s)).id;
           })
        << u"GET"_s << u"/api/catalog/items/a%2Fb%20%3F"_s << QByteArray() << u"srv-1"_s;
    QTest::newRow("createItem") << Operation(
        [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
            co_return (co_await d.createItem(payload())).id;
        }) << u"POST"_s << u"/api/catalog/items"_s
                                << payloadText << u"srv-1"_s;
    // The expected body is built from the payload's text: chopped(1) takes off the closing brace,
    // then the id and a new brace are added. The row therefore holds only if the id follows all
    // other fields.
    QTest::newRow("createItemWithId puts the id last")
        << Operation([](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
               co_return (co_await d.createItemWithId(u"local-1"_s, payload())).id;
           })
        << u"POST"_s << u"/api/catalog/items"_s << payloadText.chopped(1) + R"(,"id":"local-1"})"
        << u"srv-1"_s;
    // The null for "tags" must reach the server, and 3.0 must not shrink to 3. The keys stand in
    // the order given, not sorted. In the path, # becomes %23, as it would otherwise begin a
    // fragment.
    QTest::newRow("updateItem sends the changes unchanged")
        << Operation([](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
               co_return (
                   co_await d.updateItem(u"x#1"_s,
                       Json { { "name", "Новое" }, { "basePrice", 3.0 }, { "tags", nullptr } }))
                   .id;
           })
        << u"PUT"_s << u"/api/catalog/items/x%231"_s
        << R"({"name":"Новое","basePrice":3.0,"tags":null})"_ba << u"srv-1"_s;
    // Letters outside ASCII are encoded by their UTF-8 bytes: п is D0 BF, so two of them give
    // %D0%BF%D0%BF.
    QTest::newRow("deleteItem") << Operation(
        [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
            co_await d.deleteItem(u"пп"_s);
            co_return u"done"_s;
        }) << u"DELETE"_s << u"/api/catalog/items/%D0%BF%D0%BF"_s
                                << QByteArray() << u"done"_s;
    // The captured group lives in the lambda object and not in the coroutine's frame, so the
    // Operation has to outlive the running task. sendsCalls() sees to that by holding it in a
    // local variable.
    QTest::newRow("createGroup")
        << Operation([group](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
               co_return (co_await d.createGroup(group)).toString();
           })
        << u"POST"_s << u"/api/catalog/groups"_s << jsonDump(group.toJson())
        << u"CatalogGroup(id: srv-g, name: Ограды, icon: null, description: null, "
           "parentGroupId: null, coverUri: null, sortOrder: 3, deleted: false, count: 0)"_s;
    QTest::newRow("updateGroup") << Operation(
        [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
            co_return (co_await d.updateGroup(u"g/1"_s, Json { { "sortOrder", 4 } })).id;
        }) << u"PUT"_s << u"/api/catalog/groups/g%2F1"_s
                                 << R"({"sortOrder":4})"_ba << u"srv-g"_s;
    QTest::newRow("deleteGroup") << Operation(
        [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
            co_await d.deleteGroup(u"g1"_s);
            co_return u"done"_s;
        }) << u"DELETE"_s << u"/api/catalog/groups/g1"_s
                                 << QByteArray() << u"done"_s;
}

// Routes are set up for more verbs and paths than a row needs. A call with the wrong verb or path
// thus still gets an answer, and the mistake shows in the comparison of method and path.
void TestCatalogBackendDatasource::sendsCalls()
{
    QFETCH(Operation, operation);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    const Json item = itemJson(u"srv-1"_s, u"PM-1"_s);
    const Json group = Json { { "id", "srv-g" }, { "name", "Ограды" }, { "sortOrder", 3 } };
    const QRegularExpression itemPaths(u"/api/catalog/items(/.+)?"_s);
    const QRegularExpression groupPaths(u"/api/catalog/groups(/.+)?"_s);
    for (const QString &verb : { u"GET"_s, u"POST"_s, u"PUT"_s }) {
        // A created item is answered with 201 and the other calls with 200; the datasource has to
        // accept both as success.
        m_backend->on(verb, itemPaths, FakeReply::json(item, verb == u"POST" ? 201 : 200));
        m_backend->on(verb, groupPaths, FakeReply::json(group));
    }
    // Deletions are answered with no body at all, so the datasource must not try to read JSON from
    // them.
    m_backend->on(u"DELETE"_s, itemPaths, FakeReply::empty(204));
    m_backend->on(u"DELETE"_s, groupPaths, FakeReply::empty(204));

    QCOMPARE(runTask(operation(*m_datasource)), result);

    const auto requests = m_backend->requests();
    // Exactly one request: a create or update must not fetch the item again afterwards.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, method);
    QCOMPARE(requests[0].path, path);
    // The received body is parsed and written out again before the comparison, so spacing does not
    // matter but key order and number form do. For rows without a body nothing is parsed, as there
    // is no JSON to read.
    QCOMPARE(body.isEmpty() ? QByteArray() : jsonDump(requests[0].json()), body);
}

// The three groups cover an id that is absent, null and present. In the first two cases the name
// takes its place, and a missing count becomes 0.
void TestCatalogBackendDatasource::readsGroupSummaries()
{
    m_backend->on(u"GET"_s, "/api/catalog/groups",
        FakeReply::json(Json::array({ Json { { "name", "Памятники" }, { "count", 3 } },
            Json { { "id", nullptr }, { "name", "B" }, { "icon", "x" }, { "sortOrder", 5 } },
            Json { { "id", "g3" }, { "name", "C" }, { "deleted", true },
                { "coverUri", "c.png" } } })));

    QStringList texts;
    for (const CatalogGroup &group : runTask(m_datasource->getGroups()))
        texts.append(group.toString());

    // Only id, name and count are read from a list answer.
    QCOMPARE(texts,
        QStringList({ u"CatalogGroup(id: Памятники, name: Памятники, icon: null, "
                      "description: null, parentGroupId: null, coverUri: null, sortOrder: 0, "
                      "deleted: false, count: 3)"_s,
            u"CatalogGroup(id: B, name: B, icon: null, description: null, parentGroupId: null, "
            "coverUri: null, sortOrder: 0, deleted: false, count: 0)"_s,
            u"CatalogGroup(id: g3, name: C, icon: null, description: null, parentGroupId: null, "
            "coverUri: null, sortOrder: 0, deleted: false, count: 0)"_s }));
}

// Each row gives one reply and the failure it must turn into. Error replies keep their status and
// text; a wrong outer shape becomes a BackendApiException too, while wrong contents surface as
// TypeError or FormatException.
void TestCatalogBackendDatasource::passesFailuresOn_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("failure");

    // The returned text only satisfies the Operation type. If the call does not throw, failureOf()
    // reports "no failure" and the row fails.
    const Operation getItems = [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
        co_await d.getItems(20);
        co_return QString();
    };
    const Operation getItem = [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
        co_await d.getItem(u"i1"_s);
        co_return QString();
    };
    const Operation getGroups = [](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
        co_await d.getGroups();
        co_return QString();
    };
    // Two ways to spoil the same field: an absent date is expected to give a TypeError, a text
    // that is no date a FormatException.
    Json noCreatedAt = itemJson(u"i1"_s, u"A"_s);
    noCreatedAt.erase("createdAt");
    Json badCreatedAt = itemJson(u"i1"_s, u"A"_s);
    badCreatedAt["createdAt"] = "last Tuesday";

    QTest::newRow("getItem 404") << FakeReply::text("no such item", 404) << getItem
                                 << u"BackendApiException(404): no such item"_s;
    QTest::newRow("createItem 409") << FakeReply::text("duplicate code",
        409) << Operation([](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
        co_await d.createItem(payload());
        co_return QString();
    }) << u"BackendApiException(409): duplicate code"_s;
    QTest::newRow("deleteItem 500") << FakeReply::text(
        "boom", 500) << Operation([](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
        co_await d.deleteItem(u"i1"_s);
        co_return QString();
    }) << u"BackendApiException(500): boom"_s;
    // The 500 does not come from the server here. The reply is ordinary JSON with an array where
    // an object is expected, and the failure is raised while reading it.
    QTest::newRow("item page not an object")
        << FakeReply::json(Json::array()) << getItems
        << u"BackendApiException(500): Backend response is not an object"_s;
    QTest::newRow("groups not a list")
        << FakeReply::json(Json::object()) << getGroups
        << u"BackendApiException(500): Backend response is not a list"_s;
    // The outer shape is right this time, so the failure comes from reading the element and is of
    // another type than in the rows above.
    QTest::newRow("item element not an object")
        << FakeReply::json(page(Json::array({ 1 }))) << getItems << u"TypeError"_s;
    // A number written as text is refused, not converted.
    QTest::newRow("total a text") << FakeReply::json(
        Json { { "items", Json::array() }, { "total", "3" } })
                                  << getItems << u"TypeError"_s;
    QTest::newRow("item without createdAt")
        << FakeReply::json(page(Json::array({ noCreatedAt }))) << getItems << u"TypeError"_s;
    QTest::newRow("item with a bad createdAt")
        << FakeReply::json(badCreatedAt) << getItem << u"FormatException"_s;
    // The name is required because it stands in for a missing id; the reverse, a name without an
    // id, is fine, as readsGroupSummaries() shows.
    QTest::newRow("group without name")
        << FakeReply::json(Json::array({ Json { { "id", "g" } } })) << getGroups << u"TypeError"_s;
    QTest::newRow("updated group without name") << FakeReply::json(Json {
        { "id", "g" } }) << Operation([](CatalogBackendDatasource &d) -> QCoro::Task<QString> {
        co_await d.updateGroup(u"g"_s, Json::object());
        co_return QString();
    }) << u"TypeError"_s;
}

void TestCatalogBackendDatasource::passesFailuresOn()
{
    QFETCH(FakeReply, reply);
    QFETCH(Operation, operation);
    // One reply for any verb and path, so the rows need not say which request their operation
    // sends.
    m_backend->on(u"*"_s, anyPath, reply);

    // QTEST compares with the named column of the current row, which is why "failure" is not
    // fetched above.
    QTEST(failureOf([&] { runTask(operation(*m_datasource)); }), "failure");
    QCOMPARE(m_backend->requestCount(), 1); // no retry
}

void TestCatalogBackendDatasource::variantSiblingsFilterAndSort()
{
    // Codes match without regard to case, so abc-1-1 belongs to ABC-1, and so does the code ABC-1
    // itself. Left out are the inactive ABC-1-2, the other family ABC-2-1, ABC-10-1, which merely
    // begins with the same characters, and XABC-1-1, which has the family only in its middle.
    Json items = Json::array({ itemJson(u"1"_s, u"abc-1-1"_s), itemJson(u"2"_s, u"ABC-1-3"_s),
        itemJson(u"3"_s, u"ABC-1-2"_s, false), itemJson(u"4"_s, u"ABC-2-1"_s),
        itemJson(u"5"_s, u"ABC-1"_s), itemJson(u"6"_s, u"ABC-10-1"_s),
        itemJson(u"7"_s, u"XABC-1-1"_s) });
    // Rows past the 50th are not considered, even when they belong to the family.
    for (int i = 0; i < 43; ++i)
        items.push_back(itemJson(u"f%1"_s.arg(i), u"Z-%1"_s.arg(i)));
    // Seven items and 43 fillers make 50, so this is the 51st row. Its code would pass the filter
    // and would sort right after ABC-1, so it would show in the result if it were considered.
    items.push_back(itemJson(u"late"_s, u"ABC-1-0"_s));
    m_backend->on(u"GET"_s, "/api/catalog/items", FakeReply::json(page(items)));

    // Sorting, unlike matching, does heed case: capitals come before small letters, which puts
    // ABC-1-3 ahead of abc-1-1. Without regard to case the two would change places.
    QCOMPARE(
        codesOf(siblings(u"ABC-1"_s)), QStringList({ u"ABC-1"_s, u"ABC-1-3"_s, u"abc-1-1"_s }));

    const auto requests = m_backend->requests();
    QCOMPARE(requests.size(), 1);
    // The server is asked for 50 rows by popularity, so the order by code seen above must come
    // from the datasource.
    QCOMPARE(requests[0].query,
        QueryPairs({ { u"productFamily"_s, u"ABC-1"_s }, { u"sortBy"_s, u"popular"_s },
            { u"page"_s, u"1"_s }, { u"pageSize"_s, u"50"_s } }));
}

// An empty code belongs to no family and must be answered at once, without a request that would
// have no family to filter by.
void TestCatalogBackendDatasource::variantSiblingsOfEmptyCodeAskNothing()
{
    QVERIFY(siblings(QString()).isEmpty());
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestCatalogBackendDatasource::variantSiblingsShareOneRequestFor45Seconds()
{
    // The gate holds the reply back, which keeps the first request running until the second caller
    // has joined it.
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(u"GET"_s, "/api/catalog/items",
        FakeReply::json(page(Json::array({ itemJson(u"1"_s, u"F-1-1"_s) }))).heldBy(gate));

    // Two callers while the request still runs.
    auto first = m_datasource->getVariantSiblings(u"F-1"_s);
    auto second = m_datasource->getVariantSiblings(u"F-1"_s);
    // The request has to have arrived before the gate opens, or the test would not prove that both
    // callers met while it was under way.
    QVERIFY(m_backend->waitForRequests(1));
    gate->open();
    QCOMPARE(codesOf(runTask(std::move(first))), QStringList { u"F-1-1"_s });
    QCOMPARE(codesOf(runTask(std::move(second))), QStringList { u"F-1-1"_s });

    m_clock->advance(10s);
    QCOMPARE(codesOf(siblings(u"F-1"_s)), QStringList { u"F-1-1"_s });
    // 10 s and 34.999 s make 44.999 s, one millisecond short of the limit, so the kept answer
    // still serves. The next step lands on 45 s exactly, where it no longer does.
    m_clock->advance(34999ms);
    siblings(u"F-1"_s);
    QCOMPARE(m_backend->requestCount(), 1);

    m_clock->advance(1ms); // 45 s after the request started
    QCOMPARE(codesOf(siblings(u"F-1"_s)), QStringList { u"F-1-1"_s });
    QCOMPARE(m_backend->requestCount(), 2);
}

// The two spellings give the same siblings, since matching ignores case, but each is kept under
// its own key and costs its own request. The repeated call for the lower-case code shows that this
// one is kept as well.
void TestCatalogBackendDatasource::variantSiblingsKeyedByExactCode()
{
    m_backend->on(u"GET"_s, "/api/catalog/items",
        FakeReply::json(page(Json::array({ itemJson(u"1"_s, u"ABC-1-1"_s) }))));

    QCOMPARE(codesOf(siblings(u"ABC-1"_s)), QStringList { u"ABC-1-1"_s });
    QCOMPARE(codesOf(siblings(u"abc-1"_s)), QStringList { u"ABC-1-1"_s });
    QCOMPARE(m_backend->requestCount(), 2);
    siblings(u"abc-1"_s);
    QCOMPARE(m_backend->requestCount(), 2);
}

// Empty results count as kept too, which makes plain empty pages enough here. After 65 families,
// F-0 is gone and F-1 to F-64 remain.
void TestCatalogBackendDatasource::variantSiblingsKeepAtMost64Families()
{
    m_backend->on(u"GET"_s, "/api/catalog/items", FakeReply::json(page(Json::array())));
    auto family = [](int i) { return u"F-%1"_s.arg(i); };
    for (int i = 0; i < 65; ++i)
        siblings(family(i));
    QCOMPARE(m_backend->requestCount(), 65);

    siblings(family(64)); // still kept
    QCOMPARE(m_backend->requestCount(), 65);
    siblings(family(0)); // the first one asked for was dropped...
    QCOMPARE(m_backend->requestCount(), 66);
    siblings(family(1)); // ...and storing it again dropped the next oldest
    QCOMPARE(m_backend->requestCount(), 67);
    // Storing F-1 again pushed out F-2, so F-3 is the oldest one still held and needs no request.
    siblings(family(3));
    QCOMPARE(m_backend->requestCount(), 67);
}

void TestCatalogBackendDatasource::variantSiblingsForgetFailedRequests()
{
    // The replies are handed out in order: the first request fails, the second succeeds.
    m_backend->onSequence(u"GET"_s, "/api/catalog/items",
        { FakeReply::text("unavailable", 503),
            FakeReply::json(page(Json::array({ itemJson(u"1"_s, u"F-1-1"_s) }))) });

    // Were the failed request kept like a successful one, the next call would report the same 503
    // instead of asking again.
    QCOMPARE(failureOf([&] { siblings(u"F-1"_s); }), u"BackendApiException(503): unavailable"_s);
    QCOMPARE(codesOf(siblings(u"F-1"_s)), QStringList { u"F-1-1"_s });
    // The success, on the other hand, is kept, so the count stays at two.
    siblings(u"F-1"_s);
    QCOMPARE(m_backend->requestCount(), 2);
}

// A started request must not depend on the datasource object any more: whatever it needs to read
// the answer and finish has to be held by the task itself or be shared with it.
void TestCatalogBackendDatasource::variantSiblingsOutliveDatasource()
{
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(u"GET"_s, "/api/catalog/items",
        FakeReply::json(page(Json::array({ itemJson(u"1"_s, u"F-1-1"_s) }))).heldBy(gate));

    auto pending = m_datasource->getVariantSiblings(u"F-1"_s);
    QVERIFY(m_backend->waitForRequests(1));
    m_datasource.reset(); // e.g. rebuilt for another tenant while a screen still waits
    // Opened only after the reset, so the answer is sure to arrive when the datasource no longer
    // exists.
    gate->open();
    QCOMPARE(codesOf(runTask(std::move(pending))), QStringList { u"F-1-1"_s });
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogBackendDatasource)
} // namespace tst_catalog_backend_datasource
#include "tst_catalog_backend_datasource.moc"
