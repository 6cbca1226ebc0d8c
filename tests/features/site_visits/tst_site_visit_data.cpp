/*
 * Runs the site-visit data layer against a fake backend: the visit and photo stores, the on-site
 * check-in, and the file journal that holds photos until their record is settled. A test sets up
 * routes, mostly through VisitsWorld, drives a coroutine to its end with runTask, then checks the
 * result together with the requests sent and the bytes left in the journal file. init builds a new
 * folder, server, clock and provider container before a test, and cleanup takes them down in an
 * order the captured pointers need. Time comes from the fake clock, so stamps and time limits are
 * exact. Server handlers and test body share VisitsWorld, whose handlers work under its mutex.
 */
#include "core/async/clock.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/state/container.h"
#include "core/utils/errors.h"
#include "core/utils/json.h"
#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/pending_visit_photos.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/data/visit_check_in.h"
#include "features/site_visits/data/visit_photos_store.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_location_service.h"
#include "support/fixed_auth.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_site_visit_data {

namespace {

// The media id equals the photo id and the file key is built from it: photo("a") has the key
// "media/a/p.jpg". The journal tests compare whole entries, so changing a value here changes the
// wire text expected in entryWireForm.
VisitPhoto photo(const QString &id, VisitPhotoAngle angle = VisitPhotoAngle::overall)
{
    VisitPhoto value;
    value.id = id;
    value.angle = angle;
    value.bytes = 2048;
    value.takenAt = DateTime::local(2026, 3, 5, 14, 7, 31, 512);
    value.by = u"u-1"_s;
    value.mediaId = id;
    value.fileKey = u"media/"_s + id + u"/p.jpg"_s;
    return value;
}

// Without a rejected text the entry is still waiting for the server's verdict; with one it is
// already refused, and the text is the reason later shown for the lost photo.
PendingVisitPhoto entry(
    const QString &visitId, const QString &photoId, std::optional<QString> rejected = std::nullopt)
{
    return PendingVisitPhoto { visitId, photo(photoId), std::move(rejected) };
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, so a comparison with real content fails on it
    // instead of stopping the helper.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed check here returns from this helper alone: the calling test is marked as failed but
    // carries on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList photoIds(const QList<PendingVisitPhoto> &entries)
{
    // A refused entry gets a trailing "!", so one string list shows order, identity and state at
    // once: photo "e" with a reason becomes "e!".
    QStringList ids;
    for (const PendingVisitPhoto &pending : entries)
        ids.append(pending.photo.id + (pending.rejected ? u"!"_s : QString()));
    return ids;
}

QStringList lostIds(const QList<LostVisitPhoto> &lost)
{
    // Joins visit and photo, as in "V1/old", so that a photo listed under the wrong visit shows up
    // in the comparison.
    QStringList ids;
    for (const LostVisitPhoto &record : lost)
        ids.append(record.visitId + u"/"_s + record.photo.id);
    return ids;
}

FilePendingVisitPhotosJournal::Locator fixedPath(const QString &path)
{
    // The journal asks for its path through a coroutine; this one answers at once.
    // overlappingCallsRunOneAfterAnother uses a slow locator in its place.
    return [path]() -> QCoro::Task<QString> { co_return path; };
}

DateTime at(int day, int hour = 10, int minute = 0)
{
    // A day in March 2026, at 10:00 unless told otherwise: at(31, 15) is 31 March, 15:00.
    return DateTime::local(2026, 3, day, hour, minute);
}

QString iso(const DateTime &time)
{
    // Local time without a zone suffix, with three digits of milliseconds: at(5, 9, 7) becomes
    // "2026-03-05T09:07:00.000".
    return time.toIso8601();
}

QStringList keysOf(const Json &object)
{
    // Json keeps its keys in the order they were inserted, and this list keeps it too. Tests use
    // it to prove that a rewritten document has not been reshuffled.
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys.append(QString::fromStdString(key));
    return keys;
}

// A visit document as the server keeps it, with keys this client does not know.
Json storedVisit(const char *status = "PLANNED")
{
    // The key order matters: moveWritesTheChangeOverTheDocumentAsRead expects these keys back in
    // the same places, with new ones after "zz". Inside "x-crm" the key "b" stands before "a", so
    // the nested order is not alphabetical either.
    return Json { { "id", "V1" }, { "revision", 3 }, { "contactName", "Анна" },
        { "x-crm", Json { { "b", 1 }, { "a", 2 } } }, { "surveyor", "Олег Сидоренко" },
        { "plannedAt", iso(at(6)) }, { "durationMin", 120 }, { "zone", "CITY" },
        { "status", status },
        { "statusLog",
            Json::array({ Json { { "from", nullptr }, { "to", "PLANNED" }, { "by", "u-7" },
                { "at", iso(at(1)) } } }) },
        { "zz", "last" } };
}

Json photoMap(const char *id, const char *angle)
{
    // The media id differs from the photo id, "m-p1" for "p1", so a deletion shows which of the
    // two the store used.
    return Json { { "id", id }, { "angle", angle }, { "chunks", 0 }, { "bytes", 10 },
        { "takenAt", iso(at(6, 11)) }, { "mediaId", std::string("m-") + id },
        { "fileKey", std::string("media/") + id } };
}

// The message of the StateError the task ends with; empty when it ends otherwise.
template <typename T> QString stateRefusal(QCoro::Task<T> task)
{
    try {
        // Exceptions that are not a StateError pass through and fail the test. A task that
        // finishes normally gives the empty string, which is how checkInAsksThePositionFirst
        // recognises success.
        runTask(std::move(task));
    } catch (const StateError &error) {
        return error.message();
    }
    return {};
}

// The visits of one organisation as the server keeps them: GET and PUT of a visit document,
// the media upload and deletion.
struct VisitsWorld
{
    // Taken by the handlers around the fields below. A test that changes visits while a request
    // may still be under way takes it as well.
    std::mutex mutex;
    QMap<QString, Json> visits;
    // The body of the next upload answers. Tests replace it to leave out or mistype the id or the
    // file key.
    Json uploadAnswer = Json { { "id", "m-9" }, { "fileKey", "media/m-9/p.jpg" },
        { "url", "http://x/api/media/m-9" } };
    // With a value other than 200 the PUT is refused with that status and the stored visit stays
    // as it was.
    int putStatus = 200;
    std::shared_ptr<FakeGate> putGate; // a PUT held there gets no answer until it opens
    QStringList deleted;

    // The handlers keep a raw pointer to this object, so it has to outlive the server; cleanup
    // resets the server first for that reason.
    void serve(FakeBackend &server)
    {
        // The id has to be a single path segment: a visit named "a/b" is found only when the
        // client sends "a%2Fb".
        const QRegularExpression visitPath(u"/api/site-visits/([^/]+)"_s);
        server.on(u"GET"_s, visitPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            // The captured segment is still percent-encoded; decoding turns "a%2Fb" back into the
            // map key "a/b".
            const QString id = QUrl::fromPercentEncoding(request.captures[0].toUtf8());
            if (!visits.contains(id))
                return FakeReply::json(Json { { "message", "Выезд не найден" } }, 404);
            return FakeReply::json(Json { { "id", id.toStdString() }, { "data", visits[id] } });
        });
        server.on(u"PUT"_s, visitPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const QString id = QUrl::fromPercentEncoding(request.captures[0].toUtf8());
            // The refusal comes before the assignment below, so refused writes can be checked by
            // comparing the visit with its earlier value.
            if (putStatus != 200)
                return FakeReply::json(
                    Json { { "message", "Данные изменены коллегой" } }, putStatus);
            // The document is replaced as a whole by what came under "data". A key the client
            // fails to send back is therefore gone, which is what the tests on unknown keys look
            // for.
            visits[id] = request.json()["data"];
            FakeReply reply = FakeReply::json(Json { { "id", id.toStdString() } });
            // The visit has been stored by now, so a held reply means a write that landed without
            // the client knowing.
            return putGate ? reply.heldBy(putGate) : reply;
        });
        server.on(u"POST"_s, u"/api/media/upload"_s, [this](const RecordedRequest &) {
            std::lock_guard lock(mutex);
            return FakeReply::json(uploadAnswer, 201);
        });
        server.on(u"DELETE"_s, QRegularExpression(u"/api/media/(.+)"_s),
            [this](const RecordedRequest &request) {
                std::lock_guard lock(mutex);
                // Kept as it stood in the path, still encoded: media "m 9" is recorded as "m%209".
                deleted.append(request.captures[0]);
                return FakeReply::empty(204);
            });
    }

    Json visit(const QString &id)
    {
        // Hands out a copy made under the lock. An unknown id gives a null Json.
        std::lock_guard lock(mutex);
        return visits.value(id);
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each of them and
// again for each row of a _data slot. Nothing kept in the members passes from one test or row to
// the next.
class TestSiteVisitData : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The journal file inside m_dir. It does not exist until a test writes it or a journal puts
    // its first entry.
    QString m_path;
    std::unique_ptr<FakeBackend> m_server;
    // Shared by the container and the check-in calls. It starts at 5 March, 09:07, which is why
    // new log entries and photos carry that time.
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<VisitsWorld> m_world;

    // Replaces the current container, so a test can call it again to switch session. The token
    // "A1" has to match the one the fake server demands in init.
    void makeContainer(AuthState session)
    {
        std::vector<Override> overrides
            = sessionOverrides(m_server->baseUrl(), u"A1"_s, m_clock, std::move(session));
        // Points the app's journal at the temporary file, so what the photo store records can be
        // read back through storedIds.
        overrides.push_back(pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // Null when nobody is signed in, as providersFollowTheSignedInUser checks; the other tests run
    // signed in and use the result directly.
    std::shared_ptr<SiteVisitsStore> store() { return m_container->read(siteVisitsStoreProvider); }
    std::shared_ptr<VisitPhotosStore> photos()
    {
        return m_container->read(visitPhotosStoreProvider);
    }

    QList<RecordedRequest> sent(const char *method) const
    {
        // Keeps the order of arrival, so sent("PUT").last() is the latest write.
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : m_server->requests()) {
            if (request.method == QLatin1String(method))
                found.append(request);
        }
        return found;
    }

    std::shared_ptr<FilePendingVisitPhotosJournal> journal()
    {
        // A new object over the same file on each call, so a read through it shows what is on disk
        // and not what an earlier journal object remembers. Only calls on one and the same object
        // are queued behind each other.
        return std::make_shared<FilePendingVisitPhotosJournal>(fixedPath(m_path));
    }

    void writeEntries(const QList<PendingVisitPhoto> &entries)
    {
        // Writes the file without going through put, so a test can start from any state, including
        // entries already refused.
        Json list = Json::array();
        for (const PendingVisitPhoto &pending : entries)
            list.push_back(pending.toJson());
        writeFile(m_path, jsonDump(list));
    }

    // In file order, with refused entries marked by "!".
    QStringList storedIds() { return photoIds(runTask(journal()->all())); }

private Q_SLOTS:
    // The container is built last because makeContainer reads the server's address, the clock and
    // the journal path.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QString::fromLatin1(FilePendingVisitPhotosJournal::fileName));
        m_server = std::make_unique<FakeBackend>();
        // Requests have to carry the token that makeContainer signs in with.
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>(at(5, 9, 7));
        m_world = std::make_unique<VisitsWorld>();
        makeContainer(signedInAs(u"FOREMAN"_s));
    }

    void cleanup()
    {
        // A request that no route was set up for fails the test here, even if the code under test
        // swallowed the error it got back.
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        // Lets go of a PUT still held at the gate before the server that holds it is destroyed.
        if (m_world->putGate)
            m_world->putGate->open();
        // The container goes first, as its clients talk to the server. The server goes before the
        // world, as its handlers point into it, and the folder last, as the journal's file lies in
        // it.
        m_container.reset();
        m_server.reset();
        m_world.reset();
        m_dir.reset();
    }

    // ---- The site visits store ----

    void listsLeaveOutWhatIsNoVisit()
    {
        // These variants are spoilt in one way each: a missing name, the deleted flag, and below a
        // number where the zone's text belongs. All three are left out of the list.
        Json noName = storedVisit();
        noName.erase("contactName");
        Json deleted = storedVisit();
        deleted["deleted"] = true;
        Json mistyped = storedVisit();
        mistyped["id"] = "V3";
        mistyped["zone"] = 3;
        Json later = storedVisit();
        later["id"] = "V2";
        later["plannedAt"] = iso(at(7));
        // A missing id, unlike a missing name, does not make the record unusable: it stays in the
        // list with an empty id.
        Json noId = storedVisit();
        noId.erase("id");
        noId["plannedAt"] = iso(at(8));
        // One route gives three answers, chosen by the query: two visits with the later one first
        // for lead "L 1", a text in place of the list for other leads, and the mixed list when no
        // lead is asked for.
        m_server->on(u"GET"_s, u"/api/site-visits"_s, [=](const RecordedRequest &request) {
            if (request.queryValue(u"leadId"_s) == u"L 1"_s)
                return FakeReply::json(Json { { "items", Json::array({ later, storedVisit() }) } });
            if (request.queryValue(u"leadId"_s))
                return FakeReply::json(Json { { "items", "none" } });
            // Positions count from 0 over the raw list: 5 is #0, noName #1, deleted #2, mistyped
            // #4 and "x" #5. The kept ones, #3, #6 and #7, use up numbers without getting a
            // warning.
            return FakeReply::json(Json { { "items",
                Json::array({ 5, noName, deleted, later, mistyped, "x", storedVisit(), noId }) } });
        });
        // Every element left out has a line of the same form, with its reason.
        QTest::ignoreMessage(QtWarningMsg, "site visit #0 left out: no usable record");
        // An expected message that never arrives fails the test too, so these lines both silence
        // the warnings and demand them.
        QTest::ignoreMessage(QtWarningMsg, "site visit #1 (id V1) left out: no usable record");
        QTest::ignoreMessage(QtWarningMsg, "site visit #2 (id V1) left out: no usable record");
        // The mistyped zone has a reason of its own, so the pattern fixes just the position and
        // the id.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^site visit #4 \\(id V3\\) left out: "_s));
        QTest::ignoreMessage(QtWarningMsg, "site visit #5 left out: no usable record");
        const QList<SiteVisit> between = runTask(store()->between(at(1), at(20)));
        // In the server's order; the one without an id stays, with an empty id.
        QCOMPARE(between.size(), 3);
        QCOMPARE(between[0].id, u"V2"_s);
        QCOMPARE(between[1].id, u"V1"_s);
        QCOMPARE(between[2].id, QString());
        QCOMPARE(between[2].plannedAt, at(8));
        QCOMPARE(m_server->requests()[0].queryValue(u"from"_s), iso(at(1)));
        QCOMPARE(m_server->requests()[0].queryValue(u"to"_s), iso(at(20)));

        const QList<SiteVisit> ofLead = runTask(store()->ofLead(u"L 1"_s));
        QCOMPARE(ofLead.size(), 2);
        QCOMPARE(ofLead[0].id, u"V1"_s); // earliest first
        // "items" holding a text instead of a list counts as no visits, not as an error.
        QVERIFY(runTask(store()->ofLead(u"L2"_s)).isEmpty());
    }

    void createSendsTheFieldsWithTheFirstLogEntry()
    {
        // Four answers for the four create calls below: an id, an id of the wrong type, a refusal
        // with words, and a refusal without any.
        m_server->onSequence(u"POST"_s, u"/api/site-visits"_s,
            { FakeReply::json(Json { { "id", "V9" }, { "data", Json::object() } }, 201),
                FakeReply::json(Json { { "id", 12 } }),
                FakeReply::json(Json { { "message", " Замерщик занят " } }, 409),
                FakeReply::json(Json::object(), 403) });
        NewSiteVisit visit;
        visit.contactName = u" Анна "_s;
        visit.surveyor = u"Олег"_s;
        visit.plannedAt = at(6);
        visit.leadId = u"L1"_s;
        Json fields = newVisitFields(visit);
        // A log handed in by the caller must not reach the server; create puts its own first entry
        // in its place.
        fields["statusLog"] = "stale";
        QCOMPARE(runTask(store()->create(fields, u"k-1"_s)), u"V9"_s);
        QCOMPARE(m_server->requests()[0].header("Idempotency-Key"), QByteArray("k-1"));
        Json expected = newVisitFields(visit);
        // The first entry comes from nowhere ("from" is null) and carries the signed-in user and
        // the clock's time.
        expected["statusLog"] = Json::array({ Json { { "from", nullptr }, { "to", "PLANNED" },
            { "by", "u-1" }, { "at", iso(at(5, 9, 7)) } } });
        QCOMPARE(m_server->requests()[0].json(), (Json { { "data", expected } }));
        // The log is the last key, although the stale one was already among the fields.
        QCOMPARE(keysOf(m_server->requests()[0].json()["data"]).last(), u"statusLog"_s);
        // The server answered with the number 12 as id. The visit counts as created, and the
        // caller gets an empty id instead of an error.
        QCOMPARE(runTask(store()->create(fields, u"k-1"_s)), QString());
        // The server's own message is used, with the spaces around it trimmed.
        QCOMPARE(stateRefusal(store()->create(fields, u"k-2"_s)), u"Замерщик занят"_s);
        // A 403 without a message falls back to a fixed text about missing rights.
        QCOMPARE(stateRefusal(store()->create(fields, u"k-3"_s)), u"Нет прав для этого действия."_s);
    }

    void moveWritesTheChangeOverTheDocumentAsRead()
    {
        // The slash in the id checks that it is encoded into one path segment; sent as it is, it
        // would split the path.
        m_world->visits.insert(u"a/b"_s, storedVisit());
        m_world->serve(*m_server);
        runTask(store()->move(u"a/b"_s, VisitStatus::confirmed, u" позвонить "_s, std::nullopt));
        const QList<RecordedRequest> puts = sent("PUT");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].path, u"/api/site-visits/a%2Fb"_s);
        // The request carries nothing but the document, with no separate revision or status beside
        // it.
        QCOMPARE(keysOf(puts[0].json()), QStringList { u"data"_s });
        const Json written = m_world->visit(u"a/b"_s);
        // Keys already present stay where they were, with "status" and "statusLog" changed in
        // place. The two new keys follow after "zz".
        QCOMPARE(keysOf(written),
            (QStringList { u"id"_s, u"revision"_s, u"contactName"_s, u"x-crm"_s, u"surveyor"_s,
                u"plannedAt"_s, u"durationMin"_s, u"zone"_s, u"status"_s, u"statusLog"_s, u"zz"_s,
                u"statusChangedAt"_s, u"note"_s }));
        QCOMPARE(written["revision"], Json(3));
        QCOMPARE(written["x-crm"], (Json { { "b", 1 }, { "a", 2 } }));
        QCOMPARE(written["status"], Json("CONFIRMED"));
        // The note was given with spaces around it and is stored trimmed.
        QCOMPARE(written["note"], Json("позвонить"));
        // The earlier entry is kept and the new one is added after it.
        QCOMPARE(written["statusLog"].size(), size_t(2));
        QCOMPARE(written["statusLog"][1],
            (Json { { "from", "PLANNED" }, { "to", "CONFIRMED" }, { "by", "u-1" },
                { "at", iso(at(5, 9, 7)) } }));

        // A log that is missing or no list starts anew with the one entry.
        for (const Json &log : { Json(), Json("x") }) {
            // The null element stands for "no statusLog key at all", the text "x" for a log of the
            // wrong type. Both rounds must end with the same single entry.
            Json visit = storedVisit("ONSITE");
            if (log.is_null())
                visit.erase("statusLog");
            else
                visit["statusLog"] = log;
            m_world->visits.insert(u"V1"_s, visit);
            runTask(store()->move(
                u"V1"_s, VisitStatus::failed, std::nullopt, VisitFailReason::weather));
            const Json failed = m_world->visit(u"V1"_s);
            // The reason for the failure is written into the log entry, next to the user and the
            // time.
            QCOMPARE(failed["statusLog"],
                Json::array({ Json { { "from", "ONSITE" }, { "to", "FAILED" }, { "by", "u-1" },
                    { "at", iso(at(5, 9, 7)) }, { "reason", "WEATHER" } } }));
            // Without a note no key is written, not even a null one.
            QVERIFY(!failed.contains("note"));
        }
    }

    void refusedMovesWriteNothing_data()
    {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<QString>("refusal");

        // Marked as deleted but otherwise complete, so it is the flag alone that makes the store
        // answer "not found".
        Json deleted = storedVisit();
        deleted["deleted"] = true;
        // A planned visit cannot fail directly; from "ONSITE" the same target is accepted in the
        // test above.
        QTest::newRow("status machine") << storedVisit() << int(VisitStatus::failed) << 200
                                        << u"Из «Запланирован» нельзя перейти в «Сорвался»."_s;
        QTest::newRow("closed") << storedVisit("DONE") << int(VisitStatus::canceled) << 200
                                << u"Выезд закрыт — статус не меняется."_s;
        QTest::newRow("deleted") << deleted << int(VisitStatus::confirmed) << 200
                                 << u"Выезд не найден"_s;
        // The server finds the id, but what it holds is a text and not a document, which the store
        // treats like a missing visit.
        QTest::newRow("no document")
            << Json("x") << int(VisitStatus::confirmed) << 200 << u"Выезд не найден"_s;
        // The one row in which the move itself is allowed and the server says no; its message
        // becomes the refusal.
        QTest::newRow("colleague")
            << storedVisit() << int(VisitStatus::confirmed) << 409 << u"Данные изменены коллегой"_s;
    }

    void refusedMovesWriteNothing()
    {
        QFETCH(Json, stored);
        QFETCH(int, to);
        QFETCH(int, putStatus);
        QFETCH(QString, refusal);
        m_world->visits.insert(u"V1"_s, stored);
        m_world->putStatus = putStatus;
        m_world->serve(*m_server);
        QCOMPARE(stateRefusal(store()->move(u"V1"_s, VisitStatus(to), std::nullopt, std::nullopt)),
            refusal);
        QCOMPARE(m_world->visit(u"V1"_s), stored);
        // Moves refused by the store's own rules stop before the write. The 409 row sends exactly
        // one PUT, so the store does not try again on its own.
        QCOMPARE(sent("PUT").size(), putStatus == 200 ? 0 : 1);
    }

    void checklistsAreSavedWhereTheRuleAllows()
    {
        // The same checklist goes to both visits, so the difference in outcome comes from the
        // status: "FAILED" refuses it, "ENROUTE" takes it.
        m_world->visits.insert(u"V1"_s, storedVisit("FAILED"));
        m_world->visits.insert(u"V2"_s, storedVisit("ENROUTE"));
        m_world->serve(*m_server);
        VisitChecklist checklist;
        checklist.cemeteryType = CemeteryType::lawn;
        QCOMPARE(stateRefusal(store()->saveChecklist(u"V1"_s, checklist)),
            u"Выезд «Сорвался» — чек-лист не заполняется."_s);
        runTask(store()->saveChecklist(u"V2"_s, checklist));
        // One PUT after two calls: the refused one wrote nothing.
        QCOMPARE(sent("PUT").size(), 1);
        const Json written = m_world->visit(u"V2"_s);
        QCOMPARE(written["checklist"], checklist.toMap());
        // The new key goes to the end, and the unknown "zz" before it is kept.
        QCOMPARE(keysOf(written).last(), u"checklist"_s);
        QCOMPARE(written["zz"], Json("last"));
    }

    void surveyorHoursKeepWhatTheyDoNotChange()
    {
        // The two handlers below refer to these locals, so all requests have to be finished when
        // the test returns.
        std::mutex mutex;
        QMap<QString, Json> stored; // by the surveyor key
        // Holds a key the client does not use, an exception for one day and a week with day 2
        // only, so a later write shows which parts it carried over.
        stored.insert(u"олег сидоренко"_s,
            Json { { "note", "своё" }, { "exceptions", Json { { "2026-03-08", nullptr } } },
                { "weekly", Json { { "2", Json::array({ 600, 1140 }) } } } });
        const QRegularExpression hours(u"/api/site-visits/availability/(.+)"_s);
        m_server->on(u"GET"_s, hours, [&](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            const Json data = stored.value(QUrl::fromPercentEncoding(request.captures[0].toUtf8()));
            return FakeReply::json(Json { { "surveyor", nullptr }, { "data", data } });
        });
        m_server->on(u"PUT"_s, hours, [&](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            stored.insert(
                QUrl::fromPercentEncoding(request.captures[0].toUtf8()), request.json()["data"]);
            return FakeReply::json(request.json());
        });

        // Has outer spaces and a tab between the names. The lookup key is trimmed, joined by
        // single spaces and lowercased.
        const QString oleg = u"  Олег \t Сидоренко "_s;
        QCOMPARE(surveyorKey(oleg), u"олег сидоренко"_s);
        QCOMPARE(runTask(store()->availability(oleg)).weekly.keys(), QList<int> { 2 });
        // The key and not the typed name goes into the path, as percent-encoded UTF-8 with %20 for
        // the space.
        QCOMPARE(sent("GET")[0].path,
            u"/api/site-visits/availability/%D0%BE%D0%BB%D0%B5%D0%B3%20%D1%81%D0%B8%D0%B4%D0%BE%D1%80%D0%B5%D0%BD%D0%BA%D0%BE"_s);
        // An empty week is rejected as a bad argument, and the count below shows that this happens
        // before any write.
        QVERIFY_THROWS_EXCEPTION(NamedArgumentError, runTask(store()->setWeekly(oleg, {})));
        QCOMPARE(sent("PUT").size(), 0);

        // The new week replaces the old one as a whole: day 2 disappears, while the note and the
        // exceptions come back unchanged.
        runTask(store()->setWeekly(
            oleg, { { 3, DayWindow { 540, 1080 } }, { 1, DayWindow { 0, 1440 } } }));
        Json body = sent("PUT").last().json();
        // The name in the body is merely trimmed. It keeps its tab and its capitals, unlike the
        // key in the path.
        QCOMPARE(body["surveyor"], Json("Олег \t Сидоренко"));
        QCOMPARE(body["data"],
            (Json { { "note", "своё" }, { "exceptions", Json { { "2026-03-08", nullptr } } },
                { "weekly",
                    Json { { "1", Json::array({ 0, 1440 }) },
                        { "3", Json::array({ 540, 1080 }) } } } }));

        // Nothing stored yet: the exception is all the document holds, the week stays the default.
        const QString viktor = u"Виктор"_s;
        // The hour is dropped: 8 March, 15:00 is stored under "2026-03-08". No window is written
        // as null, meaning the surveyor has no hours that day.
        runTask(store()->setException(viktor, at(8, 15), std::nullopt));
        // Reads the stored document first and adds to it, so the exception for the 8th is still in
        // the body checked next.
        runTask(store()->setException(viktor, at(9, 0), DayWindow { 600, 900 }));
        body = sent("PUT").last().json();
        QCOMPARE(body["data"],
            (Json { { "exceptions",
                Json {
                    { "2026-03-08", nullptr }, { "2026-03-09", Json::array({ 600, 900 }) } } } }));
        SurveyorAvailability read = runTask(store()->availability(viktor));
        // A document without "weekly" reads as the default week.
        QCOMPARE(read.weekly, SurveyorAvailability::defaults().weekly);
        QVERIFY(!read.windowOn(at(8)));
        QCOMPARE(read.windowOn(at(9)), std::optional<DayWindow>(DayWindow { 600, 900 }));
        // Clearing takes the key out. Writing null instead would say that the day has no hours.
        runTask(store()->clearException(viktor, at(8)));
        QCOMPARE(sent("PUT").last().json()["data"],
            (Json { { "exceptions", Json { { "2026-03-09", Json::array({ 600, 900 }) } } } }));
    }

    void providersFollowTheSignedInUser()
    {
        // The same single visit is returned whatever the query, so the checks on "from" and "to"
        // below are what tells the ranges apart.
        m_server->on(u"GET"_s, u"/api/site-visits"_s,
            FakeReply::json(Json { { "items", Json::array({ storedVisit() }) } }));
        QCOMPARE(
            runTask(m_container->read(siteVisitsOfDayProvider(at(31, 15)).future())).size(), 1);
        // The provider widens a moment to its whole day: 31 March, 15:00 becomes midnight of the
        // 31st up to midnight of the next day, 1 April, across the end of the month.
        QCOMPARE(m_server->requests()[0].queryValue(u"from"_s), u"2026-03-31T00:00:00.000"_s);
        QCOMPARE(m_server->requests()[0].queryValue(u"to"_s), u"2026-04-01T00:00:00.000"_s);
        QCOMPARE(runTask(m_container->read(leadVisitsProvider(u"L1"_s).future())).size(), 1);
        QCOMPARE(runTask(m_container->read(
                             siteVisitsBetweenProvider(std::pair { at(1), at(2) }).future()))
                     .size(),
            1);

        // A second container, now signed out, takes the place of the one made in init.
        makeContainer(AuthState::cleared());
        // Forgets the requests made while signed in, so the final count covers the signed-out
        // reads alone.
        m_server->clearRequests();
        QVERIFY(!store());
        QVERIFY(!photos());
        // Without a user the providers finish with empty lists instead of failing, and they send
        // nothing.
        QVERIFY(runTask(m_container->read(siteVisitsOfDayProvider(at(31)).future())).isEmpty());
        QVERIFY(runTask(m_container->read(leadVisitsProvider(u"L1"_s).future())).isEmpty());
        QVERIFY(runTask(
            m_container->read(siteVisitsBetweenProvider(std::pair { at(1), at(2) }).future()))
                    .isEmpty());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // ---- The visit photos store ----

    void addUploadsThenRecordsThePhoto()
    {
        Json stored = storedVisit();
        // The element that is no photo must survive the write; the store adds to the list and does
        // not rebuild it from what it understands.
        stored["photos"] = Json::array({ photoMap("p0", "OVERALL"), "junk" });
        m_world->visits.insert(u"V1"_s, stored);
        m_world->serve(*m_server);
        // The length 13 is four escaped bytes, the eight characters of "-picture" and the
        // literal's closing zero byte. The same 13 comes back as the photo's size below.
        const QByteArray jpeg("\xff\xd8\xff\xe0-picture", 13);
        // The empty SiteVisit is the caller's copy. It plays no part here, since the server's
        // document makes a valid visit.
        const VisitPhotoAdded added
            = runTask(photos()->add(u"V1"_s, VisitPhotoAngle::fromFoot, jpeg, SiteVisit {}));
        // Neither queued nor given a sync: the photo was uploaded and recorded before the call
        // returned.
        QVERIFY(!added.queued);
        QVERIFY(!added.sync);
        // The photo takes the media id of the upload answer as its own id.
        QCOMPARE(added.photo.id, u"m-9"_s);
        QCOMPARE(added.photo.mediaId, std::optional(u"m-9"_s));
        QCOMPARE(added.photo.fileKey, std::optional(u"media/m-9/p.jpg"_s));
        QCOMPARE(added.photo.url, std::optional(u"http://x/api/media/m-9"_s));
        QCOMPARE(added.photo.bytes, qint64(13));
        QCOMPARE(added.photo.by, std::optional(u"u-1"_s));
        QCOMPARE(added.photo.takenAt, at(5, 9, 7));

        const RecordedRequest upload = sent("POST")[0];
        QCOMPARE(upload.path, u"/api/media/upload"_s);
        // The fake keeps the parts by name; the client sends the fields in the order given.
        QMap<QString, RecordedPart> parts;
        for (const RecordedPart &part : upload.parts)
            parts.insert(part.name, part);
        // A QMap lists its keys sorted, so this checks which parts were sent and not their order.
        QCOMPARE(parts.keys(), (QStringList { u"file"_s, u"object"_s, u"objectId"_s, u"type"_s }));
        QCOMPARE(parts[u"object"_s].content, QByteArray("site_visit"));
        QCOMPARE(parts[u"objectId"_s].content, QByteArray("V1"));
        QCOMPARE(parts[u"type"_s].content, QByteArray("PHOTO"));
        // The file name joins the visit id and a random 36-character part, so it can be matched by
        // pattern only.
        QVERIFY(QRegularExpression(u"^visit_V1_[0-9a-f-]{36}\\.jpg$"_s)
                    .match(parts[u"file"_s].fileName)
                    .hasMatch());
        QCOMPARE(parts[u"file"_s].contentType, u"image/jpeg"_s);
        QCOMPARE(parts[u"file"_s].content, jpeg);

        Json expected = stored;
        // The new record goes behind the existing elements, "junk" included, which makes it index
        // 2 in the check below.
        expected["photos"].push_back(added.photo.toMap());
        QCOMPARE(m_world->visit(u"V1"_s), expected);
        QCOMPARE(m_world->visit(u"V1"_s)["photos"][2]["takenAt"], Json("2026-03-05T09:07:00.000"));
        QVERIFY(storedIds().isEmpty()); // the journal held it only until the record was there
    }

    void addIsRefusedBeforeAnyUpload()
    {
        Json canceled = storedVisit("CANCELED");
        // Without a surveyor the stored document does not read as a visit, which is the case where
        // the caller's copy decides.
        Json noVisit = storedVisit();
        noVisit.erase("surveyor");
        m_world->visits.insert(u"V1"_s, canceled);
        m_world->visits.insert(u"V2"_s, noVisit);
        m_world->serve(*m_server);
        SiteVisit callerCopy;
        // A status that takes no photos, so the refusal can only have come from this copy.
        callerCopy.status = VisitStatus::rescheduled;
        // The server's "CANCELED" decides here, not the status in the caller's copy.
        QCOMPARE(stateRefusal(photos()->add(u"V1"_s, VisitPhotoAngle::overall, "x", SiteVisit {})),
            u"Выезд «Отменён» — фото не добавляются."_s);
        // The server's document makes no visit: the caller's copy is judged.
        QCOMPARE(stateRefusal(photos()->add(u"V2"_s, VisitPhotoAngle::overall, "x", callerCopy)),
            u"Выезд «Перенесён» — фото не добавляются."_s);
        QVERIFY(sent("POST").isEmpty());
    }

    void anUploadWithoutAFileKeyIsAFailedUpload_data()
    {
        // What the server should be asked to delete, as it stands in the path: "m 9" appears as
        // "m%209".
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QStringList>("deleted");

        QTest::newRow("no key") << Json { { "id", "m 9" } } << QStringList { u"m%209"_s };
        QTest::newRow("empty key")
            << Json { { "id", "m-9" }, { "fileKey", "" } } << QStringList { u"m-9"_s };
        // Without an id there is nothing the upload could be deleted by, so the refusal is the
        // same but no deletion is sent.
        QTest::newRow("neither id nor key") << Json { { "url", "u" } } << QStringList();
    }

    void anUploadWithoutAFileKeyIsAFailedUpload()
    {
        QFETCH(Json, answer);
        QFETCH(QStringList, deleted);
        m_world->visits.insert(u"V1"_s, storedVisit());
        m_world->uploadAnswer = answer;
        m_world->serve(*m_server);
        QCOMPARE(stateRefusal(photos()->add(u"V1"_s, VisitPhotoAngle::overall, "x", SiteVisit {})),
            u"Сервер не вернул ключ файла — фото не сохранено."_s);
        // A photo without a file key could never be loaded again, so the store removes the upload
        // it can name and leaves the visit alone.
        QCOMPARE(m_world->deleted, deleted);
        QVERIFY(sent("PUT").isEmpty());
        QCOMPARE(m_world->visit(u"V1"_s), storedVisit());
    }

    void aMistypedUploadAnswerLeavesTheFile()
    {
        m_world->visits.insert(u"V1"_s, storedVisit());
        // A number in place of the key is not treated like a missing one: it ends in a TypeError,
        // and on that path no deletion is sent.
        m_world->uploadAnswer = Json { { "id", "m-9" }, { "fileKey", 5 } };
        m_world->serve(*m_server);
        QVERIFY_THROWS_EXCEPTION(TypeError,
            runTask(photos()->add(u"V1"_s, VisitPhotoAngle::overall, "x", SiteVisit {})));
        QVERIFY(m_world->deleted.isEmpty());
    }

    void aRefusedRecordDeletesTheUpload_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QStringList>("deleted");

        QTest::newRow("media id") << Json { { "id", "m-9" }, { "fileKey", "k" } }
                                  << QStringList { u"m-9"_s };
        // The key alone is enough to go on to the record, but without a media id there is nothing
        // to delete once the record is refused.
        QTest::newRow("no media id") << Json { { "fileKey", "k" } } << QStringList();
    }

    void aRefusedRecordDeletesTheUpload()
    {
        QFETCH(Json, answer);
        QFETCH(QStringList, deleted);
        m_world->visits.insert(u"V1"_s, storedVisit());
        m_world->uploadAnswer = answer;
        // The upload succeeds and the record is refused. A 409 is a definite answer, so the
        // picture is known to be unused and can go.
        m_world->putStatus = 409;
        m_world->serve(*m_server);
        // Caught by hand so that the status code can be checked: the caller must see the failed
        // PUT, not an outcome of the deletion that follows it.
        try {
            runTask(photos()->add(u"V1"_s, VisitPhotoAngle::overall, "x", SiteVisit {}));
            QFAIL("the add did not fail");
        } catch (const BackendApiException &error) {
            QCOMPARE(error.statusCode(), 409); // the PUT's own failure
        }
        QCOMPARE(m_world->deleted, deleted);
        // The refusal settles the matter, so the journal does not keep the photo for a later
        // reconcile.
        QVERIFY(storedIds().isEmpty());
    }

    // A record whose write got no answer may have landed: the picture stays and the journal
    // keeps the photo until a reconcile learns what the server has.
    void aRecordWithoutAnAnswerIsSettledByReconcile_data()
    {
        QTest::addColumn<bool>("landed");
        QTest::newRow("landed") << true;
        QTest::newRow("lost") << false;
    }

    void aRecordWithoutAnAnswerIsSettledByReconcile()
    {
        QFETCH(bool, landed);
        m_world->visits.insert(u"V1"_s, storedVisit());
        // Has to be set before the PUT arrives: the handler stores the visit first and then holds
        // back the reply.
        m_world->putGate = std::make_shared<FakeGate>();
        m_world->serve(*m_server);
        QCoro::Task<VisitPhotoAdded> adding
            = photos()->add(u"V1"_s, VisitPhotoAngle::overall, "x", SiteVisit {});
        // Held at the gate: the handler has written the visit, so putting it back below sticks.
        QTRY_COMPARE(m_world->putGate->waiting(), 1);
        // Runs the client's time limit out on the fake clock, without any real waiting.
        m_clock->advance(std::chrono::seconds(31));
        QVERIFY_THROWS_EXCEPTION(NetworkException, runTask(std::move(adding)));
        // Opened after the client has given up, so the late reply changes nothing for the failed
        // call.
        m_world->putGate->open();
        QVERIFY(m_world->deleted.isEmpty());
        // No "!" after the id: the entry is still waiting, neither confirmed nor refused.
        QCOMPARE(storedIds(), QStringList { u"m-9"_s });
        if (!landed) {
            std::lock_guard lock(m_world->mutex);
            // Puts the visit back without the photo, as if the write had never reached the server.
            m_world->visits.insert(u"V1"_s, storedVisit());
        }

        auto lost = m_container->read(lostVisitPhotosProvider.notifier());
        const std::shared_ptr<VisitPhotosStore> store = photos();
        // The lambda owns a share of the store, which keeps it alive while the reconcile waits for
        // the server's answer.
        runTask(lost->reconcile(u"V1"_s,
            [store](QString visitId) { return store->confirmedPhotoIds(std::move(visitId)); }));
        // The server lists the photo, so it is settled: it leaves the journal and is not reported
        // as lost.
        if (landed) {
            QVERIFY(storedIds().isEmpty());
            QVERIFY(m_container->read(lostVisitPhotosProvider).isEmpty());
        } else {
            // The server does not list it, so the entry stays in the file, now marked as refused,
            // and the photo appears among the lost ones.
            QCOMPARE(storedIds(), QStringList { u"m-9!"_s });
            QCOMPARE(
                lostIds(m_container->read(lostVisitPhotosProvider)), QStringList { u"V1/m-9"_s });
        }
    }

    void removeTakesTheRecordOffThenTheMedia()
    {
        Json stored = storedVisit();
        Json noMedia = photoMap("p2", "LEFT");
        // A record without a media id is deleted by its own id instead, here "p2".
        noMedia.erase("mediaId");
        stored["photos"] = Json::array({ photoMap("p1", "OVERALL"), noMedia, "junk" });
        m_world->visits.insert(u"V1"_s, stored);
        m_world->serve(*m_server);
        // An unknown photo is refused after reading the visit, before anything is written or
        // deleted.
        QCOMPARE(stateRefusal(photos()->remove(u"V1"_s, u"p9"_s)), u"Фото не найдено."_s);
        QVERIFY(sent("PUT").isEmpty());
        runTask(photos()->remove(u"V1"_s, u"p1"_s));
        // Only the named record leaves the list; the photo without a media id and the element that
        // is no photo stay as they were.
        QCOMPARE(m_world->visit(u"V1"_s)["photos"], Json::array({ noMedia, "junk" }));
        runTask(photos()->remove(u"V1"_s, u"p2"_s));
        QCOMPARE(m_world->visit(u"V1"_s)["photos"], Json::array({ "junk" }));
        QCOMPARE(m_world->deleted, (QStringList { u"m-p1"_s, u"p2"_s }));

        // A record that is not written keeps its picture.
        m_world->visits.insert(u"V1"_s, stored);
        // From here on the PUT fails. The record is taken off before the media is deleted, so a
        // failed write cannot leave a record that points to a missing picture.
        m_world->putStatus = 409;
        QVERIFY_THROWS_EXCEPTION(BackendApiException, runTask(photos()->remove(u"V1"_s, u"p1"_s)));
        // Still the two deletions from the earlier calls.
        QCOMPARE(m_world->deleted.size(), 2);
    }

    void loadAsksForThePictureByItsKey()
    {
        // Echoes the last part of the path, so the bytes that load returns show how the key was
        // encoded.
        m_server->on(u"GET"_s, QRegularExpression(u"/api/media/public/(.+)"_s),
            [](const RecordedRequest &request) {
                return FakeReply::text(request.captures[0].toUtf8(), 200, "image/jpeg");
            });
        VisitPhoto photo;
        photo.fileKey = u"a/b"_s;
        // The key travels as base64, so its slash does not split the path.
        QCOMPARE(runTask(photos()->load(photo)), QByteArray("YS9i"));
        photo.fileKey = u"x"_s;
        // Plain base64 would be "eA=="; the padding is left off.
        QCOMPARE(runTask(photos()->load(photo)), QByteArray("eA"));
        photo.fileKey = u"ключ?"_s;
        // The URL-safe alphabet is used: the final character would be "/" in plain base64 and is
        // "_" here. The key is encoded from its UTF-8 bytes.
        QCOMPARE(runTask(photos()->load(photo)), QByteArray("0LrQu9GO0Yc_"));
        QCOMPARE(m_server->requests()[0].header("accept"), QByteArray("image/*"));
        // An empty key is refused just like an absent one below. The count at the end stays at 3,
        // so neither case reaches the server.
        photo.fileKey = QString();
        QCOMPARE(
            stateRefusal(photos()->load(photo)), u"Фото не в backend-хранилище (нет fileKey)"_s);
        photo.fileKey.reset();
        QCOMPARE(
            stateRefusal(photos()->load(photo)), u"Фото не в backend-хранилище (нет fileKey)"_s);
        QCOMPARE(m_server->requestCount(), 3);
    }

    void confirmedPhotoIdsOrNone()
    {
        Json stored = storedVisit();
        // Recorded on the visit but without a file key, so it does not count as confirmed.
        Json noKey = photoMap("p3", "LEFT");
        noKey.erase("fileKey");
        stored["photos"]
            = Json::array({ photoMap("p1", "OVERALL"), photoMap("p2", "ACCESS"), noKey });
        m_world->visits.insert(u"V1"_s, stored);
        Json mistyped = storedVisit();
        mistyped["photos"] = Json::array({ Json { { "id", "p1" }, { "chunks", "1" } } });
        m_world->visits.insert(u"V2"_s, mistyped);
        m_world->serve(*m_server);
        QCOMPARE(runTask(photos()->confirmedPhotoIds(u"V1"_s)),
            std::optional<QSet<QString>>(QSet<QString> { u"p1"_s, u"p2"_s }));
        // An unreadable or missing visit gives no set at all. An empty set would say the server
        // has none of the photos, and a reconcile would then mark the waiting ones as lost.
        QCOMPARE(runTask(photos()->confirmedPhotoIds(u"V2"_s)), std::nullopt);
        QCOMPARE(runTask(photos()->confirmedPhotoIds(u"unknown"_s)), std::nullopt);
    }

    // ---- Check-in on site ----

    void checkInAsksThePositionFirst_data()
    {
        // The enum values travel as plain ints, which leaves -1 free for "does not apply".
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("afterRequest"); // -1: the question changes nothing
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<int>("fixFailure"); // -1: a fix comes
        QTest::addColumn<QString>("refusal"); // empty: sent
        // How often the user is expected to be asked for permission.
        QTest::addColumn<int>("requests");

        const int granted = int(LocationPermission::Granted);
        const int denied = int(LocationPermission::Denied);
        const int forever = int(LocationPermission::DeniedForever);
        const QString noAccess
            = u"Нет доступа к геолокации — разрешите её в настройках телефона."_s;
        const QString off = u"Служба геолокации выключена."_s;
        QTest::newRow("granted") << granted << -1 << true << -1 << QString() << 0;
        QTest::newRow("granted at the prompt") << denied << granted << true << -1 << QString() << 1;
        QTest::newRow("denied at the prompt") << denied << denied << true << -1 << noAccess << 1;
        // A permanent denial is not asked about again, so the number of prompts stays 0.
        QTest::newRow("denied for ever") << forever << -1 << true << -1 << noAccess << 0;
        // With both obstacles present the permission is judged first, and its message is the one
        // shown.
        QTest::newRow("denied and off: the permission")
            << forever << -1 << false << -1 << noAccess << 0;
        QTest::newRow("service off") << granted << -1 << false << -1 << off << 0;
        // Access can also be lost while the position is being taken; the user then reads the same
        // words as for a denied permission.
        QTest::newRow("the fix says: no access")
            << granted << -1 << true << int(LocationError::Kind::PermissionDenied) << noAccess << 0;
        QTest::newRow("the fix times out")
            << granted << -1 << true << int(LocationError::Kind::Timeout)
            << u"Не удалось определить место — попробуйте на открытом месте."_s << 0;
    }

    void checkInAsksThePositionFirst()
    {
        QFETCH(int, permission);
        QFETCH(int, afterRequest);
        QFETCH(bool, serviceOn);
        QFETCH(int, fixFailure);
        QFETCH(QString, refusal);
        QFETCH(int, requests);
        // The route expects the slash of "a/b" encoded, so that "onsite" follows a single id
        // segment.
        m_server->on(
            u"POST"_s, u"/api/site-visits/a%2Fb/onsite"_s, FakeReply::json(Json::object()));
        auto location = std::make_shared<FakeLocationService>();
        location->permission = LocationPermission(permission);
        if (afterRequest >= 0)
            location->afterRequest = LocationPermission(afterRequest);
        location->serviceEnabled = serviceOn;
        if (fixFailure >= 0)
            location->failure = LocationError::Kind(fixFailure);
        location->position = GeoPosition { 53.9023, 27.5619 };
        const auto client = m_container->read(backendApiClientProvider);
        // The prompt, the service check and the position all come before the request. An empty
        // result means the call ended without a refusal.
        QCOMPARE(stateRefusal(checkInVisitOnsite(client, location, m_clock, u"a/b"_s)), refusal);
        QCOMPARE(location->permissionRequests, requests);
        if (refusal.isEmpty()) {
            QCOMPARE(m_server->requestCount(), 1);
            // Compares the raw text: latitude first, and the digits exactly as the position had
            // them.
            QCOMPARE(m_server->requests()[0].body, QByteArray(R"({"lat":53.9023,"lon":27.5619})"));
        } else {
            QCOMPARE(m_server->requestCount(), 0);
        }
        // A position is asked for once permission and service are in order, that is, when the
        // check-in succeeds or when the fix itself is what fails. In the other rows none is
        // requested.
        const bool asked = refusal.isEmpty() || fixFailure >= 0;
        QCOMPARE(location->fixLimits.size(), asked ? 1 : 0);
    }

    void checkInWaitsTwentySecondsOnTheClock()
    {
        m_server->on(u"POST"_s, u"/api/site-visits/V1/onsite"_s, FakeReply::json(Json::object()));
        auto location = std::make_shared<FakeLocationService>();
        location->position.reset(); // fixes are held
        const auto client = m_container->read(backendApiClientProvider);

        QCoro::Task<void> late = checkInVisitOnsite(client, location, m_clock, u"V1"_s);
        // One second short of the limit: the answer that follows still counts and the check-in is
        // sent.
        m_clock->advance(std::chrono::seconds(19));
        location->answer(GeoPosition { 53.9, 27.5 });
        runTask(std::move(late));
        QCOMPARE(m_server->requestCount(), 1);

        QCoro::Task<void> never = checkInVisitOnsite(client, location, m_clock, u"V1"_s);
        // At 20 seconds exactly the wait is over, and the refusal is worded like a failed fix.
        m_clock->advance(std::chrono::seconds(20));
        QCOMPARE(stateRefusal(std::move(never)),
            u"Не удалось определить место — попробуйте на открытом месте."_s);
        location->answer(GeoPosition { 53.9, 27.5 }); // too late: nothing is sent
        QCOMPARE(m_server->requestCount(), 1);
    }

    void checkInRefusalsAreWorded_data()
    {
        QTest::addColumn<FakeReply>("answer");
        QTest::addColumn<QString>("refusal");
        // The server's message comes first and is trimmed. The rows after it have no usable
        // message and get fixed texts.
        QTest::newRow("the server's words")
            << FakeReply::json(Json { { "message", " Выезд закрыт " } }, 409) << u"Выезд закрыт"_s;
        QTest::newRow("403 without a body")
            << FakeReply::empty(403) << u"Нет прав для этого действия."_s;
        QTest::newRow("500") << FakeReply::empty(500) << u"Ошибка сервера (500)."_s;
        // A successful status with a list instead of an object is worded like a server error, not
        // taken as a check-in.
        QTest::newRow("a list answer")
            << FakeReply::text("[1]", 200, "application/json") << u"Ошибка сервера (500)."_s;
    }

    void checkInRefusalsAreWorded()
    {
        QFETCH(FakeReply, answer);
        QFETCH(QString, refusal);
        m_server->on(u"POST"_s, u"/api/site-visits/V1/onsite"_s, answer);
        // The fake location service as constructed grants access and supplies a position, so the
        // outcome depends on the server's answer alone.
        const QString message
            = stateRefusal(checkInVisitOnsite(m_container->read(backendApiClientProvider),
                std::make_shared<FakeLocationService>(), m_clock, u"V1"_s));
        QCOMPARE(message, refusal);
        // The same refusal caught by its own type. stateRefusal caught it as a StateError above,
        // so a caller can handle it either way.
        QVERIFY_THROWS_EXCEPTION(VisitCheckInException,
            runTask(checkInVisitOnsite(m_container->read(backendApiClientProvider),
                std::make_shared<FakeLocationService>(), m_clock, u"V1"_s)));
    }

    // ---- The pending-photo journal ----

    void entryWireForm()
    {
        PendingVisitPhoto pending = entry(u"V1"_s, u"p1"_s).rejectedWith(u"причина"_s);
        // Adds 7 microseconds to the 512 milliseconds, so the time needs six digits, .512007. With
        // whole milliseconds three digits are written.
        pending.photo.takenAt = DateTime::local(2026, 3, 5, 14, 7, 31, 512).addMicroseconds(7);
        const Json json = pending.toJson();
        // Fixes the exact text, key order included, because files already written in this form
        // have to stay readable. The photo has no url, and no such key is written.
        QCOMPARE(jsonDump(json),
            QByteArray(R"({"visitId":"V1","photo":{"id":"p1","angle":"OVERALL","chunks":0,)"
                       R"("bytes":2048,"takenAt":"2026-03-05T14:07:31.512007","by":"u-1",)"
                       R"("mediaId":"p1","fileKey":"media/p1/p.jpg"},"rejected":"причина"})"));
        QCOMPARE(PendingVisitPhoto::fromJson(json), pending);
        // An entry that was not refused reads back with no reason at all, not with an empty one.
        QCOMPARE(
            PendingVisitPhoto::fromJson(entry(u"V1"_s, u"p1"_s).toJson())->rejected, std::nullopt);
    }

    void readingTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("corrupted");

        const auto element = [](const Json &json) { return jsonDump(json); };
        Json noVisit = entry(u"V1"_s, u"a"_s).toJson();
        noVisit.erase("visitId");
        Json emptyVisit = entry(u"V1"_s, u"b"_s).toJson();
        emptyVisit["visitId"] = "";
        Json badPhoto = entry(u"V1"_s, u"c"_s).toJson();
        // The wire form of the angle is "OVERALL"; in lower case it is unknown and the entry is
        // skipped.
        badPhoto["photo"]["angle"] = "overall";
        // Six elements: no visit id, an empty one, an unknown angle, a bare number and two good
        // entries. Only the last two are read, as "d" and "e!".
        const QByteArray mixed = "[" + element(noVisit) + "," + element(emptyVisit) + ","
            + element(badPhoto) + ",5," + element(entry(u"V1"_s, u"d"_s).toJson()) + ","
            + element(entry(u"V2"_s, u"e"_s, u"x"_s).toJson()) + "]";

        QTest::newRow("broken JSON") << QByteArray("[{\"visitId\":") << QStringList() << true;
        QTest::newRow("not UTF-8") << QByteArray("[\"\xff\xfe\"]") << QStringList() << true;
        // An existing file with no content is reported as corrupted, while a missing file reads as
        // an empty journal without a warning.
        QTest::newRow("empty file") << QByteArray() << QStringList() << true;
        // Valid JSON that is not a list holds no entries, and that alone causes no warning.
        QTest::newRow("an object") << QByteArray(R"({"visitId":"V1"})") << QStringList() << false;
        QTest::newRow("unreadable entries skipped")
            << mixed << QStringList { u"d"_s, u"e!"_s } << false;
    }

    void readingTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        QFETCH(bool, corrupted);
        QVERIFY(storedIds().isEmpty()); // no file yet
        writeFile(m_path, content);
        // The warning is either required or forbidden, so a row cannot pass while logging the
        // wrong thing.
        if (corrupted)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(u"^pending visit photos corrupted: "_s));
        else
            QTest::failOnWarning(QRegularExpression(u"pending visit photos"_s));
        QCOMPARE(storedIds(), ids);
        QCOMPARE(readFile(m_path), content); // a read never touches the file
    }

    void aMistypedPhotoCountFailsTheRead()
    {
        Json mistyped = entry(u"V1"_s, u"a"_s).toJson();
        // A count of the wrong type makes the whole read fail, where an entry with an unknown
        // angle is merely skipped. put and reconcile each deal with this failure in their own way,
        // tested below.
        mistyped["photo"]["chunks"] = "2";
        writeFile(m_path, jsonDump(Json::array({ mistyped })));
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(journal()->all()));
    }

    void putReplacesTheSamePhotoAtTheEnd()
    {
        auto file = journal();
        runTask(file->put(entry(u"V1"_s, u"a"_s)));
        runTask(file->put(entry(u"V1"_s, u"b"_s)));
        // Same visit and photo as the first entry: that one is taken out and the new one goes to
        // the end, so the order becomes "b", "a!".
        runTask(file->put(entry(u"V1"_s, u"a"_s, u"причина"_s)));
        QCOMPARE(storedIds(), (QStringList { u"b"_s, u"a!"_s }));
        const QByteArray bytes = readFile(m_path);
        QVERIFY(bytes.startsWith("[{\"visitId\":\"V1\",\"photo\":{\"id\":\"b\""));
        QVERIFY(bytes.contains("\"rejected\":\"причина\"}]")); // compact, not escaped
        // A write goes through a ".part" file next to the journal; after a finished write it must
        // not be left behind.
        QVERIFY(!QFile::exists(m_path + u".part"_s));
    }

    void removeWritesOnlyWhenItFindsThePhoto()
    {
        writeEntries({ entry(u"V1"_s, u"a"_s), entry(u"V2"_s, u"b"_s) });
        // Still the same JSON, but with a space after the commas. The journal writes compact text,
        // so an unneeded rewrite would show in the bytes.
        const QByteArray spaced = readFile(m_path).replace(",", ", ");
        writeFile(m_path, spaced);
        auto file = journal();
        // No such photo, so there is nothing to write and the spaced text stays.
        runTask(file->remove(u"zzz"_s));
        QCOMPARE(readFile(m_path), spaced);
        runTask(file->remove(u"a"_s));
        QCOMPARE(storedIds(), QStringList { u"b"_s });

        // Nothing in a damaged file matches: it stays as it is.
        writeFile(m_path, "[oops");
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos corrupted: "_s));
        // A damaged file reads as having no entries, so the removal finds nothing to take out and
        // leaves the bytes for someone to recover.
        runTask(file->remove(u"b"_s));
        QCOMPARE(readFile(m_path), QByteArray("[oops"));
    }

    void aDamagedJournalIsMovedAsideBeforeAPut_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("log");

        // Well-formed JSON whose photo count has the wrong type. It fails the read differently
        // from broken text, hence the other log line.
        Json mistyped = entry(u"V1"_s, u"b"_s).toJson();
        mistyped["photo"]["chunks"] = "2";
        QTest::newRow("not JSON") << QByteArray("[{\"visitId\": broken")
                                  << u"^pending visit photos corrupted: "_s;
        QTest::newRow("a mistyped entry")
            << jsonDump(Json::array({ mistyped })) << u"^pending visit photos unreadable: "_s;
    }

    void aDamagedJournalIsMovedAsideBeforeAPut()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, log);
        writeFile(m_path, content);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
        // The second warning says that the file was moved before the new one is written. Both
        // messages have to arrive.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos moved aside: .*damaged-"_s));
        // Reading the damaged file as empty and writing over it would destroy its content, so put
        // moves it aside first and starts a new journal with just this entry.
        runTask(journal()->put(entry(u"V1"_s, u"a"_s)));
        QCOMPARE(storedIds(), QStringList { u"a"_s });
        // The name ends in a part that varies, so the file is looked up by pattern.
        const QStringList aside
            = QDir(m_dir->path()).entryList({ u"pending_visit_photos.json.damaged-*"_s });
        QCOMPARE(aside.size(), 1);
        // The file moved aside has the damaged bytes unchanged.
        QCOMPARE(readFile(m_dir->filePath(aside[0])), content);
    }

    void aFailedWriteKeepsTheOldJournal()
    {
        writeEntries({ entry(u"V1"_s, u"a"_s) });
        const QByteArray before = readFile(m_path);
        QVERIFY(QDir().mkdir(m_path + u".part"_s)); // the temporary file cannot be made
        auto file = journal();
        // Both kinds of write report the failure to the caller instead of hiding it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(file->put(entry(u"V1"_s, u"b"_s))));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(file->remove(u"a"_s)));
        // New content goes to the ".part" file first, so a failure there comes before the journal
        // itself is touched.
        QCOMPARE(readFile(m_path), before);
    }

    // Started together, the operations run one after another: without the chain both puts
    // would read the empty journal and the second write would drop the first photo.
    void overlappingCallsRunOneAfterAnother()
    {
        auto clock = std::make_shared<FakeClock>();
        // Counts the path lookups. The first one throws, so the queue has to survive an operation
        // that fails.
        int located = 0;
        const QString path = m_path;
        auto slow = std::make_shared<FilePendingVisitPhotosJournal>(
            [clock, path, &located]() -> QCoro::Task<QString> {
                // The pause leaves each operation suspended before it touches the file, which is
                // where a second one could slip in.
                co_await clock->delay(Milliseconds(10));
                if (++located == 1)
                    throw std::runtime_error("no folder");
                co_return path;
            });
        QCoro::Task<void> failing = slow->put(entry(u"V1"_s, u"x"_s));
        QCoro::Task<void> first = slow->put(entry(u"V1"_s, u"a"_s));
        QCoro::Task<void> second = slow->put(entry(u"V1"_s, u"b"_s));
        QCoro::Task<QList<PendingVisitPhoto>> listed = slow->all();
        QCoro::Task<void> removed = slow->remove(u"a"_s);
        QCOMPARE(clock->pendingTimers(), 1); // only the first one runs
        // Five operations wait 10 ms one after the other, and each timer starts only when the
        // operation before it is done, so it takes five separate steps.
        for (int step = 0; step < 5; ++step)
            clock->advance(Milliseconds(10));
        // The failure goes to the caller whose operation it was; the ones queued behind it run
        // normally.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(std::move(failing)));
        runTask(std::move(first));
        runTask(std::move(second));
        // Started after both puts and before the removal, the listing sees exactly the state
        // between them.
        QCOMPARE(photoIds(runTask(std::move(listed))), (QStringList { u"a"_s, u"b"_s }));
        runTask(std::move(removed));
        QCOMPARE(storedIds(), QStringList { u"b"_s });
    }

    void reconcileSettlesPendingPhotos()
    {
        // One entry for each outcome: already refused, confirmed by the server, belonging to
        // another visit, and unknown to the server.
        writeEntries({ entry(u"V1"_s, u"old"_s, u"файл отклонён"_s), entry(u"V1"_s, u"kept"_s),
            entry(u"V2"_s, u"other"_s), entry(u"V1"_s, u"gone"_s) });
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        auto lost = container.read(lostVisitPhotosProvider.notifier());
        QStringList asked;
        const ConfirmedPhotoIds server
            = [&asked](QString visitId) -> QCoro::Task<std::optional<QSet<QString>>> {
            asked.append(visitId);
            // Names "other" as well, although that entry belongs to V2: reconciling V1 must leave
            // it alone.
            co_return QSet<QString> { u"kept"_s, u"other"_s };
        };

        runTask(lost->reconcile(u"V1"_s, server));
        QCOMPARE(asked, QStringList { u"V1"_s });
        // The photo refused earlier and the one just found missing are both reported, in the order
        // of the journal.
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)),
            (QStringList { u"V1/old"_s, u"V1/gone"_s }));
        QCOMPARE(container.read(lostVisitPhotosProvider)[0].reason, u"файл отклонён"_s);
        // A photo the server does not know gets this fixed reason, while an earlier refusal keeps
        // the reason stored with it.
        QCOMPARE(container.read(lostVisitPhotosProvider)[1].reason,
            u"сервер не принял фото, пока приложение было закрыто"_s);
        // The confirmed entry is gone and the missing one now carries a reason, so it will be
        // reported as lost after a restart too.
        QCOMPARE(storedIds(), (QStringList { u"old!"_s, u"other"_s, u"gone!"_s }));

        // Again: each lost photo once, and nothing waits, so the server is not asked.
        runTask(lost->reconcile(u"V1"_s, server));
        runTask(lost->restore(u"V1"_s));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)),
            (QStringList { u"V1/old"_s, u"V1/gone"_s }));
    }

    void restoreAndAnUnknownServerLeaveThePendingOnes()
    {
        writeEntries({ entry(u"V1"_s, u"wait"_s), entry(u"V1"_s, u"old"_s, u"отклонено"_s) });
        const QByteArray before = readFile(m_path);
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        auto lost = container.read(lostVisitPhotosProvider.notifier());
        runTask(lost->restore(u"V1"_s));
        // No set means the server's state is unknown. The waiting photo must not be judged on
        // that, so it is neither confirmed nor marked as lost.
        runTask(lost->reconcile(u"V1"_s,
            [](QString) -> QCoro::Task<std::optional<QSet<QString>>> { co_return std::nullopt; }));
        // Found by restore and then again by reconcile, but listed once.
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)), QStringList { u"V1/old"_s });
        // Equal bytes: neither call rewrote the file.
        QCOMPARE(readFile(m_path), before);
    }

    void reconcileStopsWhenTheJournalDoesNotRead()
    {
        Json mistyped = entry(u"V1"_s, u"a"_s).toJson();
        // A size of the wrong type makes the journal's read throw, which reconcile logs as a
        // warning instead of passing on.
        mistyped["photo"]["bytes"] = "2048";
        writeFile(m_path, jsonDump(Json::array({ mistyped })));
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        bool asked = false;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^pending visit photos unread: "_s));
        runTask(container.read(lostVisitPhotosProvider.notifier())
                    ->reconcile(
                        u"V1"_s, [&asked](QString) -> QCoro::Task<std::optional<QSet<QString>>> {
                            asked = true;
                            co_return QSet<QString> {};
                        }));
        // Without the list of waiting photos there is nothing to compare, so the server is not
        // asked either.
        QVERIFY(!asked);
        QVERIFY(container.read(lostVisitPhotosProvider).isEmpty());
    }

    void dismissLeavesTheListEvenWhenTheJournalFails()
    {
        writeEntries({ entry(u"V1"_s, u"a"_s, u"r"_s), entry(u"V1"_s, u"b"_s, u"r"_s) });
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        auto lost = container.read(lostVisitPhotosProvider.notifier());
        runTask(lost->restore(u"V1"_s));
        // A folder in the place of the temporary file makes the journal's next write fail, while
        // reading still works.
        QVERIFY(QDir().mkdir(m_path + u".part"_s));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos journal: cannot write"_s));
        // Not a task to wait for: the photo leaves the visible list at once, and a failure in the
        // journal is only logged.
        lost->dismiss(u"a"_s);
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)), QStringList { u"V1/b"_s });
        // The journal's removal ran after the dismissal and failed; the entry stays there.
        QCOMPARE(storedIds(), (QStringList { u"a!"_s, u"b!"_s }));
        QVERIFY(QDir().rmdir(m_path + u".part"_s));
        // With the folder gone the removal works again. "a" stays in the file, since its failed
        // removal is not repeated.
        lost->dismiss(u"b"_s);
        // The removal finishes behind the call, so the file is polled until it shows the result.
        QTRY_COMPARE(storedIds(), QStringList { u"a!"_s });
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestSiteVisitData)
} // namespace tst_site_visit_data
#include "tst_site_visit_data.moc"
