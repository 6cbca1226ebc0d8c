/*
 * Runs the stela form synchroniser against a fake HTTP backend, a temporary folder for the device
 * file and a clock that moves only when a test moves it. Before each test init() builds these
 * parts, then sync() assembles a synchroniser from them, with or without a server store. A save or
 * overlay runs as a coroutine, through runTask when the test just wants the result, or through
 * Running when it has to act while the request is pending. The tests then compare the returned
 * outcome, the requests the backend recorded and the contents of the device file.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "features/configurator/data/backend_shared_stela_forms.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/data/shared_stela_forms.h"
#include "features/configurator/data/stela_form_store.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_shared_stela_forms {

namespace {

// Only the second point depends on x, so forms built with different x compare unequal and a test
// can tell which copy won. The form carries no tenantId.
Json form(double x)
{
    return Json { { "pts", Json::array({ Json::array({ -0.5, 0 }), Json::array({ x, 0 }), Json::array({ 0, 1 }) }) },
        { "figured", true } };
}

// Takes the entry by value, so the caller's form stays untagged. The result has the shape in which
// the device file keeps a form of that organisation.
Json tagged(Json entry, const char *tenant)
{
    entry["tenantId"] = tenant;
    return entry;
}

// The organisation's forms as a small server keeps them: GET lists, POST saves, /remove drops.
struct ServerForms
{
    std::mutex mutex;
    // Append only: posting a code twice leaves two items, and the reading side lets the later one
    // win.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();

    // The handlers keep a raw this, so the object must live for as long as requests can arrive.
    void install(FakeBackend &backend)
    {
        backend.on(u"GET"_s, u"/api/configurator/stela-forms"_s, [this](const RecordedRequest &) {
            std::lock_guard lock(mutex);
            return FakeReply::json({ { "items", items } });
        });
        // A save arrives as code plus data.form, while the list returns code and form side by
        // side; this handler does that flattening.
        backend.on(u"POST"_s, u"/api/configurator/stela-forms"_s, [this](const RecordedRequest &r) {
            const auto body = r.json();
            std::lock_guard lock(mutex);
            items.push_back({ { "code", body["code"] }, { "form", body["data"]["form"] } });
            return FakeReply::json({ { "ok", true } });
        });
    }
};

// Drives a task on the event loop and keeps its outcome for the test to look at.
template<typename T>
struct Running
{
    // Held through shared pointers so that the coroutine can still write its outcome if a failed
    // check ends the test and destroys this object first.
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    std::shared_ptr<bool> failed = std::make_shared<bool>(false);

    // Static, with its arguments copied into the coroutine frame, so it never refers to the
    // Running object.
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> value,
        std::shared_ptr<bool> failed)
    {
        // A throwing task also counts as finished; otherwise a wait on done() could only run out.
        try {
            value->emplace(co_await std::move(task));
        } catch (...) {
            *failed = true;
        }
    }
    // QCoro tasks start at once and carry on after their handle is dropped, so the returned task
    // need not be kept.
    explicit Running(QCoro::Task<T> task) { drive(std::move(task), value, failed); }
    bool done() const { return value->has_value() || *failed; }
};

} // namespace

class TestSharedStelaForms : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;

    // Each call gives a new synchroniser over the same folder, clock and client, so state passes
    // between two calls only through the device file and the backend. The tenant and signedIn are
    // independent; signedIn false leaves the server store null.
    std::shared_ptr<StelaFormsSync> sync(std::optional<QString> tenant = u"t-A"_s, bool signedIn = true)
    {
        std::shared_ptr<SharedStelaFormStore> shared;
        if (signedIn)
            shared = std::make_shared<BackendSharedStelaFormStore>(m_client, u"u-1"_s);
        return std::make_shared<StelaFormsSync>(
            std::make_shared<FileLocalStelaForms>(), shared, tenant, m_clock);
    }

    // Replaces m_client. Synchronisers copy the pointer when built, so call this before sync().
    void useServerAt(const QString &baseUrl)
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"token-1"_s);
        m_client = std::make_shared<BackendApiClient>(baseUrl, store, m_clock);
    }

    Json localFile() { return runTask(StelaFormStore::load()); }

    // Writes the file directly, so a test can plant entries that a save would not produce, such as
    // an untagged form or a bare number. The data is flushed when file goes out of scope.
    void writeLocal(const Json &forms)
    {
        QFile file(StelaFormStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jsonDump(forms));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        // Captures a copy of the path, not m_dir, so the callback stays valid after cleanup() has
        // deleted the folder.
        StelaFormStore::setFolder([folder] { return folder; });
        m_backend = std::make_unique<FakeBackend>();
        m_clock = std::make_shared<FakeClock>();
        useServerAt(m_backend->baseUrl());
    }

    void cleanup()
    {
        // The client goes before the backend it talks to.
        m_client.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // Reachable: shared, sent without the tag, gone from the device, back in the overlay from
    // the server.
    void saveReachesTheServer()
    {
        ServerForms server;
        server.install(*m_backend);
        auto s = sync();
        QCOMPARE(runTask(s->save(u"PM-11"_s, tagged(form(0.2), "t-Other"))), StelaFormSaveOutcome::shared);

        const QList<RecordedRequest> posts = m_backend->requests(u"POST"_s, u"/api/configurator/stela-forms"_s);
        QCOMPARE(posts.size(), 1);
        // The form travels as a JSON string, not as a nested object, and the t-Other tag is absent
        // from it. Ordered JSON compares keys in order, so the order of the fields matters here
        // too.
        QCOMPARE(posts.first().json(),
            (nlohmann::ordered_json { { "code", "PM-11" },
                { "data", { { "code", "PM-11" }, { "form", jsonDumpUtf8(form(0.2)) }, { "updatedBy", "u-1" } } } }));
        QCOMPARE(localFile(), Json::object());
        QCOMPARE(runTask(s->overlay()), (QMap<QString, Json> { { u"PM-11"_s, form(0.2) } }));
        QVERIFY(m_backend->unexpectedRequests().isEmpty());
    }

    // No answer within 8 s of virtual time: the form stays on the device, tagged, and the next
    // overlay shows it over the server's form and pushes it again.
    void heldPushTimesOut()
    {
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"POST"_s, u"/api/configurator/stela-forms"_s,
            FakeReply::json({ { "ok", true } }).heldBy(gate));
        // The server's form has 0.9 and the device's 0.2, so the overlay check below shows which
        // one was taken.
        m_backend->on(u"GET"_s, u"/api/configurator/stela-forms"_s,
            FakeReply::json({ { "items", { { { "code", "PM-11" }, { "form", jsonDumpUtf8(form(0.9)) } } } } }));
        auto s = sync();
        Running<StelaFormSaveOutcome> saving(s->save(u"PM-11"_s, form(0.2)));
        // The push must be under way before virtual time moves, or the 8 s would not be measured
        // against it.
        QVERIFY(m_backend->waitForRequests(1));
        m_clock->advance(std::chrono::milliseconds(7999));
        // Gives a timeout that fires too early the chance to show; without it the next check could
        // pass merely because nothing had run. 7999 ms must still be pending, and 1 ms more makes
        // 8000.
        QCoreApplication::processEvents();
        QVERIFY(!saving.done());
        m_clock->advance(std::chrono::milliseconds(1));
        QVERIFY(waitUntil([&] { return saving.done(); }));
        QCOMPARE(**saving.value, StelaFormSaveOutcome::deviceOnly);
        QCOMPARE(localFile(), (Json { { "PM-11", tagged(form(0.2), "t-A") } }));

        // Returns although the gate is still closed, so the overlay does not wait for its own
        // push. That is why the requests are awaited separately afterwards.
        QCOMPARE(runTask(s->overlay()), (QMap<QString, Json> { { u"PM-11"_s, form(0.2) } }));
        QVERIFY(m_backend->waitForRequests(3)); // the save, the list, the overlay's push
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/configurator/stela-forms"_s).size(), 2);
        gate->open();
    }

    // Only forms tagged with the current organisation are shown and pushed.
    void tagsPickTheOrganisation()
    {
        ServerForms server;
        server.install(*m_backend);
        // One form for each of two organisations, one without a tag and one value that is no
        // object. The last two must come through both overlays untouched.
        writeLocal({ { "A-1", tagged(form(0.1), "t-A") }, { "B-1", tagged(form(0.2), "t-B") },
            { "U-1", form(0.3) }, { "X-1", 5 } });

        QCOMPARE(runTask(sync(u"t-B"_s)->overlay()), (QMap<QString, Json> { { u"B-1"_s, form(0.2) } }));
        // The device copy goes only after the background push has been accepted, so this has to be
        // polled.
        QVERIFY(waitUntil([&] { return !localFile().contains("B-1"); }));
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/configurator/stela-forms"_s).size(), 1);
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/configurator/stela-forms"_s).first().json()["code"], "B-1");

        // The server list now also holds B-1 from the first push, so single keys are checked
        // instead of the whole map.
        const QMap<QString, Json> forA = runTask(sync(u"t-A"_s)->overlay());
        QCOMPARE(forA.value(u"A-1"_s), form(0.1));
        QVERIFY(!forA.contains(u"U-1"_s));
        QVERIFY(waitUntil([&] { return !localFile().contains("A-1"); }));
        QCOMPARE(localFile(), (Json { { "U-1", form(0.3) }, { "X-1", 5 } }));
    }

    // A form saved again while the first push is on its way stays on the device.
    void newerFormSurvivesAnEarlierPush()
    {
        auto gate = std::make_shared<FakeGate>();
        // The first push is held and later accepted, the second is refused with 503. The device
        // file therefore holds 0.2 when the answer for 0.1 arrives, and that success must not
        // delete the newer form.
        m_backend->onSequence(u"POST"_s, u"/api/configurator/stela-forms"_s,
            { FakeReply::json({ { "ok", true } }).heldBy(gate), FakeReply::json({ { "error", "x" } }, 503) });
        auto s = sync();
        Running<StelaFormSaveOutcome> first(s->save(u"PM-11"_s, form(0.1)));
        QVERIFY(m_backend->waitForRequests(1));
        QCOMPARE(runTask(s->save(u"PM-11"_s, form(0.2))), StelaFormSaveOutcome::deviceOnly);
        gate->open();
        QVERIFY(waitUntil([&] { return first.done(); }));
        QCOMPARE(**first.value, StelaFormSaveOutcome::shared);
        QCOMPARE(localFile(), (Json { { "PM-11", tagged(form(0.2), "t-A") } }));
    }

    // Malformed items are skipped; a later item replaces an earlier one of its code.
    void malformedItemsAreSkipped()
    {
        // Between the two good A items, in order: empty code, no code, form as an object instead
        // of a string, no pts, broken JSON, pts not an array, numeric code, and an item that is no
        // object. Only A remains, with 0.4 from the last item.
        const nlohmann::ordered_json items = nlohmann::ordered_json::array({
            { { "code", "A" }, { "form", jsonDumpUtf8(form(0.1)) } },
            { { "code", "" }, { "form", jsonDumpUtf8(form(0.1)) } },
            { { "form", jsonDumpUtf8(form(0.1)) } },
            { { "code", "B" }, { "form", form(0.1) } },
            { { "code", "C" }, { "form", R"({"aspect":1.2})" } },
            { { "code", "D" }, { "form", "{nope" } },
            { { "code", "E" }, { "form", R"({"pts":{}})" } },
            { { "code", 7 }, { "form", jsonDumpUtf8(form(0.1)) } },
            "text",
            { { "code", "A" }, { "form", jsonDumpUtf8(form(0.4)) } },
        });
        m_backend->on(u"GET"_s, u"/api/configurator/stela-forms"_s, FakeReply::json({ { "items", items } }));
        BackendSharedStelaFormStore store(m_client, u"u-1"_s);
        QCOMPARE(runTask(store.loadAll()), (QMap<QString, Json> { { u"A"_s, form(0.4) } }));

        // An answer without items counts as an empty list, not as a failure.
        m_backend->clearRoutes();
        m_backend->on(u"GET"_s, u"/api/configurator/stela-forms"_s, FakeReply::json({ { "total", 0 } }));
        QCOMPARE(runTask(store.loadAll()), (QMap<QString, Json> {}));
    }

    // Offline: has answers from the device, the overlay holds the device's forms, saves stay
    // on the device and a reset still removes the local copy.
    void offline()
    {
        // Has to come before sync(), which takes the client as it is at that moment.
        useServerAt(unreachableBaseUrl());
        auto s = sync();
        QCOMPARE(runTask(s->save(u"PM-11"_s, form(0.2)), 60000), StelaFormSaveOutcome::deviceOnly);
        QVERIFY(runTask(s->has(u"PM-11"_s), 60000));
        QVERIFY(!runTask(s->has(u"PM-12"_s), 60000));
        QCOMPARE(runTask(s->overlay(), 60000), (QMap<QString, Json> { { u"PM-11"_s, form(0.2) } }));
        // False reports that the server was not reached; the device copy is deleted all the same.
        QVERIFY(!runTask(s->remove(u"PM-11"_s), 60000));
        QCOMPARE(localFile(), Json::object());
    }

    // Removal: true when the server took it; a refusal keeps the server copy and gives false;
    // without a user nothing reaches the server.
    void removal()
    {
        m_backend->onSequence(u"POST"_s, u"/api/configurator/stela-forms/remove"_s,
            { FakeReply::json({ { "ok", true } }), FakeReply::json({ { "message", "Forbidden" } }, 403) });
        writeLocal({ { "A-1", tagged(form(0.1), "t-A") } });
        QVERIFY(runTask(sync()->remove(u"A-1"_s)));
        QCOMPARE(m_backend->requests().first().json(), (nlohmann::ordered_json { { "code", "A-1" } }));
        // The device copy is already gone, yet the server is still asked, and its 403 makes the
        // result false.
        QVERIFY(!runTask(sync()->remove(u"A-1"_s)));
        QCOMPARE(localFile(), Json::object());

        auto signedOut = sync(std::nullopt, false);
        // With no server store there is nothing to refuse, so removal reports true.
        QVERIFY(runTask(signedOut->remove(u"A-1"_s)));
        QCOMPARE(runTask(signedOut->save(u"N-1"_s, form(0.5))), StelaFormSaveOutcome::deviceOnly);
        QCOMPARE(runTask(signedOut->overlay()), (QMap<QString, Json> { { u"N-1"_s, form(0.5) } }));
        // Both requests come from the signed-in removals above; the signed-out calls added none.
        QCOMPARE(m_backend->requestCount(), 2);
    }

    // The providers: no server store without a user; the tenant comes from the session; the
    // contours are rebuilt with the synchroniser.
    void providers()
    {
        ServerForms server;
        server.install(*m_backend);
        {
            std::lock_guard lock(server.mutex);
            // The form is stored as a dumped string, the only shape the list reader accepts.
            server.items.push_back({ { "code", "NEW-1" }, { "form", jsonDumpUtf8(form(0.3)) } });
        }
        AuthState signedOut = AuthState::cleared();
        ProviderContainer container(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            backendApiClientProvider.overrideWithValue(m_client),
            authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
        });
        auto s = container.read(stelaFormsSyncProvider);
        QVERIFY(s->hasSharedStore());
        // This tenant comes from the signed-in session, unlike the t-A that the sync() helper
        // passes by default.
        QCOMPARE(s->tenantId().value_or(QString()), u"t-1"_s);
        const QMap<QString, Json> contours = runTask(container.read(stelaContoursProvider.future()));
        QCOMPARE(contours.value(u"NEW-1"_s), form(0.3));

        // A second container, because the signed-out session needs its own auth override.
        ProviderContainer none(std::vector<Override> { clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            backendApiClientProvider.overrideWithValue(m_client),
            authProvider.overrideWith([signedOut] { return std::make_shared<FixedAuth>(signedOut); }) });
        QVERIFY(!none.read(sharedStelaFormStoreProvider));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestSharedStelaForms)
} // namespace tst_shared_stela_forms
#include "tst_shared_stela_forms.moc"
