/*
 * Tests the marks, keys, debt and stores of a morning review, from pure functions up to providers
 * that talk to a fake HTTP server. The early tests call the parsing, escaping and debt functions
 * directly; the later ones go through a provider container whose session points at that server,
 * then check both the result and the requests recorded. Time comes from a fake clock, and a gate
 * can hold a reply back, so a slow write is played out without real waiting. The helpers at the
 * top reduce a finished or failed write to one short text, which lets success, refusals and HTTP
 * errors be compared in the same way.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "core/utils/errors.h"
#include "features/leads/data/morning_review_providers.h"
#include "features/leads/data/review_resolution.h"
#include "features/leads/domain/review_debt.h"
#include "features/leads/domain/review_marks.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/widget_helpers.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_review_marks {

namespace {

const QString markUrl = u"/api/morning-review/mark"_s;
const QString snapshotUrl = u"/api/morning-review/days/snapshot"_s;

// The note is padded with spaces so that tests can tell the raw mark from its trimmed stored form,
// and the mark is made a day after the day it is about, so a key built from the wrong date would
// show. The reference is already escaped, as a key needs it.
ReviewMark sampleMark()
{
    return ReviewMark { u"2025-03-04"_s, ReviewKind::stages, stagesRef(u"Бригада 1/2"_s),
        ReviewAction::falseAlarm, u"  Бригада в отпуске  "_s, u"u-1"_s, u"Анна Петрова"_s,
        DateTime::local(2025, 3, 5, 9, 30) };
}

// A mark object as the server keeps it.
Json storedMark(const char *ref, const char *action, const char *note = "")
{
    return Json { { "day", "2025-03-04" }, { "kind", "unanswered" }, { "ref", ref },
        { "action", action }, { "note", note }, { "byId", "u-1" }, { "byName", "Анна" },
        { "at", "2025-03-04T09:30:00.000" } };
}

QString dumped(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// What a write ended with: "ok", the message of a StateError, or "HTTP " and the status.
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
        return u"ok"_s;
    } catch (const StateError &error) {
        return error.message();
    } catch (const BackendApiException &error) {
        return u"HTTP "_s + QString::number(error.statusCode());
    }
}

// Does the same for a failure handed to a callback, where a null pointer means that the write
// succeeded.
QString outcomeOf(const std::exception_ptr &failure)
{
    // Must come before the rethrow, because std::rethrow_exception has undefined behaviour for a
    // null pointer.
    if (!failure)
        return u"ok"_s;
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        return error.message();
    } catch (const BackendApiException &error) {
        return u"HTTP "_s + QString::number(error.statusCode());
    }
    // Not reached in practice: the rethrow leaves the try block and both handlers return, while an
    // exception of any other type leaves the function.
    return {};
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so no row
// sees the requests, clock or container of another.
class TestReviewMarks : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    // Holds back a reply given to heldBy() until open() is called; only the late-resolution test
    // uses it that way.
    std::shared_ptr<FakeGate> m_gate;

    // Needs m_server and m_clock to be set, since the overrides take the base URL and the clock.
    // Calling it again replaces the container, which is how a test switches to another session.
    void makeContainer(AuthState session)
    {
        m_container = std::make_unique<ProviderContainer>(
            sessionOverrides(m_server->baseUrl(), u"A1"_s, m_clock, std::move(session)));
    }

    // The result is null when nobody is signed in, so a test must have a signed-in session before
    // it uses the pointer.
    std::shared_ptr<MorningReviewStore> marks()
    {
        return m_container->read(morningReviewStoreProvider);
    }
    std::shared_ptr<MorningReviewDebtStore> debts()
    {
        return m_container->read(morningReviewDebtStoreProvider);
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        // The token has to equal the one makeContainer() passes to the session overrides, or the
        // stores' requests would not carry what the server asks for.
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>(DateTime::local(2025, 3, 29, 8, 0));
        m_gate = std::make_shared<FakeGate>();
        makeContainer(signedInAs(u"ADMIN"_s));
    }

    void cleanup()
    {
        // Opened first so that a test that stopped half-way does not leave a reply held while the
        // container and the server are taken down.
        m_gate->open();
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        // The container goes before the server because its stores were built on the server's
        // address.
        m_container.reset();
        m_server.reset();
    }

    // --- codes, days and keys

    void codesAreReadExactly_data()
    {
        QTest::addColumn<Json>("code");
        QTest::addColumn<int>("kind"); // -1: none
        QTest::addColumn<int>("action");
        QTest::newRow("unanswered") << Json("unanswered") << int(ReviewKind::unanswered) << -1;
        QTest::newRow("stages") << Json("stages") << int(ReviewKind::stages) << -1;
        QTest::newRow("talked") << Json("talked") << -1 << int(ReviewAction::talked);
        // The stored code is the text "false", which differs both from the enumerator's name and
        // from the JSON boolean; the rows below pin down that neither of those is accepted.
        QTest::newRow("false alarm's code") << Json("false") << -1 << int(ReviewAction::falseAlarm);
        QTest::newRow("its name is no code") << Json("falseAlarm") << -1 << -1;
        QTest::newRow("case") << Json("Take") << -1 << -1;
        QTest::newRow("spaces") << Json(" deferred") << -1 << -1;
        QTest::newRow("boolean false") << Json(false) << -1 << -1;
        QTest::newRow("null") << Json() << -1 << -1;
    }
    void codesAreReadExactly()
    {
        QFETCH(Json, code);
        QFETCH(int, kind);
        QFETCH(int, action);
        // Each code goes through both readers, so a row also proves that a kind is not taken for
        // an action or the other way round.
        const std::optional<ReviewKind> readKind = reviewKindFromCode(code);
        const std::optional<ReviewAction> readAction = reviewActionFromCode(code);
        QCOMPARE(readKind ? int(*readKind) : -1, kind);
        QCOMPARE(readAction ? int(*readAction) : -1, action);
        // The kind reader also accepts plain text, and both forms must agree. The check is limited
        // to strings because the other rows have no text to pass.
        if (code.is_string())
            QCOMPARE(reviewKindFromCode(asString(code)), readKind);
        // Writing the value back must give the code that was read, so the two directions cannot
        // drift apart.
        if (readKind)
            QCOMPARE(Json(reviewKindCode(*readKind).toStdString()), code);
        if (readAction)
            QCOMPARE(Json(reviewActionCode(*readAction).toStdString()), code);
    }

    void actionsInTheirOfferedOrder()
    {
        QStringList labels;
        for (ReviewAction action : allReviewActions())
            labels.append(reviewActionLabel(action));
        QCOMPARE(labels,
            (QStringList {
                u"Поговорил с человеком"_s, u"Беру на себя"_s, u"Ложное срабатывание"_s }));
    }

    void dayTextsUseTheTimesOwnFields()
    {
        // One minute before midnight still gives the same day. In the next check, a shift from UTC
        // to a zone east of it by half an hour or more would turn 2025-12-31 23:30 into
        // 2026-01-01, so a conversion would be noticed there.
        QCOMPARE(reviewDay(DateTime::local(2025, 3, 4, 23, 59)), u"2025-03-04"_s);
        QCOMPARE(reviewDay(DateTime::utc(2025, 12, 31, 23, 30)), u"2025-12-31"_s);
        // The year is padded to four digits, which keeps the day ten characters long; keys rely on
        // that to find the "_" at index 10.
        QCOMPARE(reviewDay(DateTime::local(987, 1, 2)), u"0987-01-02"_s);
    }

    void keysReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind"); // empty: no row
        QTest::addColumn<QString>("ref");
        // Only the "_" at index 10 and the one that ends the kind separate parts. Everything after
        // them is the reference, so "a_b" stays whole, and a kind code must not contain "_"
        // itself.
        QTest::newRow("reference with _")
            << u"2025-03-04_deferred_a_b"_s << u"deferred"_s << u"a_b"_s;
        // Reading a key leaves the reference escaped; turning it back into a name is a separate
        // step through stagesName().
        QTest::newRow("escaped name")
            << u"2025-03-04_stages_Бригада 1%2F2"_s << u"stages"_s << u"Бригада 1%2F2"_s;
        QTest::newRow("one-character reference")
            << u"2025-03-04_unanswered_x"_s << u"unanswered"_s << u"x"_s;
        QTest::newRow("ends after kind and _")
            << u"2025-03-04_unanswered_"_s << QString() << QString();
        QTest::newRow("no _ after kind") << u"2025-03-04_stages"_s << QString() << QString();
        QTest::newRow("empty kind") << u"2025-03-04__L1"_s << QString() << QString();
        QTest::newRow("no _ at index 10") << u"2025-03-04-deferred_L1"_s << QString() << QString();
        QTest::newRow("unknown kind") << u"2025-03-04_missed_L1"_s << QString() << QString();
        QTest::newRow("too short") << u"2025-03-04_"_s << QString() << QString();
    }
    void keysReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, kind);
        QFETCH(QString, ref);
        const std::optional<ReviewDayRow> row = reviewRowOfKey(key);
        // The rejected rows carry an empty kind, so this one comparison covers both outcomes.
        QCOMPARE(row.has_value(), !kind.isEmpty());
        if (!row)
            return;
        QCOMPARE(row->day, u"2025-03-04"_s);
        QCOMPARE(reviewKindCode(row->kind), kind);
        QCOMPARE(row->ref, ref);
        // Rebuilding the key from its parts must give the same text, since keys are matched as
        // strings against the resolved ones.
        QCOMPARE(reviewKey(row->day, row->kind, row->ref), key);
    }

    void staffNamesAreEscaped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ref");
        QTest::newRow("slash") << u"Бригада 1/2"_s << u"Бригада 1%2F2"_s;
        // The percent sign has to be escaped before the slash. "50%/50" becomes "50%25/50" and
        // then "50%25%2F50"; in the other order the "%" of the new "%2F" would be escaped again
        // and give "50%25%252F50".
        QTest::newRow("percent first") << u"50%/50"_s << u"50%25%2F50"_s;
        QTest::newRow("escape-like text") << u"%2F"_s << u"%252F"_s;
        QTest::newRow("plain") << u"Иван_Петров"_s << u"Иван_Петров"_s;
    }
    void staffNamesAreEscaped()
    {
        QFETCH(QString, name);
        QFETCH(QString, ref);
        QCOMPARE(stagesRef(name), ref);
        QCOMPARE(stagesName(ref), name);
    }

    void staffNamesDecodeInOnePass()
    {
        // Decoding "%25" first and "%2F" afterwards would turn "%252F" into "%2F" and then into
        // "/". A single pass does not look again at what it has just produced.
        QCOMPARE(stagesName(u"%252F"_s), u"%2F"_s);
        // Only the exact escapes are decoded: the lower-case "%2f" and the cut-off "%2" stay as
        // they are.
        QCOMPARE(stagesName(u"a%2f%2"_s), u"a%2f%2"_s);
        QCOMPARE(reviewKey(u"2025-03-04"_s, ReviewKind::stages, stagesRef(u"Бригада 1/2"_s)),
            u"2025-03-04_stages_Бригада 1%2F2"_s);
    }

    // --- marks

    void markMapForm()
    {
        const ReviewMark mark = sampleMark();
        QCOMPARE(mark.key(), u"2025-03-04_stages_Бригада 1%2F2"_s);
        const Json map = mark.toMap();
        QCOMPARE(dumped(map),
            dumped(Json { { "day", "2025-03-04" }, { "kind", "stages" }, { "ref", "Бригада 1%2F2" },
                { "action", "false" }, { "note", "Бригада в отпуске" }, { "byId", "u-1" },
                { "byName", "Анна Петрова" }, { "at", "2025-03-05T09:30:00.000" } }));
        // Trimming happens in toMap() and leaves the mark itself alone, so what reads back equals
        // the original only after its note is replaced by the trimmed one.
        ReviewMark stored = mark;
        stored.note = u"Бригада в отпуске"_s;
        QCOMPARE(ReviewMark::fromMap(map), std::optional<ReviewMark>(stored));
    }

    void notesAreTrimmedAndCut_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("stored");
        QTest::newRow("600 characters") << QString(600, u'я') << QString(500, u'я');
        QTest::newRow("spaces only") << u"  \t \n "_s << QString();
        // The text has 3 + 500 + 2 = 505 characters. Cutting to 500 before trimming would lose
        // three letters and leave 497.
        QTest::newRow("cut after trimming")
            << u"   "_s + QString(500, u'a') + u"  "_s << QString(500, u'a');
        // A cut through a character outside the basic plane keeps no half of it.
        QTest::newRow("surrogate pair at the cut")
            << QString(499, u'a') + u"😀b"_s << QString(499, u'a');
    }
    void notesAreTrimmedAndCut()
    {
        QFETCH(QString, note);
        QFETCH(QString, stored);
        ReviewMark mark = sampleMark();
        mark.note = note;
        QCOMPARE(mark.toMap()["note"], Json(stored.toStdString()));
    }

    void markObjects_data()
    {
        QTest::addColumn<Json>("object");
        QTest::addColumn<bool>("isMark");
        // Each row below differs from this valid mark in one respect, apart from the mistyped
        // texts, so a refusal can be traced to that one field.
        const Json good = storedMark("L1", "talked", "ok");
        const auto without = [good](const char *key) {
            Json copy = good;
            copy.erase(key);
            return copy;
        };
        const auto with = [good](const char *key, const Json &value) {
            Json copy = good;
            copy[key] = value;
            return copy;
        };
        QTest::newRow("complete") << good << true;
        QTest::newRow("at with a zone") << with("at", "2025-03-04T09:30:00Z") << true;
        // The note and the author's fields are optional in effect: a wrong type reads as empty
        // text. A wrong day, kind, ref, action or time makes the whole object no mark.
        Json mistyped = with("note", 5);
        mistyped["byId"] = nullptr;
        mistyped["byName"] = false;
        QTest::newRow("mistyped texts read as empty") << mistyped << true;
        QTest::newRow("no at") << without("at") << false;
        QTest::newRow("at does not parse") << with("at", "вчера") << false;
        QTest::newRow("at no text") << with("at", 1741080600000) << false;
        QTest::newRow("empty ref") << with("ref", "") << false;
        QTest::newRow("ref no text") << with("ref", 12) << false;
        QTest::newRow("day no text") << with("day", nullptr) << false;
        QTest::newRow("action falseAlarm") << with("action", "falseAlarm") << false;
        QTest::newRow("unknown kind") << with("kind", "missed") << false;
        QTest::newRow("no object") << Json::array({ good }) << false;
    }
    void markObjects()
    {
        QFETCH(Json, object);
        QFETCH(bool, isMark);
        const std::optional<ReviewMark> mark = ReviewMark::fromMap(object);
        QCOMPARE(mark.has_value(), isMark);
        // The test of mark has to stand first: the last row is an array, which cannot be indexed
        // by a key. Of the accepted rows, only the one with mistyped texts gets inside.
        if (mark && !object["note"].is_string()) {
            QCOMPARE(mark->note, QString());
            QCOMPARE(mark->byId, QString());
            QCOMPARE(mark->byName, QString());
        }
    }

    void resolutionNotes_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("refused");
        const int falseAlarm = int(ReviewAction::falseAlarm);
        // The raw text has 14 characters but only 8 after trimming, and the minimum of 10 applies
        // to the trimmed text.
        QTest::newRow("8 letters between spaces") << falseAlarm << u"   абвгдежз   "_s << true;
        QTest::newRow("empty false alarm") << falseAlarm << QString() << true;
        QTest::newRow("10 characters") << falseAlarm << u"абвгдежзий"_s << false;
        // The length rule is for false alarms alone; the other actions may go without a note.
        QTest::newRow("talked, empty") << int(ReviewAction::talked) << QString() << false;
        QTest::newRow("take, blank") << int(ReviewAction::take) << u"  "_s << false;
    }
    void resolutionNotes()
    {
        QFETCH(int, action);
        QFETCH(QString, note);
        QFETCH(bool, refused);
        const std::optional<QString> error = reviewNoteError(ReviewAction(action), note);
        QCOMPARE(error.has_value(), refused);
        if (error)
            QCOMPARE(*error, u"Напишите причину — не короче 10 знаков"_s);
    }

    // --- debt

    void debtWindow_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("counts"); // "listed", "stale" or "ignored"
        QTest::newRow("yesterday") << u"2025-03-28"_s << u"listed"_s;
        // Measured from 2025-03-29, days 1 to 14 back are listed as rows, days 15 to 28 back are
        // only counted as stale, and anything older, as well as today and later, is left out. The
        // rows sit on both sides of each border.
        QTest::newRow("14 days ago") << u"2025-03-15"_s << u"listed"_s;
        QTest::newRow("15 days ago") << u"2025-03-14"_s << u"stale"_s;
        QTest::newRow("28 days ago") << u"2025-03-01"_s << u"stale"_s;
        QTest::newRow("29 days ago") << u"2025-02-28"_s << u"ignored"_s;
        QTest::newRow("today") << u"2025-03-29"_s << u"ignored"_s;
        QTest::newRow("tomorrow") << u"2025-03-30"_s << u"ignored"_s;
    }
    void debtWindow()
    {
        QFETCH(QString, day);
        QFETCH(QString, counts);
        const QString key = reviewKey(day, ReviewKind::unanswered, u"L1"_s);
        const ReviewDebt debt = reviewDebt({ { day, { key } } }, {}, u"2025-03-29"_s);
        QString seen = u"ignored"_s;
        if (!debt.rows.isEmpty())
            seen = u"listed"_s;
        else if (debt.stale > 0)
            seen = u"stale"_s;
        QCOMPARE(seen, counts);
        // A single key may count once at most, so it must not turn up both as a row and in the
        // stale number.
        QCOMPARE(debt.rows.size() + debt.stale, counts == u"ignored"_s ? 0 : 1);
    }

    // Day 1 and day 2 lie 9 and 11 days back and give rows, while 2025-03-10 lies 19 days back and
    // is only counted. Repeated keys count once, and resolved, misplaced and unreadable keys are
    // dropped.
    void debtRows()
    {
        const QString day1 = u"2025-03-20"_s;
        const QString day2 = u"2025-03-18"_s;
        const QMap<QString, QStringList> snapshots {
            { day1,
                { reviewKey(day1, ReviewKind::unanswered, u"b"_s),
                    reviewKey(day1, ReviewKind::stages, u"a"_s),
                    reviewKey(day1, ReviewKind::stages, u"a"_s),
                    reviewKey(day1, ReviewKind::deferred, u"done"_s),
                    // shown under another day: not a row of this one
                    reviewKey(day2, ReviewKind::unanswered, u"moved"_s), u"garbage"_s } },
            { day2, { reviewKey(day2, ReviewKind::deferred, u"z"_s) } },
            { u"2025-03-10"_s,
                { reviewKey(u"2025-03-10"_s, ReviewKind::unanswered, u"old"_s),
                    reviewKey(u"2025-03-10"_s, ReviewKind::unanswered, u"old"_s),
                    reviewKey(u"2025-03-10"_s, ReviewKind::unanswered, u"closed"_s) } },
        };
        const QSet<QString> resolved { reviewKey(day1, ReviewKind::deferred, u"done"_s),
            reviewKey(u"2025-03-10"_s, ReviewKind::unanswered, u"closed"_s) };
        const ReviewDebt debt = reviewDebt(snapshots, resolved, u"2025-03-29"_s);
        // The older day comes first, and within day 1 the stages row precedes the unanswered one
        // although the snapshot lists them the other way round.
        const QList<ReviewDayRow> expected {
            { day2, ReviewKind::deferred, u"z"_s },
            { day1, ReviewKind::stages, u"a"_s },
            { day1, ReviewKind::unanswered, u"b"_s },
        };
        QCOMPARE(debt.rows, expected);
        // "old" is given twice and counts once, and "closed" is resolved, which leaves one.
        QCOMPARE(debt.stale, 1);
        // Counts the distinct days among the rows: three rows fall on two days, and the stale day
        // is not included.
        QCOMPARE(debt.days(), 2);
        QCOMPARE(ReviewDebt {}.days(), 0);
    }

    void debtFirstDay()
    {
        // The first day is 28 days back, the far edge of the stale range. The next two checks
        // cross a leap February (2024-03-01 to 2024-02-02) and a year's end.
        QCOMPARE(reviewDebtFrom(u"2025-03-29"_s), u"2025-03-01"_s);
        QCOMPARE(reviewDebtFrom(u"2024-03-01"_s), u"2024-02-02"_s);
        QCOMPARE(reviewDebtFrom(u"2025-01-10"_s), u"2024-12-13"_s);
        QVERIFY_THROWS_EXCEPTION(FormatException, reviewDebtFrom(u"29.03.2025"_s));
        QVERIFY_THROWS_EXCEPTION(FormatException, reviewDebt({}, {}, u""_s));
    }

    // --- stores

    void marksOfADay()
    {
        // The three replies serve the three reads below in turn: a list with bad entries, "marks"
        // that is no list, and a server error.
        m_server->onSequence(u"GET"_s, u"/api/morning-review"_s,
            { FakeReply::json(Json { { "marks",
                  Json::array(
                      { storedMark("L1", "talked", "first"), 7, "x", storedMark("L2", "falseAlarm"),
                          storedMark("L3", "take"), storedMark("L1", "take", "second") }) } }),
                FakeReply::json(Json { { "marks", Json { { "a", 1 } } } }),
                FakeReply::json(Json::object(), 500) });
        const ReviewMarks read = runTask(marks()->forDay(u"2025-03-04"_s));
        // The number, the text and the mark with the unknown action code are skipped without
        // spoiling the rest. L1 comes twice, and the later entry wins.
        QCOMPARE(read.keys(),
            (QStringList { u"2025-03-04_unanswered_L1"_s, u"2025-03-04_unanswered_L3"_s }));
        QCOMPARE(read.value(u"2025-03-04_unanswered_L1"_s).note, u"second"_s);
        QCOMPARE(m_server->requests()[0].queryValue(u"day"_s), u"2025-03-04"_s);

        // A body of the wrong shape reads as no marks, whereas a failed request is passed on as an
        // exception, so callers can tell the two apart.
        QVERIFY(runTask(marks()->forDay(u"2025-03-04"_s)).isEmpty());
        QCOMPARE(outcomeOf(marks()->forDay(u"2025-03-04"_s)), u"HTTP 500"_s);
    }

    void resolvePutsKeyAndData()
    {
        m_server->on(u"PUT"_s, markUrl, FakeReply::json(Json::object()));
        runTask(marks()->resolve(sampleMark()));
        const QList<RecordedRequest> sent = m_server->requests(u"PUT"_s, markUrl);
        QCOMPARE(sent.size(), 1);
        // The key travels beside the data and must match what mark.key() gives, because the debt
        // is settled by comparing such keys.
        QCOMPARE(dumped(sent[0].json()),
            dumped(Json {
                { "key", "2025-03-04_stages_Бригада 1%2F2" }, { "data", sampleMark().toMap() } }));
    }

    void snapshotsAndResolvedKeys()
    {
        m_server->on(u"POST"_s, snapshotUrl, FakeReply::json(Json::object()));
        m_server->onSequence(u"GET"_s, u"/api/morning-review/days"_s,
            { FakeReply::json(Json { { "days",
                  Json { { "2025-03-02", Json::array({ "k1", 3, nullptr, "k2" }) },
                      { "2025-03-01", "k3" } } } }),
                FakeReply::json(Json { { "days", Json::array({ "k1" }) } }) });
        m_server->onSequence(u"GET"_s, u"/api/morning-review/resolved"_s,
            { FakeReply::json(Json { { "keys", Json::array({ "k1", false, "k1", "k4" }) } }),
                FakeReply::json(Json { { "keys", "k1" } }) });

        runTask(debts()->snapshot(u"2025-03-29"_s, { u"k2"_s, u"k1"_s }));
        // The keys are sent in the order given, without sorting.
        QCOMPARE(dumped(m_server->requests(u"POST"_s, snapshotUrl)[0].json()),
            dumped(Json { { "day", "2025-03-29" }, { "keys", Json::array({ "k2", "k1" }) } }));

        const QMap<QString, QStringList> days = runTask(debts()->snapshotsSince(u"2025-03-01"_s));
        // Entries that are not strings are dropped. A day whose value is no list stays in the map
        // with no keys rather than vanishing.
        QCOMPARE(days,
            (QMap<QString, QStringList> {
                { u"2025-03-02"_s, { u"k1"_s, u"k2"_s } }, { u"2025-03-01"_s, {} } }));
        QVERIFY(runTask(debts()->snapshotsSince(u"2025-03-01"_s)).isEmpty());

        // The repeated "k1" collapses in the set and the boolean is skipped. The second reply has
        // a text in place of the list and gives an empty set.
        QCOMPARE(
            runTask(debts()->resolvedSince(u"2025-03-01"_s)), (QSet<QString> { u"k1"_s, u"k4"_s }));
        QVERIFY(runTask(debts()->resolvedSince(u"2025-03-01"_s)).isEmpty());

        for (const RecordedRequest &request : m_server->requests()) {
            if (request.method == u"GET"_s)
                QCOMPARE(request.queryValue(u"from"_s), u"2025-03-01"_s);
        }
        // One snapshot write, two reads of days and two reads of resolved keys.
        QCOMPARE(m_server->requestCount(), 5);
    }

    void writeFailures_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("outcome");
        // Both writes must treat refusals alike, so each of the five replies is tried against the
        // mark and the snapshot address, ten rows in all.
        for (const bool snapshot : { false, true }) {
            const char *write = snapshot ? "snapshot" : "mark";
            QTest::addRow("%s 403 with words", write)
                << snapshot << FakeReply::json(Json { { "message", "Только руководитель" } }, 403)
                << u"Только руководитель"_s;
            QTest::addRow("%s 409", write) << snapshot << FakeReply::json(Json::object(), 409)
                                           << u"Данные изменены коллегой — обновите и повторите."_s;
            QTest::addRow("%s 400", write)
                << snapshot << FakeReply::text("bad", 400) << u"Сервер не принял данные."_s;
            // A status with no wording of its own stays a BackendApiException, which outcomeOf()
            // shows as "HTTP 500"; the refusals above arrive as a StateError with text for the
            // user.
            QTest::addRow("%s 500 passes", write)
                << snapshot << FakeReply::json(Json::object(), 500) << u"HTTP 500"_s;
            QTest::addRow("%s 404 passes", write)
                << snapshot << FakeReply::json(Json::object(), 404) << u"HTTP 404"_s;
        }
    }
    void writeFailures()
    {
        QFETCH(bool, snapshot);
        QFETCH(FakeReply, reply);
        QFETCH(QString, outcome);
        // The wildcard method lets one line serve both writes, as marks are sent with PUT and
        // snapshots with POST.
        m_server->on(u"*"_s, snapshot ? snapshotUrl : markUrl, reply);
        // Only the chosen branch is evaluated, so a row sends a single write.
        QCOMPARE(snapshot ? outcomeOf(debts()->snapshot(u"2025-03-29"_s, { u"k"_s }))
                          : outcomeOf(marks()->resolve(sampleMark())),
            outcome);
    }

    // --- providers

    void nothingWithoutASignedInUser()
    {
        makeContainer(AuthState::cleared());
        QVERIFY(!marks());
        QVERIFY(!debts());
        // With nobody signed in the answer is a present but empty value, unlike the nullopt that
        // stands for a failed read.
        QCOMPARE(runTask(m_container->read(morningReviewProvider(u"2025-03-29"_s).future())),
            std::optional<ReviewMarks>(ReviewMarks {}));
        QCOMPARE(runTask(m_container->read(morningReviewDebtProvider(u"2025-03-29"_s).future())),
            std::optional<ReviewDebt>(ReviewDebt {}));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void debtProviderReadsSnapshotsThenResolved()
    {
        const QString key = reviewKey(u"2025-03-27"_s, ReviewKind::deferred, u"L9"_s);
        m_server->on(u"GET"_s, u"/api/morning-review/days"_s,
            FakeReply::json(Json { { "days",
                Json { { "2025-03-27",
                    Json::array({ key,
                        reviewKey(u"2025-03-27"_s, ReviewKind::unanswered, u"L1"_s) }) } } } }));
        m_server->on(u"GET"_s, u"/api/morning-review/resolved"_s,
            FakeReply::json(Json { { "keys", Json::array({ key }) } }));
        const std::optional<ReviewDebt> debt
            = runTask(m_container->read(morningReviewDebtProvider(u"2025-03-29"_s).future()));
        QVERIFY(debt);
        // L9 was shown in the snapshot but is among the resolved keys, so only L1 is still owed.
        QCOMPARE(debt->rows,
            (QList<ReviewDayRow> { { u"2025-03-27"_s, ReviewKind::unanswered, u"L1"_s } }));
        const QList<RecordedRequest> sent = m_server->requests();
        QCOMPARE(sent.size(), 2);
        // The order is part of the check: snapshots are asked for first and resolved keys second,
        // one after the other.
        QCOMPARE(sent[0].path, u"/api/morning-review/days"_s);
        QCOMPARE(sent[1].path, u"/api/morning-review/resolved"_s);
        QCOMPARE(sent[1].queryValue(u"from"_s), u"2025-03-01"_s);
    }

    void providersTurnFailuresIntoUnknown()
    {
        m_server->on(u"GET"_s, u"/api/morning-review"_s, FakeReply::json(Json::object(), 403));
        m_server->on(u"GET"_s, u"/api/morning-review/days"_s,
            FakeReply::json(Json { { "days", Json::object() } }));
        // The body is not JSON, so the second step of the debt read fails after the first has
        // succeeded, and the whole debt becomes unknown instead of being shown as if nothing were
        // resolved.
        m_server->on(u"GET"_s, u"/api/morning-review/resolved"_s, FakeReply::text("oops"));
        QVERIFY(!runTask(m_container->read(morningReviewProvider(u"2025-03-29"_s).future())));
        QVERIFY(!runTask(m_container->read(morningReviewDebtProvider(u"2025-03-29"_s).future())));
        // One request for the marks and two for the debt; the resolved keys are fetched even
        // though the snapshots were empty.
        QCOMPARE(m_server->requestCount(), 3);

        // A day that is no date fails before any request.
        QVERIFY(!runTask(m_container->read(morningReviewDebtProvider(u"вчера"_s).future())));
        QCOMPARE(m_server->requestCount(), 3);
    }

    // --- a resolution that runs late

    void resolutionInTime()
    {
        m_server->onSequence(u"PUT"_s, markUrl,
            { FakeReply::json(Json::object()),
                FakeReply::json(Json { { "message", "Только руководитель" } }, 403) });
        bool late = false;
        const auto settled = [&late](std::exception_ptr) { late = true; };
        // The clock is not advanced in this test, so the 4 s limit cannot run out. True means that
        // the write finished in time.
        QVERIFY(runTask(resolveReviewMarkWithin(marks(), sampleMark(), m_clock, 4s, settled)));
        // A refusal within the limit is thrown to the caller, and the callback stays silent, so
        // the same failure is not reported twice.
        QCOMPARE(outcomeOf(resolveReviewMarkWithin(marks(), sampleMark(), m_clock, 4s, settled)),
            u"Только руководитель"_s);
        QVERIFY(!late);
    }

    void lateResolutionReportsHowItEnded_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("taken") << FakeReply::json(Json::object()) << u"ok"_s;
        QTest::newRow("failed") << FakeReply::json(Json::object(), 502) << u"HTTP 502"_s;
        QTest::newRow("refused") << FakeReply::json(Json::object(), 409)
                                 << u"Данные изменены коллегой — обновите и повторите."_s;
    }
    void lateResolutionReportsHowItEnded()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, outcome);
        // The reply is held until the gate opens, which keeps the request under way past the
        // limit.
        m_server->on(u"PUT"_s, markUrl, reply.heldBy(m_gate));
        std::optional<QString> settled;
        std::optional<bool> inTime;
        // The lambda captures nothing and takes all it needs as parameters, which are copied into
        // the coroutine frame. A capture would live in the lambda object instead and could be gone
        // when the coroutine resumes. The caller must keep *result alive until then.
        auto watch = [](QCoro::Task<bool> task, std::optional<bool> *result) -> QCoro::Task<void> {
            *result = co_await std::move(task);
        };
        QCoro::Task<void> running
            = watch(resolveReviewMarkWithin(marks(), sampleMark(), m_clock, 4s,
                        [&settled](std::exception_ptr failure) { settled = outcomeOf(failure); }),
                &inTime);
        QVERIFY(m_server->waitForRequests(1));
        // The clock may only be moved once the timer is registered; a timer set after the advance
        // would start from the later time and the limit would not be reached.
        QVERIFY(waitUntil([&] { return m_clock->pendingTimers(4s) == 1; }));
        // One millisecond short of the limit nothing may have been decided; the next step reaches
        // exactly 4000 ms.
        m_clock->advance(3999ms);
        QVERIFY(!inTime);
        m_clock->advance(1ms);
        QVERIFY(waitUntil([&] { return inTime.has_value(); }));
        QCOMPARE(*inTime, false);
        QVERIFY(!settled); // the request goes on

        // The write now ends after the caller has already been told false, so its outcome can
        // reach the test only through the callback.
        m_gate->open();
        QVERIFY(waitUntil([&] { return settled.has_value(); }));
        QCOMPARE(*settled, outcome);
        // Running past the limit must not send the mark a second time.
        QCOMPARE(m_server->requests(u"PUT"_s, markUrl).size(), 1);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestReviewMarks)
} // namespace tst_review_marks
#include "tst_review_marks.moc"
