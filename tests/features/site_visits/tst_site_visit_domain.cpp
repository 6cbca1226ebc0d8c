/*
 * Checks the rules of a surveyor's site visit: reading it from JSON, moving it between statuses,
 * judging its checklist and photos, parsing burial addresses, finding free start times and turning
 * the answers into order lines. Most checks are table-driven: a slot ending in `_data` fills rows,
 * and the slot of the same name runs once per row, usually laying a small change over a valid base
 * map and comparing the result with the row's columns. The base maps come from the helpers in the
 * unnamed namespace, which build a new value on each call, so slots share no state. Refusals and
 * labels are compared as exact Russian texts, so rewording one in the domain code breaks the rows
 * that quote it.
 */
#include "core/utils/errors.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/order.h"
#include "features/site_visits/domain/burial_place.h"
#include "features/site_visits/domain/site_visit.h"
#include "features/site_visits/domain/surveyor_availability.h"
#include "features/site_visits/domain/visit_checklist.h"
#include "features/site_visits/domain/visit_estimate.h"
#include "features/site_visits/domain/visit_photo.h"
#include "features/site_visits/domain/visit_photo_rules.h"
#include "support/qtest_json.h"
#include "support/test_main.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace Qt::Literals::StringLiterals;

namespace tst_site_visit_domain {

namespace {

// A checklist that answers every required question: nothing stands on the plot.
Json completeChecklist()
{
    // The empty `existingItems` list counts as an answer, while leaving the key out would not. Two
    // follow-up questions are silent here: listing an item calls for `existingCondition`, and a
    // partial demolition calls for `wasteRemoval`. A test that changes either key has to supply
    // the follow-up too if it still wants a complete checklist.
    return Json { { "cemeteryType", "REGULAR" }, { "plotLengthCm", 200 }, { "plotWidthCm", 100 },
        { "fenceExists", false }, { "soilSettlement", "SETTLED" }, { "soilType", "SAND" },
        { "foundation", "STRIP" }, { "existingItems", Json::array() }, { "demolition", "NONE" },
        { "vehicleAccess", "TO_PLOT" }, { "liftNeeded", false } };
}

// With `chunks` at 0 the photo reads just because its file key is not empty, so a row that clears
// the key makes the photo unreadable. The key is unique per id: "p1" gives "k-p1".
Json photoMap(const char *id, const char *angle)
{
    return Json { { "id", id }, { "angle", angle }, { "chunks", 0 }, { "bytes", 1000 },
        { "takenAt", "2025-03-10T10:00:00.000" }, { "fileKey", std::string("k-") + id } };
}

// Name, surveyor and time are enough for a visit to read. There is no checklist and no photo, so
// moving such a visit to DONE is refused. The planned time has no zone and is therefore taken as
// local time.
Json visitMap(const char *status)
{
    return Json { { "contactName", "Иванова" }, { "surveyor", "Петров" },
        { "plannedAt", "2025-03-10T09:00:00.000" }, { "status", status } };
}

// Turns a map that must be readable into a visit. The helper returns a value, so it cannot use the
// QVERIFY family, which leaves with a plain return; an unreadable map ends the whole test program
// through qFatal instead. A TypeError from the read passes through to the caller.
SiteVisit visitOf(Json map)
{
    const std::optional<SiteVisit> visit = SiteVisit::fromMap(u"v1"_s, map);
    if (!visit)
        qFatal("the test visit does not read");
    return *visit;
}

// A done-ready visit: complete checklist and both required photos.
Json readyVisitMap(const char *status)
{
    Json map = visitMap(status);
    map["checklist"] = completeChecklist();
    // Two angles suffice because the checklist says the plot is bare. Once an existing item is
    // listed, EXISTING_CLOSEUP is required as well.
    map["photos"] = Json::array({ photoMap("p1", "OVERALL"), photoMap("p2", "FROM_FOOT") });
    return map;
}

// Runs the action and gives back the text of its StateError, or an empty string if nothing was
// thrown. Comparing with a non-empty text therefore also fails when the action is wrongly
// accepted. Exceptions of other kinds are not caught here.
QString refusalOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const StateError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a check must be declared under
// `Q_SLOTS` to run, and a table must carry its check's name plus `_data`. As Q_OBJECT stands in a
// .cpp file, the generated .moc has to be included after the class.
class TestSiteVisitDomain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- The visit record ----

    void visitReadsLeniently_data()
    {
        QTest::addColumn<Json>("change");
        // When `read` is false the check stops before the later columns, so the 0, empty text and
        // false in those rows are fillers and not expectations.
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("durationMin");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("failReason");
        QTest::addColumn<bool>("clientPresent");

        const std::optional<QString> none;
        // The base map has its status removed, so this row shows the defaults: PLANNED, 120
        // minutes, no failure reason and the client absent.
        QTest::newRow("plain") << Json::object() << true << 120 << u"PLANNED"_s << none << false;
        // A visit is dropped for the boolean true alone; the text "true" leaves it readable.
        QTest::newRow("deleted as text stays")
            << Json { { "deleted", "true" } } << true << 120 << u"PLANNED"_s << none << false;
        QTest::newRow("deleted") << Json { { "deleted", true } } << false << 0 << QString() << none
                                 << false;
        QTest::newRow("no client")
            << Json { { "contactName", nullptr } } << false << 0 << QString() << none << false;
        QTest::newRow("blank surveyor")
            << Json { { "surveyor", "   " } } << false << 0 << QString() << none << false;
        // A number in a required text field makes the visit unreadable without an exception. This
        // differs from `zone` or `status`, where a value of the wrong type throws TypeError.
        QTest::newRow("surveyor not text")
            << Json { { "surveyor", 5 } } << false << 0 << QString() << none << false;
        QTest::newRow("time unreadable")
            << Json { { "plannedAt", "завтра" } } << false << 0 << QString() << none << false;
        // The planned time must be text. A number is refused even though it could be read as a
        // count of milliseconds.
        QTest::newRow("time as number")
            << Json { { "plannedAt", 1741597200000 } } << false << 0 << QString() << none << false;
        // The missing name settles it before the broken zone is looked at.
        QTest::newRow("incomplete before mistyped") << Json { { "contactName", "" }, { "zone", 5 } }
                                                    << false << 0 << QString() << none << false;
        // Zero and negative lengths fall back to the default of the zone, just like a missing one:
        // 120 minutes in the city and 180 in the region, as the next rows show.
        QTest::newRow("duration 0")
            << Json { { "durationMin", 0 } } << true << 120 << u"PLANNED"_s << none << false;
        QTest::newRow("duration negative region")
            << Json { { "durationMin", -30 }, { "zone", "REGION" } } << true << 180 << u"PLANNED"_s
            << none << false;
        QTest::newRow("duration missing region")
            << Json { { "zone", "REGION" } } << true << 180 << u"PLANNED"_s << none << false;
        // Codes are matched with their case, so "region" is not REGION and the visit gets the
        // city's 120 minutes instead of 180.
        QTest::newRow("region in small letters")
            << Json { { "zone", "region" } } << true << 120 << u"PLANNED"_s << none << false;
        // Fractions are cut off, not rounded: 45.9 becomes 45.
        QTest::newRow("duration 45.9")
            << Json { { "durationMin", 45.9 } } << true << 45 << u"PLANNED"_s << none << false;
        QTest::newRow("duration null")
            << Json { { "durationMin", nullptr } } << true << 120 << u"PLANNED"_s << none << false;
        // An unknown status text falls back to PLANNED, and an unknown reason further down reads
        // as none. Neither stops the visit from being read.
        QTest::newRow("unknown status")
            << Json { { "status", "LOST" } } << true << 120 << u"PLANNED"_s << none << false;
        QTest::newRow("failed with reason")
            << Json { { "status", "FAILED" }, { "failReason", "WEATHER" } } << true << 120
            << u"FAILED"_s << std::optional<QString>(u"WEATHER"_s) << false;
        QTest::newRow("unknown reason")
            << Json { { "failReason", "RAIN" } } << true << 120 << u"PLANNED"_s << none << false;
        QTest::newRow("client present as text")
            << Json { { "clientPresent", "true" } } << true << 120 << u"PLANNED"_s << none << false;
        QTest::newRow("client present")
            << Json { { "clientPresent", true } } << true << 120 << u"PLANNED"_s << none << true;
    }

    // Lays the row's change over a plain visit and compares the fields the row expects. Failure
    // reasons and statuses are compared by code, which keeps the table readable and shows the code
    // in a failure message.
    void visitReadsLeniently()
    {
        QFETCH(Json, change);
        QFETCH(bool, read);
        Json map = visitMap("PLANNED");
        // Without this the explicit PLANNED would hide the default that a missing status gets. It
        // has to come before the update, which may set a status of its own.
        map.erase("status");
        // The update replaces whole top-level keys. A null in the row is stored as a null value
        // and does not remove the key, so the rows test null and missing separately.
        map.update(change);
        const std::optional<SiteVisit> visit = SiteVisit::fromMap(u"v1"_s, map);
        QCOMPARE(visit.has_value(), read);
        if (!visit)
            return;
        QTEST(visit->durationMin, "durationMin");
        QTEST(code(visit->status), "status");
        QTEST(visit->failReason ? std::optional<QString>(code(*visit->failReason)) : std::nullopt,
            "failReason");
        QTEST(visit->clientPresent, "clientPresent");
    }

    // Reads one visit with nearly every key filled and checks trimming, blank values, times and
    // nested parts together.
    void visitReadsEveryPart()
    {
        Json map = readyVisitMap("ONSITE");
        map["contactName"] = "  Иванова Анна ";
        map["phone"] = " +375 29 111-22-33 ";
        map["address"] = "   ";
        // Only the cemetery survives: it is trimmed, while the empty row and the numeric place
        // read as unset. A number in the burial map is passed over and raises no error.
        map["burial"] = Json { { "cemetery", " Северное " }, { "row", "" }, { "place", 7 } };
        map["leadId"] = "lead-1";
        // The trailing Z fixes the instant in UTC, which lets the expected times below be written
        // in UTC whatever zone the test runs in. Starting at 06:00 and lasting 90 minutes, the
        // visit ends at 07:30.
        map["plannedAt"] = "2025-03-10T06:00:00Z";
        map["durationMin"] = 90;
        const SiteVisit visit = visitOf(map);
        QCOMPARE(visit.id, u"v1"_s);
        QCOMPARE(visit.contactName, u"Иванова Анна"_s);
        QCOMPARE(visit.phone, std::optional<QString>(u"+375 29 111-22-33"_s));
        QCOMPARE(visit.address, std::nullopt);
        QCOMPARE(visit.burial, (BurialPlace { u"Северное"_s, {}, {}, {}, {} }));
        QCOMPARE(visit.status, VisitStatus::onsite);
        QCOMPARE(visit.plannedAt, DateTime::utc(2025, 3, 10, 6));
        QCOMPARE(visit.endsAt(), DateTime::utc(2025, 3, 10, 7, 30));
        QVERIFY(visit.checklist.isComplete());
        QCOMPARE(visit.photos.size(), 2);
        QCOMPARE(visit.photos.at(1).angle, VisitPhotoAngle::fromFoot);
        // A visit without a burial key gets an empty place, so callers can read `burial` without
        // checking for its presence.
        QCOMPARE(visitOf(visitMap("DONE")).burial, BurialPlace());
    }

    // Texts are cut to a sane length when read, after trimming.
    void visitTextsAreCutWhenRead()
    {
        // The two leading spaces prove the order of the steps. Cutting before trimming would spend
        // two characters of the limit on them and leave a text two letters short of
        // `saneTextLength`. The 3000 letters must stay above that limit for the cut to show.
        const std::string longText = "  " + std::string(3000, 'z');
        Json map = visitMap("PLANNED");
        map["contactName"] = longText;
        map["address"] = longText;
        map["burial"] = Json { { "cemetery", longText } };
        const SiteVisit visit = visitOf(map);
        const QString cut(saneTextLength, u'z');
        QCOMPARE(visit.contactName, cut);
        QCOMPARE(visit.address, std::optional<QString>(cut));
        QCOMPARE(visit.burial.cemetery, std::optional<QString>(cut));
    }

    // A wrong type in these keys throws, whereas an unknown text in them falls back to a default.
    // The difference separates an unfamiliar code from a malformed record.
    void mistypedVisitKeysFailTheRead_data()
    {
        QTest::addColumn<Json>("change");
        QTest::newRow("zone") << Json { { "zone", 1 } };
        QTest::newRow("status") << Json { { "status", true } };
        QTest::newRow("fail reason") << Json { { "failReason", Json::array() } };
        QTest::newRow("duration as text") << Json { { "durationMin", "60" } };
        // The error starts inside a nested photo and still fails the read of the whole visit; the
        // photo is not quietly skipped.
        QTest::newRow("photo chunks") << Json { { "photos",
            Json::array({ Json { { "id", "p" }, { "angle", "OVERALL" }, { "chunks", "2" } } }) } };
    }

    void mistypedVisitKeysFailTheRead()
    {
        QFETCH(Json, change);
        Json map = visitMap("PLANNED");
        map.update(change);
        QVERIFY_THROWS_EXCEPTION(TypeError, SiteVisit::fromMap(u"v1"_s, map));
    }

    // Pins the codes that are stored, the labels that are shown and the fallback for each
    // enumeration.
    void enumerationsByCode()
    {
        QCOMPARE(code(VisitStatus::canceled), u"CANCELED"_s);
        QCOMPARE(label(VisitStatus::failed), u"Сорвался"_s);
        QCOMPARE(label(VisitZone::region), u"Область, дальше 15 км"_s);
        QCOMPARE(defaultMin(VisitZone::city), 120);
        QCOMPARE(label(VisitFailReason::accessBlocked), u"Кладбище закрыто / нет доступа"_s);
        // A missing code has a fallback for status (planned) and zone (city). A failure reason has
        // none: an unknown code such as "other" in small letters gives no value.
        QCOMPARE(visitStatusFromCode(std::nullopt), VisitStatus::planned);
        QCOMPARE(visitStatusFromCode(u"RESCHEDULED"_s), VisitStatus::rescheduled);
        QCOMPARE(visitZoneFromCode(std::nullopt), VisitZone::city);
        QCOMPARE(visitFailReasonFromCode(u"OTHER"_s), VisitFailReason::other);
        QCOMPARE(visitFailReasonFromCode(u"other"_s), std::nullopt);
        // FAILED is absent from the final statuses because a failed visit can still be
        // rescheduled. The expected list follows the order of `allVisitStatuses`, so reordering
        // that list changes this result as well.
        QStringList finals;
        for (const VisitStatus status : allVisitStatuses) {
            if (isFinal(status))
                finals += code(status);
        }
        QCOMPARE(finals, (QStringList { u"DONE"_s, u"CANCELED"_s, u"RESCHEDULED"_s }));
    }

    // ---- A new visit ----

    void newVisitFieldsInWireOrder()
    {
        // Texts are trimmed, the address is composed from the burial place, and the length comes
        // from the zone, here 180 minutes for the region. Designated initialisers must follow the
        // declaration order of the struct's members, so a new field has to be inserted at its own
        // position.
        const Json fields = newVisitFields({
            .burial = BurialPlace { u"Северное"_s, u"12"_s, u"3"_s, u"7"_s, u"A-1"_s },
            .clientPresent = true,
            .contactName = u"  Иванова "_s,
            .leadId = u" lead-1 "_s,
            .phone = u" 8029 "_s,
            .plannedAt = DateTime::local(2025, 3, 10, 9, 30),
            .surveyor = u" Петров  "_s,
            .zone = VisitZone::region,
        });
        // The account number "A-1" given above appears neither in the address nor in the burial
        // map. Status PLANNED and `deleted` false are filled in without the caller passing them,
        // and the local time is written without a zone.
        const Json expected { { "contactName", "Иванова" }, { "phone", "8029" },
            { "address", "Северное, участок 12, ряд 3, место 7" },
            { "burial",
                Json { { "cemetery", "Северное" }, { "section", "12" }, { "row", "3" },
                    { "place", "7" } } },
            { "surveyor", "Петров" }, { "plannedAt", "2025-03-10T09:30:00.000" },
            { "durationMin", 180 }, { "zone", "REGION" }, { "status", "PLANNED" },
            { "clientPresent", true }, { "leadId", "lead-1" }, { "deleted", false } };
        QCOMPARE(fields, expected);

        // Blank and omitted optional texts end up the same, as null.
        const Json bare = newVisitFields({ .contactName = u"Иванова"_s,
            .leadId = u"  "_s,
            .phone = u"  "_s,
            .plannedAt = DateTime::local(2025, 3, 10, 9),
            .surveyor = u"П"_s });
        // An absent burial place leaves its key out altogether, unlike the address, phone and lead
        // id, whose keys stay with a null value.
        QCOMPARE(bare.contains("burial"), false);
        QCOMPARE(bare["address"], Json(nullptr));
        QCOMPARE(bare["phone"], Json(nullptr));
        QCOMPARE(bare["leadId"], Json(nullptr));
        QCOMPARE(bare["durationMin"], Json(120));
        QCOMPARE(bare["zone"], Json("CITY"));
    }

    void newVisitNamesItsBlankField_data()
    {
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<QString>("surveyor");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // Both fields are blank here, which pins the order of the checks: the contact name is
        // reported before the surveyor.
        QTest::newRow("no client")
            << u"  "_s << u"  "_s << u"contactName"_s << u"Имя обязательно"_s;
        // A tab counts as blank just like a space.
        QTest::newRow("no surveyor")
            << u"Анна"_s << u" \t"_s << u"surveyor"_s << u"Замерщик обязателен"_s;
    }

    void newVisitNamesItsBlankField()
    {
        QFETCH(QString, contactName);
        QFETCH(QString, surveyor);
        // Caught by hand because the exception's name, message and value are all compared; a macro
        // that checks the type alone would not reach them.
        try {
            newVisitFields({ .contactName = contactName, .surveyor = surveyor });
            QFAIL("a blank field was accepted");
        } catch (const NamedArgumentError &e) {
            QTEST(e.name(), "field");
            QTEST(e.message(), "message");
            // The exception carries the text as it was passed in, before trimming: for the second
            // row that is a space and a tab, not an empty string.
            QCOMPARE(e.invalidValue(), toJson(e.name() == u"surveyor"_s ? surveyor : contactName));
        }
    }

    // ---- The status machine ----

    void transitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<std::optional<QString>>("note");
        // An empty optional means that the move is allowed; otherwise the column holds the exact
        // refusal.
        QTest::addColumn<std::optional<QString>>("error");

        using S = VisitStatus;
        const std::optional<QString> none;
        const auto text
            = [](const char16_t *t) { return std::optional<QString>(QString::fromUtf16(t)); };
        QTest::newRow("planned to confirmed")
            << code(S::planned) << code(S::confirmed) << none << none << none;
        // Staying in the same status is not a move, so repeating one is refused like any other
        // move outside the table.
        QTest::newRow("planned to planned")
            << code(S::planned) << code(S::planned) << none << none
            << text(u"Из «Запланирован» нельзя перейти в «Запланирован».");
        // The reason is valid, so the refusal comes from the move itself: a planned visit cannot
        // fail before it has been confirmed or started.
        QTest::newRow("planned to failed")
            << code(S::planned) << code(S::failed) << text(u"WEATHER") << none
            << text(u"Из «Запланирован» нельзя перейти в «Сорвался».");
        QTest::newRow("enroute to canceled")
            << code(S::enroute) << code(S::canceled) << none << none
            << text(u"Из «В пути» нельзя перейти в «Отменён».");
        // A closed visit gets its own message instead of the general one about an impossible move,
        // even with a valid reason and note supplied.
        QTest::newRow("done is closed")
            << code(S::done) << code(S::failed) << text(u"OTHER") << text(u"x")
            << text(u"Выезд закрыт — статус не меняется.");
        QTest::newRow("rescheduled is closed")
            << code(S::rescheduled) << code(S::planned) << none << none
            << text(u"Выезд закрыт — статус не меняется.");
        QTest::newRow("failed to rescheduled")
            << code(S::failed) << code(S::rescheduled) << none << none << none;
        // The move from ONSITE to FAILED is allowed as such, so the missing reason is what gets
        // reported.
        QTest::newRow("failed without reason") << code(S::onsite) << code(S::failed) << none << none
                                               << text(u"Укажите, почему выезд сорвался.");
        // The reason OTHER says nothing by itself and needs a note. A note of spaces counts as
        // none, while WEATHER below passes without a note.
        QTest::newRow("other with blank note")
            << code(S::onsite) << code(S::failed) << text(u"OTHER") << text(u"  ")
            << text(u"Для причины «Другое» нужен комментарий.");
        QTest::newRow("other with note")
            << code(S::confirmed) << code(S::failed) << text(u"OTHER") << text(u"ворота") << none;
        QTest::newRow("weather without note")
            << code(S::onsite) << code(S::failed) << text(u"WEATHER") << none << none;
        // Reason and note are judged just for a move to FAILED. OTHER without a note would be
        // refused there, but does not matter on the way to DONE.
        QTest::newRow("reason ignored elsewhere")
            << code(S::onsite) << code(S::done) << text(u"OTHER") << none << none;
    }

    // Turns the codes of the row back into enumerators and compares the refusal. An absent reason
    // code stays absent, which the row without a reason relies on.
    void transitions()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(std::optional<QString>, reason);
        QFETCH(std::optional<QString>, note);
        QTEST(visitTransitionError(visitStatusFromCode(from), visitStatusFromCode(to),
                  visitFailReasonFromCode(reason), note),
            "error");
    }

    // Tries every pair of statuses, so a move that is added to or removed from the domain code
    // without a matching change in this table is caught.
    void statusMachineAllowsExactlyItsMoves()
    {
        using S = VisitStatus;
        // DONE, CANCELED and RESCHEDULED have no entry. Looking them up gives an empty list, so
        // every move out of them is expected to be refused.
        const QMap<S, QList<S>> allowed {
            { S::planned,
                { S::confirmed, S::enroute, S::onsite, S::done, S::canceled, S::rescheduled } },
            { S::confirmed,
                { S::enroute, S::onsite, S::done, S::failed, S::canceled, S::rescheduled } },
            { S::enroute, { S::onsite, S::done, S::failed } },
            { S::onsite, { S::done, S::failed } },
            { S::failed, { S::rescheduled } },
        };
        for (const S from : allVisitStatuses) {
            for (const S to : allVisitStatuses) {
                // WEATHER is passed for every pair because it needs no note. Without a reason,
                // each allowed move to FAILED would look refused and the table could not be
                // checked.
                const bool accepted
                    = !visitTransitionError(from, to, VisitFailReason::weather, std::nullopt);
                if (accepted != allowed.value(from).contains(to))
                    QFAIL(qPrintable(code(from) + u" → "_s + code(to)));
            }
        }
    }

    // Checks what a move writes: the fields to change on the visit and the entry for its log. Both
    // carry the same moment, passed in as `at`, so the result does not depend on the clock.
    void transitionFieldsAndLog()
    {
        const DateTime at = DateTime::local(2025, 3, 10, 11, 15);
        const SiteVisit onsite = visitOf(readyVisitMap("ONSITE"));

        // The note of spaces is left out of the fields rather than stored as empty text. The
        // reason goes both into the visit's fields and into the log entry.
        VisitTransition failed = visitTransitionFields(
            onsite, VisitStatus::failed, u"u1"_s, VisitFailReason::weather, u"   "_s, at);
        QCOMPARE(failed.fields,
            (Json { { "status", "FAILED" }, { "statusChangedAt", "2025-03-10T11:15:00.000" },
                { "failReason", "WEATHER" } }));
        QCOMPARE(failed.logEntry,
            (Json { { "from", "ONSITE" }, { "to", "FAILED" }, { "by", "u1" },
                { "at", "2025-03-10T11:15:00.000" }, { "reason", "WEATHER" } }));

        // The visit already holds a reason and the move passes another, yet the result has no
        // `failReason` key: leaving FAILED neither overwrites nor clears the stored one. The note
        // is kept, trimmed to "на пятницу".
        Json failedMap = readyVisitMap("FAILED");
        failedMap["failReason"] = "WEATHER";
        const VisitTransition moved = visitTransitionFields(visitOf(failedMap),
            VisitStatus::rescheduled, u"u1"_s, VisitFailReason::other, u" на пятницу "_s, at);
        QCOMPARE(moved.fields,
            (Json { { "status", "RESCHEDULED" }, { "statusChangedAt", "2025-03-10T11:15:00.000" },
                { "note", "на пятницу" } }));
        QCOMPARE(moved.logEntry.contains("reason"), false);

        // Only a move to DONE among these three adds `completedAt`, equal to the time of the
        // status change. The moment is given in UTC here and keeps its Z, while the local times
        // above are written without one.
        const VisitTransition done = visitTransitionFields(onsite, VisitStatus::done, u"u1"_s,
            std::nullopt, std::nullopt, DateTime::utc(2025, 3, 10, 8));
        QCOMPARE(done.fields,
            (Json { { "status", "DONE" }, { "statusChangedAt", "2025-03-10T08:00:00.000Z" },
                { "completedAt", "2025-03-10T08:00:00.000Z" } }));

        // The first log entry has no earlier status, so `from` is present and null.
        QCOMPARE(initialVisitLogEntry(u"u1"_s, at),
            (Json { { "from", nullptr }, { "to", "PLANNED" }, { "by", "u1" },
                { "at", "2025-03-10T11:15:00.000" } }));
    }

    // Pins the order of the refusals for finishing a visit: closed status first, then the
    // checklist, then the photos. The user is told about one obstacle at a time.
    void doneNeedsChecklistThenPhotos()
    {
        const DateTime at = DateTime::local(2025, 3, 10, 12);
        // Takes a map, tries to finish the visit it describes and returns the refusal. The reason
        // and note are left out since neither matters for DONE.
        const auto refusalFor = [&at](const Json &map) {
            return refusalOf([&] {
                visitTransitionFields(
                    visitOf(map), VisitStatus::done, u"u1"_s, std::nullopt, std::nullopt, at);
            });
        };
        // Neither checklist nor photos: only the checklist is told.
        QCOMPARE(refusalFor(visitMap("ONSITE")),
            u"Чек-лист не заполнен: тип кладбища, длина и ширина участка, есть ли ограда, "
            u"осадка грунта, грунт, фундамент, что стоит на участке, демонтаж, подъезд, "
            u"нужен ли подъёмник."_s);

        // The listed stela makes the condition a required answer, which is filled in so that the
        // checklist passes and the photo check is reached. It also adds a third required angle.
        // With only FROM_FOOT taken, the overall view and the close-up are missing, named in the
        // order in which they are required.
        Json noPhotos = visitMap("ONSITE");
        noPhotos["checklist"] = completeChecklist();
        noPhotos["checklist"]["existingItems"] = Json::array({ "STELA" });
        noPhotos["checklist"]["existingCondition"] = "GOOD";
        noPhotos["photos"] = Json::array({ photoMap("p1", "FROM_FOOT") });
        QCOMPARE(
            refusalFor(noPhotos), u"Не хватает фото: Общий вид участка, Старый памятник крупно."_s);

        // This visit has neither a checklist nor photos, but the answer speaks of the closed
        // status, since that is checked before anything else.
        QCOMPARE(refusalOf([&] {
            visitTransitionFields(visitOf(visitMap("DONE")), VisitStatus::canceled, u"u1"_s,
                std::nullopt, std::nullopt, at);
        }),
            u"Выезд закрыт — статус не меняется."_s);
    }

    void checklistSaving_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<std::optional<QString>>("error");
        const std::optional<QString> none;
        // While the visit is open, a half-filled checklist can be saved, so the surveyor can work
        // through it in steps.
        QTest::newRow("planned, partial") << u"PLANNED"_s << false << none;
        QTest::newRow("onsite, partial") << u"ONSITE"_s << false << none;
        QTest::newRow("done, complete") << u"DONE"_s << true << none;
        // A finished visit still accepts corrections as long as they leave the checklist complete.
        // Otherwise the missing answers are named, here the soil and the vehicle access.
        QTest::newRow("done, partial")
            << u"DONE"_s << false
            << std::optional<QString>(u"Выезд выполнен — не хватает: грунт, подъезд."_s);
        // Failed, canceled and rescheduled visits refuse a checklist whatever it contains; this
        // one is complete and is turned down because of the status.
        QTest::newRow("failed") << u"FAILED"_s << true
                                << std::optional<QString>(
                                       u"Выезд «Сорвался» — чек-лист не заполняется."_s);
        QTest::newRow("canceled") << u"CANCELED"_s << true
                                  << std::optional<QString>(
                                         u"Выезд «Отменён» — чек-лист не заполняется."_s);
        // The checklist is incomplete as well, but the message names the status, not the gaps.
        QTest::newRow("rescheduled")
            << u"RESCHEDULED"_s << false
            << std::optional<QString>(u"Выезд «Перенесён» — чек-лист не заполняется."_s);
    }

    void checklistSaving()
    {
        QFETCH(QString, status);
        QFETCH(bool, complete);
        // The visit carries no checklist of its own, so the verdict rests on its status and the
        // checklist being saved. The pointer from `constData` lives just until the end of this
        // statement, which is long enough because the map takes a copy of the text.
        const SiteVisit visit = visitOf(visitMap(status.toUtf8().constData()));
        Json checklist = completeChecklist();
        // These two keys match the two answers named in the refusal, so other keys erased here
        // would need another expected text.
        if (!complete) {
            checklist.erase("soilType");
            checklist.erase("vehicleAccess");
        }
        QTEST(checklistSaveError(visit, VisitChecklist::fromMap(checklist)), "error");
    }

    // ---- The checklist's missing answers and warnings ----

    void checklistMissing_data()
    {
        QTest::addColumn<Json>("change");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("complete") << Json::object() << QStringList();
        // Length and width form one question. The width 250.9 is fine, but a length of 0 is no
        // measurement, so the shared entry is reported once.
        QTest::newRow("length 0, width 250.9") << Json { { "plotLengthCm", 0 },
            { "plotWidthCm", 250.9 } } << QStringList { u"длина и ширина участка"_s };
        // The answer must be a real boolean. Text is treated as unanswered and does not raise an
        // error.
        QTest::newRow("fence as text")
            << Json { { "fenceExists", "true" } } << QStringList { u"есть ли ограда"_s };
        QTest::newRow("items without condition")
            << Json { { "existingItems", Json::array({ "FENCE" }) } }
            << QStringList { u"состояние старого памятника"_s };
        // With nothing standing on the plot the condition is not asked for, and a leftover value
        // does no harm.
        QTest::newRow("bare plot with condition")
            << Json { { "existingCondition", "GOOD" } } << QStringList();
        // A single text in place of a list does not count as one item; the question stays open.
        QTest::newRow("items as one text")
            << Json { { "existingItems", "STELA" } } << QStringList { u"что стоит на участке"_s };
        QTest::newRow("partial demolition without waste")
            << Json { { "demolition", "PARTIAL" } }
            << QStringList { u"вывоз мусора после демонтажа"_s };
        // A leftover weight does not bring up the waste question, because what decides it is the
        // kind of demolition.
        QTest::newRow("no demolition needs no waste")
            << Json { { "demolition", "NONE" }, { "demolitionWeightKg", 500 } } << QStringList();
        // False is a full answer: the question is whether waste removal has been decided, not
        // whether it is wanted.
        QTest::newRow("full demolition with waste")
            << Json { { "demolition", "FULL" }, { "wasteRemoval", false } } << QStringList();
    }

    // Starts from a complete checklist, so whatever is reported missing comes from the row's
    // change. The last comparison ties `isComplete` to an empty `missing` list, so the two cannot
    // drift apart.
    void checklistMissing()
    {
        QFETCH(Json, change);
        Json map = completeChecklist();
        map.update(change);
        const VisitChecklist checklist = VisitChecklist::fromMap(map);
        QTEST(checklist.missing(), "missing");
        QCOMPARE(checklist.isComplete(), checklist.missing().isEmpty());
    }

    void emptyChecklistMissesTenAnswers()
    {
        // Null, a number and a list are no checklist at all, yet each reads as an empty one
        // instead of throwing. The two follow-up questions, condition and waste, are absent from
        // the list because the answers that raise them are not given.
        for (const Json &value : { Json(nullptr), Json(5), Json::array({ 1 }) }) {
            const VisitChecklist checklist = VisitChecklist::fromMap(value);
            QCOMPARE(checklist.missing(),
                (QStringList { u"тип кладбища"_s, u"длина и ширина участка"_s, u"есть ли ограда"_s,
                    u"осадка грунта"_s, u"грунт"_s, u"фундамент"_s, u"что стоит на участке"_s,
                    u"демонтаж"_s, u"подъезд"_s, u"нужен ли подъёмник"_s }));
            QVERIFY(!checklist.isComplete());
            QVERIFY(checklist.notes().isEmpty());
        }
    }

    void checklistNotes_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<QStringList>("notes");
        // Builds the expected warning around the difference in centimetres, so a row names just
        // the number.
        const auto diagonal = [](int cm) {
            return u"Диагонали расходятся на %1 см — участок не прямоугольный, размеры комплекса "
                   u"брать по меньшей стороне"_s.arg(cm);
        };
        const auto slope = [](const char16_t *text) {
            return u"Уклон "_s + QString::fromUtf16(text) + u" % — фундамент глубже или уступами"_s;
        };
        const QString water = u"Высокие грунтовые воды — проверьте сваи и гидроизоляцию"_s;
        // A difference of 1 cm passes and 2 cm is warned about. The reversed pair 502/500 further
        // down gives the same 2, so the order of the diagonals does not matter.
        QTest::newRow("diagonals 500/501")
            << Json { { "diagonal1Cm", 500 }, { "diagonal2Cm", 501 } } << QStringList();
        QTest::newRow("diagonals 500/502") << Json { { "diagonal1Cm", 500 },
            { "diagonal2Cm", 502 } } << QStringList { diagonal(2) };
        QTest::newRow("diagonals 502/500") << Json { { "diagonal1Cm", 502 },
            { "diagonal2Cm", 500 } } << QStringList { diagonal(2) };
        // With one diagonal measured there is nothing to compare, and the missing one is not taken
        // as 0, which would give a difference of 502.
        QTest::newRow("one diagonal") << Json { { "diagonal1Cm", 502 } } << QStringList();
        QTest::newRow("slope 0") << Json { { "slopePercent", 0 } } << QStringList();
        // The slope warning starts at exactly 2 percent: 1.99 is silent although it would be shown
        // as 2 after rounding, so the comparison uses the raw value.
        QTest::newRow("slope 1.99") << Json { { "slopePercent", 1.99 } } << QStringList();
        QTest::newRow("slope 2") << Json { { "slopePercent", 2 } } << QStringList { slope(u"2") };
        // The number is written with a decimal comma.
        QTest::newRow("slope 4.5")
            << Json { { "slopePercent", 4.5 } } << QStringList { slope(u"4,5") };
        // At most one decimal is shown, rounded: 4.56 becomes "4,6". A whole number has no
        // decimals, as "2" and "3" show.
        QTest::newRow("slope 4.56")
            << Json { { "slopePercent", 4.56 } } << QStringList { slope(u"4,6") };
        // High groundwater is worth a warning when the chosen foundation is not piles.
        QTest::newRow("water, piles")
            << Json { { "groundwaterHigh", true }, { "foundation", "PILES" } } << QStringList();
        // Without a chosen foundation there is nothing to warn about yet, so the groundwater alone
        // stays silent.
        QTest::newRow("water, no foundation")
            << Json { { "groundwaterHigh", true } } << QStringList();
        QTest::newRow("water, strip")
            << Json { { "groundwaterHigh", true }, { "foundation", "STRIP" } }
            << QStringList { water };
        // The warnings come in a fixed order: diagonals, slope, water. The diagonals 300 and 310
        // differ by 10.
        QTest::newRow("all three in order") << Json { { "groundwaterHigh", true },
            { "foundation", "SLAB" }, { "slopePercent", 3 }, { "diagonal1Cm", 300 },
            { "diagonal2Cm", 310 } } << QStringList { diagonal(10), slope(u"3"), water };
    }

    // The row is the whole checklist and not a change to a complete one, so warnings are shown to
    // work on a half-filled form.
    void checklistNotes()
    {
        QFETCH(Json, map);
        QTEST(VisitChecklist::fromMap(map).notes(), "notes");
    }

    // ---- Photos ----

    void photoReads_data()
    {
        QTest::addColumn<Json>("change");
        QTest::addColumn<bool>("read");
        QTest::newRow("uploaded file") << Json::object() << true;
        // A photo needs a place to get its picture from: a file key or at least one chunk. The
        // base map has 0 chunks, so taking away the key leaves neither.
        QTest::newRow("no file key, no chunks") << Json { { "fileKey", nullptr } } << false;
        QTest::newRow("empty file key") << Json { { "fileKey", "" } } << false;
        // A key that is not text counts as no key. The photo is then rejected quietly for lack of
        // content, without a TypeError.
        QTest::newRow("file key not text") << Json { { "fileKey", 5 } } << false;
        // The count 2.9 is cut to 2, which is still enough to replace the missing key.
        QTest::newRow("chunks instead of key")
            << Json { { "fileKey", nullptr }, { "chunks", 2.9 } } << true;
        QTest::newRow("angle in small letters") << Json { { "angle", "overall" } } << false;
        QTest::newRow("no id") << Json { { "id", "" } } << false;
        QTest::newRow("id not text") << Json { { "id", 7 } } << false;
        // The photo is already rejected for lack of content when its size is looked at, so the
        // malformed size does not throw. With a file key the same kind of value fails the read, as
        // `photoTypeErrors` shows.
        QTest::newRow("bytes as text, photo skipped")
            << Json { { "fileKey", nullptr }, { "bytes", "many" } } << false;
    }

    void photoReads()
    {
        QFETCH(Json, change);
        Json map = photoMap("p1", "OVERALL");
        map.update(change);
        QTEST(VisitPhoto::fromMap(map).has_value(), "read");
    }

    // Reads a map with odd values and writes it back, showing which values are normalised and
    // which keys vanish.
    void photoMapRoundTrip()
    {
        const Json map { { "id", "p1" }, { "angle", "EXISTING_CLOSEUP" }, { "chunks", 2.9 },
            { "bytes", 2048 }, { "takenAt", "зимой" }, { "by", "" }, { "mediaId", 4 },
            { "url", "http://x/1" } };
        const std::optional<VisitPhoto> photo = VisitPhoto::fromMap(map);
        QVERIFY(photo);
        QCOMPARE(photo->chunks, 2);
        // An unreadable time does not lose the photo; it gets the start of 1970 in UTC instead.
        QCOMPARE(photo->takenAt, DateTime::utc(1970));
        // An empty `by` stays an empty text and is written back, while a `mediaId` of the wrong
        // type becomes unset.
        QCOMPARE(photo->by, std::optional<QString>(QString()));
        QCOMPARE(photo->mediaId, std::nullopt);
        // Keys without a value, such as `mediaId` and the file key, are left out and not written
        // as null. The chunk count goes back as 2, the cut form of 2.9.
        QCOMPARE(photo->toMap(),
            (Json { { "id", "p1" }, { "angle", "EXISTING_CLOSEUP" }, { "chunks", 2 },
                { "bytes", 2048 }, { "takenAt", "1970-01-01T00:00:00.000Z" }, { "by", "" },
                { "url", "http://x/1" } }));

        // For a well-formed photo nothing is lost: reading its written map gives an equal photo,
        // and the time is written back without a zone as it came.
        const std::optional<VisitPhoto> local = VisitPhoto::fromMap(photoMap("p2", "ACCESS"));
        QVERIFY(local);
        QCOMPARE(VisitPhoto::fromMap(local->toMap()), local);
        QCOMPARE(local->toMap()["takenAt"], Json("2025-03-10T10:00:00.000"));
    }

    void photoTypeErrors()
    {
        // A text count fails the read even where the photo has no id.
        QVERIFY_THROWS_EXCEPTION(TypeError,
            VisitPhoto::listFromMap(
                Json::array({ Json { { "angle", "OVERALL" }, { "chunks", "1" } } })));
        // The photo has a valid id, angle and file key, so its size is read and the text in it
        // throws.
        Json acceptedWithTextBytes = photoMap("p1", "OVERALL");
        acceptedWithTextBytes["bytes"] = "1k";
        QVERIFY_THROWS_EXCEPTION(TypeError, VisitPhoto::fromMap(acceptedWithTextBytes));
        // A lone photo object is not a list and gives no photos, even though its id is filled in.
        QCOMPARE(VisitPhoto::listFromMap(Json { { "id", "p1" } }).size(), 0);
        // Of four entries two remain. The number 3 and the unknown angle NOWHERE are skipped
        // without spoiling their neighbours.
        QCOMPARE(VisitPhoto::listFromMap(Json::array({ photoMap("p1", "LEFT"), Json(3),
                                             photoMap("p2", "NOWHERE"), photoMap("p3", "RIGHT") }))
                     .size(),
            2);
    }

    void photoAngles_data()
    {
        QTest::addColumn<Json>("items");
        QTest::addColumn<QStringList>("angles");
        QTest::addColumn<QStringList>("missing");
        const QStringList two { u"OVERALL"_s, u"FROM_FOOT"_s };
        // An unanswered question asks for no close-up, just like a bare plot. In this row the
        // fourth photo is LEFT, so the view from the foot is missing, and a second overall view
        // does not make up for it.
        QTest::newRow("items unanswered, two overall")
            << Json(nullptr) << two << QStringList { u"FROM_FOOT"_s };
        QTest::newRow("bare plot") << Json::array() << two << QStringList();
        // One item of any listed kind, here a bench, adds the close-up to the required angles.
        QTest::newRow("something stands")
            << Json::array({ "BENCH" })
            << QStringList { u"OVERALL"_s, u"FROM_FOOT"_s, u"EXISTING_CLOSEUP"_s }
            << QStringList { u"EXISTING_CLOSEUP"_s };
    }

    // Uses a checklist holding nothing but the items, since the required angles depend on them,
    // and checks both the full requirement and what the photos leave open.
    void photoAngles()
    {
        QFETCH(Json, items);
        const VisitChecklist checklist
            = VisitChecklist::fromMap(Json { { "existingItems", items } });
        // The doubled OVERALL and the optional NEIGHBOURS must not disturb the result. The fourth
        // photo depends on the row: LEFT when the items are unanswered, FROM_FOOT otherwise.
        const QList<VisitPhoto> photos = VisitPhoto::listFromMap(Json::array(
            { photoMap("p1", "OVERALL"), photoMap("p2", "OVERALL"), photoMap("p3", "NEIGHBOURS"),
                photoMap("p4", items.is_null() ? "LEFT" : "FROM_FOOT") }));
        const auto codes = [](const QList<VisitPhotoAngle> &angles) {
            QStringList texts;
            for (const VisitPhotoAngle angle : angles)
                texts += code(angle);
            return texts;
        };
        QTEST(codes(requiredPhotoAngles(checklist)), "angles");
        QTEST(codes(missingPhotoAngles(photos, checklist)), "missing");
    }

    // ---- Photo rules ----

    void photoRules_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("photoId");
        QTest::addColumn<std::optional<QString>>("addError");
        QTest::addColumn<std::optional<QString>>("removeError");
        const std::optional<QString> none;
        const auto text
            = [](const char16_t *t) { return std::optional<QString>(QString::fromUtf16(t)); };
        // Another overall view remains after p1 is removed, so the finished visit still has every
        // required angle.
        QTest::newRow("done, one of two overall") << u"DONE"_s << u"p1"_s << none << none;
        // p3 is the one photo from the foot, and a finished visit must not lose a required angle.
        // The same removal is free for the ONSITE visit below, where photos are checked later, on
        // the move to DONE.
        QTest::newRow("done, only from foot")
            << u"DONE"_s << u"p3"_s << none
            << text(u"Выезд выполнен — нельзя убрать единственное фото «От ног».");
        QTest::newRow("done, unknown photo")
            << u"DONE"_s << u"p9"_s << none << text(u"Фото не найдено.");
        QTest::newRow("onsite, only from foot") << u"ONSITE"_s << u"p3"_s << none << none;
        // A canceled or failed visit takes no new photos, but the existing ones can be removed,
        // even the last of a required angle.
        QTest::newRow("canceled") << u"CANCELED"_s << u"p3"_s
                                  << text(u"Выезд «Отменён» — фото не добавляются.") << none;
        QTest::newRow("failed") << u"FAILED"_s << u"p1"_s
                                << text(u"Выезд «Сорвался» — фото не добавляются.") << none;
    }

    void photoRules()
    {
        QFETCH(QString, status);
        QFETCH(QString, photoId);
        Json map = visitMap(status.toUtf8().constData());
        map["checklist"] = completeChecklist();
        map["photos"] = Json::array(
            { photoMap("p1", "OVERALL"), photoMap("p2", "OVERALL"), photoMap("p3", "FROM_FOOT") });
        const SiteVisit visit = visitOf(map);
        QTEST(photoAddError(visit), "addError");
        QTEST(photoRemoveError(visit, photoId), "removeError");
    }

    // The fence on the plot requires a close-up which none of the four photos shows. Removing p4,
    // an optional view from the left, is refused all the same, because the required set would be
    // incomplete afterwards. The message therefore names the missing angle and not the angle of
    // the photo being removed.
    void doneVisitMissingAnAngleKeepsEveryPhoto()
    {
        Json map = visitMap("DONE");
        map["checklist"] = completeChecklist();
        map["checklist"]["existingItems"] = Json::array({ "FENCE" });
        map["photos"] = Json::array({ photoMap("p1", "OVERALL"), photoMap("p2", "OVERALL"),
            photoMap("p3", "FROM_FOOT"), photoMap("p4", "LEFT") });
        QCOMPARE(photoRemoveError(visitOf(map), u"p4"_s),
            u"Выезд выполнен — нельзя убрать единственное фото «Старый памятник крупно»."_s);
    }

    // ---- Burial place ----

    void parseBurialAddress_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("cemetery");
        QTest::addColumn<std::optional<QString>>("section");
        QTest::addColumn<std::optional<QString>>("row");
        QTest::addColumn<std::optional<QString>>("place");
        const std::optional<QString> none;
        // Wraps a literal into an optional text, so that rows can mix values with `none` under one
        // column type.
        const auto t
            = [](const char16_t *text) { return std::optional<QString>(QString::fromUtf16(text)); };
        QTest::newRow("full address") << t(u"Северное кладбище, участок 12, ряд 3, место 7")
                                      << t(u"Северное кладбище") << t(u"12") << t(u"3") << t(u"7");
        // Keywords may be shortened, joined to their value by a dot and placed before the name.
        // What is left after taking them out becomes the cemetery.
        QTest::newRow("short keywords")
            << t(u"уч.5 р.3 м.7 Восточное") << t(u"Восточное") << t(u"5") << t(u"3") << t(u"7");
        // A quarter is read as the section, and a value may carry a letter and a slash part.
        QTest::newRow("quarter with suffix")
            << t(u"Кв. 12А/3") << none << t(u"12А/3") << none << none;
        // A number sign between keyword and value is skipped, a dash may join a suffix, and
        // "могила" fills the place just as "место" does.
        QTest::newRow("number sign, dash")
            << t(u"Сектор № 5-Б, могила 14") << none << t(u"5-Б") << none << t(u"14");
        QTest::newRow("row letter") << t(u"Южное, ряд Б") << t(u"Южное") << none << t(u"Б") << none;
        // A whole word after the keyword is not a value, unlike the single letter in the row
        // above. The text is kept entire as the cemetery's name.
        QTest::newRow("name is no place")
            << t(u"Место Александра") << t(u"Место Александра") << none << none << none;
        // A keyword may start with a capital but is not recognised when written in capitals
        // throughout, so the text stays whole as the name.
        QTest::newRow("capitals only first")
            << t(u"УЧАСТОК 5") << t(u"УЧАСТОК 5") << none << none << none;
        // The "м." at the end of "им." must not be taken for the short form of "место", so
        // keywords match just at the start of a word.
        QTest::newRow("keyword inside a word")
            << t(u"им. Ленина") << t(u"им. Ленина") << none << none << none;
        // The first match is taken out of the text and a second one is not searched for. The rest,
        // "участок 2", ends up as the cemetery, with the separating comma removed.
        QTest::newRow("first match only")
            << t(u"участок 1, участок 2") << t(u"участок 2") << t(u"1") << none << none;
        QTest::newRow("blanks") << t(u"   ") << none << none << none << none;
        QTest::newRow("none") << none << none << none << none << none;
    }

    void parseBurialAddress()
    {
        QFETCH(std::optional<QString>, text);
        // The namespace is spelled out because this slot has the same name as the function and
        // would hide it inside the class.
        const BurialPlace place = site_visits::parseBurialAddress(text);
        QTEST(place.cemetery, "cemetery");
        QTEST(place.section, "section");
        QTEST(place.row, "row");
        QTEST(place.place, "place");
        // An address text has no part for the account number, so parsing leaves it unset.
        QCOMPARE(place.plotAccountNumber, std::nullopt);
    }

    void burialAddressReadsBack_data()
    {
        QTest::addColumn<QStringList>("parts"); // cemetery, section, row, place; "-" for none
        QTest::addColumn<std::optional<QString>>("address");
        const auto t
            = [](const char16_t *text) { return std::optional<QString>(QString::fromUtf16(text)); };
        QTest::newRow("empty") << QStringList { u"-"_s, u"-"_s, u"-"_s, u"-"_s }
                               << std::optional<QString>();
        QTest::newRow("row only") << QStringList { u"-"_s, u"-"_s, u"4"_s, u"-"_s } << t(u"ряд 4");
        QTest::newRow("all four") << QStringList { u"Северное"_s, u"12"_s, u"3"_s, u"7"_s }
                                  << t(u"Северное, участок 12, ряд 3, место 7");
        QTest::newRow("letters and suffixes") << QStringList { u"Старое Лесное"_s, u"12А/3"_s,
            u"Б"_s, u"5-Б"_s } << t(u"Старое Лесное, участок 12А/3, ряд Б, место 5-Б");
    }

    // Builds a place, writes it as an address and parses that address again. The last comparison
    // guards the pairing: a change to the wording of the address that the parser does not follow
    // breaks it. An empty place gives no address, which parses back to an empty place.
    void burialAddressReadsBack()
    {
        QFETCH(QStringList, parts);
        const auto part = [&parts](int index) {
            return parts.at(index) == u"-"_s ? std::nullopt
                                             : std::optional<QString>(parts.at(index));
        };
        const BurialPlace place = burialPlaceOf(part(0), part(1), part(2), part(3));
        const std::optional<QString> address = burialAddress(place);
        QTEST(address, "address");
        QCOMPARE(site_visits::parseBurialAddress(address), place);
    }

    // Outer spaces go away and an empty part becomes unset, so an empty text and a missing one
    // make equal places.
    void burialPlaceOfTrims()
    {
        QCOMPARE(burialPlaceOf(u" Северное "_s, u""_s, u" 4 "_s, std::nullopt),
            (BurialPlace { u"Северное"_s, {}, u"4"_s, {}, {} }));
    }

    void burialMapForms()
    {
        // The numeric section and the blank row are dropped, and the account number is ignored
        // even though it is valid text.
        const BurialPlace read = burialPlaceFromMap(Json { { "cemetery", " Северное " },
            { "section", 12 }, { "row", "  " }, { "place", "7" }, { "plotAccountNumber", "A-1" } });
        QCOMPARE(read, (BurialPlace { u"Северное"_s, {}, {}, u"7"_s, {} }));
        // Unset parts are left out of the written map and do not appear as null.
        QCOMPARE(
            burialPlaceToVisitMap(read), (Json { { "cemetery", "Северное" }, { "place", "7" } }));
        QCOMPARE(burialPlaceFromMap(Json::array()), BurialPlace());
        QVERIFY(BurialPlace().isEmpty());
        // The account number alone makes a place non-empty, yet there is nothing of it to write
        // into a visit. So a non-empty place can still give no map.
        QVERIFY(!(BurialPlace { {}, {}, {}, {}, u"A-1"_s }).isEmpty());
        // The account number is no part of the visit's map.
        QCOMPARE(burialPlaceToVisitMap(BurialPlace { {}, {}, {}, {}, u"A-1"_s }), std::nullopt);
    }

    // Lists what accepting a proposed place would change. The cemetery is not listed because
    // nothing is proposed for it, and the section is not because "12 " and "12" are equal once
    // trimmed.
    void burialPlaceChanges()
    {
        const BurialPlace current { u"Северное"_s, u"12 "_s, {}, u" "_s, u"A-1"_s };
        const BurialPlace proposed { {}, u"12"_s, u"3"_s, u" 7 "_s, u"A-2"_s };
        const QList<BurialPlaceChange> changes = site_visits::burialPlaceChanges(current, proposed);
        // The current place of one space counts as unset, so its old value is empty and the new
        // one appears trimmed as "7". The labels come in a fixed order, with the account number
        // last.
        QCOMPARE(changes,
            (QList<BurialPlaceChange> { { u"Ряд"_s, std::nullopt, u"3"_s },
                { u"Место"_s, std::nullopt, u"7"_s },
                { u"Номер учёта участка"_s, u"A-1"_s, u"A-2"_s } }));
        // An empty proposal erases nothing: unset parts mean no opinion, not a wish to clear the
        // current value.
        QVERIFY(site_visits::burialPlaceChanges(proposed, BurialPlace()).isEmpty());
    }

    // ---- Working hours and free starts ----

    void dayWindows_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("label");
        // The two numbers are minutes since midnight: 540 / 60 gives 9 hours and 1080 / 60 gives
        // 18.
        QTest::newRow("office hours") << Json::array({ 540, 1080 }) << u"09:00–18:00"_s;
        // The end may be 1440, the midnight that closes the day, and is labelled 24:00 and not
        // 00:00.
        QTest::newRow("whole day") << Json::array({ 0, 1440 }) << u"00:00–24:00"_s;
        // Fractions are cut: 555.9 becomes 555, which is 9 hours and 15 minutes, and 600.2 becomes
        // 600.
        QTest::newRow("fractions cut") << Json::array({ 555.9, 600.2 }) << u"09:15–10:00"_s;
        QTest::newRow("reversed") << Json::array({ 600, 500 }) << QString();
        // The end has to lie after the start, so a window of no length is refused like a reversed
        // one.
        QTest::newRow("empty") << Json::array({ 600, 600 }) << QString();
        QTest::newRow("before midnight") << Json::array({ -10, 100 }) << QString();
        QTest::newRow("past midnight") << Json::array({ 100, 1441 }) << QString();
        // A null item makes the list no window without raising an error, whereas text or a boolean
        // in its place throws, as `availabilityReads` shows.
        QTest::newRow("null item") << Json::array({ nullptr, 100 }) << QString();
        QTest::newRow("three items") << Json::array({ 1, 2, 3 }) << QString();
        QTest::newRow("not a list") << Json { { "startMin", 1 } } << QString();
    }

    // An empty label stands for a refused window. A window that does read must survive being
    // written and read again.
    void dayWindows()
    {
        QFETCH(Json, json);
        const std::optional<DayWindow> window = DayWindow::fromJson(json);
        QTEST(window ? window->label() : QString(), "label");
        if (window)
            QCOMPARE(DayWindow::fromJson(window->toJson()), window);
    }

    void availabilityReads()
    {
        // No stored record means the default week, not a surveyor who does not work.
        QCOMPARE(SurveyorAvailability::fromMap(Json(nullptr)), SurveyorAvailability::defaults());
        const SurveyorAvailability defaults = SurveyorAvailability::defaults();
        // Weekdays are numbered from 1 for Monday. There is no key 7, so Sunday is a day off by
        // default.
        QCOMPARE(defaults.weekly.keys(), (QList<int> { 1, 2, 3, 4, 5, 6 }));
        QCOMPARE(defaults.weekly.value(6), (DayWindow { 540, 1080 }));

        // Keys that are not a weekday number are skipped, as is the fourth day with its reversed
        // window, leaving just day 3. Exceptions are treated differently: one without a usable
        // window is kept and means a day off.
        const SurveyorAvailability odd = SurveyorAvailability::fromMap(
            Json { { "weekly",
                       Json { { "0", Json::array({ 1, 2 }) }, { "8", Json::array({ 1, 2 }) },
                           { "пн", Json::array({ 1, 2 }) }, { "3", Json::array({ 600, 900 }) },
                           { "4", Json::array({ 900, 600 }) } } },
                { "exceptions",
                    Json { { "2025-03-08", nullptr }, { "2025-03-10", Json::array({ 600, 900 }) },
                        { "2025-03-11", "выходной" } } } });
        QCOMPARE(odd.weekly.keys(), QList<int> { 3 });
        QCOMPARE(odd.exceptions.size(), 3);
        QCOMPARE(odd.exceptions.value(u"2025-03-10"_s), (DayWindow { 600, 900 }));
        // Looking up an absent date would give the same empty value, so it is the size of 3
        // checked above that proves this day off was stored.
        QCOMPARE(odd.exceptions.value(u"2025-03-11"_s), std::nullopt);

        // An empty week is a valid statement that no weekday is worked. A week of the wrong type,
        // as in the next check, says nothing and brings back the defaults.
        QVERIFY(
            SurveyorAvailability::fromMap(Json { { "weekly", Json::object() } }).weekly.isEmpty());
        QCOMPARE(SurveyorAvailability::fromMap(Json { { "weekly", "все дни" } }).weekly,
            defaults.weekly);
        QVERIFY_THROWS_EXCEPTION(TypeError,
            SurveyorAvailability::fromMap(
                Json { { "weekly", Json { { "1", Json::array({ "09:00", "18:00" }) } } } }));
        QVERIFY_THROWS_EXCEPTION(TypeError,
            SurveyorAvailability::fromMap(
                Json { { "exceptions", Json { { "2025-03-10", Json::array({ true, 1 }) } } } }));
    }

    void exceptionsOverTheWeek()
    {
        const SurveyorAvailability availability
            = SurveyorAvailability::fromMap(Json { { "exceptions",
                Json {
                    { "2025-03-08", nullptr }, { "2025-03-09", Json::array({ 600, 900 }) } } } });
        QCOMPARE(availability.weekly, SurveyorAvailability::defaults().weekly);
        // A Friday without an exception uses the weekly window. The late hour does not matter,
        // because just the date of the argument is used.
        QCOMPARE(availability.windowOn(DateTime::local(2025, 3, 7, 23)), (DayWindow { 540, 1080 }));
        // The null exception closes a Saturday that the default week would keep open.
        QCOMPARE(availability.windowOn(DateTime::local(2025, 3, 8, 12)), std::nullopt);
        // An exception can also open a day: this Sunday has a window, while the Sunday a week
        // later has none.
        QCOMPARE(availability.windowOn(DateTime::local(2025, 3, 9)), (DayWindow { 600, 900 }));
        QCOMPARE(availability.windowOn(DateTime::local(2025, 3, 16)), std::nullopt);
    }

    void freeStarts_data()
    {
        QTest::addColumn<Json>("visits");
        QTest::addColumn<int>("durationMin");
        QTest::addColumn<int>("notBeforeMinute"); // of the day; -1 for the day before
        QTest::addColumn<QStringList>("starts");

        // The 17 half-hourly starts of a free 09:00 to 18:00 day for a visit of 60 minutes. The
        // last is 17:00, since one starting at 17:30 would end at 18:30.
        QStringList hourly;
        for (int hour = 9; hour <= 17; ++hour) {
            hourly += u"%1:00"_s.arg(hour, 2, 10, QLatin1Char('0'));
            if (hour < 17)
                hourly += u"%1:30"_s.arg(hour, 2, 10, QLatin1Char('0'));
        }
        const auto visitAt = [](const char *plannedAt, const char *status) {
            Json map = visitMap(status);
            map["plannedAt"] = plannedAt;
            map["durationMin"] = 60;
            return map;
        };
        QTest::newRow("free day") << Json::array() << 60 << -1 << hourly;
        // Starts of 60 minutes at 09:30, 10:00 and 10:30 would overlap the visit from 10:00 to
        // 11:00. 09:00 and 11:00 stay, because a visit may begin at the very minute another ends.
        QStringList around = hourly;
        around.removeAll(u"09:30"_s);
        around.removeAll(u"10:00"_s);
        around.removeAll(u"10:30"_s);
        QTest::newRow("visit 10-11")
            << Json::array({ visitAt("2025-03-10T10:00:00", "CONFIRMED") }) << 60 << -1 << around;
        QTest::newRow("canceled blocks nothing")
            << Json::array({ visitAt("2025-03-10T10:00:00", "CANCELED") }) << 60 << -1 << hourly;
        QTest::newRow("other day blocks nothing")
            << Json::array({ visitAt("2025-03-11T10:00:00", "PLANNED") }) << 60 << -1 << hourly;
        // The window is 1080 − 540 = 540 minutes long, so 541 fits nowhere and 540 in the next row
        // fits once, at its start.
        QTest::newRow("longer than the window") << Json::array() << 541 << -1 << QStringList();
        QTest::newRow("whole window") << Json::array() << 540 << -1 << QStringList { u"09:00"_s };
        QTest::newRow("no length") << Json::array() << 0 << -1 << QStringList();
        // The bound is not a start itself: starts stay on the half-hour grid, and the first one at
        // or after 12:10 is 12:30. The last is 16:00, which ends at 18:00 with 120 minutes.
        QTest::newRow("not before 12:10")
            << Json::array() << 120 << 12 * 60 + 10
            << QStringList { u"12:30"_s, u"13:00"_s, u"13:30"_s, u"14:00"_s, u"14:30"_s, u"15:00"_s,
                   u"15:30"_s, u"16:00"_s };
        // A start equal to the bound is kept, and here it is also the last one that fits the
        // window.
        QTest::newRow("not before 16:00 kept")
            << Json::array() << 120 << 16 * 60 << QStringList { u"16:00"_s };
    }

    void freeStarts()
    {
        QFETCH(Json, visits);
        QFETCH(int, durationMin);
        QFETCH(int, notBeforeMinute);
        QList<SiteVisit> read;
        for (const Json &map : visits)
            read += visitOf(map);
        // The time of day in the argument must have no effect: starts from 09:00 on are expected
        // although 15:45 is passed.
        const DateTime day = DateTime::local(2025, 3, 10, 15, 45); // a Monday
        // A bound of −1 becomes the previous midnight, which lies before every start and so
        // removes none.
        const DateTime notBefore = notBeforeMinute < 0
            ? DateTime::local(2025, 3, 9)
            : DateTime::local(2025, 3, 10, notBeforeMinute / 60, notBeforeMinute % 60);
        QStringList starts;
        for (const DateTime &start :
            freeVisitStarts(SurveyorAvailability::defaults(), read, day, durationMin, notBefore)) {
            QCOMPARE(start.isUtc(), false);
            QCOMPARE(start.day(), 10);
            starts += u"%1:%2"_s.arg(start.hour(), 2, 10, QLatin1Char('0'))
                          .arg(start.minute(), 2, 10, QLatin1Char('0'));
        }
        QTEST(starts, "starts");
    }

    void freeStartsFollowAnOddWindowAndZonedTimes()
    {
        // The window is 09:15 to 12:00, and the grid counts from its start, not from the full
        // hour: 09:15, 09:45, 10:15, 10:45, 11:15.
        const SurveyorAvailability availability = SurveyorAvailability::fromMap(
            Json { { "weekly", Json { { "1", Json::array({ 555, 720 }) } } } });
        // A visit written with a zone holds its instant: it blocks the local hour it falls in.
        const DateTime busyStart = DateTime::local(2025, 3, 10, 10, 15);
        Json zoned = visitMap("PLANNED");
        // The local time is converted rather than written as a fixed UTC text, so the visit falls
        // at 10:15 local time wherever the test runs.
        zoned["plannedAt"] = busyStart.toUtc().toIso8601().toStdString();
        zoned["durationMin"] = 30;
        // The day is passed in UTC too. East of Greenwich local midnight belongs to the previous
        // UTC date, so the function has to go back to local time before it picks the day.
        const QList<DateTime> starts = freeVisitStarts(availability, { visitOf(zoned) },
            DateTime::local(2025, 3, 10).toUtc(), 60, DateTime::local(2025, 3, 1));
        // The busy time is 10:15 to 10:45. A visit of 60 minutes at 09:15 ends just as it begins,
        // 09:45 and 10:15 would overlap it, 10:45 follows it, and 11:15 would run to 12:15, past
        // the end of the window.
        QCOMPARE(starts,
            (QList<DateTime> {
                DateTime::local(2025, 3, 10, 9, 15), DateTime::local(2025, 3, 10, 10, 45) }));
    }

    // ---- Estimate proposals ----

    void estimateProposals_data()
    {
        QTest::addColumn<Json>("checklist");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("empty") << Json::object() << QStringList();
        // Waste removal belongs to a demolition, so the flag proposes nothing on its own.
        QTest::newRow("no demolition, waste ignored")
            << Json { { "demolition", "NONE" }, { "wasteRemoval", true } } << QStringList();
        // The lines keep a fixed order: demolition, waste, foundation, lift, carry. Some codes
        // take their ending from the answer, such as PARTIAL or PILES.
        QTest::newRow("every line") << Json { { "demolition", "PARTIAL" }, { "wasteRemoval", true },
            { "foundation", "PILES" }, { "liftNeeded", true }, { "vehicleAccess", "NONE" },
            { "carryDistanceM", 12 } }
                                    << QStringList { u"demolition-partial"_s, u"waste"_s,
                                           u"foundation-piles"_s, u"lift"_s, u"carry"_s };
        // A foundation of NONE is an answer but gives no work to charge for, and a vehicle that
        // reaches the plot makes the carry distance irrelevant.
        QTest::newRow("no foundation needed, no carry to the plot") << Json {
            { "foundation", "NONE" }, { "vehicleAccess", "TO_PLOT" }, { "carryDistanceM", 30 }
        } << QStringList();
        // Carrying is proposed when the vehicle stops short and the distance is above 0. A
        // distance without an access answer, as in the next row, proposes nothing.
        QTest::newRow("carry 0") << Json { { "vehicleAccess", "TO_PATH" }, { "carryDistanceM", 0 } }
                                 << QStringList();
        QTest::newRow("carry without access") << Json { { "carryDistanceM", 30 } } << QStringList();
    }

    void estimateProposals()
    {
        QFETCH(Json, checklist);
        QStringList codes;
        for (const VisitEstimateLine &line :
            visitEstimateProposals(VisitChecklist::fromMap(checklist)))
            codes += line.code;
        QTEST(codes, "codes");
    }

    // Compares whole lines, whose values stand in the order code, title, quantity, unit, note,
    // keywords and preferred keywords. The last two steer the search in `matchService`.
    void estimateLineTexts()
    {
        // No waste answer is given, so a full demolition brings no waste line and three lines
        // remain.
        const QList<VisitEstimateLine> lines = visitEstimateProposals(VisitChecklist::fromMap(Json {
            { "demolition", "FULL" }, { "existingItems", Json::array({ "FENCE", "TEMP_CROSS" }) },
            { "existingCondition", "DAMAGED" }, { "foundation", "PAD" }, { "soilType", "CLAY" },
            { "vehicleAccess", "TO_PATH" }, { "carryDistanceM", 35 } }));
        QCOMPARE(lines.size(), 3);
        // The note gathers what the surveyor saw: the listed items and then their condition.
        QCOMPARE(lines.at(0),
            (VisitEstimateLine { u"demolition-full"_s, u"Демонтаж полный"_s, 1, u"pcs"_s,
                u"стоит: Ограда, Временный крест; состояние: повреждено"_s, { u"демонтаж"_s },
                { u"полн"_s } }));
        QCOMPARE(lines.at(1),
            (VisitEstimateLine { u"foundation-pad"_s, u"Фундамент: под стелу (столбчатый)"_s, 1,
                u"pcs"_s, u"грунт: глина"_s, { u"фундамент"_s }, { u"столбч"_s, u"под стел"_s } }));
        // This line is measured in metres, so its quantity is the distance, 35, and not 1 like the
        // lines counted in pieces.
        QCOMPARE(lines.at(2),
            (VisitEstimateLine { u"carry"_s, u"Ручной пронос до участка"_s, 35.0, u"m"_s,
                u"подъезд: до дорожки, 35 м"_s, { u"пронос"_s, u"поднос"_s }, {} }));

        const QList<VisitEstimateLine> partial = visitEstimateProposals(VisitChecklist::fromMap(
            Json { { "demolition", "PARTIAL" }, { "wasteRemoval", true }, { "foundation", "STRIP" },
                { "soilSettlement", "FRESH" }, { "liftNeeded", true } }));
        // Nothing is recorded about what stands on the plot, so the note is empty and not a
        // heading without content.
        QCOMPARE(partial.at(0).note, QString());
        QCOMPARE(partial.at(0).preferKeywords, QStringList { u"частич"_s });
        QCOMPARE(partial.at(1),
            (VisitEstimateLine { u"waste"_s, u"Вывоз мусора после демонтажа"_s, 1, u"pcs"_s,
                u"демонтаж с вывозом"_s, { u"вывоз"_s }, {} }));
        // The foundation's note uses the ground answers that exist, here the settlement alone, as
        // above it used the soil alone.
        QCOMPARE(partial.at(2).note, u"осадка: свежее захоронение"_s);
        QCOMPARE(partial.at(3),
            (VisitEstimateLine { u"lift"_s, u"Подъёмник / манипулятор"_s, 1, u"pcs"_s,
                u"замерщик отметил «нужен подъёмник»"_s,
                { u"подъём"_s, u"манипулятор"_s, u"кран"_s }, {} }));
    }

    // Checks how a proposed line finds its service in the price list: a keyword must occur in the
    // name, and a preferred keyword decides between several hits.
    void servicesMatch()
    {
        const VisitEstimateService partial { u"D1"_s, u"s1"_s, u"Демонтаж частичный"_s, 50,
            u"шт"_s };
        const VisitEstimateService full { u"D2"_s, u"s2"_s, u"ДЕМОНТАЖ полный"_s, 90, u"шт"_s };
        const VisitEstimateService lift { u"L1"_s, u"s3"_s, u"Подъем манипулятором"_s, 70,
            u"шт"_s };
        const VisitEstimateService liftE { u"L2"_s, u"s4"_s, u"Подъем плиты"_s, 70, u"шт"_s };
        const VisitEstimateLine fullLine = visitEstimateProposals(
            VisitChecklist::fromMap(Json {
                { "demolition", "FULL" } })).at(0);
        // Both names contain "демонтаж", and "полн" picks the second although it comes later in
        // the list. Its name is partly in capitals, so letter case is ignored.
        QCOMPARE(matchService(fullLine, { partial, full }), full);
        // Preferred words are a wish and not a condition: with no full demolition on the list, the
        // partial one is taken.
        QCOMPARE(matchService(fullLine, { partial }), partial);
        QCOMPARE(matchService(fullLine, { lift }), std::nullopt);
        const VisitEstimateLine liftLine = visitEstimateProposals(
            VisitChecklist::fromMap(Json {
                { "liftNeeded", true } })).at(0);
        // "подъем" written with е is not the stem "подъём"; "манипулятор" still matches.
        QCOMPARE(matchService(liftLine, { liftE, lift }), lift);
        QCOMPARE(matchService(liftLine, { liftE }), std::nullopt);
    }

    void linesBecomeOrderLines()
    {
        Json map = visitMap("DONE");
        // At 22:30 UTC the local date may already be the next day. The expected day is therefore
        // derived through `toLocal` and holds in any time zone.
        map["plannedAt"] = "2026-03-04T22:30:00Z";
        const SiteVisit visit = visitOf(map);
        const DateTime local = visit.plannedAt.toLocal();
        const QString day = u"Выезд %1.%2.%3"_s.arg(local.day(), 2, 10, QLatin1Char('0'))
                                .arg(local.month(), 2, 10, QLatin1Char('0'))
                                .arg(local.year());
        const VisitEstimateLine piles = visitEstimateProposals(
            VisitChecklist::fromMap(Json { { "foundation",
                "PILES" } })).at(0);

        // Every other field of the line stays empty: no custom or cost price, no engraving.
        AddOrderItemDto custom;
        // Without a matching service the line gets an id and code of its own, made from the line's
        // code, the latter in capitals.
        custom.catalogItemId = u"custom:visit-foundation-piles"_s;
        custom.code = u"VISIT-FOUNDATION-PILES"_s;
        custom.name = u"Фундамент: сваи"_s;
        custom.uom = u"pcs"_s;
        custom.quantity = 1.0;
        custom.unitPrice = 250.0;
        // The note of an order line starts with the day of the visit. This line has no note of its
        // own, so nothing follows the date.
        custom.notes = day;
        QCOMPARE(visitLineToItem(piles, std::nullopt, visit, 250).toString(), custom.toString());

        Json withNote = visitMap("DONE");
        withNote["plannedAt"] = "2026-03-05T09:00:00";
        const VisitEstimateLine carry = visitEstimateProposals(
            VisitChecklist::fromMap(Json { { "vehicleAccess", "NONE" },
                { "carryDistanceM", 20 } })).at(0);
        // With a matching service the id, code, name and unit come from the price list, so "м"
        // replaces the line's own "m". The quantity of 20 still comes from the line.
        const AddOrderItemDto matched = visitLineToItem(carry,
            VisitEstimateService { u"P1"_s, u"svc-9"_s, u"Пронос материалов"_s, 12, u"м"_s },
            visitOf(withNote), 12.5);
        AddOrderItemDto expected;
        expected.catalogItemId = u"svc-9"_s;
        expected.code = u"P1"_s;
        expected.name = u"Пронос материалов"_s;
        expected.uom = u"м"_s;
        expected.quantity = 20.0;
        expected.unitPrice = 12.5;
        expected.notes = u"Выезд 05.03.2026: подъезд: не подъехать, 20 м"_s;
        expected.customPrice = 12.5; // changed from the list's 12
        QCOMPARE(matched.toString(), expected.toString());
        const AddOrderItemDto listPrice = visitLineToItem(carry,
            VisitEstimateService { u"P1"_s, u"svc-9"_s, u"Пронос материалов"_s, 12, u"м"_s },
            visitOf(withNote), 12);
        // The price equals the list's 12, so no custom price is recorded and the line counts as
        // sold at the list price.
        QCOMPARE(listPrice.customPrice, std::nullopt);
        QCOMPARE(listPrice.unitPrice, 12.0);
    }

    void doneVisitsOfACustomerFirst_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<QStringList>("order");
        const auto t
            = [](const char16_t *text) { return std::optional<QString>(QString::fromUtf16(text)); };
        // The digits of this phone end in 291112233, as do those of b and d, so these two lead
        // even though d is older than a. Within each group the newest visit comes first.
        QTest::newRow("country code and signs")
            << t(u"+375 (29) 111-22-33") << QStringList { u"b"_s, u"d"_s, u"a"_s, u"e"_s };
        // A short number matches too: "12-34" becomes 1234, which equals the phone of e and brings
        // the oldest visit to the front.
        QTest::newRow("four digits")
            << t(u"12-34") << QStringList { u"e"_s, u"b"_s, u"a"_s, u"d"_s };
        // With no phone to compare, the order is simply newest first: 5 March, 1 March, 1
        // February, 1 January. A phone without a digit behaves the same way.
        QTest::newRow("no phone") << std::optional<QString>()
                                  << QStringList { u"b"_s, u"a"_s, u"d"_s, u"e"_s };
        QTest::newRow("no digits") << t(u"нет") << QStringList { u"b"_s, u"a"_s, u"d"_s, u"e"_s };
    }

    void doneVisitsOfACustomerFirst()
    {
        QFETCH(std::optional<QString>, phone);
        const auto visit = [](const char *id, const char *status, const char *plannedAt,
                               std::optional<const char *> phoneText) {
            Json map = visitMap(status);
            map["plannedAt"] = plannedAt;
            if (phoneText)
                map["phone"] = *phoneText;
            return *SiteVisit::fromMap(QString::fromLatin1(id), map);
        };
        // Visit c has the wanted phone and the latest date but is still ONSITE, so it must be
        // absent from every expected order. The others write their phones in different forms to
        // exercise the comparison by digits.
        const QList<SiteVisit> visits {
            visit("a", "DONE", "2025-03-01T09:00:00", "8 029 999-99-99"),
            visit("b", "DONE", "2025-03-05T09:00:00", "029 111 22 33"),
            visit("c", "ONSITE", "2025-03-06T09:00:00", "+375291112233"),
            visit("d", "DONE", "2025-02-01T09:00:00", "375291112233"),
            visit("e", "DONE", "2025-01-01T09:00:00", "1234"),
        };
        QStringList order;
        for (const SiteVisit &done : doneVisitsForPhone(visits, phone))
            order += done.id;
        QTEST(order, "order");

        // An order without a customer stands for the missing phone. The final comparison makes
        // sure that looking up visits for an order follows the same rules as looking them up by
        // the customer's phone.
        Order forOrder;
        if (phone) {
            Customer customer;
            customer.phone = phone;
            forOrder.customer = customer;
        }
        QCOMPARE(visitsForOrder(visits, forOrder), doneVisitsForPhone(visits, phone));
    }
};

LAPIDOR_TEST_APPLESS_MAIN(TestSiteVisitDomain)
} // namespace tst_site_visit_domain
#include "tst_site_visit_domain.moc"
