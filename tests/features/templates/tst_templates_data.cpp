/*
 * Tests the template data code from the HTTP calls up to the providers, against a fake backend and
 * a real database file. Each test starts from a new backend, client, clock and database that
 * init() opens, with the remote and local datasources built on top. Some tests call a datasource
 * directly, others go through a repository built as online or offline, and the replay and feed
 * tests run the sync service over the same database. What was sent is checked from the backend's
 * recorded requests, and what was stored is often read back from the database file instead of
 * through the datasource that wrote it. Failures are turned into short texts, so one expected
 * string can stand for either a result or an error.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_queue_data.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/state/providers.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/templates/data/template_backend_datasource.h"
#include "features/templates/data/template_local_datasource.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/data/template_repository_impl.h"
#include "features/templates/data/template_sync_handler.h"
#include "features/templates/domain/template_records.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/qtest_json.h"
#include "support/run_task.h"

#include <QtTest>

#include <functional>
#include <map>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_templates_data {

namespace {

using Tweak = std::function<void(Json &)>;

const QString token = u"access-1"_s;
const char *serverTime = "2026-03-01T09:30:00.000Z";
// One path segment after the collection, so "popular" matches as well as an id. A test that needs
// its own answer for "popular" registers that literal route too, while readFallbackByFailure
// relies on the match to give both reads the same reply.
const QRegularExpression anyTemplatePath(u"/api/engraving/templates/[^/]+"_s);

// A template as the server sends it.
Json serverTemplate(const QString &id, const QString &name, const Tweak &tweak = {})
{
    // The keys stay in the order written here. The tweak runs last, so it can replace a value or
    // erase a key to imitate an incomplete record.
    Json json { { "id", toJson(id) }, { "category", "epitaph" }, { "name", toJson(name) },
        { "text", "Помним, любим, скорбим" }, { "imageUrl", nullptr },
        { "tags", Json::array({ "классика" }) }, { "popular", false }, { "sortOrder", 1 },
        { "active", true }, { "createdAt", serverTime }, { "updatedAt", serverTime } };
    if (tweak)
        tweak(json);
    return json;
}

// Goes through the decoder first, so fields the server form lacks, such as deleted, hold the
// decoder's defaults. The change then works on typed fields, unlike the tweak of serverTemplate,
// which works on JSON.
EngravingTemplate cachedTemplate(const QString &id, const QString &name,
    const std::function<void(EngravingTemplate &)> &change = {})
{
    EngravingTemplate engraving = EngravingTemplate::fromJson(serverTemplate(id, name));
    if (change)
        change(engraving);
    return engraving;
}

// Keeps the list's order, so a comparison checks sorting as well as content. An empty list gives
// an empty string.
QString namesOf(const QList<EngravingTemplate> &templates)
{
    QStringList names;
    for (const EngravingTemplate &engraving : templates)
        names += engraving.name;
    return names.join(u',');
}

// "POST /api/engraving/templates?q {body} [key]" per request, one a line.
QString requestLines(const QList<RecordedRequest> &requests)
{
    QStringList lines;
    for (const RecordedRequest &request : requests) {
        // The query is taken raw, as it was sent. Of the idempotency key only the presence is
        // noted, so the expected text does not depend on its value.
        QString line = request.method + u' ' + request.path;
        if (!request.rawQuery.isEmpty())
            line += u'?' + request.rawQuery;
        if (!request.body.isEmpty())
            line += u' ' + QString::fromUtf8(request.body);
        if (request.hasHeader("Idempotency-Key"))
            line += u" [key]"_s;
        lines += line;
    }
    return lines.join(u'\n');
}

// Runs the call and names the failure; an empty string means that nothing was thrown. Exceptions
// of other types pass through to the caller, so an unforeseen error is not mistaken for an
// expected outcome.
QString failureOfCall(const std::function<void()> &call)
{
    try {
        call();
    } catch (const BackendApiException &e) {
        return u"BackendApiException "_s + QString::number(e.statusCode());
    } catch (const TypeError &) {
        return u"TypeError"_s;
    } catch (const StateError &e) {
        return u"StateError "_s + e.message();
    } catch (const TemplatesTenantMissingException &e) {
        return e.toString();
    }
    return {};
}

// The template routes with their state: ids of the server's own, the key whitelist on update,
// deletion by deactivating, and the change feed.
class TemplateServer
{
public:
    // The handlers capture this object, so it has to live as long as the backend may still pass
    // requests to it. Each handler does its work inside locked(), which keeps requests apart from
    // put() and find() called by the test.
    explicit TemplateServer(FakeBackend &backend)
    {
        backend.on(u"POST"_s, "/api/engraving/templates", [this](const RecordedRequest &request) {
            return locked([&] { return create(request.json()); });
        });
        // The group captures the id, which the handlers read as captures.at(0). The feed's path
        // "/sync" fits this pattern too and therefore has a literal route of its own below.
        const QRegularExpression one(u"/api/engraving/templates/([^/]+)"_s);
        backend.on(u"GET"_s, one, [this](const RecordedRequest &request) {
            return locked([&] { return read(request.captures.at(0).toStdString()); });
        });
        backend.on(u"PUT"_s, one, [this](const RecordedRequest &request) {
            return locked(
                [&] { return change(request.captures.at(0).toStdString(), request.json()); });
        });
        backend.on(u"GET"_s, "/api/engraving/templates/sync",
            [this](const RecordedRequest &) { return locked([&] { return feed(); }); });
    }

    // Stores a document under its own id, replacing an earlier one with that id. The id must be
    // present and be a string, otherwise the JSON access throws.
    void put(const Json &document)
    {
        const std::lock_guard lock(m_mutex);
        m_templates[document.at("id").get<std::string>()] = document;
    }
    // Returns a copy made under the lock, so the caller can look at it while requests go on
    // changing the store.
    std::optional<Json> find(const std::string &id) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_templates.find(id);
        return it == m_templates.end() ? std::nullopt : std::optional<Json>(it->second);
    }

private:
    // Holds the mutex while the reply is built. The private handlers below expect it to be held
    // and do not lock themselves; calling put() or find() from one of them would lock the same
    // non-recursive mutex twice.
    template <class F> FakeReply locked(F reply)
    {
        const std::lock_guard lock(m_mutex);
        return reply();
    }

    FakeReply create(const Json &body)
    {
        // The counter is raised before use, so the first template created becomes "srv-1", the id
        // the replay test expects in its later requests.
        const std::string id = "srv-" + std::to_string(++m_lastId);
        Json document { { "id", id } };
        for (const auto &[key, value] : body.items())
            document[key] = value;
        document["createdAt"] = serverTime;
        document["updatedAt"] = serverTime;
        m_templates[id] = document;
        return FakeReply::json(document, 201);
    }

    FakeReply read(const std::string &id) const
    {
        const auto it = m_templates.find(id);
        return it == m_templates.end() ? notFound() : FakeReply::json(it->second);
    }

    FakeReply change(const std::string &id, const Json &body)
    {
        // The lookup comes before the key check, so an unknown id answers 404 whatever the body
        // holds. For a known id, "id", "createdAt" or "updatedAt" in the body gives 400, which
        // makes a client that sends more than the allowed keys visible to the test.
        const auto it = m_templates.find(id);
        if (it == m_templates.end())
            return notFound();
        for (const auto &[key, value] : body.items()) {
            if (key == "id" || key == "createdAt" || key == "updatedAt")
                return FakeReply::json(Json { { "message", "unknown key " + key } }, 400);
            it->second[key] = value;
        }
        return FakeReply::json(it->second);
    }

    FakeReply feed() const
    {
        // Puts the whole store on one page in id order, whatever cursor was asked for. With
        // hasMore false the feed ends after this answer.
        Json items = Json::array();
        for (const auto &[id, document] : m_templates)
            items.push_back(document);
        return FakeReply::json(Json { { "items", std::move(items) }, { "hasMore", false },
            { "cursor", { { "id", "last" }, { "updatedAt", serverTime } } } });
    }

    static FakeReply notFound()
    {
        return FakeReply::json(Json { { "message", "Not found" } }, 404);
    }

    mutable std::mutex m_mutex;
    std::map<std::string, Json> m_templates;
    int m_lastId = 0;
};

} // namespace

// Qt Test calls the private slots by name: init() and cleanup() run around each test and each data
// row, and a slot ending in _data fills the table for the test of the same name. The backend,
// client, clock, database and file path come from the privately inherited fixture, and are there
// only between its open and close calls.
class TestTemplatesData : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private:
    std::shared_ptr<TemplateBackendDatasource> m_remote;
    std::shared_ptr<TemplateLocalDatasource> m_local;

    // Connectivity is handed over as a plain bool, so a test picks its side by building an online
    // or an offline repository over the same datasources.
    std::shared_ptr<TemplateRepositoryImpl> repository(bool online) const
    {
        return std::make_shared<TemplateRepositoryImpl>(m_remote, m_local, online, m_clock);
    }

    void cache(const EngravingTemplate &engraving)
    {
        // The guard is taken right before the write, so a wipe earlier in the test does not make
        // this write fail. writesAfterAWipeAreDropped shows the opposite case with an old guard.
        runTask(m_local->cacheTemplate(m_local->wipeGuard(), engraving.id, engraving.toJson()));
    }

    // The service with the template handler and no other, so a pull asks for templates only.
    std::shared_ptr<SyncService> syncService() const
    {
        auto handlers = std::make_shared<SyncHandlers>();
        handlers->entities.insert(
            TemplateLocalDatasource::entityType, engravingTemplateSyncHandler());
        return std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client, handlers);
    }

private Q_SLOTS:
    void init()
    {
        // Opening comes first because the datasources are built from the client and the database
        // it creates. If it fails, QVERIFY leaves init() before they are made.
        QVERIFY(openBackendAndDatabase(token));
        // A fixed time lets the offline tests compare createdAt and updatedAt exactly.
        m_clock->setNow(DateTime::local(2026, 5, 4, 10));
        m_remote = std::make_shared<TemplateBackendDatasource>(m_client);
        m_local = std::make_shared<TemplateLocalDatasource>(m_database);
    }

    void cleanup()
    {
        // Asked before the backend is closed, and only if there is one, since opening may have
        // failed. A request the backend did not expect thus fails a test whose own checks passed.
        if (m_backend)
            QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        // The datasources are let go before the fixture closes the database and client they were
        // built on.
        m_remote.reset();
        m_local.reset();
        closeBackendAndDatabase();
    }

    // A list is read element by element: what is no object is skipped, an object that does
    // not read fails the call; a fraction of the sort order is cut, missing keys take their
    // defaults.
    void serverListsDecoded_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("outcome");

        // Each change here has its check in the test: 2.9 has to read as 2, missing tags as an
        // empty list, missing active as true and missing text as no value.
        const Json bare = serverTemplate(u"t2"_s, u"Голубь"_s, [](Json &j) {
            j["sortOrder"] = 2.9;
            j.erase("tags");
            j.erase("active");
            j.erase("text");
        });
        QTest::newRow("non-objects skipped")
            << Json::array({ serverTemplate(u"t1"_s, u"Роза"_s), 7, "x", nullptr, bare })
            << u"Роза,Голубь"_s;
        // The first element is fine, yet the result is the error and not "Роза": one object with
        // an unknown category makes the whole list fail. The feed pull treats the same record
        // differently and leaves just that one out.
        QTest::newRow("unknown category fails the list")
            << Json::array({ serverTemplate(u"t1"_s, u"Роза"_s),
                   serverTemplate(u"t3"_s, u"Икона"_s, [](Json &j) { j["category"] = "icon"; }) })
            << u"TypeError"_s;
        // The reply itself is a success; the 500 is the status the client side gives to an answer
        // of the wrong shape. That makes it count as a server failure, for which a repository read
        // may fall back to the cache.
        QTest::newRow("not a list")
            << Json { { "items", Json::array() } } << u"BackendApiException 500"_s;
    }

    void serverListsDecoded()
    {
        QFETCH(Json, answer);
        QFETCH(QString, outcome);
        m_backend->on(u"GET"_s, "/api/engraving/templates", FakeReply::json(answer));
        QList<EngravingTemplate> read;
        const QString failure = failureOfCall([&] { read = runTask(m_remote->getTemplates()); });
        QCOMPARE(failure.isEmpty() ? namesOf(read) : failure, outcome);
        // Only the first row yields two templates. In the failing rows the assignment never
        // happens, so the list stays empty and these checks are passed over.
        if (read.size() == 2) {
            const EngravingTemplate &bare = read.at(1);
            QCOMPARE(bare.sortOrder, 2);
            QCOMPARE(bare.tags, QStringList());
            QVERIFY(bare.active);
            QCOMPARE(bare.text, std::nullopt);
            QCOMPARE(bare.createdAt, DateTime::parse(QString::fromLatin1(serverTime)));
        }
    }

    // The library's query: category as its wire form, active always "true", a search only when
    // it has text.
    void listQueries_data()
    {
        QTest::addColumn<QString>("category"); // wire form, "" for none
        QTest::addColumn<std::optional<QString>>("search");
        QTest::addColumn<QString>("query");

        QTest::newRow("no filter") << u""_s << std::optional<QString>() << u"active=true"_s;
        QTest::newRow("empty search")
            << u"ornament"_s << std::optional(QString()) << u"category=ornament&active=true"_s;
        // The text holds an ampersand and spaces, which would split the parameter if they were
        // sent unescaped.
        QTest::newRow("search only")
            << u""_s << std::optional(u"роза & крест"_s) << u"active=true&search=роза & крест"_s;
        QTest::newRow("both") << u"portrait"_s << std::optional(u"овал"_s)
                              << u"category=portrait&active=true&search=овал"_s;
    }

    void listQueries()
    {
        QFETCH(QString, category);
        QFETCH(std::optional<QString>, search);
        QFETCH(QString, query);
        m_backend->on(u"GET"_s, "/api/engraving/templates", FakeReply::json(Json::array()));
        runTask(m_remote->getTemplates(templateCategoryFromName(category), search));
        // Compares the decoded pairs, so "роза & крест" must come back as a single value with its
        // ampersand. Joining them in the order received also fixes the order category, active,
        // search.
        const RecordedRequest sent = m_backend->requests().constLast();
        QStringList pairs;
        for (const auto &[key, value] : sent.query)
            pairs += key + u'=' + value;
        QCOMPARE(pairs.join(u'&'), query);
    }

    // Creation carries a key; an update sends only the whitelisted keys in the map's order,
    // a category given by its text form as the wire form; a delete takes an empty answer.
    void writeRequests()
    {
        m_backend->on(u"POST"_s, "/api/engraving/templates",
            FakeReply::json(serverTemplate(u"n1"_s, u"Крест"_s), 201));
        // The id "a/b" contains a slash, which must travel as "a%2Fb". Unescaped it would add a
        // path segment and no longer be the one id.
        m_backend->on(u"PUT"_s, anyTemplatePath, FakeReply::json(serverTemplate(u"a/b"_s, u"Н"_s)));
        m_backend->on(u"DELETE"_s, anyTemplatePath, FakeReply::empty(204));
        m_backend->on(u"GET"_s, anyTemplatePath, FakeReply::json(serverTemplate(u"a/b"_s, u"Н"_s)));
        m_backend->on(u"GET"_s, "/api/engraving/templates/popular",
            FakeReply::json(Json::array({ serverTemplate(u"p"_s, u"П"_s) })));

        const CreateEngravingTemplateDto dto { .category = TemplateCategory::cross,
            .name = u"Крест"_s,
            .tags = { u"православный"_s },
            .sortOrder = 3 };
        QCOMPARE(runTask(m_remote->createTemplate(dto)).id, u"n1"_s);
        // Of these seven keys, "id", "createdAt" and "note" must be dropped.
        // "TemplateCategory.frame" is sent as "frame", and the null text is kept because null
        // clears the field, which is not the same as leaving the key out.
        const Json changes { { "deleted", false }, { "id", "x" }, { "text", nullptr },
            { "category", "TemplateCategory.frame" }, { "createdAt", "2026-01-01T00:00:00" },
            { "name", "Н" }, { "note", "z" } };
        QCOMPARE(runTask(m_remote->updateTemplate(u"a/b"_s, changes)).name, u"Н"_s);
        runTask(m_remote->deleteTemplate(u"a/b"_s));
        QCOMPARE(runTask(m_remote->getTemplate(u"a/b"_s)).id, u"a/b"_s);
        QCOMPARE(namesOf(runTask(m_remote->getPopularTemplates())), u"П"_s);

        // One comparison covers the order of the requests, the paths, the key order in the bodies
        // and the fact that only the POST carries an idempotency key. The POST also shows that
        // fields not set in the DTO are written out, as null or as their default.
        QCOMPARE(requestLines(m_backend->requests()), uR"(
POST /api/engraving/templates {"category":"cross","name":"Крест","text":null,"imageUrl":null,"tags":["православный"],"popular":false,"sortOrder":3,"active":true} [key]
PUT /api/engraving/templates/a%2Fb {"deleted":false,"text":null,"category":"frame","name":"Н"}
DELETE /api/engraving/templates/a%2Fb
GET /api/engraving/templates/a%2Fb
GET /api/engraving/templates/popular)"_s.trimmed());
    }

    // Only active, not deleted templates of the category are listed, by sort order and then
    // by name as plain text; bad rows are skipped; one template is read whatever its flags.
    void cachedTemplates()
    {
        cache(cachedTemplate(u"a"_s, u"alpha"_s));
        cache(cachedTemplate(u"z"_s, u"Zeta"_s, [](EngravingTemplate &t) { t.popular = true; }));
        cache(cachedTemplate(u"r"_s, u"Белые Розы"_s, [](EngravingTemplate &t) {
            t.category = TemplateCategory::flowers;
            t.sortOrder = 0;
            t.popular = true;
        }));
        cache(cachedTemplate(u"h"_s, u"Розы в рамке"_s, [](EngravingTemplate &t) {
            t.category = TemplateCategory::frame;
            t.sortOrder = -2;
        }));
        // Both names begin like the searched ones and the deleted one is popular too, so a list
        // that ignored either flag would show an extra name below.
        const EngravingTemplate inactive = cachedTemplate(
            u"i"_s, u"Роза старая"_s, [](EngravingTemplate &t) { t.active = false; });
        const EngravingTemplate deleted
            = cachedTemplate(u"d"_s, u"Розочка"_s, [](EngravingTemplate &t) {
                  t.deleted = true;
                  t.popular = true;
              });
        cache(inactive);
        cache(deleted);
        // Written straight to the database, since the datasource takes only an id with a
        // template's JSON. One payload is an array, the other an object without a name; neither
        // may break the lists or be returned as a template.
        runTask(
            m_database->upsertCachedEntity(TemplateLocalDatasource::entityType, u"x"_s, u"[1]"_s));
        runTask(m_database->upsertCachedEntity(
            TemplateLocalDatasource::entityType, u"y"_s, uR"({"id":"y","category":"epitaph"})"_s));

        // The sort orders are -2, 0, 1 and 1. The tie is settled by character code, where "Z"
        // (0x5A) comes before "a" (0x61), so "Zeta" precedes "alpha"; a locale-aware comparison
        // would turn them round.
        QCOMPARE(namesOf(runTask(m_local->getCachedTemplates())),
            u"Розы в рамке,Белые Розы,Zeta,alpha"_s);
        QCOMPARE(namesOf(runTask(m_local->getCachedTemplates(TemplateCategory::epitaph))),
            u"Zeta,alpha"_s);
        // The search ignores case for Cyrillic too: "розы" finds "Розы" at the start of one name
        // and at the end of another. The next check combines an upper-case "РОЗ" with a category,
        // which leaves one of the two.
        QCOMPARE(namesOf(runTask(m_local->getCachedTemplates(std::nullopt, u"розы"_s))),
            u"Розы в рамке,Белые Розы"_s);
        QCOMPARE(namesOf(runTask(m_local->getCachedTemplates(TemplateCategory::flowers, u"РОЗ"_s))),
            u"Белые Розы"_s);
        QCOMPARE(namesOf(runTask(m_local->getCachedPopularTemplates())), u"Белые Розы,Zeta"_s);
        QCOMPARE(runTask(m_local->getCachedTemplate(u"d"_s)), std::optional(deleted));
        QCOMPARE(runTask(m_local->getCachedTemplate(u"i"_s)), std::optional(inactive));
        // A row that cannot be read gives the same answer as a row that does not exist: no value,
        // and no exception.
        for (const QString &id : { u"x"_s, u"y"_s, u"none"_s })
            QCOMPARE(runTask(m_local->getCachedTemplate(id)), std::nullopt);
    }

    // Only a server that could not be reached or serve hands a read to the cache; a refusal
    // reaches the caller; a 404 drops the cached row unless a queued change names it.
    void readFallbackByFailure_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("cachedAs"); // "", "row" or "queued"
        QTest::addColumn<QString>("listOutcome");
        QTest::addColumn<QString>("oneOutcome");
        QTest::addColumn<bool>("stillCached");

        const FakeReply failed = FakeReply::json(Json::object(), 503);
        QTest::newRow("server failed") << failed << u"row"_s << u"Cached"_s << u"Cached"_s << true;
        // With nothing to fall back on the two kinds of read differ: the lists come back empty
        // without an error, while the single read passes the server's 503 on to the caller.
        QTest::newRow("server failed, nothing cached")
            << failed << u""_s << u""_s << u"BackendApiException 503"_s << false;
        // The reply is a success, but it is no list and, as a template, lacks required keys. Both
        // are handled like a failed server, so the cached row is used.
        QTest::newRow("unreadable answer") << FakeReply::json(Json { { "id", "t1" } }) << u"row"_s
                                           << u"Cached"_s << u"Cached"_s << true;
        QTest::newRow("forbidden")
            << FakeReply::json(Json::object(), 403) << u"row"_s << u"BackendApiException 403"_s
            << u"BackendApiException 403"_s << true;
        QTest::newRow("other refusal")
            << FakeReply::json(Json::object(), 422) << u"row"_s << u"BackendApiException 422"_s
            << u"BackendApiException 422"_s << true;
        QTest::newRow("gone") << FakeReply::json(Json::object(), 404) << u"row"_s
                              << u"BackendApiException 404"_s << u"BackendApiException 404"_s
                              << false;
        // The list still reports the 404, but the single read returns the cached copy: the queued
        // change has yet to be sent, and dropping the row would lose the user's edit from view.
        QTest::newRow("gone, change queued") << FakeReply::json(Json::object(), 404) << u"queued"_s
                                             << u"BackendApiException 404"_s << u"Cached"_s << true;
    }

    void readFallbackByFailure()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, cachedAs);
        QFETCH(QString, listOutcome);
        QFETCH(QString, oneOutcome);
        QFETCH(bool, stillCached);
        const EngravingTemplate cached
            = cachedTemplate(u"t1"_s, u"Cached"_s, [](EngravingTemplate &t) { t.popular = true; });
        // Queueing an update also stores the given template as the cached copy, so this branch
        // needs no separate cache() call. The change itself is empty, because only the presence of
        // a queue row naming the id matters here.
        if (cachedAs == u"queued"_s)
            runTask(m_local->enqueueUpdateTemplate(
                m_local->wipeGuard(), cached.id, Json::object(), cached.toJson()));
        else if (cachedAs == u"row"_s)
            cache(cached);
        // The pattern also answers the "popular" request, so all three reads below get the same
        // reply.
        m_backend->on(u"GET"_s, anyTemplatePath, reply);
        m_backend->on(u"GET"_s, "/api/engraving/templates", reply);
        const auto repo = repository(true);

        // Folds the value and the failure into one string for the table. An empty list and a call
        // without result both read as "", which is what the row with nothing cached expects of the
        // lists.
        const auto outcomeOf = [](const std::function<QString()> &read) {
            QString value;
            const QString failure = failureOfCall([&] { value = read(); });
            return failure.isEmpty() ? value : failure;
        };
        QCOMPARE(outcomeOf([&] { return namesOf(runTask(repo->getTemplates())); }), listOutcome);
        QCOMPARE(
            outcomeOf([&] { return namesOf(runTask(repo->getPopularTemplates())); }), listOutcome);
        QCOMPARE(outcomeOf([&] { return runTask(repo->getTemplate(cached.id)).name; }), oneOutcome);
        // Checked after the reads, as a 404 among them is what may drop the row.
        QCOMPARE(runTask(m_local->getCachedTemplate(cached.id)).has_value(), stillCached);
    }

    // Every template read is written through; an online write leaves the cache to the next
    // read, except a delete, which drops the row.
    void onlineReadsWriteThroughAndDeleteDrops()
    {
        const auto repo = repository(true);
        m_backend->on(u"GET"_s, "/api/engraving/templates",
            FakeReply::json(Json::array({ serverTemplate(u"s1"_s, u"Один"_s) })));
        m_backend->on(u"GET"_s, "/api/engraving/templates/popular",
            FakeReply::json(Json::array(
                { serverTemplate(u"s2"_s, u"Два"_s, [](Json &j) { j["popular"] = true; }) })));
        m_backend->on(
            u"PUT"_s, anyTemplatePath, FakeReply::json(serverTemplate(u"s1"_s, u"Новое"_s)));
        m_backend->on(u"DELETE"_s, anyTemplatePath, FakeReply::empty(204));

        const QList<EngravingTemplate> read = runTask(repo->getTemplates());
        // Read from the file, so the template must have been stored by the time the read's task
        // has finished, and in its own JSON form.
        QCOMPARE(readCachedJson(m_path, TemplateLocalDatasource::entityType, u"s1"_s),
            std::optional(read.constFirst().toJson()));
        runTask(repo->getPopularTemplates());
        // The two reads add to each other instead of replacing the cache. Both templates have sort
        // order 1, so the name decides and "Два" comes before "Один".
        QCOMPARE(namesOf(runTask(m_local->getCachedTemplates())), u"Два,Один"_s);

        // The caller gets the server's answer with the new name, while the cached row keeps the
        // old one until a later read replaces it.
        QCOMPARE(
            runTask(repo->updateTemplate(u"s1"_s, Json { { "name", "Новое" } })).name, u"Новое"_s);
        QCOMPARE(runTask(m_local->getCachedTemplate(u"s1"_s))->name, u"Один"_s);
        runTask(repo->deleteTemplate(u"s1"_s));
        QCOMPARE(runTask(m_local->getCachedTemplate(u"s1"_s)), std::nullopt);
        // Writes made online go straight to the server and must leave nothing in the queue, or the
        // next sync would send them a second time.
        QCOMPARE(runTask(m_database->getPendingOperations()).size(), 0);
    }

    // Offline, each change is one queue row with the cached copy that shows it, read back from
    // the file; a record that is not cached is refused and nothing is queued.
    void offlineChangesReadBackFromTheFile()
    {
        // No route is registered in this test; the request count at the end confirms that the
        // offline repository never turned to the server.
        const auto repo = repository(false);
        const CreateEngravingTemplateDto dto { .category = TemplateCategory::epitaph,
            .name = u"Вечная память"_s,
            .text = u"Вечная память"_s,
            .tags = { u"классика"_s },
            .popular = true,
            .sortOrder = 5 };
        const EngravingTemplate created = runTask(repo->createTemplate(dto));
        QVERIFY(isUuid(created.id));
        QCOMPARE(created.createdAt, m_clock->now());
        QCOMPARE(created.updatedAt, created.createdAt);
        QCOMPARE(readCachedJson(m_path, TemplateLocalDatasource::entityType, created.id),
            std::optional(created.toJson()));
        QCOMPARE(runTask(repo->getTemplate(created.id)), created);

        // Moves the clock so that the update's time differs from the creation's. Without it, an
        // updatedAt left unchanged would go unnoticed.
        m_clock->advance(std::chrono::minutes(5));
        const EngravingTemplate updated = runTask(repo->updateTemplate(created.id,
            Json { { "name", "Светлая память" }, { "category", "frame" }, { "text", nullptr } }));
        // Starts from the created template, so the comparison also proves that tags, sort order,
        // popular and createdAt survive a partial update. The null for text removes the value.
        EngravingTemplate expected = created;
        expected.name = u"Светлая память"_s;
        expected.category = TemplateCategory::frame;
        expected.text.reset();
        expected.updatedAt = m_clock->now();
        QCOMPARE(updated, expected);
        QCOMPARE(readCachedJson(m_path, TemplateLocalDatasource::entityType, created.id),
            std::optional(expected.toJson()));
        // The filters work on the edited copy: the category is now frame, and "свет" matches the
        // start of "Светлая память" regardless of case.
        QCOMPARE(runTask(repo->getTemplates(TemplateCategory::frame, u"свет"_s)),
            QList<EngravingTemplate> { expected });
        QCOMPARE(runTask(repo->getPopularTemplates()), QList<EngravingTemplate> { expected });

        // The update needs a cached copy to apply its changes to, so an unknown id is refused. The
        // queue comparison below has no row for "missing", which shows that the refusal came
        // before anything was queued.
        QCOMPARE(
            failureOfCall([&] { runTask(repo->updateTemplate(u"missing"_s, Json::object())); }),
            u"StateError Cached template missing for offline update: missing"_s);
        QCOMPARE(failureOfCall([&] { runTask(repo->getTemplate(u"missing"_s)); }),
            u"StateError Template missing not found in cache"_s);

        // A template known from the server, unlike the one made above. Deleting it offline removes
        // the cached row at once and leaves the request to the queue.
        const EngravingTemplate other = cachedTemplate(u"s9"_s, u"Сервер"_s);
        cache(other);
        runTask(repo->deleteTemplate(other.id));
        QCOMPARE(
            readCachedJson(m_path, TemplateLocalDatasource::entityType, other.id), std::nullopt);

        const QList<QueueFileRow> rows = readQueueRows(m_path);
        QStringList seen;
        for (const QueueFileRow &row : rows)
            seen << row.operation + u' ' + row.entityType + u' ' + row.entityId + u' '
                    + row.payload.value_or(u"-"_s);
        // The edit is not merged into the creation: the CREATE row keeps the DTO as first given
        // and the UPDATE row holds just the changed keys. The order matters, as the replay has to
        // create a template before changing it. The deletion has no payload, shown as "-".
        QCOMPARE(seen,
            (QStringList {
                u"CREATE engraving_template "_s + created.id + u' ' + jsonDumpString(dto.toJson()),
                u"UPDATE engraving_template "_s + created.id
                    + uR"( {"name":"Светлая память","category":"frame","text":null})"_s,
                u"DELETE engraving_template s9 -"_s }));
        // Checks that the queued text decodes back to an equal DTO. The comparison above has to
        // come first, since it proves that the first row exists and has a payload.
        QCOMPARE(CreateEngravingTemplateDto::fromJson(jsonParse(rows[0].payload->toUtf8())), dto);
        QCOMPARE(m_backend->requestCount(), 0);
    }

    void writesAfterAWipeAreDropped()
    {
        // The guard is taken before the wipe and is therefore out of date at both writes. This is
        // the case of work begun before clearAll() and finished after it, which must not put old
        // data back into the emptied store.
        const WipeGuard guard = m_local->wipeGuard();
        runTask(m_database->clearAll());
        const EngravingTemplate engraving = cachedTemplate(u"t1"_s, u"Роза"_s);
        QVERIFY_THROWS_EXCEPTION(
            StoreWiped, runTask(m_local->cacheTemplate(guard, engraving.id, engraving.toJson())));
        QVERIFY_THROWS_EXCEPTION(
            StoreWiped, runTask(m_local->enqueueDeleteTemplate(guard, engraving.id)));
        QCOMPARE(readQueueRows(m_path).size(), 0);
    }

    // Made and edited offline, the template reaches the server once under the server's id, with
    // the edit's whitelisted keys; the cache then holds it under that id only.
    void offlineTemplateReplayedUnderServerId()
    {
        TemplateServer server(*m_backend);
        const auto repo = repository(false);
        const EngravingTemplate created = runTask(repo->createTemplate(
            { .category = TemplateCategory::cross, .name = u"Крест"_s, .sortOrder = 2 }));
        // "note" is no field the server accepts on update. It may be in the offline change, but
        // must be missing from the PUT below.
        runTask(repo->updateTemplate(created.id,
            Json { { "name", "Крест резной" }, { "popular", true }, { "note", "для себя" } }));

        // The queue holds two rows, both under the local id. The first is answered with "srv-1",
        // and the second has to go to that id, since the server has never heard of the local one.
        // The GET that follows fetches the final state and is not counted, so synced is 2.
        const SyncResult result = runTask(syncService()->syncQueue());
        QCOMPARE(result.errors, (QMap<QString, QString>()));
        QCOMPARE(result.synced, 2);
        QCOMPARE(requestLines(m_backend->requests()), uR"(
POST /api/engraving/templates {"category":"cross","name":"Крест","text":null,"imageUrl":null,"tags":[],"popular":false,"sortOrder":2,"active":true} [key]
PUT /api/engraving/templates/srv-1 {"name":"Крест резной","popular":true}
GET /api/engraving/templates/srv-1)"_s.trimmed());

        const Json onServer = *server.find("srv-1");
        QCOMPARE(onServer["name"], Json("Крест резной"));
        QCOMPARE(onServer["popular"], Json(true));
        QCOMPARE(runTask(m_database->getPendingOperations()).size(), 0);
        // The row under the local id must be gone, otherwise the lists would show the same
        // template twice, once for each id.
        QCOMPARE(
            readCachedJson(m_path, TemplateLocalDatasource::entityType, created.id), std::nullopt);
        const EngravingTemplate stored = EngravingTemplate::fromJson(
            *readCachedJson(m_path, TemplateLocalDatasource::entityType, u"srv-1"_s));
        QCOMPARE(stored.name, u"Крест резной"_s);
        QVERIFY(stored.category == TemplateCategory::cross);
    }

    // The feed's records are cached in the template's own form with its defaults; a record
    // that does not read is left out.
    void templatesFeedPulled()
    {
        TemplateServer server(*m_backend);
        // The record takes the template's form on its way in: 2.9 becomes 2, tags becomes an empty
        // list, active becomes true, and deleted, which the server never sent, is added as false.
        server.put(serverTemplate(u"f1"_s, u"Цветы"_s, [](Json &j) {
            j["category"] = "flowers";
            j["sortOrder"] = 2.9;
            j.erase("tags");
            j.erase("active");
            j["imageUrl"] = "https://img/f1.png";
        }));
        server.put(serverTemplate(u"f2"_s, u"Икона"_s, [](Json &j) { j["category"] = "icon"; }));

        // The unreadable "icon" record is not reported as an error. It is left out without
        // stopping the pull, and f1 from the same page is still stored.
        const SyncResult result = runTask(syncService()->syncCache());
        QCOMPARE(result.errors, (QMap<QString, QString>()));
        QCOMPARE(readCachedJson(m_path, TemplateLocalDatasource::entityType, u"f1"_s),
            std::optional(Json { { "id", "f1" }, { "category", "flowers" }, { "name", "Цветы" },
                { "text", "Помним, любим, скорбим" }, { "imageUrl", "https://img/f1.png" },
                { "tags", Json::array() }, { "popular", false }, { "sortOrder", 2 },
                { "active", true }, { "deleted", false }, { "createdAt", serverTime },
                { "updatedAt", serverTime } }));
        QCOMPARE(
            readCachedJson(m_path, TemplateLocalDatasource::entityType, u"f2"_s), std::nullopt);
    }

    // The providers: the repository follows connectivity; the list follows the filters; the
    // organisation flag stops every read before the server is asked.
    void providersWireTheRepository()
    {
        m_backend->on(u"GET"_s, "/api/engraving/templates",
            FakeReply::json(Json::array({ serverTemplate(u"s1"_s, u"Один"_s) })));
        for (const bool online : { true, false }) {
            ProviderContainer container(
                { clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                    backendApiClientProvider.overrideWithValue(m_client),
                    appDatabaseProvider.overrideWithValue(m_database),
                    isOnlineProvider.overrideWithValue(online) });
            // The cast gives access to isOffline() and at the same time checks which
            // implementation the provider creates. QVERIFY stops the test before a null pointer
            // would be used.
            const auto repo = std::dynamic_pointer_cast<TemplateRepositoryImpl>(
                container.read(templateRepositoryProvider));
            QVERIFY(repo);
            QCOMPARE(repo->isOffline(), !online);
        }

        ProviderContainer container(
            { clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                backendApiClientProvider.overrideWithValue(m_client),
                appDatabaseProvider.overrideWithValue(m_database),
                isOnlineProvider.overrideWithValue(true) });
        // The subscription is held until the test ends, so the filters have a listener from before
        // they are set until the list has been read.
        ProviderSubscription filters = container.listen(
            templateFiltersProvider, [](const TemplateFilters &) {}, true);
        const auto notifier = container.read(templateFiltersProvider.notifier());
        notifier->setCategory(TemplateCategory::ornament);
        notifier->setSearch(u"лист"_s);
        // Both filters are set before the list is read, and the last request must carry both of
        // them. The answer is the same whatever the filters, so the proof lies in the query and
        // not in the name.
        QCOMPARE(namesOf(runTask(container.read(templatesProvider.future()))), u"Один"_s);
        QCOMPARE(m_backend->requests().constLast().rawQuery.isEmpty(), false);
        QCOMPARE(m_backend->requests().constLast().queryValue(u"category"_s),
            std::optional(u"ornament"_s));
        QCOMPARE(
            m_backend->requests().constLast().queryValue(u"search"_s), std::optional(u"лист"_s));

        // The count is taken before the container with the flag is used. That container is online
        // and has a working client, so only the flag can keep its reads from reaching the server.
        const int sent = m_backend->requestCount();
        ProviderContainer missing(
            { clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                backendApiClientProvider.overrideWithValue(m_client),
                appDatabaseProvider.overrideWithValue(m_database),
                isOnlineProvider.overrideWithValue(true),
                templatesTenantMissingProvider.overrideWithValue(true) });
        // The message meant for the user, which failureOfCall takes from the exception's own text.
        // The list, the popular list and the single template must all give the same one.
        const QString refusal
            = u"Шаблоны недоступны: организация не выбрана. Выйдите и войдите заново."_s;
        QCOMPARE(
            failureOfCall([&] { runTask(missing.read(templatesProvider.future())); }), refusal);
        QCOMPARE(failureOfCall([&] { runTask(missing.read(popularTemplatesProvider.future())); }),
            refusal);
        QCOMPARE(failureOfCall([&] { runTask(missing.read(templateProvider(u"s1"_s).future())); }),
            refusal);
        QCOMPARE(m_backend->requestCount(), sent);
    }
};

// Supplies main() for a test that needs no GUI. The class is declared in a .cpp file with
// Q_OBJECT, so its generated .moc has to be included after it, as the last line does.
LAPIDOR_TEST_GUILESS_MAIN(TestTemplatesData)
} // namespace tst_templates_data

#include "tst_templates_data.moc"
