/*
 * Runs an inventory datasource against a fake HTTP backend and pins both the requests it sends and
 * the way it reads the answers. A test scripts the replies first, then runs datasource calls to
 * completion, then compares the returned rows, the thrown error or the requests the backend
 * recorded. Paging and conflict handling are table driven: a function ending in _data lists the
 * replies with their outcome, and its partner plays one row at a time. The fixture supplies the
 * backend and client, which are set up afresh around every row, so request counts start from zero.
 */
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/container.h"
#include "features/inventory/data/inventory_backend_datasource.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/domain/inventory_errors.h"
#include "features/inventory/domain/material_ledger.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/run_task.h"

#include <QtTest>

#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_inventory_datasource {

namespace {

const QString token = u"access-1"_s;
const QString movesPath = u"/api/inventory/moves"_s;
const QString batchPath = u"/api/inventory/moves/batch"_s;

// Gathers the rows into one value so a whole result can be compared as a single text. A text
// comparison is strict about number form: 3 and 3.0 differ.
Json asArray(const QList<Json> &list)
{
    // Starting from an explicit array keeps an empty list as [] instead of null.
    Json array = Json::array();
    for (const Json &element : list)
        array.push_back(element);
    return array;
}

// The rows differ by id alone, which is all the paging test compares. A numeric quantity and
// RESERVE pass through the move reader unchanged.
Json move(int n)
{
    return Json { { "id", "mv" + std::to_string(n) }, { "qty", 1 }, { "type", "RESERVE" } };
}

// count moves numbered from first.
Json moves(int first, int count)
{
    Json list = Json::array();
    for (int n = first; n < first + count; ++n)
        list.push_back(move(n));
    return list;
}

// Puts the paging fields beside "items" at the top level: two moves with { "total", 3 } become
// {"items":[…],"total":3}. With the default argument the answer has no paging fields at all, a
// case the walk has to judge by page size.
Json page(Json items, Json paging = Json::object())
{
    Json answer { { "items", std::move(items) } };
    for (const auto &[key, value] : paging.items())
        answer[key] = value;
    return answer;
}

// Must number and prefix ids exactly as move() does, since its lists are the expected result for
// moves() with the same arguments: (0, 499) covers mv0 to mv498.
QStringList moveIds(int first, int count)
{
    QStringList ids;
    for (int n = first; n < first + count; ++n)
        ids.append(u"mv"_s + QString::number(n));
    return ids;
}

using Replies = QList<Json>;

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there to
// run. A slot named like another plus _data feeds that other one its rows.
class TestInventoryDatasource : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyInputSendsNothing();
    void commaInNoteRefusedBeforeRequest();
    void movesQueryAndRows();
    void movesPaging_data();
    void movesPaging();
    void batchBody();
    void batchAnswerKeepsObjects();
    void batchConflicts_data();
    void batchConflicts();
    void materials();
    void materialsMustBeListOfObjects();
    void materialIdEncodedInPath();
    void providerUsesCurrentClient();

private:
    // Rebuilt in init() and dropped in cleanup(), so nothing the datasource might remember passes
    // from one test or data row to the next.
    std::unique_ptr<InventoryBackendDatasource> m_datasource;
};

// Runs before every test function and every data row. The fixture has to be open first because the
// datasource is built on its client.
void TestInventoryDatasource::init()
{
    QVERIFY(openBackendAndDatabase(token));
    m_datasource = std::make_unique<InventoryBackendDatasource>(m_client);
}

void TestInventoryDatasource::cleanup()
{
    // The backend may be absent if init() stopped early, hence the null check. Comparing with an
    // empty list makes a test fail for a request it did not script, even when its own checks
    // passed.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // The datasource was built from the fixture's client, so it goes before the fixture is closed.
    m_datasource.reset();
    closeBackendAndDatabase();
}

// An empty list is answered locally with an empty result, for reading and for writing alike. No
// reply is scripted here, and the zero count proves the backend was not contacted.
void TestInventoryDatasource::emptyInputSendsNothing()
{
    QVERIFY(runTask(m_datasource->listMovesByNotes({})).isEmpty());
    QVERIFY(runTask(m_datasource->createInventoryMoves({})).isEmpty());
    QCOMPARE(m_backend->requestCount(), 0);
}

// Notes travel joined by commas in one query parameter, so a note for order "12,5" would read as
// two notes on the other side. The call throws before sending anything.
void TestInventoryDatasource::commaInNoteRefusedBeforeRequest()
{
    QVERIFY_THROWS_EXCEPTION(ArgumentError,
        runTask(m_datasource->listMovesByNotes(orderLedgerNotes(u"12,5"_s))));
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestInventoryDatasource::movesQueryAndRows()
{
    // Each row exercises one reading rule: "2.5" and " 4 " are parsed as numbers, "abc" and null
    // become 0.0, and the bare string is dropped. UNRESERVE turns into RELEASE and ADJUSTMENT into
    // ADJUST. There are no paging fields and far fewer than 500 entries, so one request is enough.
    m_backend->on(u"GET"_s, movesPath,
        FakeReply::json(Json { { "items",
            Json::array({
                Json { { "id", "a" }, { "qty", "2.5" }, { "type", "UNRESERVE" }, { "notes", "n" } },
                Json { { "type", "ADJUSTMENT" }, { "qty", " 4 " }, { "id", "b" } },
                Json { { "id", "c" }, { "qty", "abc" }, { "type", "IN" } },
                Json { { "id", "d" }, { "qty", 3 } },
                "not a move",
                Json { { "id", "e" }, { "qty", nullptr }, { "type", "OUT" } },
                Json { { "id", "f" }, { "qty", 1.25 }, { "type", "RESERVE" } },
            }) } }));

    const QStringList notes = orderLedgerNotes(u"17"_s);
    const QList<Json> rows = runTask(m_datasource->listMovesByNotes(notes));

    // Rows keep the server's order and their extra fields. Row d shows two finer points: a
    // quantity that is already a number stays 3 rather than 3.0, and a missing type is added as
    // null.
    const Json expected = Json::array({
        Json { { "id", "a" }, { "qty", 2.5 }, { "type", "RELEASE" }, { "notes", "n" } },
        Json { { "type", "ADJUST" }, { "qty", 4.0 }, { "id", "b" } },
        Json { { "id", "c" }, { "qty", 0.0 }, { "type", "IN" } },
        Json { { "id", "d" }, { "qty", 3 }, { "type", nullptr } },
        Json { { "id", "e" }, { "qty", 0.0 }, { "type", "OUT" } },
        Json { { "id", "f" }, { "qty", 1.25 }, { "type", "RESERVE" } },
    });
    QCOMPARE(jsonDumpString(asArray(rows)), jsonDumpString(expected));

    const QList<RecordedRequest> sent = m_backend->requests(u"GET"_s, movesPath);
    QCOMPARE(sent.size(), 1);
    // The first request carries no "page" parameter; the page size is always stated.
    const QList<QPair<QString, QString>> query { { u"notes"_s, notes.join(u',') },
        { u"pageSize"_s, u"500"_s } };
    QCOMPARE(sent[0].query, query);
}

void TestInventoryDatasource::movesPaging_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QStringList>("expectedIds");
    QTest::addColumn<QStringList>("pagesAsked"); // the "page" of each request, "-" for none
    // When true, the call must throw FormatException, and expectedIds is left empty because it is
    // not compared.
    QTest::addColumn<bool>("fails");

    QTest::newRow("pages reported")
        << Replies { page(moves(0, 2), { { "page", 1 }, { "pages", 3 } }),
               page(moves(2, 1), { { "page", 2 }, { "pages", 3 } }),
               page(moves(3, 1), { { "page", 3 }, { "pages", 3 } }) }
        << QStringList { u"mv0"_s, u"mv1"_s, u"mv2"_s, u"mv3"_s }
        << QStringList { u"-"_s, u"2"_s, u"3"_s } << false;
    // After page one 2 of 3 rows are read, so page 2 is asked for; its single row makes 3 and the
    // walk stops.
    QTest::newRow("total reported")
        << Replies { page(moves(0, 2), { { "total", 3 } }), page(moves(2, 1), { { "total", 3 } }) }
        << QStringList { u"mv0"_s, u"mv1"_s, u"mv2"_s } << QStringList { u"-"_s, u"2"_s }
        << false;
    // 499 rows are fewer than the 500 requested, which marks the last page even without paging
    // fields.
    QTest::newRow("short page without paging")
        << Replies { page(moves(0, 499)) } << moveIds(0, 499) << QStringList { u"-"_s } << false;
    // Exactly 500 rows without paging fields could be everything or just the first part. The call
    // fails rather than return a ledger that may be cut short.
    QTest::newRow("full page without paging is unreadable")
        << Replies { page(moves(0, 500)) } << QStringList {} << QStringList { u"-"_s } << true;
    // Page 2 of a reported 3 is empty, so rows are missing. The row already read is not returned
    // as a partial result.
    QTest::newRow("empty page before the reported end")
        << Replies { page(moves(0, 1), { { "pages", 3 } }), page(Json::array(), { { "pages", 3 } }) }
        << QStringList {} << QStringList { u"-"_s, u"2"_s } << true;
    // Only 2 of 5 reported rows arrived before an empty page, which is an error for the same
    // reason.
    QTest::newRow("rows missing from the reported total")
        << Replies { page(moves(0, 2), { { "total", 5 } }), page(Json::array(), { { "total", 5 } }) }
        << QStringList {} << QStringList { u"-"_s, u"2"_s } << true;
    // A missing list is fatal from the second page on, whereas on the first answer it counts as no
    // rows, as the last case shows.
    QTest::newRow("later page without a list")
        << Replies { page(moves(0, 1), { { "pages", 2 } }), Json { { "pages", 2 } } }
        << QStringList {} << QStringList { u"-"_s, u"2"_s } << true;
    // Page 2 was asked for but the answer calls itself page 1. That mismatch fails; the repeats
    // below carry no "page" field and end the walk quietly.
    QTest::newRow("server ignoring the page asked")
        << Replies { page(moves(0, 1), { { "page", 1 }, { "pages", 2 } }),
               page(moves(0, 1), { { "page", 1 }, { "pages", 2 } }) }
        << QStringList {} << QStringList { u"-"_s, u"2"_s } << true;
    // A later page of rows already read ends the walk; a row is never counted twice.
    QTest::newRow("second page repeating the first, pages reported")
        << Replies { page(moves(0, 2), { { "pages", 3 } }), page(moves(0, 2), { { "pages", 3 } }) }
        << moveIds(0, 2) << QStringList { u"-"_s, u"2"_s } << false;
    // Two of the reported 4 rows are never seen, yet this succeeds: a page holding nothing but
    // known rows ends the walk, while an empty page at the same point would fail.
    QTest::newRow("second page repeating the first, total reported")
        << Replies { page(moves(0, 2), { { "total", 4 } }), page(moves(0, 2), { { "total", 4 } }) }
        << moveIds(0, 2) << QStringList { u"-"_s, u"2"_s } << false;
    // Progress towards the total counts distinct ids. After page two that is 3 (mv0, mv1, mv2), so
    // page 3 is still fetched; counting raw rows would give 2 + 2 = 4 and lose mv3.
    QTest::newRow("page partly repeating: repeats skipped, the walk goes on")
        << Replies { page(moves(0, 2), { { "total", 4 } }),
               page(Json::array({ move(1), move(2) }), { { "total", 4 } }),
               page(moves(3, 1), { { "total", 4 } }) }
        << moveIds(0, 4) << QStringList { u"-"_s, u"2"_s, u"3"_s } << false;
    QTest::newRow("a row twice on one page counts once")
        << Replies { page(Json::array({ move(0), move(1), move(0) })) } << moveIds(0, 2)
        << QStringList { u"-"_s } << false;
    // "items" is an object here, not a list. The result is empty and the 4 reported pages are not
    // followed.
    QTest::newRow("first answer without a list is empty")
        << Replies { Json { { "items", Json::object() }, { "pages", 4 } } } << QStringList {}
        << QStringList { u"-"_s } << false;
}

void TestInventoryDatasource::movesPaging()
{
    QFETCH(Replies, replies);
    QFETCH(QStringList, expectedIds);
    QFETCH(QStringList, pagesAsked);
    QFETCH(bool, fails);

    QList<FakeReply> fakeReplies;
    for (const Json &reply : replies)
        fakeReplies.append(FakeReply::json(reply));
    // Replies are handed out in order, whatever page is asked for, so a row can script a server
    // that misbehaves.
    m_backend->onSequence(u"GET"_s, movesPath, fakeReplies);

    const QStringList notes { reserveNoteFor(u"17"_s) };
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(m_datasource->listMovesByNotes(notes)));
    } else {
        QStringList ids;
        for (const Json &row : runTask(m_datasource->listMovesByNotes(notes)))
            ids.append(asString(row["id"]));
        QCOMPARE(ids, expectedIds);
    }
    // Checked for failing rows too: the walk must stop at the expected request, and every request
    // must repeat the same note and page size.
    QStringList asked;
    for (const RecordedRequest &request : m_backend->requests(u"GET"_s, movesPath)) {
        QCOMPARE(request.queryValue(u"notes"_s), std::optional(notes[0]));
        QCOMPARE(request.queryValue(u"pageSize"_s), std::optional(u"500"_s));
        asked.append(request.queryValue(u"page"_s).value_or(u"-"_s));
    }
    QCOMPARE(asked, pagesAsked);
}

void TestInventoryDatasource::batchBody()
{
    m_backend->on(u"POST"_s, batchPath, FakeReply::json(Json { { "items", Json::array() } }));

    // The moves cover the translation to server types: RELEASE becomes UNRESERVE, WRITE_OFF and
    // OUT become OUT, RETURN and IN become IN, ADJUST becomes ADJUSTMENT. The release of -3 goes
    // out as 3.0, and -0.0 loses its sign.
    const QList<InventoryMoveRequest> requests {
        { u"m1"_s, u"RELEASE"_s, -3, u"t1"_s, consumptionReleaseNoteFor(u"17"_s), std::nullopt },
        { u"m2"_s, u"WRITE_OFF"_s, 1.5, std::nullopt, std::nullopt, std::nullopt },
        { u"m3"_s, u"RESERVE"_s, 0.31500000000000006, std::nullopt, reserveNoteFor(u"17"_s),
            ReserveGuard { 2, u"17"_s } },
        { u"m4"_s, u"ADJUST"_s, -0.0, std::nullopt, std::nullopt, std::nullopt },
        { u"m5"_s, u"RETURN"_s, 2, std::nullopt, std::nullopt, std::nullopt },
        { u"m6"_s, u"OUT"_s, 1, u"t2"_s, consumptionNoteFor(u"17"_s), std::nullopt },
        { u"m7"_s, u"IN"_s, 4, std::nullopt, std::nullopt, std::nullopt },
    };
    runTask(m_datasource->createInventoryMoves(requests));

    const QList<RecordedRequest> sent = m_backend->requests(u"POST"_s, batchPath);
    QCOMPARE(sent.size(), 1);
    // The body is compared as exact text, so field order and number form matter: whole quantities
    // are written as 3.0 and 0.31500000000000006 keeps all its digits. An absent task id is left
    // out, while absent notes are sent as null. The guard for order 17 expands into the expected
    // amount plus two notes, the reserve one and the cancellation one.
    const QByteArray expected = R"({"moves":[)"
        R"({"materialId":"m1","type":"UNRESERVE","qty":3.0,"taskId":"t1","warehouse":"MAIN","notes":"Снятие резерва по заказу 17"},)"
        R"({"materialId":"m2","type":"OUT","qty":1.5,"warehouse":"MAIN","notes":null},)"
        R"({"materialId":"m3","type":"RESERVE","qty":0.31500000000000006,"warehouse":"MAIN","notes":"Резерв под заказ 17",)"
        R"("reserveGuard":{"expected":2.0,"notes":["Резерв под заказ 17","Отмена заказа 17 — резерв снят"]}},)"
        R"({"materialId":"m4","type":"ADJUSTMENT","qty":0.0,"warehouse":"MAIN","notes":null},)"
        R"({"materialId":"m5","type":"IN","qty":2.0,"warehouse":"MAIN","notes":null},)"
        R"({"materialId":"m6","type":"OUT","qty":1.0,"taskId":"t2","warehouse":"MAIN","notes":"Расход по заказу 17"},)"
        R"({"materialId":"m7","type":"IN","qty":4.0,"warehouse":"MAIN","notes":null}]})";
    QCOMPARE(QString::fromUtf8(sent[0].body), QString::fromUtf8(expected));

    // A quantity JSON cannot carry is refused before anything is sent.
    QVERIFY_THROWS_EXCEPTION(ArgumentError,
        runTask(m_datasource->createInventoryMoves({ { u"m1"_s, u"OUT"_s,
            std::numeric_limits<double>::quiet_NaN(), {}, {}, {} } })));
    // Still the one request from the first call, so the NaN batch never left.
    QCOMPARE(m_backend->requests(u"POST"_s, batchPath).size(), 1);
}

void TestInventoryDatasource::batchAnswerKeepsObjects()
{
    // In the first answer the bare 5 is dropped and both objects stay. The second has its rows
    // under "moves" instead of "items", and they are not picked up.
    m_backend->onSequence(u"POST"_s, batchPath,
        { FakeReply::json(Json { { "items",
              Json::array({ Json { { "id", "x" }, { "type", "UNRESERVE" } }, 5,
                  Json { { "id", "y" } } }) } }),
            FakeReply::json(Json { { "moves", Json::array({ Json { { "id", "z" } } }) } }) });
    const QList<InventoryMoveRequest> one { { u"m1"_s, u"IN"_s, 1, {}, {}, {} } };

    // Rows come back as the server wrote them: only the ledger reader maps types.
    QCOMPARE(jsonDumpString(asArray(runTask(m_datasource->createInventoryMoves(one)))),
        uR"([{"id":"x","type":"UNRESERVE"},{"id":"y"}])"_s);
    QVERIFY(runTask(m_datasource->createInventoryMoves(one)).isEmpty());
}

void TestInventoryDatasource::batchConflicts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // "race" or "shortage" with the fields joined by "|" then the message, or "api".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    // The details may sit inside "message" or at the top level. The expected text ends with the
    // full error message, so its wording is pinned as well.
    QTest::newRow("race nested in message")
        << 409
        << QByteArray(R"({"statusCode":409,"message":{"code":"RESERVE_RACE","materialId":"m1","marked":4,"expected":5}})")
        << u"race"_s
        << u"m1|4.0|5.0|Резерв m1 уже изменён с другого устройства (на складе 4.0, ожидалось 5.0)"_s;
    // Numbers sent as text are parsed without losing digits, and the unreadable "x" falls back to
    // 0.0.
    QTest::newRow("race flat, numbers as text, exact reals")
        << 409
        << QByteArray(R"({"code":"RESERVE_RACE","materialId":"m2","marked":"0.30000000000000004","expected":"x"})")
        << u"race"_s
        << u"m2|0.30000000000000004|0.0|Резерв m2 уже изменён с другого устройства (на складе 0.30000000000000004, ожидалось 0.0)"_s;
    // A null outer code counts as absent, so the nested object is used. It has no materialId,
    // which leaves the id empty and two adjacent spaces in the message.
    QTest::newRow("race with null code takes the inner body")
        << 409
        << QByteArray(R"({"code":null,"message":{"code":"RESERVE_RACE","marked":2.5,"expected":1}})")
        << u"race"_s
        << u"|2.5|1.0|Резерв  уже изменён с другого устройства (на складе 2.5, ожидалось 1.0)"_s;
    // With no "field" in the answer the shortage is reported against "available".
    QTest::newRow("shortage without field")
        << 409
        << QByteArray(R"({"code":"INSUFFICIENT_STOCK","materialId":"m3","current":"1.5","requested":2})")
        << u"shortage"_s
        << u"m3|available|1.5|2.0|Недостаточно на складе (m3): available=1.5, требуется=2.0"_s;
    QTest::newRow("shortage nested with field")
        << 409
        << QByteArray(R"({"message":{"code":"INSUFFICIENT_STOCK","materialId":"m4","field":"reserved","current":0,"requested":"3"}})")
        << u"shortage"_s
        << u"m4|reserved|0.0|3.0|Недостаточно на складе (m4): reserved=0.0, требуется=3.0"_s;
    QTest::newRow("other code") << 409 << QByteArray(R"({"code":"LOCKED","materialId":"m1"})")
                                << u"api"_s << QString();
    // The outer code is not null, so the nested RESERVE_RACE is ignored and the plain API error is
    // raised.
    QTest::newRow("outer code wins over a nested one")
        << 409 << QByteArray(R"({"code":"OTHER","message":{"code":"RESERVE_RACE"}})") << u"api"_s
        << QString();
    QTest::newRow("not JSON") << 409 << QByteArray("Conflict") << u"api"_s << QString();
    QTest::newRow("JSON but no object")
        << 409 << QByteArray(R"(["RESERVE_RACE"])") << u"api"_s << QString();
    // The body alone is not enough: a RESERVE_RACE code with status 400 stays a plain API error.
    QTest::newRow("not a conflict")
        << 400 << QByteArray(R"({"code":"RESERVE_RACE","materialId":"m1"})") << u"api"_s
        << QString();
}

void TestInventoryDatasource::batchConflicts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, expected);

    // The content type claims JSON even for the row whose body is plain text, so that row tests a
    // body that fails to parse.
    m_backend->on(u"POST"_s, batchPath, FakeReply::text(body, status, "application/json"));
    const QList<InventoryMoveRequest> one { { u"m1"_s, u"RESERVE"_s, 1, {}, {},
        ReserveGuard { 0, u"17"_s } } };
    // Each handler first checks the kind, so an error of the wrong class fails the row instead of
    // passing unnoticed. The request always names m1 while some answers name m2, m3 or m4, which
    // shows that the error details come from the answer.
    try {
        runTask(m_datasource->createInventoryMoves(one));
        QFAIL("the batch was not refused");
    } catch (const ReserveRaceError &error) {
        QCOMPARE(kind, u"race"_s);
        QCOMPARE(QStringList({ error.materialId(), formatDouble(error.marked()),
                                 formatDouble(error.expected()), error.message() })
                     .join(u'|'),
            expected);
    } catch (const InsufficientStockError &error) {
        QCOMPARE(kind, u"shortage"_s);
        QCOMPARE(QStringList({ error.materialId(), error.field(), formatDouble(error.current()),
                                 formatDouble(error.requested()), error.message() })
                     .join(u'|'),
            expected);
    } catch (const BackendApiException &error) {
        // An unrecognised refusal must keep the status and the raw body unchanged; "expected" is
        // not used here.
        QCOMPARE(kind, u"api"_s);
        QCOMPARE(error.statusCode(), status);
        QCOMPARE(error.body(), QString::fromUtf8(body));
    }
}

void TestInventoryDatasource::materials()
{
    // Material rows are returned untouched, unlike moves: "1,5" stays text and the deleted entry
    // is not filtered out.
    const Json list = Json::array({ Json { { "id", "m1" }, { "available", "1,5" } },
        Json { { "id", "m2" }, { "deleted", true } } });
    m_backend->on(u"GET"_s, u"/api/inventory/materials"_s, FakeReply::json(list));

    const MaterialsListResult result = runTask(m_datasource->listMaterials());
    QCOMPARE(jsonDumpString(asArray(result.items)), jsonDumpString(list));
    const QList<RecordedRequest> sent = m_backend->requests(u"GET"_s, u"/api/inventory/materials"_s);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].rawQuery, QString());
}

void TestInventoryDatasource::materialsMustBeListOfObjects()
{
    // The first call receives an object wrapping a list, the second a real list with a string in
    // it. The two shapes fail with different error types.
    m_backend->onSequence(u"GET"_s, u"/api/inventory/materials"_s,
        { FakeReply::json(Json { { "items", Json::array() } }),
            FakeReply::json(Json::array({ Json::object(), "m2" })) });
    try {
        runTask(m_datasource->listMaterials());
        QFAIL("an object was taken for the list");
    } catch (const BackendApiException &error) {
        // The error text does not occur in the scripted answer; it is produced on the client side.
        QCOMPARE(error.statusCode(), 500);
        QCOMPARE(error.body(), u"Backend response is not a list"_s);
    }
    QVERIFY_THROWS_EXCEPTION(TypeError, runTask(m_datasource->listMaterials()));
}

void TestInventoryDatasource::materialIdEncodedInPath()
{
    const Json material { { "id", "a/b c" }, { "deleted", true } };
    // The pattern accepts any id, so the exact encoding is left to the path check below.
    m_backend->on(u"GET"_s, QRegularExpression(u"/api/inventory/materials/.+"_s),
        FakeReply::json(material));

    QCOMPARE(runTask(m_datasource->getMaterial(u"a/b c"_s)), material);
    // Encoding the slash as %2F keeps the id a single path segment instead of two.
    QCOMPARE(m_backend->requests().at(0).path, u"/api/inventory/materials/a%2Fb%20c"_s);
    // Percent-encoding leaves dots as they are, so ".." would still mean the parent path. It is
    // refused up front, and the count stays at 1.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(m_datasource->getMaterial(u".."_s)));
    QCOMPARE(m_backend->requestCount(), 1);
}

void TestInventoryDatasource::providerUsesCurrentClient()
{
    m_backend->on(u"GET"_s, u"/api/inventory/materials"_s, FakeReply::json(Json::array()));
    // Overriding the client provider is the only wiring done here. The request reaching this
    // backend shows that the datasource provider takes its client from the container.
    ProviderContainer container({ backendApiClientProvider.overrideWithValue(m_client) });

    const std::shared_ptr<InventoryRemoteDatasource> datasource =
        container.read(inventoryRemoteDatasourceProvider);
    QVERIFY(datasource);
    QVERIFY(runTask(datasource->listMaterials()).items.isEmpty());
    QCOMPARE(m_backend->requestCount(), 1);
}

LAPIDOR_TEST_GUILESS_MAIN(TestInventoryDatasource)
} // namespace tst_inventory_datasource
#include "tst_inventory_datasource.moc"
