/*
 * Checks how training records are read from JSON and how the training store talks to the server.
 * The record tests feed literal JSON to the fromMap readers and compare the resulting fields, with
 * no server involved. The store tests first register replies on a FakeBackend, then build a
 * provider container on its base URL, run the store's tasks through runTask, and compare the
 * decoded results or the recorded requests. Each store test builds its own server and container,
 * so neither depends on what another test sent.
 */
#include "core/network/backend_api_exception.h"
#include "features/training/data/training_providers.h"
#include "features/training/data/training_store.h"
#include "features/training/domain/training_records.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/test_main.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_training {

namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

// The container gets only the base URL, so the server has to stay alive for as long as tasks run.
// Callers declare the server first, which also makes it the last to be destroyed.
std::unique_ptr<ProviderContainer> containerFor(const FakeBackend &server)
{
    return std::make_unique<ProviderContainer>(sessionOverrides(
        server.baseUrl(), u"T1"_s, std::make_shared<FakeClock>(), signedInAs(u"MANAGER"_s)));
}

// Flattens options to pairs so that one QCOMPARE checks count, order, position and text together.
QList<std::pair<int, QString>> optionsOf(const TestQuestion &question)
{
    QList<std::pair<int, QString>> options;
    for (const TestOption &option : question.options)
        options.append({ option.position, option.text });
    return options;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name. Q_OBJECT in a .cpp file needs the moc include after the
// class.
class TestTraining : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyObjectsGiveDefaults()
    {
        const Json empty = Json::object();
        const TrainingLesson lesson = TrainingLesson::fromMap(empty);
        QVERIFY(lesson.id.isEmpty() && lesson.title.isEmpty() && lesson.body.isEmpty());
        QVERIFY(!lesson.read);
        // The nested progress object is absent here, so its fields must come out as defaults too.
        const TrainingMe me = TrainingMe::fromMap(empty);
        QCOMPARE(me.progress.lessonsTotal, 0);
        QVERIFY(!me.progress.clearedForCalls);
        const TestStart start = TestStart::fromMap(empty);
        QVERIFY(start.questions.isEmpty());
        QVERIFY(!start.isAttest());
        const Attestation attestation = Attestation::fromMap(empty);
        QVERIFY(!attestation.isOpen());
        // The decision is optional: this checks that it is absent, which is not the same as an
        // empty text.
        QVERIFY(!attestation.decision);
        const DrillStart drill = DrillStart::fromMap(empty);
        QVERIFY(drill.scenario.title.isEmpty() && drill.scenario.clientCard.isEmpty());
        const DrillResult verdict = DrillResult::fromMap(empty);
        QVERIFY(!verdict.passed);
        QVERIFY(verdict.review.blocking.isEmpty() && verdict.review.good.isEmpty());
        QVERIFY(verdict.review.growth.isEmpty() && verdict.review.note.isEmpty());
        // Readers that take any value.
        QCOMPARE(TrainingProgress::fromMap(Json(5)).drillsNeeded, 0);
        QVERIFY(DrillReview::fromMap(Json::array({ 1 })).phrase.isEmpty());
    }

    // Each row holds one JSON value and what a text, a whole-number and a flag field must make of
    // it. A value of the wrong kind gives the field's default instead of being converted: the text
    // "7" reads as 0 in a number field.
    void lenientValues_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<bool>("flag");

        QTest::newRow("text") << "\"7\""_ba << u"7"_s << qint64(0) << false;
        QTest::newRow("text true") << "\"true\""_ba << u"true"_s << qint64(0) << false;
        QTest::newRow("whole") << "3"_ba << QString() << qint64(3) << false;
        // Fractions are cut toward zero, so 7.9 gives 7 and -2.5 gives -2, where rounding down
        // would give -3.
        QTest::newRow("real") << "7.9"_ba << QString() << qint64(7) << false;
        QTest::newRow("negative real") << "-2.5"_ba << QString() << qint64(-2) << false;
        // 1e300 lies far outside qint64, and a plain cast would be undefined behaviour in C++. The
        // reader must clamp to the largest value.
        QTest::newRow("huge real")
            << "1e300"_ba << QString() << std::numeric_limits<qint64>::max() << false;
        QTest::newRow("true") << "true"_ba << QString() << qint64(0) << true;
        // Only a JSON true sets a flag. The number 1 still counts as 1 in a number field but
        // leaves the flag false.
        QTest::newRow("one") << "1"_ba << QString() << qint64(1) << false;
        QTest::newRow("null") << "null"_ba << QString() << qint64(0) << false;
        QTest::newRow("object") << "{\"a\":1}"_ba << QString() << qint64(0) << false;
        QTest::newRow("list") << "[\"x\"]"_ba << QString() << qint64(0) << false;
    }

    void lenientValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QFETCH(qint64, whole);
        QFETCH(bool, flag);
        const Json v = Json::parse(value.toStdString());

        const TrainingScenario scenario = TrainingScenario::fromMap(Json { { "goal", v } });
        QCOMPARE(scenario.goal, text);
        // The same value goes into both fields, so a row such as 3 must give score 3 and passed
        // false from one map.
        const TestResult result = TestResult::fromMap(Json { { "score", v }, { "passed", v } });
        QCOMPARE(result.score, whole);
        QCOMPARE(result.passed, flag);
        const TrainingLesson lesson = TrainingLesson::fromMap(Json { { "read", v } });
        QCOMPARE(lesson.read, flag);
        // Goes in through TrainingMe, so the nested object is read on the way to the number.
        const TrainingProgress progress
            = TrainingMe::fromMap(Json { { "progress", Json { { "lessonsRead", v } } } }).progress;
        QCOMPARE(progress.lessonsRead, whole);
    }

    // Positions are those of the server's list, where a non-text value also takes a place.
    void questionsAndOptions()
    {
        // The list mixes objects with a bare text and a number. Those two are skipped, so q3 ends
        // up at index 1, while a question whose options are not a list is kept with none.
        const TestStart start = TestStart::fromMap(parsed(R"({"attemptId":"a1","mode":"attest",
            "questions":[{"id":"q1","question":"Когда?","options":["Сразу",12,"Через год",null,"Зимой"]},
                         "q2", 5, {"id":"q3","options":"нет"}]})"));
        QCOMPARE(start.attemptId, u"a1"_s);
        QVERIFY(start.isAttest());
        QCOMPARE(start.questions.size(), 2);
        // 12 and null are dropped but still use up places 1 and 3, which leaves positions 0, 2 and
        // 4. Renumbering them 0, 1, 2 would make a submitted answer point at the wrong option. The
        // outer parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(optionsOf(start.questions.at(0)),
            (QList<std::pair<int, QString>> {
                { 0, u"Сразу"_s }, { 2, u"Через год"_s }, { 4, u"Зимой"_s } }));
        QCOMPARE(start.questions.at(1).id, u"q3"_s);
        QVERIFY(start.questions.at(1).options.isEmpty());

        // A lone object is not treated as a list of one.
        QVERIFY(TestStart::fromMap(parsed(R"({"questions":{"id":"q1"}})")).questions.isEmpty());
        QVERIFY(TestStart::fromMap(parsed(R"({"questions":[1,"x",[]]})")).questions.isEmpty());
        // The mode is matched with exact case.
        QVERIFY(!TestStart::fromMap(parsed(R"({"mode":"Attest"})")).isAttest());
    }

    void attestationDecision_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("open");
        QTest::addColumn<std::optional<QString>>("decision");

        QTest::newRow("open") << R"({"status":"open"})"_ba << true << std::optional<QString>();
        // Only the exact lower-case word counts as open, and the decision is read whatever the
        // status is.
        QTest::newRow("Open is closed") << R"({"status":"Open","decision":"ok"})"_ba << false
                                        << std::optional<QString>(u"ok"_s);
        QTest::newRow("number decision")
            << R"({"status":"closed","decision":3})"_ba << false << std::optional<QString>();
        // An empty text is a present decision, while the number in the row above gives no decision
        // at all.
        QTest::newRow("empty decision")
            << R"({"status":"closed","decision":""})"_ba << false << std::optional<QString>(u""_s);
    }

    void attestationDecision()
    {
        QFETCH(QByteArray, map);
        QFETCH(bool, open);
        QFETCH(std::optional<QString>, decision);
        const Attestation attestation = Attestation::fromMap(Json::parse(map.toStdString()));
        QCOMPARE(attestation.isOpen(), open);
        QCOMPARE(attestation.decision, decision);
    }

    void drillReviewAndAssignments()
    {
        // The 7 and the 3 are dropped from their lists, and a blocking entry without a quote stays
        // with an empty one. The inner "passed":false must not override the outer true.
        const DrillResult result = DrillResult::fromMap(parsed(R"({"passed":true,"runId":"r",
            "review":{"blocking":[{"rule":"Цена без замера","quote":"стоит 500"},{"rule":"Тон"},7],
                      "good":["Представился",3,"Спросил имя"],"growth":"Паузы","phrase":"Давайте",
                      "note":5,"passed":false}})"));
        QVERIFY(result.passed);
        QCOMPARE(result.review.blocking.size(), 2);
        QCOMPARE(result.review.blocking.at(0).quote, u"стоит 500"_s);
        QVERIFY(result.review.blocking.at(1).quote.isEmpty());
        QCOMPARE(result.review.good, (QStringList { u"Представился"_s, u"Спросил имя"_s }));
        QCOMPARE(result.review.phrase, u"Давайте"_s);
        QVERIFY(result.review.note.isEmpty());

        const DrillStart drill = DrillStart::fromMap(parsed(
            R"({"runId":"r1","scenario":{"id":"s1","title":"Звонок","goal":"Записать на замер",
                       "clientCard":"Вдова, 70 лет","stage":"first"}})"));
        QCOMPARE(drill.runId, u"r1"_s);
        QCOMPARE(drill.scenario.clientCard, u"Вдова, 70 лет"_s);

        // std::pair deduces const char* for each literal, so entries of different lengths share
        // one type and can form a single list.
        for (const auto &[status, active] :
            { std::pair { "assigned", true }, std::pair { "in_progress", true },
                std::pair { "done", false }, std::pair { "Assigned", false } }) {
            QCOMPARE(TrainingAssignment::fromMap(Json { { "status", status } }).isActive(), active);
        }
    }

    // Bodies as the server reads them; ids join paths encoded.
    void storeRequests()
    {
        FakeBackend server;
        // One reply serves every POST and carries the keys of several records at once; each reader
        // picks its own and ignores the rest.
        server.on(u"POST"_s, QRegularExpression(u"^/api/training/.*"_s),
            FakeReply::json(Json { { "attemptId", "t1" }, { "id", "a 1" }, { "score", 5 } }));
        auto container = containerFor(server);
        auto store = container->read(trainingStoreProvider);

        QCOMPARE(runTask(store->startTest()).attemptId, u"t1"_s);
        // With an assignment id the body gains a key; the call above, without one, must send an
        // empty object.
        runTask(store->startTest(u"as/1"_s));
        runTask(store->markLessonRead(u"урок 1/2"_s));
        QCOMPARE(runTask(store->submitTest(u"t1"_s, {})).score, 5);
        // q2 comes before q1 on purpose: the answers must be sent in the order given, not sorted
        // by key. A question with no chosen option is sent as an empty list, not left out.
        runTask(store->submitTest(u"t1"_s, { { u"q2"_s, { 0, 2 } }, { u"q1"_s, {} } }));
        runTask(store->startDrill(u"s1"_s));
        runTask(store->finishDrill(u"r1"_s, u"Добрый день"_s));
        QCOMPARE(runTask(store->createAttestation(u"u1"_s)).id, u"a 1"_s);
        runTask(store->assign(u"a/1"_s, u"test"_s, u"basics"_s));
        // The null QString must go out as an empty text, not as null or a missing key.
        runTask(store->closeAttestation(u"a?1"_s, u"ok"_s, QString()));

        // Listed in the order of the calls above. Bodies are compared as raw bytes, so key order
        // and spacing matter. In paths a slash inside an id becomes %2F, which keeps the id a
        // single segment.
        const QList<std::pair<QString, QByteArray>> expected {
            { u"/api/training/test/start"_s, "{}" },
            { u"/api/training/test/start"_s, R"({"assignmentId":"as/1"})" },
            { u"/api/training/lessons/%D1%83%D1%80%D0%BE%D0%BA%201%2F2/read"_s, "{}" },
            { u"/api/training/test/submit"_s, R"({"attemptId":"t1","answers":{}})" },
            { u"/api/training/test/submit"_s,
                R"({"attemptId":"t1","answers":{"q2":[0,2],"q1":[]}})" },
            { u"/api/training/drill/start"_s, R"({"scenarioId":"s1"})" },
            { u"/api/training/drill/finish"_s, R"({"runId":"r1","managerText":"Добрый день"})" },
            { u"/api/training/attestations"_s, R"({"userId":"u1"})" },
            { u"/api/training/attestations/a%2F1/assign"_s, R"({"kind":"test","ref":"basics"})" },
            { u"/api/training/attestations/a%3F1/close"_s, R"({"decision":"ok","comment":""})" },
        };
        const QList<RecordedRequest> sent = server.requests();
        // A failed QCOMPARE returns from the test, so the loop below cannot index past the end of
        // expected.
        QCOMPARE(sent.size(), expected.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent.at(i).path, expected.at(i).first);
            QCOMPARE(sent.at(i).body, expected.at(i).second);
        }
    }

    void storeLists()
    {
        FakeBackend server;
        server.on(u"GET"_s, u"/api/training/lessons"_s,
            FakeReply::json(parsed(R"([{"id":"l1","title":"Первый звонок","read":true},"x",4,
                                       {"id":"l2"}])")));
        // An object where the store expects a list, used for the failure at the end.
        server.on(u"GET"_s, u"/api/training/results"_s, FakeReply::json(Json { { "items", 1 } }));
        server.on(u"GET"_s, u"/api/training/attestations/a%201/assignments"_s,
            FakeReply::json(parsed(R"([{"id":"as1","kind":"drill","ref":"s1"}])")));
        server.on(u"GET"_s, u"/api/training/me"_s,
            FakeReply::json(parsed(R"({"name":"Алексей","progress":{"lessonsTotal":6,
                "lessonsRead":2,"testPassed":true,"drillsPassed":1,"drillsNeeded":3}})")));
        auto container = containerFor(server);

        const auto lessons = runTask(container->read(trainingLessonsProvider.future()));
        // The text and the number are skipped, so two of the four entries remain and l2 moves up
        // to index 1.
        QCOMPARE(lessons.size(), 2);
        QVERIFY(lessons.at(0).read);
        QCOMPARE(lessons.at(1).id, u"l2"_s);
        const TrainingMe me = runTask(container->read(trainingMeProvider.future()));
        QCOMPARE(me.progress.lessonsTotal, 6);
        QVERIFY(me.progress.testPassed);
        const auto store = container->read(trainingStoreProvider);
        QCOMPARE(runTask(store->attestationAssignments(u"a 1"_s)).at(0).ref, u"s1"_s);

        // A body of the wrong shape must raise an exception, unlike stray entries inside a list,
        // which are just dropped. QFAIL ends the test if results() returns normally.
        try {
            runTask(store->results());
            QFAIL("an object is no list");
        } catch (const BackendApiException &error) {
            QCOMPARE(error.statusCode(), 500);
            QCOMPARE(error.body(), u"Backend response is not a list"_s);
        }
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestTraining)
} // namespace tst_training

#include "tst_training.moc"
