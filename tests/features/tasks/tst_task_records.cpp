/*
 * Checks how tasks, stops on a route and planned work are read from JSON and written back, and the
 * rules for statuses, moved dates, calendar ranges and names. Many checks come in pairs: a _data
 * slot fills a table of rows, and the slot of the same name fetches one row, calls the function
 * under test and compares. JSON cases start from one of two sample documents, with a few keys
 * changed on a copy. The local zone is set once before the rows run, because expected days and
 * printed dates depend on it. No state passes from one slot to another.
 */
#include "features/tasks/data/production_backend_datasource.h"
#include "features/tasks/domain/order_task_planner.h"
#include "features/tasks/domain/route_point.h"
#include "features/tasks/domain/scheduler_days.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_guards.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "support/record_checks.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_task_records {

using ErrorCheck = std::function<void()>;

namespace {

// The type is ENGRAVING and not PRODUCTION, so a row of mapTask can tell a kept type from the
// filled-in one. The dates carry no fraction of a second, which lets the writer's added ".000"
// show. Rows remove or null one key at a time, so a new key here changes what they prove.
const QByteArray minimalTaskText
    = R"({"id":"t1","orderId":"o1","type":"ENGRAVING","stage":"PENDING","status":"PAUSED",)"
      R"("createdAt":"2024-05-01T09:00:00Z","updatedAt":"2024-05-02T09:00:00Z"})"_ba;

// Every key in the writer's order, none null; one local date, one with microseconds.
const QByteArray fullTaskText
    = R"({"id":"t2","orderId":"o1","orderNumber":"1024","customerId":"c1",)"
      R"("customerName":"Петрова Анна","type":"INSTALLATION","stage":"Монтаж",)"
      R"("status":"IN_PROGRESS","progress":40.5,"processId":"p1","processName":"Установка",)"
      R"("assigneeId":"u1","assigneeName":"Иван Петров","notes":"Установка по заказу 1024",)"
      R"("plannedDate":"2024-05-10T09:00:00.000","reschedules":[)"
      R"({"from":"2024-05-08T09:00:00.000Z","to":"2024-05-10T09:00:00.000Z",)"
      R"("at":"2024-05-07T12:30:00.000Z","byName":"Анна","reason":"клиент попросил"},)"
      R"({"from":"2024-05-10T09:00:00.000Z","to":null,"at":"2024-05-11T08:00:00.000Z",)"
      R"("byName":null,"reason":""}],)"
      R"("startedAt":"2024-05-09T08:00:00.000123Z","completedAt":"2024-05-12T18:00:00.000Z",)"
      R"("deleted":true,"createdAt":"2024-05-01T09:00:00.000Z",)"
      R"("updatedAt":"2024-05-12T18:00:00.000Z"})"_ba;

// Takes the document by value, so the caller's copy stays as it was and one base can serve many
// rows. A key the document lacks is added: the minimal task has no "progress", yet with(base,
// "progress", 40) gives it one.
Json with(Json json, const char *key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// Also works on its own copy. A removed key and a null one are different cases for the readers, so
// rows for null go through with() instead.
Json without(Json json, const char *key)
{
    json.erase(key);
    return json;
}

// Packs the expected error type and the read into one callable, since a table column cannot hold a
// type. The read is captured by copy because the row runs after the _data slot has returned. When
// the check fails, the macro returns from this lambda only, not from the slot that calls it, so
// nothing that relies on the check may follow the call there.
template <typename Error> ErrorCheck throws(std::function<void()> read)
{
    return [read] { QVERIFY_THROWS_EXCEPTION(Error, read()); };
}

std::optional<QString> noneIfMarked(const QString &text)
{
    return text == u"<none>"_s ? std::nullopt : std::optional<QString>(text);
}

// The fields of a stop as JSON, none as null and dates as epoch milliseconds, for comparing
// the keys a row cares about.
Json pointJson(const RoutePoint &point)
{
    const auto text = [](const std::optional<QString> &value) { return toJson(value); };
    return Json { { "taskId", point.taskId }, { "orderNumber", text(point.orderNumber) },
        { "customerName", text(point.customerName) }, { "cemetery", text(point.cemetery) },
        { "address", text(point.address) }, { "latitude", point.latitude },
        { "longitude", point.longitude },
        { "plannedDate",
            point.plannedDate ? Json(point.plannedDate->millisecondsSinceEpoch()) : Json() },
        { "status", point.status }, { "assigneeName", text(point.assigneeName) },
        { "assigneeId", text(point.assigneeId) } };
}

} // namespace

} // namespace tst_task_records
// The macro specialises a Qt template and must stand at global scope, which is why the namespace
// is closed above and opened again below. It has to come before the first use of ErrorCheck as a
// column type.
Q_DECLARE_METATYPE(tst_task_records::ErrorCheck)
namespace tst_task_records {

// QtTest finds the tests through the private slots: initTestCase runs first, and a slot X runs
// once for each row that X_data added. The pairing is by name alone, so renaming one half of a
// pair leaves the other without its table. The class has no data members; what a test needs comes
// from its row or from the constants above.
class TestTaskRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void minimalTaskReadsDefaultsAndWritesEveryKey();
    void fullTaskRoundTrips();
    void refusesUnreadableTasks_data();
    void refusesUnreadableTasks();
    void reschedulesAndCreationPayload();

    void mapTaskNormalises_data();
    void mapTaskNormalises();

    void routePointReads_data();
    void routePointReads();
    void routeDates_data();
    void routeDates();
    void stopOwnership_data();
    void stopOwnership();

    void requiredFields_data();
    void requiredFields();
    void transitions_data();
    void transitions();

    void planner_data();
    void planner();
    void existingTasksFiltered();

    void rescheduleNeedsReasonRule_data();
    void rescheduleNeedsReasonRule();
    void lateMoves_data();
    void lateMoves();
    void dayRange_data();
    void dayRange();
    void clampDay();
    void humanNames_data();
    void humanNames();
};

void TestTaskRecords::initTestCase()
{
    // Calendar days are local: a zone with daylight saving, east of UTC.
    qputenv("TZ", "Europe/Berlin");
    // Changing the variable alone does not make the C library reread the zone; tzset does. This
    // must happen before a local date is worked out. With Berlin's summer offset of two hours,
    // 23:30 UTC on 10 May is 01:30 on 11 May, and several rows below count on that.
    tzset();
}

// Seven keys go in and twenty-one come out: what the document lacks gets a default on reading and
// is written out explicitly. The same task is then read from documents with nulls, a whole-number
// progress and an unknown key, and compared with the first.
void TestTaskRecords::minimalTaskReadsDefaultsAndWritesEveryKey()
{
    const Task task = Task::fromJson(jsonParse(minimalTaskText));
    QCOMPARE(task.progress, 0.0);
    QVERIFY(!task.plannedDate && !task.startedAt && !task.completedAt && !task.orderNumber);
    QVERIFY(task.reschedules.isEmpty());
    QVERIFY(!task.deleted);
    // Comparing the text pins more than the values: the order of the keys, null for a missing
    // value, an empty list for reschedules, "0.0" with its fraction, and dates with three digits
    // of milliseconds even where the source had none.
    QCOMPARE(jsonDumpString(task.toJson()),
        uR"({"id":"t1","orderId":"o1","orderNumber":null,"customerId":null,"customerName":null,)"
        uR"("type":"ENGRAVING","stage":"PENDING","status":"PAUSED","progress":0.0,)"
        uR"("processId":null,"processName":null,"assigneeId":null,"assigneeName":null,)"
        uR"("notes":null,"plannedDate":null,"reschedules":[],"startedAt":null,)"
        uR"("completedAt":null,"deleted":false,"createdAt":"2024-05-01T09:00:00.000Z",)"
        uR"("updatedAt":"2024-05-02T09:00:00.000Z"})"_s);

    // Nulls read like missing keys; an integer progress is a real, written as one.
    Json nulls = jsonParse(minimalTaskText);
    // These keys cover the different kinds of default: a number, a list, a truth value, a date and
    // a text. Required keys are left out, since null there is refused, as the "status null" row
    // shows.
    for (const char *key : { "progress", "reschedules", "deleted", "plannedDate", "notes" })
        nulls[key] = nullptr;
    QCOMPARE(Task::fromJson(nulls), task);
    const Task forty = Task::fromJson(with(jsonParse(minimalTaskText), "progress", 40));
    QCOMPARE(forty.progress, 40.0);
    // The number 40 comes in without a fraction and leaves as "40.0". A field that kept the kind
    // of number it was sent would print "40" here.
    QCOMPARE(jsonDumpString(forty.toJson()["progress"]), u"40.0"_s);
    QCOMPARE(Task::fromJson(with(jsonParse(minimalTaskText), "progress", 40.0)), forty);
    // Server extras are ignored.
    QCOMPARE(Task::fromJson(with(jsonParse(minimalTaskText), "order", Json { { "x", 1 } })), task);
}

void TestTaskRecords::fullTaskRoundTrips()
{
    const Json json = jsonParse(fullTaskText);
    const Task task = Task::fromJson(json);
    QCOMPARE(task.reschedules.size(), 2);
    QVERIFY(!task.reschedules[1].to);
    QVERIFY(!task.plannedDate->isUtc()); // no zone: local time, written without "Z"
    // ".000123" is zero milliseconds and 123 microseconds, so this fails if the reader cuts the
    // fraction after three digits. The dump compared below needs those digits too, as the source
    // text has six.
    QCOMPARE(task.startedAt->microsecond(), 123);

    // Dumps are compared, not values, so that a change in the order of keys shows. It works
    // because the sample is already in the writer's form: milliseconds on the dates, nulls spelled
    // out and 40.5 with its fraction. A new field of Task has to be added to the sample at the
    // writer's place.
    QCOMPARE(jsonDump(task.toJson()), jsonDump(json)); // every key, same order
    const Task reread = Task::fromJson(jsonParse(jsonDump(task.toJson())));
    QCOMPARE(reread, task);
    // Equal tasks must hash alike, or a QSet or QHash would treat the reread task as another one.
    // A field left out of the comparison but mixed into the hash would break that.
    QCOMPARE(qHash(reread), qHash(task));
    QVERIFY(task.toString().startsWith(u"Task(id: t2, orderId: o1, orderNumber: 1024, "_s));
    QVERIFY(task.toString().contains(u"reschedules: [TaskReschedule(from: 2024-05-08"_s));
    QVERIFY(task.toString().endsWith(u"updatedAt: 2024-05-12T18:00:00.000Z)"_s));
    test::checkEveryFieldCounts<Task>(json);

    // A copy that renews updatedAt differs only there.
    Task renewed = task;
    renewed.updatedAt = task.updatedAt.addSeconds(1);
    QVERIFY(!(renewed == task));
    renewed.updatedAt = task.updatedAt;
    QCOMPARE(renewed, task);
}

// Two kinds of error are told apart: TypeError when a required key is missing or null or a value
// has the wrong kind, FormatException when a value is text as expected but cannot be read as a
// date. The reader is strict about kinds: the number 17 is no id and the text "35" is no progress.
// Turning such a text into a number is left to mapTask, which the rows further down cover.
void TestTaskRecords::refusesUnreadableTasks_data()
{
    QTest::addColumn<ErrorCheck>("check");

    // Returns a callable instead of reading at once, as the error has to arise inside the check
    // and not while the table is being built. The document is copied into it because the argument
    // is gone by then.
    const auto read = [](Json json) { return [json] { Task::fromJson(json); }; };
    const Json base = jsonParse(minimalTaskText);
    QTest::newRow("updatedAt missing") << throws<TypeError>(read(without(base, "updatedAt")));
    QTest::newRow("status null") << throws<TypeError>(read(with(base, "status", nullptr)));
    QTest::newRow("id a number") << throws<TypeError>(read(with(base, "id", 17)));
    QTest::newRow("type missing") << throws<TypeError>(read(without(base, "type")));
    QTest::newRow("progress as text") << throws<TypeError>(read(with(base, "progress", "35")));
    QTest::newRow("orderNumber a number")
        << throws<TypeError>(read(with(base, "orderNumber", 1024)));
    QTest::newRow("plannedDate not a date")
        << throws<FormatException>(read(with(base, "plannedDate", "завтра")));
    QTest::newRow("createdAt not a date")
        << throws<FormatException>(read(with(base, "createdAt", "вчера")));
    // The object is empty, so the refusal comes from its kind and not from anything inside it.
    QTest::newRow("reschedules an object")
        << throws<TypeError>(read(with(base, "reschedules", Json::object())));
    QTest::newRow("reschedule not an object")
        << throws<TypeError>(read(with(base, "reschedules", Json::array({ "2024-05-01" }))));
    QTest::newRow("reschedule without at") << throws<TypeError>(read(with(base, "reschedules",
        Json::array({ Json { { "from", "2024-05-01T00:00:00Z" } } }))));
    QTest::newRow("deleted a text") << throws<TypeError>(read(with(base, "deleted", "true")));
    QTest::newRow("not an object")
        << throws<TypeError>([] { Task::fromJson(Json::array({ 1 })); });
}

void TestTaskRecords::refusesUnreadableTasks()
{
    QFETCH(ErrorCheck, check);
    check();
}

// Covers the two smaller records. A move without "byName" and "reason" reads as no name and an
// empty text, and both keys appear when it is written. A creation payload reads the keys it knows
// from a larger document and writes eight, so "status" and "progress" of the queued entry are gone
// after one pass.
void TestTaskRecords::reschedulesAndCreationPayload()
{
    const TaskReschedule move = TaskReschedule::fromJson(
        jsonParse(R"({"from":"2024-05-10T00:00:00Z","to":null,"at":"2024-05-12T08:00:00Z"})"));
    QVERIFY(!move.to && !move.byName);
    QCOMPARE(move.reason, QString());
    QCOMPARE(jsonDumpString(move.toJson()),
        uR"({"from":"2024-05-10T00:00:00.000Z","to":null,"at":"2024-05-12T08:00:00.000Z",)"
        uR"("byName":null,"reason":""})"_s);

    // The queued creation carries status and progress after the payload: they are ignored.
    const Json queued = jsonParse(
        R"({"orderId":"o1","type":"DELIVERY","stage":"PENDING","processId":null,)"
        R"("assigneeId":null,"assigneeName":"Пётр","notes":"Доставка по заказу 7",)"
        R"("plannedDate":"2024-06-01T08:00:00.000Z","status":"PENDING","progress":0})");
    const CreateTaskDto payload = CreateTaskDto::fromJson(queued);
    QCOMPARE(payload.assigneeName.value_or(QString()), u"Пётр"_s);
    QCOMPARE(jsonDumpString(payload.toJson()),
        uR"({"orderId":"o1","type":"DELIVERY","stage":"PENDING","processId":null,)"
        uR"("assigneeId":null,"assigneeName":"Пётр","notes":"Доставка по заказу 7",)"
        uR"("plannedDate":"2024-06-01T08:00:00.000Z"})"_s);
    // Reads what was just written, without the two extra keys, and must get an equal payload:
    // dropping them loses nothing the payload holds.
    QCOMPARE(CreateTaskDto::fromJson(payload.toJson()), payload);
    QCOMPARE(payload.toString(),
        u"CreateTaskDto(orderId: o1, type: DELIVERY, stage: PENDING, processId: null, "
        u"assigneeId: null, assigneeName: Пётр, notes: Доставка по заказу 7, "
        u"plannedDate: 2024-06-01T08:00:00.000Z)"_s);
    test::checkEveryFieldCounts<CreateTaskDto>(payload.toJson());
    // The same split of errors as for tasks: a missing required key is a TypeError, a text that is
    // no date a FormatException.
    QVERIFY_THROWS_EXCEPTION(TypeError, CreateTaskDto::fromJson(without(queued, "stage")));
    QVERIFY_THROWS_EXCEPTION(
        FormatException, CreateTaskDto::fromJson(with(queued, "plannedDate", "скоро")));
}

// The expected column holds pairs parted by single blanks, so a value in it must contain no blank
// itself; the names there are one word for that reason. The keys are those the task writes, not
// those of the nested objects: "order.customer.fullName" is looked up as customerName.
void TestTaskRecords::mapTaskNormalises_data()
{
    QTest::addColumn<QByteArray>("document"); // merged into the minimal task
    QTest::addColumn<QString>("expected"); // "field=value" of the read task, or "fails"

    // The minimal task already has a type, so the row must null it to reach the default.
    // Task::fromJson alone refuses a task without a type; only after mapTask does it read as
    // PRODUCTION.
    QTest::newRow("no type is production") << R"({"type":null})"_ba << u"type=PRODUCTION"_s;
    QTest::newRow("own type kept") << R"({})"_ba << u"type=ENGRAVING"_s;
    QTest::newRow("progress text") << R"({"progress":"35"})"_ba << u"progress=35.0"_s;
    QTest::newRow("progress text with blanks and fraction")
        << R"({"progress":" 12.5 "})"_ba << u"progress=12.5"_s;
    // A word that is no number, like a truth value in the next row, does not fall back to 0: the
    // task is refused as a whole.
    QTest::newRow("progress word fails") << R"({"progress":"много"})"_ba << u"fails"_s;
    QTest::newRow("progress true fails") << R"({"progress":true})"_ba << u"fails"_s;
    QTest::newRow("order gives number, customer and name")
        << R"({"order":{"orderNumber":"1024","customerId":"c9","customer":{"fullName":"Анна"}}})"_ba
        << u"orderNumber=1024 customerId=c9 customerName=Анна"_s;
    QTest::newRow("own values win over the order")
        << R"({"orderNumber":"77","customerName":"Своя","order":{"orderNumber":"1024",)"
           R"("customer":{"fullName":"Анна"}}})"_ba
        << u"orderNumber=77 customerName=Своя"_s;
    // A null counts as missing here, so the order may fill it. In the row above the task's own
    // "77" stays although the order says "1024".
    QTest::newRow("null own value is filled")
        << R"({"orderNumber":null,"order":{"orderNumber":"1024"}})"_ba << u"orderNumber=1024"_s;
    QTest::newRow("customer that is no object")
        << R"({"order":{"customer":"Анна"}})"_ba << u"customerName=null"_s;
    QTest::newRow("process and assignee")
        << R"({"process":{"name":"Полировка"},"assignee":{"fullName":"Иван"}})"_ba
        << u"processName=Полировка assigneeName=Иван"_s;
    // A text, a list and a number in place of the nested objects give null fields and no error, so
    // a task with such extras is still readable.
    QTest::newRow("nested values that are no objects")
        << R"({"order":"o1","process":[1],"assignee":5})"_ba
        << u"orderNumber=null processName=null assigneeName=null"_s;
}

void TestTaskRecords::mapTaskNormalises()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);

    Json server = jsonParse(minimalTaskText);
    const Json changes = jsonParse(document);
    // The merge is shallow: a key in the row replaces the whole value of that key or adds it. The
    // other keys of the minimal task remain, which keeps the result readable for Task::fromJson.
    for (const auto &[key, value] : changes.items())
        server[key] = value;
    const Json sent = server;
    const Json mapped = mapTask(server);
    QCOMPARE(server, sent); // the document itself is left alone
    if (expected == u"fails"_s) {
        // mapTask was called above, outside the check, so it has to return normally even for an
        // unreadable progress. The error must come from reading its result.
        QVERIFY_THROWS_EXCEPTION(TypeError, Task::fromJson(mapped));
        return;
    }
    // Goes through the task's writer so that a row can name fields by their JSON keys, and
    // defaults and number formats are compared as they would be sent.
    const Json read = Task::fromJson(mapped).toJson();
    for (const QString &pair : expected.split(u' ')) {
        const QString key = pair.section(u'=', 0, 0);
        const QString value = pair.section(u'=', 1);
        const Json &field = read[key.toStdString()];
        // A text is compared without quotes and anything else as its JSON text, so 12.5 is "12.5"
        // and a missing value is "null". A field holding the word "null" would look the same as no
        // value.
        QCOMPARE(field.is_string() ? asString(field) : jsonDumpString(field), value);
    }
    // The nested objects stay in the copy.
    for (const char *key : { "order", "process", "assignee" })
        QCOMPARE(mapped.contains(key), server.contains(key));
}

// Stops are read leniently, unlike tasks: an unusable value becomes none or the default, and no
// row expects an error. The first row lists all eleven keys to pin the defaults; the others name
// only what they are about.
void TestTaskRecords::routePointReads_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected"); // the fields the row cares about

    QTest::newRow("id only") << R"({"id":17})"_ba
                             << R"({"taskId":"17","orderNumber":null,"customerName":null,
                                   "cemetery":null,"address":null,"latitude":null,
                                   "longitude":null,"plannedDate":null,"status":"PENDING",
                                   "assigneeName":null,"assigneeId":null})"_ba;
    QTest::newRow("taskId before id") << R"({"taskId":"T1","id":"X"})"_ba
                                      << R"({"taskId":"T1"})"_ba;
    QTest::newRow("taskId unusable, id used") << R"({"taskId":[1],"id":"X"})"_ba
                                              << R"({"taskId":"X"})"_ba;
    // Without a usable id the stop is still read, and its taskId is an empty text, not null.
    QTest::newRow("neither id") << R"({"orderNumber":"1"})"_ba << R"({"taskId":""})"_ba;
    // Numbers keep their own notation as texts: 1234 stays "1234", while 3.0 becomes "3.0" and not
    // "3".
    QTest::newRow("texts from numbers and truth values")
        << R"({"orderNumber":1234,"customerName":2.5,"cemetery":3.0,"address":true})"_ba
        << R"({"orderNumber":"1234","customerName":"2.5","cemetery":"3.0","address":"true"})"_ba;
    QTest::newRow("texts kept as sent, lists and objects none")
        << R"({"orderNumber":[1],"cemetery":{"a":1},"address":"  ул. Ленина  ","status":"DONE"})"_ba
        << R"({"orderNumber":null,"cemetery":null,"address":"  ул. Ленина  ","status":"DONE"})"_ba;
    QTest::newRow("status null keeps PENDING") << R"({"status":null})"_ba
                                               << R"({"status":"PENDING"})"_ba;
    // The assignee's id is stricter than the other texts: the number 42 gives none here, while an
    // order number of 1234 is accepted above.
    QTest::newRow("assignee only from texts")
        << R"({"assigneeId":42,"assigneeName":"Иван"})"_ba
        << R"({"assigneeId":null,"assigneeName":"Иван"})"_ba;
    QTest::newRow("assignee id as text") << R"({"assigneeId":"42"})"_ba
                                         << R"({"assigneeId":"42"})"_ba;
    QTest::newRow("decimal comma and blanks")
        << R"({"latitude":"53,9023","longitude":"  27.56  "})"_ba
        << R"({"latitude":53.9023,"longitude":27.56})"_ba;
    QTest::newRow("whole number") << R"({"latitude":53})"_ba << R"({"latitude":53.0})"_ba;
    QTest::newRow("unreadable coordinates")
        << R"({"latitude":"","longitude":"север"})"_ba << R"({"latitude":null,"longitude":null})"_ba;
    // Number parsers often accept these words, but a coordinate has to be finite, so both read as
    // none.
    QTest::newRow("NaN and infinity texts")
        << R"({"latitude":"NaN","longitude":"Infinity"})"_ba
        << R"({"latitude":null,"longitude":null})"_ba;
    QTest::newRow("coordinate of another kind") << R"({"latitude":true})"_ba
                                                << R"({"latitude":null})"_ba;
}

void TestTaskRecords::routePointReads()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);
    const Json read = pointJson(RoutePoint::fromJson(jsonParse(document)));
    const Json wanted = jsonParse(expected);
    // Walks the expected keys, not the read ones, so a field the row leaves out is not checked. A
    // key named in a row must be one that pointJson writes, because the lookup is made on a
    // constant object.
    for (const auto &[key, value] : wanted.items())
        QCOMPARE(read[key], value);
}

// The unit of a number is told by its size, with the start of 2200 as the limit. 1,717,236,000,000
// lies below it and is taken as milliseconds. A thousand times that lies above and is divided by
// 1000. A million times that would still lie past 2200 as microseconds, so it is nanoseconds and
// is divided by a million. What remains past 2200 even then is no date: 9e18 / 1e6 is 9e12, more
// than 7,258,118,400,000.
void TestTaskRecords::routeDates_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<qint64>("milliseconds"); // -1: none

    constexpr qint64 june = 1'717'236'000'000; // 2024-06-01T10:00:00Z
    constexpr qint64 year2200 = 7'258'118'400'000;
    QTest::newRow("milliseconds") << Json(june) << june;
    QTest::newRow("microseconds") << Json(june * 1000) << june;
    QTest::newRow("nanoseconds") << Json(june * 1'000'000) << june;
    // Seconds are not recognised: 1,717,236,000 is a valid count of milliseconds and gives a day
    // in January 1970. A sender has to use milliseconds or finer.
    QTest::newRow("seconds read as milliseconds") << Json(june / 1000) << june / 1000;
    QTest::newRow("real truncated") << Json(double(june) + 0.9) << june;
    QTest::newRow("epoch itself") << Json(0) << qint64(0);
    // A number below zero is no date, which leaves -1 free to mean "none" in this table. Zero is a
    // real date, so the two rows together keep the reader from treating 0 as missing.
    QTest::newRow("negative") << Json(-5) << qint64(-1);
    QTest::newRow("last millisecond before 2200") << Json(year2200 - 1) << year2200 - 1;
    // One more than the row before, and the meaning jumps: the same digits now count microseconds
    // and land in March 1970.
    QTest::newRow("2200 in milliseconds is microseconds") << Json(year2200) << year2200 / 1000;
    QTest::newRow("nanoseconds past 2200") << Json(9'000'000'000'000'000'000.0) << qint64(-1);
    QTest::newRow("beyond the largest number") << Json(9.1e18) << qint64(-1);
    QTest::newRow("text with a zone") << Json("2024-06-01T13:00:00+03:00") << june;
    QTest::newRow("text with blanks") << Json(" 2024-06-01T10:00:00Z ") << june;
    QTest::newRow("blank text") << Json("   ") << qint64(-1);
    QTest::newRow("not a date") << Json("завтра") << qint64(-1);
    QTest::newRow("truth value") << Json(true) << qint64(-1);
    QTest::newRow("null") << Json() << qint64(-1);
}

void TestTaskRecords::routeDates()
{
    QFETCH(Json, value);
    QFETCH(qint64, milliseconds);
    const std::optional<DateTime> date = RoutePoint::parseDateOrNull(value);
    QCOMPARE(date ? date->millisecondsSinceEpoch() : qint64(-1), milliseconds);
    if (date && value.is_number())
        QVERIFY(!date->isUtc()); // epoch numbers are shown in local time
    const Json document { { "plannedDate", value } };
    // Reads the same value once more as a field of a stop. A value that gives no date must leave
    // plannedDate empty there and not make the stop unreadable.
    QCOMPARE(RoutePoint::fromJson(document).plannedDate, date);
}

// A stop belongs to the user if the ids match or the names match; a differing id does not rule out
// a matching name. Blanks around the values are ignored in both. Ids keep their case, so "U1" is
// not "u1", while names do not, so "ivan petrov" is "Ivan Petrov".
void TestTaskRecords::stopOwnership_data()
{
    QTest::addColumn<QByteArray>("stop");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("mine");

    const QString ivan = u"Ivan Petrov"_s;
    QTest::newRow("same id with blanks") << R"({"assigneeId":" u1 "})"_ba << ivan << u"u1"_s
                                         << true;
    QTest::newRow("other id, same name in lower case")
        << R"({"assigneeId":"u2","assigneeName":"ivan petrov"})"_ba << ivan << u"u1"_s << true;
    QTest::newRow("other id, no name") << R"({"assigneeId":"u2"})"_ba << ivan << u"u1"_s
                                       << false;
    QTest::newRow("ids differ in case") << R"({"assigneeId":"U1"})"_ba << QString() << u"u1"_s
                                        << false;
    // The stop has no name, and its id field holds the user's name instead of an id. It is
    // compared as a name, without regard to case.
    QTest::newRow("legacy name in the id")
        << R"({"assigneeId":" IVAN PETROV "})"_ba << ivan << u"u1"_s << true;
    // After trimming, both sides are empty and would be equal. Empty values must not count as a
    // match, or a user without name and id would own the stops that have no assignee.
    QTest::newRow("blank user owns nothing")
        << R"({"assigneeId":"","assigneeName":""})"_ba << u"  "_s << u" "_s << false;
    QTest::newRow("stop without assignee") << R"({})"_ba << ivan << u"u1"_s << false;
    QTest::newRow("name only user") << R"({"assigneeName":" Ivan Petrov"})"_ba << ivan
                                    << QString() << true;
}

void TestTaskRecords::stopOwnership()
{
    QFETCH(QByteArray, stop);
    QFETCH(QString, userName);
    QFETCH(QString, userId);
    QFETCH(bool, mine);
    QCOMPARE(RoutePoint::fromJson(jsonParse(stop)).isAssignedTo(userName, userId), mine);
}

// The document is a partial change: a required key that is absent is fine, one that is present
// must hold a text with more than blanks. Which text is not checked, so a type of "X" passes, and
// " s " passes with its blanks.
void TestTaskRecords::requiredFields_data()
{
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<QString>("name"); // empty: passes
    QTest::addColumn<QByteArray>("invalidValue");

    QTest::newRow("notes null, no required key") << R"({"notes":null})"_ba << QString()
                                                 << QByteArray();
    QTest::newRow("required keys with texts")
        << R"({"orderId":"o1","type":"X","stage":" s ","status":"PAUSED"})"_ba << QString()
        << QByteArray();
    QTest::newRow("stage of blanks") << R"({"stage":"   "})"_ba << u"stage"_s << R"("   ")"_ba;
    QTest::newRow("status a number") << R"({"status":5})"_ba << u"status"_s << "5"_ba;
    // "type" stands first in the document, yet the error names "orderId": the guard goes by its
    // own order of keys, and only the first offender is reported.
    QTest::newRow("first in order wins")
        << R"({"type":"","orderId":null})"_ba << u"orderId"_s << "null"_ba;
    QTest::newRow("type a list") << R"({"type":["A"]})"_ba << u"type"_s << R"(["A"])"_ba;
}

void TestTaskRecords::requiredFields()
{
    QFETCH(QByteArray, changes);
    QFETCH(QString, name);
    QFETCH(QByteArray, invalidValue);
    // Both outcomes meet in one block. If nothing is thrown, the row must have an empty name; if
    // the error comes, its name is compared with the row's, so a passing row that throws fails on
    // the first comparison.
    try {
        TaskGuards::assertRequiredTaskFields(jsonParse(changes));
        QVERIFY2(name.isEmpty(), "the change passed");
    } catch (const NamedArgumentError &error) {
        QCOMPARE(error.name(), name);
        QCOMPARE(jsonDump(error.invalidValue()), invalidValue);
        QCOMPARE(error.message(),
            u"must stay a non-empty string — Task."_s + name
                + u" is required, and null would erase it, breaking Task.fromJson forever"_s);
    }
    // Not tied to the row: a list is refused for its kind, even though it is empty and holds no
    // bad key.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, TaskGuards::assertRequiredTaskFields(Json::array()));
}

void TestTaskRecords::transitions_data()
{
    QTest::addColumn<QString>("from"); // "<none>": no status
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("refusal"); // empty: allowed

    const QString none = u"<none>"_s;
    // The moves the table allows. The first entry spells out std::pair so that the type of the
    // whole list can be deduced from it; the others are bare braces.
    for (const auto &[from, to] : { std::pair { "PENDING", "IN_PROGRESS" },
             { "PENDING", "COMPLETED" }, { "IN_PROGRESS", "PAUSED" },
             { "IN_PROGRESS", "COMPLETED" }, { "PAUSED", "IN_PROGRESS" },
             { "PAUSED", "COMPLETED" }, { "CANCELLED", "PENDING" }, { "UNKNOWN", "PENDING" } }) {
        QTest::addRow("%s to %s", from, to)
            << QString::fromLatin1(from) << QString::fromLatin1(to) << QString();
    }
    QTest::newRow("paused back to pending")
        << u"PAUSED"_s << u"PENDING"_s
        << uR"(Invalid task status transition: PAUSED -> PENDING (allowed from "PAUSED": {IN_PROGRESS, COMPLETED}))"_s;
    QTest::newRow("in progress back to pending")
        << u"IN_PROGRESS"_s << u"PENDING"_s
        << uR"(Invalid task status transition: IN_PROGRESS -> PENDING (allowed from "IN_PROGRESS": {PAUSED, COMPLETED}))"_s;
    // COMPLETED has no way out, and the message shows that as an empty set. The allowed statuses
    // are part of the compared text, so their order matters as well.
    QTest::newRow("completed is final")
        << u"COMPLETED"_s << u"IN_PROGRESS"_s
        << uR"(Invalid task status transition: COMPLETED -> IN_PROGRESS (allowed from "COMPLETED": {}))"_s;
    QTest::newRow("pending cannot pause")
        << u"PENDING"_s << u"PAUSED"_s
        << uR"(Invalid task status transition: PENDING -> PAUSED (allowed from "PENDING": {IN_PROGRESS, COMPLETED}))"_s;
    // Keeping the same status is not a transition. A caller that passes an unchanged status gets
    // an error, so it has to compare before asking.
    QTest::newRow("unchanged is refused by the table")
        << u"PAUSED"_s << u"PAUSED"_s
        << uR"(Invalid task status transition: PAUSED -> PAUSED (allowed from "PAUSED": {IN_PROGRESS, COMPLETED}))"_s;
    QTest::newRow("cancelled may only go back")
        << u"CANCELLED"_s << u"IN_PROGRESS"_s
        << uR"(Invalid task status transition: CANCELLED -> IN_PROGRESS (allowed from "CANCELLED": {PENDING}))"_s;
    QTest::newRow("no status back to pending") << none << u"PENDING"_s << QString();
    // A missing status is handled as UNKNOWN, from which only PENDING can be reached, and the
    // message names it so.
    QTest::newRow("no status to in progress")
        << none << u"IN_PROGRESS"_s
        << uR"(Invalid task status transition: UNKNOWN -> IN_PROGRESS (allowed from "UNKNOWN": {PENDING}))"_s;
}

void TestTaskRecords::transitions()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, refusal);
    const std::optional<QString> current = noneIfMarked(from);
    // Only a missing status is drift worth a log line; CANCELLED and the like pass silently.
    if (!current) {
        // Has to be set up before the call. It also works as a check: QtTest fails the row if the
        // announced warning does not come. Both rows without a status need it, so the warning must
        // be logged before a refusal is thrown as well as when the move is allowed.
        QTest::ignoreMessage(QtWarningMsg,
            "Task status drift: taskId=t/1 raw=null (трактуем как UNKNOWN, разрешён только "
            "возврат в {PENDING})");
    }
    try {
        TaskGuards::assertTransition(u"t/1"_s, current, to);
        QVERIFY2(refusal.isEmpty(), "the move passed");
    } catch (const StateError &error) {
        QCOMPARE(error.message(), refusal);
    }
}

// PRODUCTION is planned first and even for an order without lines. The other types follow from
// words in a line's name, group or tags, without regard to case. A type is planned once however
// many words or lines ask for it.
void TestTaskRecords::planner_data()
{
    QTest::addColumn<QByteArray>("lines"); // [{"name", "group", "tags"}]
    QTest::addColumn<QString>("types"); // planned types, in order
    QTest::addColumn<bool>("engraving"); // lineMatchesTaskType of the first line

    QTest::newRow("no lines") << "[]"_ba << u"PRODUCTION"_s << false;
    QTest::newRow("stele only") << R"([{"name":"Стела гранитная"}])"_ba << u"PRODUCTION"_s
                                << false;
    QTest::newRow("two engraving stems, one task")
        << R"([{"name":"Гравировка портрета"}])"_ba << u"PRODUCTION,ENGRAVING"_s << true;
    QTest::newRow("tag") << R"([{"name":"Услуга","tags":["Доставка"]}])"_ba
                         << u"PRODUCTION,DELIVERY"_s << false;
    QTest::newRow("group") << R"([{"name":"Работы","group":"Благоустройство"}])"_ba
                           << u"PRODUCTION,INSTALLATION"_s << false;
    QTest::newRow("capitals") << R"([{"name":"ОГРАДА"}])"_ba << u"PRODUCTION,INSTALLATION"_s
                              << false;
    // "Ограждение" looks close to "ОГРАДА" in the row above but parts from it at the fifth letter,
    // so it plans no installation.
    QTest::newRow("stem not inside another word") << R"([{"name":"Ограждение"}])"_ba
                                                  << u"PRODUCTION"_s << false;
    QTest::newRow("stem ending a word") << R"([{"name":"Плитка"}])"_ba
                                        << u"PRODUCTION,INSTALLATION"_s << false;
    // Run together, the two parts would read "гравир", the beginning of "Гравировка", which does
    // plan an engraving. Each part has to be searched apart or joined with something between.
    QTest::newRow("stem never spans two parts")
        << R"([{"name":"гра","group":"вир"}])"_ba << u"PRODUCTION"_s << false;
    // The last column is false although an engraving is planned: it speaks of the first line
    // alone, and that one is a delivery. The delivery comes first among the lines and last in the
    // plan.
    QTest::newRow("fixed order whatever the lines")
        << R"([{"name":"Доставка на кладбище"},{"name":"Эпитафия","group":null},)"
           R"({"name":"Медальон","tags":["фото"]}])"_ba
        << u"PRODUCTION,ENGRAVING,DELIVERY"_s << false;
    QTest::newRow("engraving in a tag")
        << R"([{"name":"Камень","tags":["памятник","Надписи"]}])"_ba
        << u"PRODUCTION,ENGRAVING"_s << true;
}

void TestTaskRecords::planner()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, types);
    QFETCH(bool, engraving);

    QList<PlannerLine> planned;
    for (const Json &line : jsonParse(lines)) {
        QStringList tags;
        // Tags may be missing from a line, which gives an empty list. The group may be missing or
        // null, and both read as none.
        if (line.contains("tags")) {
            for (const Json &tag : line["tags"])
                tags += asString(tag);
        }
        planned += PlannerLine { jsonOptString(line, "group"), jsonString(line, "name"), tags };
    }
    const QList<PlannedTask> tasks = planTasksForOrder(planned, u"1024"_s);
    QStringList got;
    for (const PlannedTask &task : tasks) {
        got += task.type;
        QCOMPARE(task.status, u"PENDING"_s);
    }
    QCOMPARE(got.join(u','), types);
    // Taking the first task needs a plan that is not empty. The comparison above sees to that: its
    // expected text starts with PRODUCTION in each row, and a failed comparison leaves the slot.
    QCOMPARE(tasks.constFirst().title, u"Изготовление по заказу 1024"_s);
    if (!planned.isEmpty()) {
        const PlannerLine &first = planned.constFirst();
        QCOMPARE(lineMatchesTaskType(first, TaskType::engraving), engraving);
        QCOMPARE(lineMatchesTaskType(first.group, first.name, first.tags, TaskType::engraving),
            engraving);
        // No line asks for production, since that task belongs to the order as a whole. The next
        // check shows that the type is compared with its case: "engraving" in small letters
        // matches nothing, even in the rows where ENGRAVING does.
        QVERIFY(!lineMatchesTaskType(first, TaskType::production));
        QVERIFY(!lineMatchesTaskType(first, u"engraving"));
    }
}

// One line can ask for two types, which with production makes three tasks. The filter then drops
// the planned tasks whose type already exists and keeps the rest in order. An existing type that
// is not in the plan, such as DELIVERY here, changes nothing.
void TestTaskRecords::existingTasksFiltered()
{
    const QList<PlannedTask> plan = planTasksForOrder(
        { PlannerLine { std::nullopt, u"Гравировка и установка"_s, {} } }, u"А-7"_s);
    QCOMPARE(plan.size(), 3);
    QCOMPARE(plan[1].title, u"Гравировка по заказу А-7"_s);
    QCOMPARE(plan[2].title, u"Установка по заказу А-7"_s);
    const QList<PlannedTask> missing
        = filterExistingTasks({ u"PRODUCTION"_s, u"ENGRAVING"_s }, plan);
    QCOMPARE(missing, QList<PlannedTask>({ plan[2] }));
    QCOMPARE(filterExistingTasks({}, plan), plan);
    QCOMPARE(filterExistingTasks({ u"DELIVERY"_s }, plan), plan);
    // The expected task stands in its own parentheses because the macro would otherwise split it
    // at the commas between the braces.
    QCOMPARE(planTasksForOrder({ PlannerLine { std::nullopt, u"Доставка"_s, {} } }, u"9"_s)[1],
        (PlannedTask { u"DELIVERY"_s, u"PENDING"_s, u"Доставка по заказу 9"_s }));
}

namespace {

// An empty text in a row means that there is no date; it must not reach the parser.
std::optional<DateTime> dateOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<DateTime>(DateTime::parse(text));
}

} // namespace

// A reason is needed when an open task with a planned date loses it or gets another local calendar
// day. A new hour on the same day, a first date and a completed task need none. Days are compared,
// not hours: 09:00 to 18:00 on 10 May passes freely, while one hour from 23:30 to 00:30 does not.
void TestTaskRecords::rescheduleNeedsReasonRule_data()
{
    QTest::addColumn<QString>("from"); // empty: no date
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("needsReason");

    QTest::newRow("another time of the same day") << "2025-05-10T09:00:00"
                                                  << "2025-05-10T18:00:00" << false << false;
    QTest::newRow("the next day") << "2025-05-10T09:00:00"
                                  << "2025-05-11T09:00:00" << false << true;
    QTest::newRow("planned for the first time") << ""
                                                << "2025-05-11T00:00:00" << false << false;
    QTest::newRow("cleared") << "2025-05-10T09:00:00"
                             << "" << false << true;
    QTest::newRow("neither date") << ""
                                  << "" << false << false;
    QTest::newRow("completed task moved") << "2025-05-10T09:00:00"
                                          << "2025-05-20T09:00:00" << true << false;
    QTest::newRow("completed task cleared") << "2025-05-10T09:00:00"
                                            << "" << true << false;
    // 23:30 UTC is already the 11th in Berlin.
    QTest::newRow("UTC evening is the next local day") << "2025-05-10T23:30:00Z"
                                                       << "2025-05-11T09:00:00" << false << false;
    // Noon UTC is 14:00 in Berlin, still the 10th, so midnight of the 11th is another day.
    // Together with the row above this rules out comparing the days as they are written.
    QTest::newRow("UTC value on another local day") << "2025-05-10T12:00:00Z"
                                                    << "2025-05-11T00:00:00" << false << true;
    QTest::newRow("29 February to 1 March") << "2024-02-29T10:00:00"
                                            << "2024-03-01T10:00:00" << false << true;
    QTest::newRow("31 December to 1 January") << "2024-12-31T10:00:00"
                                              << "2025-01-01T10:00:00" << false << true;
    // The day the clocks go forward has 23 hours.
    QTest::newRow("across the daylight-saving day") << "2025-03-30T00:30:00"
                                                    << "2025-03-30T23:30:00" << false << false;
    QTest::newRow("midnight before the change") << "2025-03-29T23:30:00"
                                                << "2025-03-30T00:30:00" << false << true;
}

void TestTaskRecords::rescheduleNeedsReasonRule()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, completed);
    QFETCH(bool, needsReason);
    // The new date goes first and the old one second, the reverse of the columns. Both have the
    // same type, so a swap would compile and turn "planned for the first time" into "cleared".
    QCOMPARE(rescheduleNeedsReason(dateOrNone(to), dateOrNone(from), completed), needsReason);
}

// A move is late when its local day comes after the planned local day; the hour does not count.
// From 23:00 to 00:01 is about an hour and late, while 09:00 to 23:59 on the same day is not.
void TestTaskRecords::lateMoves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("late");

    QTest::newRow("two days after the planned day") << "2025-05-10T09:00:00"
                                                    << "2025-05-12T08:00:00" << true;
    QTest::newRow("on the planned day itself") << "2025-05-10T09:00:00"
                                               << "2025-05-10T23:59:00" << false;
    QTest::newRow("before the planned day") << "2025-05-10T09:00:00"
                                            << "2025-05-09T12:00:00" << false;
    QTest::newRow("just past midnight") << "2025-05-10T23:00:00"
                                        << "2025-05-11T00:01:00" << true;
    // 22:30 UTC on the 10th is 00:30 on the 11th in Berlin, so a move made on the 11th is still on
    // the planned day.
    QTest::newRow("planned in UTC, same local day") << "2025-05-10T22:30:00Z"
                                                    << "2025-05-11T10:00:00" << false;
    QTest::newRow("29 February, moved on 1 March") << "2024-02-29T09:00:00"
                                                   << "2024-03-01T09:00:00" << true;
    QTest::newRow("31 December, moved on 1 January") << "2024-12-31T09:00:00"
                                                     << "2025-01-01T09:00:00" << true;
    QTest::newRow("daylight-saving day, moved the same evening") << "2025-03-30T00:30:00"
                                                                 << "2025-03-30T23:30:00" << false;
}

void TestTaskRecords::lateMoves()
{
    QFETCH(QString, from);
    QFETCH(QString, at);
    QFETCH(bool, late);
    TaskReschedule move;
    move.from = DateTime::parse(from);
    move.at = DateTime::parse(at);
    QCOMPARE(rescheduledAfterDeadline(move), late);
    // The new date and the reason are filled in only now: they must not alter the answer, which
    // rests on "from" and "at" alone.
    move.to = DateTime::parse(at).addDays(3);
    move.reason = u"клиент попросил"_s;
    QCOMPARE(rescheduledAfterDeadline(move), late);
}

// The range runs from the same date one year back to the day before the same date two years ahead,
// both at local midnight. For 10 May 2025 that is 10 May 2024 to 9 May 2027.
void TestTaskRecords::dayRange_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("an ordinary day") << "2025-05-10T15:20:00"
                                     << "2024-05-10T00:00:00.000"
                                     << "2027-05-09T00:00:00.000";
    // 2023 has no 29 February, so the first day rolls over to 1 March. The last day is one before
    // that date in 2026, which gives 28 February.
    QTest::newRow("29 February") << "2024-02-29T12:00:00"
                                 << "2023-03-01T00:00:00.000"
                                 << "2026-02-28T00:00:00.000";
    QTest::newRow("1 January") << "2025-01-01T00:00:00"
                               << "2024-01-01T00:00:00.000"
                               << "2026-12-31T00:00:00.000";
    QTest::newRow("1 March") << "2025-03-01T08:00:00"
                             << "2024-03-01T00:00:00.000"
                             << "2027-02-28T00:00:00.000";
    QTest::newRow("the daylight-saving day") << "2025-03-30T12:00:00"
                                             << "2024-03-30T00:00:00.000"
                                             << "2027-03-29T00:00:00.000";
    // Half past eleven UTC on New Year's Eve is already 1 January in Berlin.
    QTest::newRow("a UTC now") << "2025-12-31T23:30:00Z"
                               << "2025-01-01T00:00:00.000"
                               << "2027-12-31T00:00:00.000";
}

void TestTaskRecords::dayRange()
{
    QFETCH(QString, now);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const DateTime at = DateTime::parse(now);
    // The written form is compared, so the row checks the day, the midnight and the missing "Z" at
    // once. Adding a fixed number of hours to reach the limits would shift the midnight across a
    // clock change.
    QCOMPARE(schedulerMinDay(at).toIso8601(), first);
    QCOMPARE(schedulerMaxDay(at).toIso8601(), last);
    QVERIFY(!schedulerMinDay(at).isUtc() && !schedulerMaxDay(at).isUtc());
}

// Both limits belong to the range, and a value inside keeps its time of day, here 14:30. Outside
// it, the limit itself is returned, so the time of the value is lost.
void TestTaskRecords::clampDay()
{
    const DateTime first = DateTime::local(2024, 5, 10);
    const DateTime last = DateTime::local(2027, 5, 9);
    const DateTime inside = DateTime::local(2025, 7, 1, 14, 30);
    QCOMPARE(schedulerClampDay(inside, first, last), inside);
    QCOMPARE(schedulerClampDay(first, first, last), first);
    QCOMPARE(schedulerClampDay(last, first, last), last);
    QCOMPARE(schedulerClampDay(DateTime::local(2024, 5, 9, 23, 59), first, last), first);
    // The upper limit is the midnight that begins 9 May, and moments are compared, not days: one
    // second later on that same day is already outside and goes back to midnight.
    QCOMPARE(schedulerClampDay(DateTime::local(2027, 5, 9, 0, 0, 1), first, last), last);
    // A UTC value is clamped against local limits, and the result is the local limit, not a UTC
    // copy of it.
    QCOMPARE(schedulerClampDay(DateTime::utc(2030, 1, 1), first, last), last);
}

// A text counts as an id when, after trimming, it has sixteen or more characters and consists of
// Latin letters, digits, hyphens and underscores. A blank inside or a Cyrillic letter makes it a
// name at such lengths: "John Smith Junior" has seventeen characters and is one. A long Latin name
// without a blank would be taken for an id. Empty and blank texts are neither, and give false.
void TestTaskRecords::humanNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("human");

    QTest::newRow("a name with a blank") << u"Иван Петров"_s << true;
    QTest::newRow("Cyrillic without a blank") << u"Петров_Иван_Андреевич"_s << true;
    QTest::newRow("short Latin") << u"ivan"_s << true;
    QTest::newRow("fifteen id characters") << u"a1b2c3d4e5f6g7h"_s << true;
    QTest::newRow("sixteen id characters") << u"a1b2c3d4e5f6g7h8"_s << false;
    QTest::newRow("a UUID") << u"6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5"_s << false;
    QTest::newRow("an id with underscores") << u"user_0123456789_ab"_s << false;
    QTest::newRow("an id with blanks around") << u"  a1b2c3d4e5f6g7h8  "_s << false;
    QTest::newRow("a long Latin name") << u"John Smith Junior"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks") << u"   "_s << false;
}

void TestTaskRecords::humanNames()
{
    QFETCH(QString, text);
    QFETCH(bool, human);
    QCOMPARE(looksLikeHumanName(text), human);
}

LAPIDOR_TEST_GUILESS_MAIN(TestTaskRecords)
} // namespace tst_task_records
#include "tst_task_records.moc"
