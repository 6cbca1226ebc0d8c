/*
 * Checks the rules that govern a lead against fixed examples: reading it from its JSON document,
 * moving it through the funnel, recording and correcting activities, building the feed and timing
 * the first reply. The helpers in the unnamed namespace build leads, activities and edits at fixed
 * moments, and refusal() turns a thrown refusal into text so that a table row can hold it. A
 * table-driven test fetches its row, calls the domain function and compares the answer with the
 * row; the others build their case in place. The current time is passed to the domain functions as
 * an argument, which keeps the results independent of the day of the run.
 */
#include "core/utils/errors.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_activity.h"
#include "features/leads/domain/lead_feed.h"
#include "features/leads/domain/lead_funnel.h"
#include "features/leads/domain/lead_sla.h"
#include "support/time_zone_scope.h"

#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_leads_rules {
// Column types of this file's tables, wrapped so that no other test file declaring the same
// lead types clashes with them.
struct StageCase
{
    LeadStage stage;
};
struct MoveCase
{
    LeadTransition transition;
};
struct BudgetCase
{
    std::optional<qint64> kopecks;
};
} // namespace tst_leads_rules

// The macro specialises a Qt template and so has to stand in the global namespace. That is why
// tst_leads_rules is closed before it and opened again after it, and why the type is written with
// its full name.
Q_DECLARE_METATYPE(tst_leads_rules::StageCase)
Q_DECLARE_METATYPE(tst_leads_rules::MoveCase)
Q_DECLARE_METATYPE(tst_leads_rules::BudgetCase)

namespace tst_leads_rules {

namespace {

// The acting user wherever a test has no actor of its own. Its id and name reappear as "by" and
// "byName" in the expected entries below, so changing it means changing those too.
const LeadActor manager { u"u1"_s, u"Ольга"_s };

// Year and month are fixed and the time is local, so a bare day means 10:00 on that day of March
// 2026. Tests put events in order by varying the day or the hour.
DateTime at(int day, int hour = 10, int minute = 0)
{
    return DateTime::local(2026, 3, day, hour, minute);
}

QString iso(const DateTime &time)
{
    return time.toIso8601();
}

// The least a document needs to be read as a lead: without a usable contactName or receivedAt,
// fromMap() gives nothing. Tests start from this and add or drop one key at a time.
Json leadDocument()
{
    return Json { { "id", "L1" }, { "contactName", "Анна" }, { "receivedAt", iso(at(1)) } };
}

// Reads the minimal document and then overwrites stage and budget directly, so a lead can be put
// on a stage without going through the transition rules. The rest stays as read: id L1, received
// on 1 March at 10:00, no history and no first touch.
Lead leadAt(LeadStage stage, std::optional<qint64> budget = std::nullopt)
{
    Lead lead = *Lead::fromMap(u"L1"_s, leadDocument());
    lead.stage = stage;
    lead.budgetKopecks = budget;
    return lead;
}

// "state: text" or "argument body: text" for what the action raises; empty when nothing.
QString refusal(const std::function<void()> &action)
{
    // The two kinds of refusal get different prefixes, so a test also notices when a rule starts
    // raising the other kind. An exception of another type is not turned into text here and leaves
    // the helper.
    try {
        action();
    } catch (const NamedArgumentError &error) {
        return u"argument "_s + error.name() + u": "_s + error.message();
    } catch (const StateError &error) {
        return u"state: "_s + error.message();
    }
    return {};
}

// Sets the target alone. A move to lost still needs a reason and a move to deferred a return date
// before the rules accept it, so tests add these themselves.
LeadTransition to(LeadStage stage)
{
    LeadTransition transition;
    transition.to = stage;
    return transition;
}

// Leaves byName unset, which is why the JSON form expected for a note further down has "by" but no
// "byName".
LeadActivity note(const QString &body, const QString &by, const DateTime &time)
{
    LeadActivity activity;
    activity.kind = LeadActivityKind::note;
    activity.body = body;
    activity.by = by;
    activity.at = time;
    return activity;
}

ActivityEdit edit(const DateTime &time, std::optional<QString> body, const QString &byName)
{
    ActivityEdit e;
    e.at = time;
    e.body = std::move(body);
    // The flag follows from the body: an edit without text is a removal. Tests therefore pass
    // std::nullopt to remove, and an empty string would still count as a correction. The id in
    // "by" is not filled in and is written as null.
    e.deletion = !e.body;
    e.byName = byName;
    return e;
}

// Flattens each item to "title | body | lead name", with a dash for a missing optional, so that a
// whole feed can be compared, order included, in one QCOMPARE that prints readable differences.
QStringList titles(const QList<FeedItem> &items)
{
    QStringList result;
    for (const FeedItem &item : items)
        result.append(item.title + u" | "_s + item.body.value_or(u"-"_s) + u" | "_s
            + item.leadName.value_or(u"-"_s));
    return result;
}

} // namespace

// QtTest runs the private slots as tests and takes the rows for a slot from the one of the same
// name ending in _data, so the two must be renamed together. The class is defined in a source
// file, hence the moc include at the end.
class TestLeadsRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadReadsItsDocument_data()
    {
        QTest::addColumn<QString>("change"); // key=json value, or "-key" to drop it
        QTest::addColumn<QString>("expected"); // "none", "type", or "field=value"
        QTest::newRow("no stage") << u"-stage"_s << u"stage=INQUIRY"_s;
        // Codes are matched with regard to case: "won" is not WON, and an unknown stage falls back
        // to INQUIRY instead of failing the read.
        QTest::newRow("lower-case code") << uR"(stage="won")"_s << u"stage=INQUIRY"_s;
        QTest::newRow("known stage") << uR"(stage="WON")"_s << u"stage=WON"_s;
        QTest::newRow("unknown source") << uR"(source="FAX")"_s << u"source=PHONE"_s;
        // Stage and source have a fallback value, but an unknown loss reason is simply left unset,
        // as no reason can be assumed.
        QTest::newRow("unknown loss") << uR"(lostReason="X")"_s << u"lostReason="_s;
        QTest::newRow("blank phone") << uR"(phone="   ")"_s << u"phone="_s;
        QTest::newRow("phone trimmed") << uR"(phone=" 123 ")"_s << u"phone=123"_s;
        // A fractional budget is cut, not rounded: 1999.9 gives 1999, not 2000.
        QTest::newRow("real budget") << u"budgetKopecks=1999.9"_s << u"budget=1999"_s;
        QTest::newRow("null budget") << u"budgetKopecks=null"_s << u"budget="_s;
        QTest::newRow("blank name") << uR"(contactName="  ")"_s << u"none"_s;
        // An overlong name in a stored document is shortened to 1000 characters so that the lead
        // can still be read. Text entered for an activity is treated differently: there 1001
        // characters are refused.
        QTest::newRow("long name cut")
            << u"contactName=\""_s + QString(5000, u'И') + u"\""_s << u"nameLength=1000"_s;
        QTest::newRow("no received") << u"-receivedAt"_s << u"none"_s;
        // A receipt time that cannot be parsed counts the same as a missing one: the result is no
        // lead, not an exception.
        QTest::newRow("bad received") << uR"(receivedAt="вчера")"_s << u"none"_s;
        QTest::newRow("deleted") << u"deleted=true"_s << u"none"_s;
        QTest::newRow("not deleted") << u"deleted=false"_s << u"stage=INQUIRY"_s;
        // From here on the value has the wrong JSON type, which raises TypeError. An unknown
        // string is tolerated and a number or list in its place is not, so "FAX" reads as PHONE
        // while [] throws.
        QTest::newRow("stage number") << u"stage=3"_s << u"type"_s;
        QTest::newRow("source list") << u"source=[]"_s << u"type"_s;
        QTest::newRow("loss number") << u"lostReason=1"_s << u"type"_s;
        QTest::newRow("budget text") << uR"(budgetKopecks="100")"_s << u"type"_s;
        // The value is a number, but too large for the 64-bit count of kopecks, so it is reported
        // as a type error and not clipped.
        QTest::newRow("budget too big") << u"budgetKopecks=1e30"_s << u"type"_s;
    }
    // Applies the row's single change to a valid document, so that a failure points to that key.
    // The outcomes "type" and "none" end the test early; the others name one field to compare.
    void leadReadsItsDocument()
    {
        QFETCH(QString, change);
        QFETCH(QString, expected);
        Json document = leadDocument();
        if (change.startsWith(u'-')) {
            document.erase(change.mid(1).toStdString());
        } else {
            const qsizetype eq = change.indexOf(u'=');
            // The part after the first '=' is parsed as JSON, so quotes in the row decide the
            // type: stage="WON" puts in a string and stage=3 a number.
            document[change.left(eq).toStdString()] = jsonParse(change.mid(eq + 1).toUtf8());
        }
        if (expected == u"type"_s) {
            QVERIFY_THROWS_EXCEPTION(TypeError, Lead::fromMap(u"L1"_s, document));
            return;
        }
        const std::optional<Lead> lead = Lead::fromMap(u"L1"_s, document);
        if (expected == u"none"_s) {
            QVERIFY(!lead);
            return;
        }
        QVERIFY(lead);
        const QString field = expected.section(u'=', 0, 0);
        // Takes all that follows the first '='. An empty value, as in "budget=", stands for a
        // field that must be unset.
        const QString value = expected.section(u'=', 1);
        // The chain has no final else, so a row naming a new field needs its own branch here;
        // otherwise it would pass without comparing anything.
        if (field == u"stage"_s)
            QCOMPARE(leadStageCode(lead->stage), value);
        else if (field == u"source"_s)
            QCOMPARE(leadSourceCode(lead->source), value);
        else if (field == u"lostReason"_s)
            QVERIFY(!lead->lostReason);
        else if (field == u"phone"_s)
            QCOMPARE(lead->phone.value_or(QString()), value);
        else if (field == u"nameLength"_s)
            QCOMPARE(lead->contactName.size(), value.toInt());
        else if (field == u"budget"_s)
            QCOMPARE(
                lead->budgetKopecks ? QString::number(*lead->budgetKopecks) : QString(), value);
    }

    void leadReadsHistoryAndActivitiesInTimeOrder()
    {
        Json document = leadDocument();
        // Five elements go in and two come out. The unknown kind, the entry with an unreadable
        // time and the bare string are skipped without spoiling the rest, and the two good ones
        // are given newest first to show that reading sorts them.
        document["history"] = Json::array({
            Json { { "kind", "STAGE" }, { "at", iso(at(3)) }, { "from", "INQUIRY" },
                { "to", "CONTACTED" }, { "by", "u2" } },
            Json { { "kind", "NOTE" }, { "at", iso(at(2)) } }, // unknown kind
            Json { { "kind", "OWNER" }, { "at", "вчера" } }, // no time
            "text",
            Json { { "kind", "STAGE" }, { "at", iso(at(1)) }, { "from", nullptr },
                { "to", "INQUIRY" }, { "by", nullptr } },
        });
        const Json firstAt = toJson(iso(at(2)));
        const Json secondAt = toJson(iso(at(1)));
        // Here too the order is reversed, and the third element has an unknown kind. The call has
        // a number for its body, which is read as empty text and does not cost the entry its
        // place.
        document["activities"] = Json::array({
            Json { { "kind", "NOTE" }, { "at", firstAt }, { "body", "первая" }, { "by", "u1" } },
            Json { { "kind", "CALL_OK" }, { "at", secondAt }, { "body", 5 }, { "by", nullptr } },
            Json { { "kind", "SMS" }, { "at", firstAt } },
        });
        // Corrections are kept apart from the activities and find theirs by this key, made of the
        // letter "a" and the activity's own time in microseconds. This one belongs to the note of
        // 2 March, so reading that time less precisely would detach the edits.
        const QString key = activityEditKey(at(2));
        QCOMPARE(key, u"a"_s + QString::number(at(2).microsecondsSinceEpoch()));
        // Of the three edits in the list, the one with neither text nor removal is ignored, and of
        // the other two the one of 5 March wins although it stands first. A value that is not a
        // list is passed over.
        document["activityEdits"] = Json {
            { key.toStdString(),
                Json::array({ Json { { "at", iso(at(5)) }, { "body", " поправка " }, { "by", "u9" },
                                  { "byName", "Глава" } },
                    Json { { "at", iso(at(4)) }, { "by", "u9" } }, // neither body nor removal
                    Json { { "at", iso(at(4)) }, { "body", "ранняя" } } }) },
            { "a1", "not a list" }
        };

        const Lead lead = *Lead::fromMap(u"L1"_s, document);
        QCOMPARE(lead.history.size(), 2);
        QCOMPARE(lead.history[0].at, at(1));
        QVERIFY(!lead.history[0].from);
        QCOMPARE(lead.history[1].to, u"CONTACTED"_s);
        QCOMPARE(lead.activities.size(), 2);
        // The call of 1 March now comes before the note of 2 March, so the corrected note is at
        // index 1.
        QCOMPARE(lead.activities[0].kind, LeadActivityKind::callOk);
        QCOMPARE(lead.activities[0].body, QString());
        // The text of a correction is trimmed when read, so " поправка " loses its spaces.
        QCOMPARE(lead.activities[1].body, u"поправка"_s);
        QCOMPARE(lead.activities[1].editedAt, at(5));
        QCOMPARE(lead.activities[1].editedByName, u"Глава"_s);
        QVERIFY(!lead.activities[1].deleted);
    }

    // The weighted budget is the budget times the stage's chance of winning, in whole kopecks.
    void weightedBudget_data()
    {
        QTest::addColumn<LeadStage>("stage");
        QTest::addColumn<std::optional<qint64>>("budget");
        QTest::addColumn<qint64>("weighted");
        // 75000 out of 150000 means the site survey stage counts at 50 percent.
        QTest::newRow("site survey")
            << LeadStage::siteSurvey << std::optional<qint64>(150000) << qint64(75000);
        // The inquiry stage counts at 5 percent, the one whole percentage that fits: 333 gives
        // 16.65, which becomes 17. Cutting the fraction off would give 16.
        QTest::newRow("half rounds up")
            << LeadStage::inquiry << std::optional<qint64>(333) << qint64(17);
        // A negative half moves away from zero: at 15 percent, -10 gives -1.5, and the result is
        // -2. Adding a half and rounding down would give -1.
        QTest::newRow("negative half away")
            << LeadStage::contacted << std::optional<qint64>(-10) << qint64(-2);
        // A missing budget counts as 0 even on a stage that takes the full amount, so a sum over
        // leads needs no special case.
        QTest::newRow("no budget") << LeadStage::won << std::optional<qint64>() << qint64(0);
        QTest::newRow("won") << LeadStage::won << std::optional<qint64>(999) << qint64(999);
        QTest::newRow("lost") << LeadStage::lost << std::optional<qint64>(999) << qint64(0);
    }
    void weightedBudget()
    {
        QFETCH(LeadStage, stage);
        QFETCH(std::optional<qint64>, budget);
        QFETCH(qint64, weighted);
        QCOMPARE(leadAt(stage, budget).weightedKopecks(), weighted);
    }

    void codesReadExactly()
    {
        // Checks the round trip for whatever allLeadStages() lists, so a stage added there is
        // covered without a change here, provided its code reads back.
        for (LeadStage stage : allLeadStages())
            QCOMPARE(leadStageFromCode(leadStageCode(stage)), stage);
        QCOMPARE(leadStageFromCode(std::nullopt), LeadStage::inquiry);
        QCOMPARE(leadStageLabel(LeadStage::siteSurvey), u"Выезд / замер"_s);
        QCOMPARE(leadStageWinPercent(LeadStage::deferred), 25);
        QCOMPARE(leadSourceFromCode(u"REFERRAL"_s), LeadSource::referral);
        QCOMPARE(leadSourceLabel(LeadSource::visit), u"Визит в салон"_s);
        QCOMPARE(lostReasonFromCode(u"POSTPONED_NO_DATE"_s), LostReason::postponedNoDate);
        QCOMPARE(lostReasonLabel(LostReason::competitor), u"Заказали в другой мастерской"_s);
        QCOMPARE(leadSubReasonFromCode(u"NO_ANSWER"_s), LeadSubReason::noAnswer);
        // A sub-reason has no fallback, so a code in the wrong case gives an empty optional.
        QVERIFY(!leadSubReasonFromCode(u"no_answer"_s));
    }

    // The form of a new lead's document. Fields without a value are written as explicit nulls and
    // not left out, and the stage is INQUIRY whatever the source.
    void newLeadFieldsInDocumentOrder()
    {
        const DateTime t = at(5, 9, 7);
        const Json fields = newLeadFields(u"  Клиент  "_s, t, u""_s, LeadSource::phone);
        // The phone was passed as an empty string and still comes out as null, so blank and absent
        // are stored alike. Both receivedAt and stageChangedAt take the time passed in.
        const Json expected { { "contactName", "Клиент" }, { "phone", nullptr },
            { "stage", "INQUIRY" }, { "source", "PHONE" }, { "interest", nullptr },
            { "cemetery", nullptr }, { "budgetKopecks", nullptr }, { "ownerId", nullptr },
            { "conversationId", nullptr }, { "receivedAt", iso(t) }, { "stageChangedAt", iso(t) },
            { "deleted", false } };
        QCOMPARE(fields, expected);
        const Json withAll = newLeadFields(
            u"Б"_s, t, u" +375 "_s, LeadSource::messenger, u" памятник "_s, u" c1 "_s);
        QCOMPARE(withAll["phone"], Json("+375"));
        QCOMPARE(withAll["interest"], Json("памятник"));
        QCOMPARE(withAll["conversationId"], Json("c1"));
        // A name made of spaces is empty after trimming and is refused as a bad argument, where
        // reading a stored document with such a name quietly gives no lead.
        QCOMPARE(refusal([&] { newLeadFields(u"  "_s, t, std::nullopt, LeadSource::site); }),
            u"argument contactName: Имя обязательно"_s);
    }

    void seenAtKeepsTheRest()
    {
        // The optional fields are all given a value here, because a field that seenAt() lost could
        // not be told from one that was unset to begin with.
        LeadTransition transition = to(LeadStage::lost);
        transition.lostReason = LostReason::other;
        transition.comment = u"дорого"_s;
        transition.deferredUntil = at(9);
        transition.sub = LeadSubReason::noAnswer;
        const LeadTransition seen = transition.seenAt(LeadStage::contacted);
        QCOMPARE(seen.seenStage, LeadStage::contacted);
        // Clearing the one field that seenAt() sets must give back the original, which covers the
        // others in a single comparison. A field added to the transition later should be given a
        // value above as well.
        LeadTransition back = seen;
        back.seenStage.reset();
        QVERIFY(back == transition);
    }

    void historyEntryDescribes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        const QString stage = uR"({"kind":"STAGE","at":"2026-03-01T10:00:00.000",)"_s;
        const QString owner = uR"({"kind":"OWNER","at":"2026-03-01T10:00:00.000",)"_s;
        // An entry without a "from" stage describes the creation of the lead, so the text has no
        // arrow.
        QTest::newRow("creation") << stage + uR"("to":"INQUIRY"})"_s
                                  << u"Создано: Новое обращение"_s;
        // Reason and sub-reason are joined inside one pair of brackets, the reason first.
        QTest::newRow("loss")
            << stage + uR"("from":"CONTACTED","to":"LOST","reason":"PRICE","sub":"NO_ANSWER"})"_s
            << u"Связались, консультация → Проиграно (Не устроила цена, Недозвон)"_s;
        QTest::newRow("deferral") << stage
                + uR"("from":"QUALIFIED","to":"DEFERRED","until":"2026-04-01T00:00:00"})"_s
                                  << u"Потребность выяснена → Отложено (до 01.04.2026)"_s;
        // An unknown target stage is read with the usual fallback and shown as the inquiry stage,
        // while an unknown reason and sub-reason drop out together with their brackets.
        QTest::newRow("unknown codes")
            << stage + uR"("from":"CONTACTED","to":"LATER","reason":"X","sub":"Y"})"_s
            << u"Связались, консультация → Новое обращение"_s;
        QTest::newRow("given") << owner + uR"("to":"u2","toName":"Пётр"})"_s
                               << u"Ответственный: никто → Пётр"_s;
        QTest::newRow("released") << owner + uR"("from":"u2","fromName":"Пётр"})"_s
                                  << u"Ответственный: Пётр → никто"_s;
        // An id without a name gives the general word for an employee; the word for "nobody" is
        // kept for the case where the id itself is missing, as in the two rows above.
        QTest::newRow("names unknown")
            << owner + uR"("from":"u2","to":"u3"})"_s << u"Ответственный: сотрудник → сотрудник"_s;
    }
    void historyEntryDescribes()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        const std::optional<LeadLogEntry> read = LeadLogEntry::fromMap(jsonParse(entry.toUtf8()));
        QVERIFY(read);
        QCOMPARE(read->describe(), text);
    }

    void entriesWriteTheirJsonForm()
    {
        // The reason of an owner entry is free text: "auto" is no loss code and still has to
        // survive the round trip.
        LeadLogEntry owner;
        owner.kind = LeadLogKind::owner;
        owner.at = at(2);
        owner.to = u"u2"_s;
        owner.toName = u"Пётр"_s;
        owner.reason = u"auto"_s;
        // Null and absent are different here: "from" and "by" are written as null, while the
        // missing fromName and byName leave no key at all.
        QCOMPARE(owner.toMap(),
            (Json { { "kind", "OWNER" }, { "at", iso(at(2)) }, { "from", nullptr }, { "to", "u2" },
                { "toName", "Пётр" }, { "by", nullptr }, { "reason", "auto" } }));
        QCOMPARE(LeadLogEntry::fromMap(owner.toMap()), owner);
        QCOMPARE(initialLeadLogEntry(manager, at(1)).toMap(),
            (Json { { "kind", "STAGE" }, { "at", iso(at(1)) }, { "from", nullptr },
                { "to", "INQUIRY" }, { "by", "u1" }, { "byName", "Ольга" } }));

        // A removal is written as "delete": true with no "body" key. When edits are read back, an
        // entry with neither of the two is ignored, so the flag must not be dropped.
        QCOMPARE(edit(at(3), std::nullopt, u"Глава"_s).toMap(),
            (Json { { "at", iso(at(3)) }, { "delete", true }, { "by", nullptr },
                { "byName", "Глава" } }));
        QCOMPARE(note(u"x"_s, u"u1"_s, at(1)).toMap(),
            (Json { { "kind", "NOTE" }, { "at", iso(at(1)) }, { "body", "x" }, { "by", "u1" } }));
    }

    void editsApplyByTimeNotPosition()
    {
        const LeadActivity recorded = note(u"текст"_s, u"u1"_s, at(1));
        const ActivityEdit later = edit(at(4), u"позже"_s, u"Б"_s);
        const ActivityEdit earlier = edit(at(3), u"раньше"_s, u"А"_s);
        // The list is passed with the later edit first, so a loop that just let the last element
        // win would end with the text of 3 March.
        const LeadActivity corrected = recorded.applying({ later, earlier });
        QCOMPARE(corrected.body, u"позже"_s);
        QCOMPARE(corrected.editedAt, at(4));
        QCOMPARE(corrected.editedByName, u"Б"_s);
        QVERIFY(!corrected.deleted);

        // Removal and correction are separate: the removal on 5 March sets the flag, but the text,
        // the edit time and the editor's name still come from the latest correction on 4 March.
        const LeadActivity removed
            = recorded.applying({ later, edit(at(5), std::nullopt, u"Глава"_s), earlier });
        QVERIFY(removed.deleted);
        QCOMPARE(removed.body, u"позже"_s);
        QCOMPARE(removed.editedByName, u"Б"_s);

        const LeadActivity onlyRemoved = recorded.applying({ edit(at(5), std::nullopt, u"Г"_s) });
        QVERIFY(onlyRemoved.deleted);
        QCOMPARE(onlyRemoved.body, u"текст"_s);
        // A removal does not count as an edit of the text, so the edit time stays unset when there
        // was no correction.
        QVERIFY(!onlyRemoved.editedAt);
        QCOMPARE(recorded.applying({}), recorded);
    }

    // The refusal column holds what refusal() returns, empty when the action must succeed. The
    // record being edited or removed belongs to u1 and says "старое".
    void recordingRules_data()
    {
        QTest::addColumn<QString>("action"); // add, edit, remove
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("head");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("refusal");
        const int noteKind = int(LeadActivityKind::note);
        const int callKind = int(LeadActivityKind::callFail);
        // The limit counts characters, not bytes: 1000 Cyrillic letters take 2000 bytes in UTF-8
        // and are still accepted.
        const QString longest(1000, u'я');
        const QString tooLong(1001, u'я');
        QTest::newRow("add note") << u"add"_s << noteKind << u" a "_s << u"u1"_s << false << false
                                  << u""_s;
        QTest::newRow("add empty note") << u"add"_s << noteKind << u"  "_s << u"u1"_s << false
                                        << false << u"argument body: Заметка пустая"_s;
        // A call may be logged without text, as the attempt itself is the record; a note without
        // text is refused.
        QTest::newRow("add empty call")
            << u"add"_s << callKind << u""_s << u"u1"_s << false << false << u""_s;
        QTest::newRow("add 1000") << u"add"_s << noteKind << longest << u"u1"_s << false << false
                                  << u""_s;
        QTest::newRow("add 1001") << u"add"_s << callKind << tooLong << u"u1"_s << false << false
                                  << u"argument body: Не длиннее 1000 знаков"_s;
        QTest::newRow("author corrects")
            << u"edit"_s << noteKind << u"новое"_s << u"u1"_s << false << false << u""_s;
        QTest::newRow("other corrects")
            << u"edit"_s << noteKind << u"новое"_s << u"u2"_s << false << false
            << u"state: Чужую запись исправляет только руководитель"_s;
        QTest::newRow("head corrects")
            << u"edit"_s << noteKind << u"новое"_s << u"u2"_s << true << false << u""_s;
        // The user is both author and head here, and it makes no difference: a removed record can
        // no longer be corrected. The message is the same as for someone else's record.
        QTest::newRow("removed corrected")
            << u"edit"_s << noteKind << u"новое"_s << u"u1"_s << true << true
            << u"state: Чужую запись исправляет только руководитель"_s;
        QTest::newRow("note to empty") << u"edit"_s << noteKind << u" "_s << u"u1"_s << false
                                       << false << u"argument body: Заметка пустая"_s;
        QTest::newRow("call to empty")
            << u"edit"_s << callKind << u" "_s << u"u1"_s << false << false << u""_s;
        // The new text is trimmed before it is compared with the old, so added spaces alone do not
        // count as a change.
        QTest::newRow("unchanged") << u"edit"_s << noteKind << u" старое "_s << u"u1"_s << false
                                   << false << u"argument body: Текст не изменился"_s;
        QTest::newRow("corrected too long") << u"edit"_s << noteKind << tooLong << u"u1"_s << true
                                            << false << u"argument body: Не длиннее 1000 знаков"_s;
        // Authorship gives the right to correct but not to remove, which is left to the head.
        QTest::newRow("author removes") << u"remove"_s << noteKind << u""_s << u"u1"_s << false
                                        << false << u"state: Убирает запись только руководитель"_s;
        QTest::newRow("head removes")
            << u"remove"_s << noteKind << u""_s << u"u2"_s << true << false << u""_s;
        QTest::newRow("removed twice") << u"remove"_s << noteKind << u""_s << u"u2"_s << true
                                       << true << u"state: Убирает запись только руководитель"_s;
    }
    void recordingRules()
    {
        QFETCH(QString, action);
        QFETCH(int, kind);
        QFETCH(QString, body);
        QFETCH(QString, userId);
        QFETCH(bool, head);
        QFETCH(bool, removed);
        QFETCH(QString, refusal);
        // The record under test is made for all three actions, though "add" does not use it. Its
        // kind and its removed flag come from the row, its author and text are fixed.
        LeadActivity activity = note(u"старое"_s, u"u1"_s, at(1));
        activity.kind = LeadActivityKind(kind);
        activity.deleted = removed;
        const LeadActor actor { userId, u"Имя"_s };
        std::optional<LeadActivity> made;
        std::optional<ActivityEdit> madeEdit;
        // The column variable "refusal" hides the helper of the same name, so the helper has to be
        // called by its full name.
        const QString raised = ::tst_leads_rules::refusal([&] {
            if (action == u"add"_s)
                made = newLeadActivity(LeadActivityKind(kind), body, actor, at(2));
            else if (action == u"edit"_s)
                madeEdit = newActivityEdit(activity, body, actor, head, at(2));
            else
                madeEdit = newActivityDeletion(activity, actor, head, at(2));
        });
        QCOMPARE(raised, refusal);
        // When the action throws, the assignment inside the lambda does not happen and both
        // optionals stay empty. The checks below then apply to the accepted rows alone.
        if (made) {
            QCOMPARE(made->body, body.trimmed());
            QCOMPARE(made->by, userId);
            QCOMPARE(made->byName, u"Имя"_s);
            QCOMPARE(made->at, at(2));
        }
        if (madeEdit) {
            QCOMPARE(madeEdit->deletion, action == u"remove"_s);
            // A call corrected to blank text must give a present but empty string, not an unset
            // body, since an unset body is the mark of a removal.
            QCOMPARE(madeEdit->body,
                madeEdit->deletion ? std::nullopt : std::optional<QString>(body.trimmed()));
            QCOMPARE(madeEdit->by, userId);
        }
    }

    void feedOfOneLead()
    {
        Lead lead = leadAt(LeadStage::contacted);
        lead.orderId = u"o1"_s;
        lead.conversationId = u"c1"_s;
        // The times are spread over 1 to 3 March so that no two expected items share a moment,
        // which makes the order of the feed unambiguous.
        lead.history = { initialLeadLogEntry(manager, at(1, 8)) };
        LeadActivity corrected = note(u"исправлено"_s, u"u1"_s, at(1, 9));
        // Corrected at 12:00 but recorded at 9:00. The feed places it by the time of recording, so
        // a correction changes the title and does not move the item.
        corrected.editedAt = at(1, 12);
        corrected.byName = u"Ольга"_s;
        // Copied from the corrected note for the author's name; the edit mark is then cleared, or
        // the call would be shown as corrected as well.
        LeadActivity call = corrected;
        call.kind = LeadActivityKind::callFail;
        call.body.clear();
        call.editedAt.reset();
        call.at = at(1, 9, 30);
        // A removed activity yields no item, which is why it appears nowhere in the expected
        // titles.
        LeadActivity removed = corrected;
        removed.deleted = true;
        lead.activities = { corrected, call, removed };

        // 140 characters are the longest text shown whole, so this one keeps its full length and
        // the next, at 141, is cut.
        LeadFeedMessage in { true, QString(140, u'в'), at(1, 10), u"Клиент"_s };
        LeadFeedMessage out { false, QString(141, u'о'), at(1, 11), u"Ольга"_s };
        // A pair of surrogates right at the cut stays whole.
        LeadFeedMessage emoji { false, QString(138, u'x') + u"😀"_s + u"yy"_s, at(1, 11, 30), {} };
        Task task;
        task.stage = u"Гравировка"_s;
        task.assigneeName = u"Мастер"_s;
        task.createdAt = at(2);
        task.completedAt = at(3);
        // With a process name set, the title uses it in place of the stage. Having no completion
        // time, this task gives one item, while the finished one gives two.
        Task named = task;
        named.processName = u"Полировка"_s;
        named.createdAt = at(2, 9);
        named.completedAt.reset();
        Task deleted = task;
        deleted.deleted = true;

        // The second argument, further conversations by lead, is empty: the messages are found
        // through the lead's own conversationId.
        const QList<FeedItem> feed = buildActivityFeed({ lead }, {},
            { { u"c1"_s, { in, out, emoji } } }, { { u"o1"_s, { task, named, deleted } } });
        // Newest first. A cut text is at most 140 units long with its ellipsis: 141 letters become
        // 139 and the sign. In the emoji message a cut after 139 units would split the pair at
        // positions 139 and 140, so it falls back to 138.
        const QStringList expected {
            u"Задача выполнена: Гравировка | Мастер | -"_s,
            u"Задача поставлена: Гравировка | Мастер | -"_s,
            u"Задача поставлена: Полировка | Мастер | -"_s,
            u"Ответ клиенту | "_s + QString(138, u'x') + u"… | -"_s,
            u"Ответ клиенту | "_s + QString(139, u'о') + u"… | -"_s,
            u"Сообщение клиента | "_s + QString(140, u'в') + u" | -"_s,
            u"Звонок, не дозвонились | - | -"_s,
            u"Заметка · исправлено | исправлено | -"_s,
            u"Создано: Новое обращение | - | -"_s,
        };
        QCOMPARE(titles(feed), expected);
        QCOMPARE(feed[3].kind, FeedKind::messageOut);
        QCOMPARE(feed[4].author, u"Ольга"_s);
        QCOMPARE(feed[5].kind, FeedKind::messageIn);
        // The incoming message carries a sender's name, but the feed gives it no author; an
        // outgoing one names who replied.
        QVERIFY(!feed[5].author);
        QCOMPARE(feed[6].kind, FeedKind::call);
        QCOMPARE(feed[6].activity, call);
        QCOMPARE(feed[7].kind, FeedKind::note);
        QCOMPARE(feed[8].kind, FeedKind::stage);
        QCOMPARE(feed[8].author, u"Ольга"_s);
        QVERIFY(!feed[0].author);
    }

    void feedOfACustomerUsesEachConversationAndOrderOnce()
    {
        Lead first = leadAt(LeadStage::won);
        first.id = u"L1"_s;
        first.contactName = u"Анна"_s;
        first.conversationId = u"c1"_s;
        first.orderId = u"o1"_s;
        // Copying keeps orderId, so both leads point to the same order. The conversation link is
        // cleared, and the second lead reaches c1 only through the map passed below.
        Lead second = first;
        second.id = u"L2"_s;
        second.contactName = u"Анна К."_s;
        second.conversationId.reset();
        LeadLogEntry handOver;
        handOver.kind = LeadLogKind::owner;
        handOver.at = at(4);
        second.history = { handOver };
        Task task;
        task.stage = u"Монтаж"_s;
        // The conversation c1 is reachable from both leads and listed twice for the second, and
        // the order from both, yet each appears once.
        task.createdAt = at(2);
        const QList<FeedItem> feed
            = buildActivityFeed({ first, second }, { { u"L2"_s, { u"c1"_s, u"c2"_s, u"c1"_s } } },
                { { u"c1"_s, { LeadFeedMessage { true, u"один"_s, at(3), {} } } },
                    { u"c2"_s, { LeadFeedMessage { true, u"два"_s, at(1), {} } } } },
                { { u"o1"_s, { task } } });
        // Shared items go to the lead that comes first in the list, so the c1 message and the task
        // bear the first name and c2 the second. With two leads in the feed the items carry a lead
        // name, which the feed of a single lead leaves unset.
        QCOMPARE(titles(feed),
            (QStringList { u"Ответственный: никто → никто | - | Анна К."_s,
                u"Сообщение клиента | один | Анна"_s, u"Задача поставлена: Монтаж | - | Анна"_s,
                u"Сообщение клиента | два | Анна К."_s }));
        QCOMPARE(feed[0].kind, FeedKind::owner);
    }

    void funnelTargets()
    {
        using S = LeadStage;
        // The complete set of targets for each stage, so both a missing and an extra move fail.
        // Won and lost lead nowhere, and a deferred lead can go back to work or be lost, but
        // cannot go straight to won or return to inquiry.
        const QList<QPair<S, QSet<S>>> table {
            { S::inquiry, { S::contacted, S::qualified, S::deferred, S::won, S::lost } },
            { S::contacted, { S::qualified, S::deferred, S::won, S::lost } },
            { S::qualified, { S::siteSurvey, S::design, S::deferred, S::won, S::lost } },
            { S::siteSurvey, { S::design, S::deferred, S::won, S::lost } },
            { S::design, { S::deferred, S::won, S::lost } },
            { S::deferred, { S::contacted, S::qualified, S::siteSurvey, S::design, S::lost } },
            { S::won, {} },
            { S::lost, {} },
        };
        for (const auto &[from, targets] : table)
            QCOMPARE(allowedLeadTargets(from), targets);
        // Before qualification there are eight loss reasons; from then on "not target" drops out
        // and seven remain. A deferred lead does not offer it either.
        QCOMPARE(allowedLostReasons(S::contacted).size(), 8);
        QCOMPARE(allowedLostReasons(S::qualified).size(), 7);
        QVERIFY(!allowedLostReasons(S::deferred).contains(LostReason::notTarget));
    }

    void transitionRefusals_data()
    {
        QTest::addColumn<StageCase>("fromCase");
        QTest::addColumn<MoveCase>("transitionCase");
        QTest::addColumn<QString>("refusal");
        // Builds a loss with just the parts a row needs, so that the missing part is the one that
        // causes the refusal.
        auto lost = [](std::optional<LostReason> reason, std::optional<QString> comment = {}) {
            LeadTransition t = to(LeadStage::lost);
            t.lostReason = reason;
            t.comment = std::move(comment);
            return t;
        };
        auto deferred = [](std::optional<DateTime> until) {
            LeadTransition t = to(LeadStage::deferred);
            t.deferredUntil = until;
            return t;
        };
        LeadTransition contactedWithSub = to(LeadStage::contacted);
        contactedWithSub.sub = LeadSubReason::noAnswer;
        LeadTransition lostWithSubOnly = lost(std::nullopt);
        lostWithSubOnly.sub = LeadSubReason::notQualified;
        LeadTransition deferredWithSub = deferred(at(9));
        deferredWithSub.sub = LeadSubReason::noAnswer;

        QTest::newRow("same stage")
            << StageCase { LeadStage::contacted } << MoveCase { to(LeadStage::contacted) }
            << u"Из «Связались, консультация» нельзя перейти в «Связались, консультация»."_s;
        // A deferred lead has to be taken back to a working stage before it can be won.
        QTest::newRow("deferred won")
            << StageCase { LeadStage::deferred } << MoveCase { to(LeadStage::won) }
            << u"Из «Отложено» нельзя перейти в «Передан в заказ»."_s;
        QTest::newRow("deferred back to inquiry")
            << StageCase { LeadStage::deferred } << MoveCase { to(LeadStage::inquiry) }
            << u"Из «Отложено» нельзя перейти в «Новое обращение»."_s;
        QTest::newRow("deferred design")
            << StageCase { LeadStage::deferred } << MoveCase { to(LeadStage::design) } << u""_s;
        // The reason given is valid, so the refusal comes from the closed stage, with a text of
        // its own and not the general one about the forbidden move.
        QTest::newRow("won lost") << StageCase { LeadStage::won }
                                  << MoveCase { lost(LostReason::price) }
                                  << u"Обращение закрыто — этап не меняется."_s;
        QTest::newRow("not target late")
            << StageCase { LeadStage::qualified } << MoveCase { lost(LostReason::notTarget) }
            << u"Нецелевым обращение можно признать только до квалификации."_s;
        QTest::newRow("not target early") << StageCase { LeadStage::contacted }
                                          << MoveCase { lost(LostReason::notTarget) } << u""_s;
        // A comment of spaces counts as none: the reason "other" says nothing by itself and needs
        // real text.
        QTest::newRow("other blank")
            << StageCase { LeadStage::inquiry } << MoveCase { lost(LostReason::other, u"  "_s) }
            << u"Для причины «Другое» нужен комментарий."_s;
        QTest::newRow("other without")
            << StageCase { LeadStage::inquiry } << MoveCase { lost(LostReason::other) }
            << u"Для причины «Другое» нужен комментарий."_s;
        // The sub-reason is set, but it does not stand in for the missing main reason.
        QTest::newRow("no reason")
            << StageCase { LeadStage::inquiry } << MoveCase { lostWithSubOnly }
            << u"Укажите причину проигрыша."_s;
        QTest::newRow("sub on contacted")
            << StageCase { LeadStage::inquiry } << MoveCase { contactedWithSub }
            << u"Подстадия — только для отсрочки и проигрыша."_s;
        QTest::newRow("sub on deferral")
            << StageCase { LeadStage::inquiry } << MoveCase { deferredWithSub } << u""_s;
        QTest::newRow("no return date")
            << StageCase { LeadStage::design } << MoveCase { deferred(std::nullopt) }
            << u"Укажите дату возврата к обращению."_s;
        // The test passes 5 March 10:00 as the current time. A return at that very moment is
        // refused and one a second later is accepted, so the comparison is strict.
        QTest::newRow("return now")
            << StageCase { LeadStage::design } << MoveCase { deferred(at(5)) }
            << u"Дата возврата должна быть в будущем."_s;
        QTest::newRow("return later") << StageCase { LeadStage::design }
                                      << MoveCase { deferred(at(5).addSeconds(1)) } << u""_s;
    }
    void transitionRefusals()
    {
        QFETCH(StageCase, fromCase);
        QFETCH(MoveCase, transitionCase);
        const LeadStage from = fromCase.stage;
        const LeadTransition &transition = transitionCase.transition;
        QFETCH(QString, refusal);
        // The rule is checked through both doors: leadTransitionError() returns the text and
        // leadTransitionFields() throws it as a StateError. The two have to agree, or a form could
        // offer a move that is then refused on saving.
        QCOMPARE(leadTransitionError(from, transition, at(5)).value_or(QString()), refusal);
        const QString raised = ::tst_leads_rules::refusal(
            [&] { leadTransitionFields(leadAt(from), transition, at(5)); });
        QCOMPARE(raised, refusal.isEmpty() ? QString() : u"state: "_s + refusal);
    }

    void transitionFields()
    {
        const DateTime now = at(5);
        const Json nowText = toJson(iso(now));
        LeadTransition defer = to(LeadStage::deferred);
        defer.deferredUntil = at(9);
        // A deferral remembers the stage it came from. As this lead leaves inquiry for a stage
        // that is still open and had no first touch, the move is stamped as the first touch too.
        QCOMPARE(leadTransitionFields(leadAt(LeadStage::inquiry), defer, now),
            (Json { { "stage", "DEFERRED" }, { "stageChangedAt", nowText },
                { "stageBeforeDeferral", "INQUIRY" }, { "deferredUntil", iso(at(9)) },
                { "firstTouchAt", nowText } }));
        // Leaving the deferral writes nulls over the two deferral fields, so that no old return
        // date stays in the document.
        QCOMPARE(leadTransitionFields(leadAt(LeadStage::deferred), to(LeadStage::design), now),
            (Json { { "stage", "DESIGN" }, { "stageChangedAt", nowText },
                { "stageBeforeDeferral", nullptr }, { "deferredUntil", nullptr } }));
        LeadTransition lose = to(LeadStage::lost);
        lose.lostReason = LostReason::other;
        lose.comment = u"  дорого "_s;
        lose.sub = LeadSubReason::noAnswer;
        // Closing from inquiry sets closedAt but no firstTouchAt. The sub-reason is absent from
        // these fields as well: it goes into the log entry, checked below.
        QCOMPARE(leadTransitionFields(leadAt(LeadStage::inquiry), lose, now),
            (Json { { "stage", "LOST" }, { "stageChangedAt", nowText }, { "lostReason", "OTHER" },
                { "lostComment", "дорого" }, { "closedAt", nowText } }));
        lose.lostReason = LostReason::price;
        lose.comment.reset();
        // Without a comment the key is still written, as null, so a comment from before would be
        // overwritten.
        QCOMPARE(leadTransitionFields(leadAt(LeadStage::deferred), lose, now)["lostComment"],
            Json(nullptr));
        QCOMPARE(leadTransitionFields(leadAt(LeadStage::inquiry), to(LeadStage::won), now),
            (Json { { "stage", "WON" }, { "stageChangedAt", nowText }, { "closedAt", nowText } }));
        QVERIFY(!leadTransitionFields(leadAt(LeadStage::contacted), to(LeadStage::qualified), now)
                     .contains("firstTouchAt"));
        // A first touch already recorded is kept; a second stamp would hide how late the first
        // reply was.
        Lead touched = leadAt(LeadStage::inquiry);
        touched.firstTouchAt = at(2);
        QVERIFY(
            !leadTransitionFields(touched, to(LeadStage::contacted), now).contains("firstTouchAt"));

        // The transition still holds the price reason set above and no comment. The entry takes
        // the loss reason's code in "reason" and the sub-reason in "sub".
        const LeadLogEntry entry
            = leadStageLogEntry(leadAt(LeadStage::inquiry), lose, manager, now);
        QCOMPARE(entry.toMap(),
            (Json { { "kind", "STAGE" }, { "at", nowText }, { "from", "INQUIRY" }, { "to", "LOST" },
                { "by", "u1" }, { "byName", "Ольга" }, { "reason", "PRICE" },
                { "sub", "NO_ANSWER" } }));
        // Gives the log entry and the document fields for one move together, both made from the
        // same lead, transition and time.
        const auto [deferEntry, deferFields]
            = leadMove(leadAt(LeadStage::qualified), defer, manager, now);
        QCOMPARE(deferEntry.until, at(9));
        QVERIFY(!deferEntry.reason);
        QCOMPARE(deferFields["stage"], Json("DEFERRED"));
    }

    void concurrentMoveIsNamed_data()
    {
        QTest::addColumn<std::optional<QString>>("byName");
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<QString>("refusal");
        const QString tail = u" — карточка обновлена, выберите этап заново"_s;
        // The name and time in the message are those of the move that brought the lead to its
        // present stage, 5 March at 09:07.
        QTest::newRow("colleague") << std::optional<QString>(u"Пётр"_s) << true
                                   << u"Пётр уже перевёл обращение в «Связались, консультация» "
                                      "(05.03 09:07)"_s
                + tail;
        QTest::newRow("nameless") << std::optional<QString>() << true
                                  << u"Коллега уже перевёл обращение в «Связались, консультация» "
                                     "(05.03 09:07)"_s
                + tail;
        QTest::newRow("no entry") << std::optional<QString>() << false
                                  << u"Обращение уже на этапе «Связались, консультация»"_s + tail;
    }
    void concurrentMoveIsNamed()
    {
        QFETCH(std::optional<QString>, byName);
        QFETCH(bool, withEntry);
        QFETCH(QString, refusal);
        Lead lead = leadAt(LeadStage::contacted);
        if (withEntry) {
            // The kind is left at its default, and the expected message shows that the entry
            // counts as a stage move.
            LeadLogEntry move;
            move.at = at(5, 9, 7);
            move.from = u"INQUIRY"_s;
            move.to = u"CONTACTED"_s;
            move.byName = byName;
            // Two decoys surround the right entry: an older move to the same stage by somebody
            // else, and a later change of owner. In the nameless row the older name must not be
            // borrowed either.
            LeadLogEntry older = move;
            older.at = at(4);
            older.byName = u"Старый"_s;
            LeadLogEntry owner = move;
            owner.kind = LeadLogKind::owner;
            owner.at = at(6);
            lead.history = { older, move, owner };
        }
        QCOMPARE(leadStageConflict(lead, LeadStage::inquiry), refusal);
        // Moving from contacted to qualified is allowed by the funnel, so the refusal can come
        // only from the stage seen being out of date.
        QCOMPARE(::tst_leads_rules::refusal([&] {
            leadMove(lead, to(LeadStage::qualified).seenAt(LeadStage::inquiry), manager, at(7));
        }),
            u"state: "_s + refusal);
        // Without the stage seen, or with the current one, only the rules decide.
        QVERIFY(!leadStageConflict(lead, LeadStage::contacted));
        QCOMPARE(leadMove(lead, to(LeadStage::qualified), manager, at(7)).second["stage"],
            Json("QUALIFIED"));
        QCOMPARE(::tst_leads_rules::refusal([&] {
            leadMove(lead, to(LeadStage::contacted).seenAt(LeadStage::contacted), manager, at(7));
        }),
            u"state: Из «Связались, консультация» нельзя перейти в «Связались, консультация»."_s);
    }
    void slaSettingsRead_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("settings"); // minutes start end
        // A value that is not an object gives the defaults: 15 minutes, working hours from 9 to
        // 18.
        QTest::newRow("no object") << u"5"_s << u"15 9 18"_s;
        QTest::newRow("empty") << u"{}"_s << u"15 9 18"_s;
        QTest::newRow("given")
            << uR"({"firstTouchMinutes":30,"workStartHour":8,"workEndHour":24})"_s << u"30 8 24"_s;
        // Each number is judged by itself and replaced by its default when out of range. Hour 24
        // is refused as a start but accepted as an end, as the row above shows.
        QTest::newRow("out of range")
            << uR"({"firstTouchMinutes":0,"workStartHour":24,"workEndHour":0})"_s << u"15 9 18"_s;
        QTest::newRow("too many minutes") << uR"({"firstTouchMinutes":1441})"_s << u"15 9 18"_s;
        // The fraction is cut, so 9.7 means 9 o'clock. 1440 minutes, a full day, is the largest
        // limit accepted; 1441 falls back to 15.
        QTest::newRow("truncated")
            << uR"({"workStartHour":9.7,"firstTouchMinutes":1440})"_s << u"1440 9 18"_s;
        // The start is kept and the end gives way: 10 is not after 12, so it becomes the default
        // 18.
        QTest::newRow("end before start")
            << uR"({"workStartHour":12,"workEndHour":10})"_s << u"15 12 18"_s;
        // The default end is used even when it lies before the start, so the settings can hold 20
        // to 18. The limit calculation has to cope with that, see the row "late start" of
        // slaLimit.
        QTest::newRow("late start")
            << uR"({"workStartHour":20,"workEndHour":19})"_s << u"15 20 18"_s;
        QTest::newRow("null") << uR"({"workEndHour":null})"_s << u"15 9 18"_s;
    }
    void slaSettingsRead()
    {
        QFETCH(QString, value);
        QFETCH(QString, settings);
        const LeadSlaSettings read = LeadSlaSettings::fromMap(jsonParse(value.toUtf8()));
        QCOMPARE(
            u"%1 %2 %3"_s.arg(read.firstTouchMinutes).arg(read.workStartHour).arg(read.workEndHour),
            settings);
        // Writing and reading again must change nothing, even for 20 to 18: the end is rejected
        // once more and replaced by the same 18.
        QCOMPARE(LeadSlaSettings::fromMap(read.toMap()), read);
    }

    void slaSettingsOfTheWrongType()
    {
        // A number out of range falls back to the default, but text in place of a number raises,
        // and so does a number too large to be turned into an integer.
        QVERIFY_THROWS_EXCEPTION(
            TypeError, LeadSlaSettings::fromMap(Json { { "workStartHour", "9" } }));
        QVERIFY_THROWS_EXCEPTION(
            TypeError, LeadSlaSettings::fromMap(Json { { "firstTouchMinutes", 1e300 } }));
    }

    void slaLimit_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("limit");
        // Outside working hours the limit runs to one hour after the next start: from 07:30 to
        // 10:00 is 150 minutes.
        QTest::newRow("07:30") << u"07:30"_s << 15 << 9 << 18 << 150;
        QTest::newRow("08:59") << u"08:59"_s << 15 << 9 << 18 << 61;
        QTest::newRow("09:00") << u"09:00"_s << 15 << 9 << 18 << 15;
        QTest::newRow("17:59") << u"17:59"_s << 15 << 9 << 18 << 15;
        // The end hour itself is already outside: from 18:00 to 10:00 the next day is 16 hours, or
        // 960 minutes. A minute earlier the plain 15 apply.
        QTest::newRow("18:00 is outside") << u"18:00"_s << 15 << 9 << 18 << 960;
        QTest::newRow("19:15") << u"19:15"_s << 15 << 9 << 18 << 885;
        QTest::newRow("23:59") << u"23:59"_s << 15 << 9 << 18 << 601;
        // The longer of the two counts: the wait until 10:00 is 120 minutes, less than the
        // configured 180.
        QTest::newRow("long limit wins") << u"08:00"_s << 180 << 9 << 18 << 180;
        QTest::newRow("end 24") << u"23:30"_s << 15 << 9 << 24 << 15;
        // With a start of 20 and an end of 18 no moment is within the hours. At 21:00 today's
        // start is past, so the limit runs to 20:00 tomorrow plus an hour, 1440 minutes.
        QTest::newRow("late start") << u"21:00"_s << 15 << 20 << 18 << 1440;
    }
    void slaLimit()
    {
        QFETCH(QString, received);
        QFETCH(int, minutes);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, limit);
        // The 42 seconds must not affect the result, which is counted from the hour and minute
        // alone.
        const DateTime time
            = DateTime::local(2026, 3, 2, received.left(2).toInt(), received.mid(3).toInt(), 42);
        QCOMPARE(slaLimitMinutes(time, LeadSlaSettings { minutes, start, end }), limit);
    }

    // A night outside working hours ends at the start of the day plus an hour on the office
    // clock, whatever the clocks did in between; within the hours the minutes are elapsed time.
    void slaDueAcrossClockChange_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("received"); // local unless it has a zone
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("due"); // local unless it has a zone
        const QByteArray york = "America/New_York";
        const QByteArray minsk = "Europe/Minsk";
        // Minsk does not change its clocks, so the same rows there show that the office-clock
        // result is equal in both zones. In New York the first night lasts 13.5 hours up to 10:00
        // and the second 15.5, against 14.5 in Minsk.
        for (const QByteArray &zone : { york, minsk }) {
            const char *name = zone.constData();
            QTest::addRow("%s: night before spring forward", name)
                << zone << u"2026-03-07T19:30:00"_s << 15 << 9 << 18 << u"2026-03-08T10:00:00"_s;
            QTest::addRow("%s: night before fall back", name)
                << zone << u"2026-10-31T19:30:00"_s << 15 << 9 << 18 << u"2026-11-01T10:00:00"_s;
            // The 20 seconds of the receipt time are carried into the due time.
            QTest::addRow("%s: early morning of the change", name)
                << zone << u"2026-11-01T00:10:20"_s << 15 << 9 << 18 << u"2026-11-01T10:00:20"_s;
            QTest::addRow("%s: an ordinary night", name)
                << zone << u"2026-03-02T23:59:00"_s << 15 << 9 << 18 << u"2026-03-03T10:00:00"_s;
            QTest::addRow("%s: within the hours", name)
                << zone << u"2026-03-09T12:00:00"_s << 15 << 9 << 18 << u"2026-03-09T12:15:00"_s;
        }
        // New York only: the clocks there move at 02:00.
        QTest::newRow("a message's UTC stamp before spring forward")
            << york << u"2026-03-08T00:30:00Z"_s << 15 << 9 << 18 << u"2026-03-08T10:00:00"_s;
        // 1440 minutes exceed the wait until 10:00 and so win. They are elapsed time, and with an
        // hour skipped that night they end at 20:30, not 19:30.
        QTest::newRow("a long limit is elapsed time across the change")
            << york << u"2026-03-07T19:30:00"_s << 1440 << 9 << 18 << u"2026-03-08T20:30:00"_s;
        QTest::newRow("an hour within round-the-clock hours, spring")
            << york << u"2026-03-08T01:30:00"_s << 60 << 0 << 24 << u"2026-03-08T03:30:00"_s;
        // 01:30 occurs twice that night. The due time is the second one, an hour after the first,
        // and it is given in UTC because the local form could not tell them apart.
        QTest::newRow("an hour within round-the-clock hours, autumn")
            << york << u"2026-11-01T01:30:00"_s << 60 << 0 << 24 << u"2026-11-01T06:30:00Z"_s;
        // The day would start at 02:00, an hour that does not exist on this date. The sum is made
        // on the clock face, 2 plus 1, and gives 03:00.
        QTest::newRow("the start hour skipped by the clocks")
            << york << u"2026-03-07T20:00:00"_s << 15 << 2 << 18 << u"2026-03-08T03:00:00"_s;
    }
    void slaDueAcrossClockChange()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, received);
        QFETCH(int, minutes);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, due);
        // Has to come before anything is parsed, since local stamps are read in the zone of the
        // moment. It needs a name as well: an unnamed temporary would be gone at the end of this
        // line.
        const lapidor::test::TimeZoneScope scope(zone.constData());
        const LeadSlaSettings settings { minutes, start, end };
        Lead lead = leadAt(LeadStage::inquiry);
        lead.receivedAt = DateTime::parse(received);
        const DateTime dueAt = slaDueAt(lead.receivedAt, settings);
        // Compared as moments in UTC, so that a result an hour off in the repeated hour is not
        // taken for the right one.
        QCOMPARE(dueAt.toUtc().toIso8601(), DateTime::parse(due).toUtc().toIso8601());
        // A due time keeps the form of the receipt time: UTC stays UTC and local stays local.
        QCOMPARE(dueAt.isUtc(), lead.receivedAt.isUtc());
        const std::optional<LeadSlaStatus> status
            = leadSlaStatus(lead, DateTime::parse(due).addSeconds(60), settings);
        QVERIFY(status);
        QCOMPARE(status->dueAt, dueAt);
        QCOMPARE(status->overdueMinutes(), 1);
    }

    void slaStatusOfLeads()
    {
        const LeadSlaSettings settings;
        Lead early = leadAt(LeadStage::inquiry);
        // Received at 08:59:30 and so due 61 minutes later, at 10:00:30. By 10:06:10 that is 5
        // minutes 40 seconds late, counted as 5 whole minutes.
        early.receivedAt = DateTime::local(2026, 3, 2, 8, 59, 30);
        Lead late = early;
        late.id = u"late"_s;
        late.receivedAt = DateTime::local(2026, 3, 2, 9, 55);
        const DateTime now = DateTime::local(2026, 3, 2, 10, 6, 10);
        const std::optional<LeadSlaStatus> status = leadSlaStatus(early, now, settings);
        QVERIFY(status);
        QCOMPARE(status->dueAt, DateTime::local(2026, 3, 2, 10, 0, 30));
        QVERIFY(status->isOverdue());
        QCOMPARE(status->overdueMinutes(), 5);
        // Received at 09:55 and due at 10:10, so the limit is still running. The overdue time is
        // then 0, not negative.
        QCOMPARE(leadSlaStatus(late, now, settings)->overdueMinutes(), 0);
        QVERIFY(!leadSlaStatus(late, now, settings)->isOverdue());

        Lead touched = early;
        touched.firstTouchAt = now;
        Lead contacted = leadAt(LeadStage::contacted);
        contacted.receivedAt = early.receivedAt;
        // The limit exists only while the first reply is awaited: a recorded touch or a stage past
        // inquiry gives no status at all.
        QVERIFY(!leadSlaStatus(touched, now, settings));
        QVERIFY(!leadSlaStatus(contacted, now, settings));

        Lead earliest = early;
        earliest.id = u"earliest"_s;
        // A minute earlier gives 08:58:30 and a limit of 62 minutes, hence the same due time of
        // 10:00:30 as the lead before it. The expected order of the two thus rests on the time of
        // receipt, not on the due time.
        earliest.receivedAt = early.receivedAt.addSeconds(-60);
        // An hour later all three waiting leads are overdue. The input is out of order, and the
        // touched and contacted leads must be left out.
        const QList<Lead> overdue = overdueLeads(
            { late, early, touched, contacted, earliest }, now.addSeconds(3600), settings);
        QStringList ids;
        for (const Lead &lead : overdue)
            ids.append(lead.id);
        QCOMPARE(ids, (QStringList { u"earliest"_s, u"L1"_s, u"late"_s }));
    }

    void overdueText_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0 мин"_s;
        QTest::newRow("59") << qint64(59) << u"59 мин"_s;
        QTest::newRow("60") << qint64(60) << u"1 ч"_s;
        // From one hour on, both hours and minutes are shown, with the minutes dropped when they
        // are 0.
        QTest::newRow("61") << qint64(61) << u"1 ч 1 мин"_s;
        QTest::newRow("1439") << qint64(1439) << u"23 ч 59 мин"_s;
        QTest::newRow("1440") << qint64(1440) << u"1 дн"_s;
        // From a full day on only whole days are shown: 2000 minutes are one day and 560 minutes,
        // and the remainder is left out.
        QTest::newRow("2000") << qint64(2000) << u"1 дн"_s;
        QTest::newRow("2880") << qint64(2880) << u"2 дн"_s;
    }
    void overdueText()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(formatOverdue(minutes), text);
    }

    void firstTouchFields()
    {
        const DateTime now = at(5);
        // An outgoing message counts as the first touch even when the stage is already past
        // inquiry, as long as none was recorded.
        QCOMPARE(leadFirstTouchFields(leadAt(LeadStage::contacted), u"u1"_s, now),
            (Json { { "firstTouchAt", iso(now) }, { "firstTouchBy", "u1" },
                { "firstTouchSrc", "msg_out" } }));
        // An empty user id is stored as null and not as an empty string.
        QCOMPARE(
            leadFirstTouchFields(leadAt(LeadStage::inquiry), QString(), now)->at("firstTouchBy"),
            Json(nullptr));
        // A closed lead, or one already touched, gives no fields at all, so there is nothing to
        // write and an earlier stamp stays as it is.
        QVERIFY(!leadFirstTouchFields(leadAt(LeadStage::won), u"u1"_s, now));
        QVERIFY(!leadFirstTouchFields(leadAt(LeadStage::lost), u"u1"_s, now));
        Lead touched = leadAt(LeadStage::inquiry);
        touched.firstTouchAt = at(2);
        QVERIFY(!leadFirstTouchFields(touched, u"u1"_s, now));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestLeadsRules)
} // namespace tst_leads_rules
#include "tst_leads_rules.moc"
