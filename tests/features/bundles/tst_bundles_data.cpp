/*
 * Checks how catalogue bundles and engraving templates are decoded, encoded, compared, printed and
 * filtered, and how bundles travel between the backend, the local cache and the offline queue.
 * Rows start from one complete record and change a single thing, so a failing row names the rule
 * that broke. The network tests either script fixed replies or run BundleServer, a small stateful
 * backend, and then compare the recorded requests as text. The offline tests write through a
 * repository built as offline, replay the queue with a sync service and look at the server's
 * state, the queue and the cache. The fixture opens a new backend, database and clock before every
 * test function or data row, and routes must be registered before the call that uses them.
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
#include "features/bundles/data/bundle_backend_datasource.h"
#include "features/bundles/data/bundle_local_datasource.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/bundles/data/bundle_repository_impl.h"
#include "features/bundles/data/bundle_sync_handler.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/domain/template_records.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/qtest_json.h"
#include "support/run_task.h"

#include <QtTest>

#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

// These declarations specialise a Qt template, so they have to stand at global scope and ahead of
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(lapidor::BundleLineItem)
Q_DECLARE_METATYPE(lapidor::EngravingTemplate)
Q_DECLARE_METATYPE(lapidor::CreateCatalogBundleDto)
Q_DECLARE_METATYPE(lapidor::LineFailureCleanup)

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_bundles_data {

namespace {

using Tweak = std::function<void(Json &)>;

// Both moments are in UTC, so they are written with a trailing Z, and they equal the dates that
// serverBundle sends as text.
const DateTime created = DateTime::utc(2026, 3, 1, 9, 30);
const DateTime updated = DateTime::utc(2026, 3, 2, 18);

// Builds a product line whose name follows from its id: "p1" is named "Плита p1". Leaving the
// discount out gives a line without one, which is not equal to a line with a discount of 0.
BundleLineItem line(const QString &id, qint64 quantity, double unitPrice,
    std::optional<double> discount = std::nullopt)
{
    return { .itemId = id,
        .itemType = u"product"_s,
        .itemName = u"Плита "_s + id,
        .quantity = quantity,
        .unitPrice = unitPrice,
        .discount = discount };
}

// The complete record that decoding, encoding and equality rows start from. Every optional field
// holds a value, so a row that removes or nulls a key shows a visible difference.
CatalogBundle fullBundle()
{
    // The prices agree with each other: 2 * 100 + 1 * 50.5 = 250.5, and 5 percent off gives
    // 237.975. The first line's own discount of 10 is not part of that total.
    return { .id = u"b1"_s,
        .code = u"BND_001"_s,
        .name = u"Памятник с установкой"_s,
        .description = u"Гранит"_s,
        .items = { line(u"p1"_s, 2, 100.0, 10.0), line(u"s1"_s, 1, 50.5) },
        .totalPrice = 250.5,
        .discountPercent = 5.0,
        .discountedPrice = 237.975,
        .images = { u"https://img/1.jpg"_s },
        .tags = { u"хит"_s, u"гранит"_s },
        .active = true,
        .deleted = false,
        .createdAt = created,
        .updatedAt = updated };
}

// The flags and the sort order are the opposite of the decoding defaults (popular true, order 4,
// inactive, deleted), so the row that erases those keys proves that the defaults are applied.
EngravingTemplate fullTemplate()
{
    return { .id = u"t1"_s,
        .category = TemplateCategory::flowers,
        .name = u"Розы"_s,
        .text = u"Помним"_s,
        .imageUrl = u"https://img/roses.png"_s,
        .tags = { u"розы"_s },
        .popular = true,
        .sortOrder = 4,
        .active = false,
        .deleted = true,
        .createdAt = created,
        .updatedAt = updated };
}

// Encodes fullBundle and lets the tweak damage the result, which makes each decoding row differ
// from valid input in one respect.
Json bundleJson(const Tweak &tweak = {})
{
    Json json = fullBundle().toJson();
    // An empty std::function throws when called, so the optional tweak is tested first. lineJson
    // and templateJson skip this test and need a real tweak.
    if (tweak)
        tweak(json);
    return json;
}

// Starts from the line with quantity 2, price 100 and discount 10, the same values as the base
// line in lineDecoding_data.
Json lineJson(const Tweak &tweak)
{
    Json json = line(u"p1"_s, 2, 100.0, 10.0).toJson();
    tweak(json);
    return json;
}

// Starts from fullTemplate. The tweak is called without a test, so it must not be empty.
Json templateJson(const Tweak &tweak)
{
    Json json = fullTemplate().toJson();
    tweak(json);
    return json;
}

// Returns the keys in the order the object iterates them. The tests compare this with a written,
// not alphabetical order, so it counts on Json keeping the order of insertion.
QStringList keysOf(const Json &json)
{
    QStringList keys;
    // The loop uses iterators because the key is read from the iterator, while a range-for would
    // yield the values alone.
    for (auto it = json.begin(); it != json.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The failure of a decoding as "Kind", or "" when it succeeded.
QString failureOf(const std::function<void()> &decode)
{
    // Only the two expected kinds are turned into text. An exception of another type passes
    // through and fails the test instead of being mistaken for a decoding failure.
    try {
        decode();
    } catch (const TypeError &) {
        return u"TypeError"_s;
    } catch (const FormatException &) {
        return u"FormatException"_s;
    }
    // A null string compares equal to the QString() that the succeeding rows put in their failure
    // column.
    return {};
}

const QString token = u"access-1"_s;

// A session the test moves to another user, role or organisation.
class SwitchableAuth final : public FixedAuth
{
public:
    using FixedAuth::FixedAuth;
    // Opens the base class's setState to the test, so a session can change while a provider
    // container is already watching it.
    void switchTo(AuthState state) { setState(std::move(state)); }
};
// The id part accepts one path segment without a slash. Tests with canned replies use these
// patterns when the id itself does not matter.
const QRegularExpression anyBundlePath(u"/api/catalog/bundles/[^/]+"_s);
const QRegularExpression anyLinesPath(u"/api/catalog/bundles/[^/]+/items"_s);

// Builds a line in the server's form, which differs from BundleLineItem: a reference, a quantity
// and the nested catalogue item. The quantity is raw Json, so rows can send text, fractions or
// null.
Json serverLine(const QString &itemId, Json qty, Json item)
{
    Json line { { "catalogItemId", toJson(itemId) }, { "qty", std::move(qty) } };
    // A null item leaves the key out altogether, which stands for a line whose catalogue entry the
    // server did not include.
    if (!item.is_null())
        line["catalogItem"] = std::move(item);
    return line;
}

// Builds a bundle in the server's form. It carries no totalPrice and no discountedPrice, since
// fromBackend works those out from the lines and the discount.
Json serverBundle(const QString &id, const QString &name, const Tweak &tweak = {})
{
    Json json { { "id", toJson(id) }, { "code", "C-" + id.toStdString() }, { "name", toJson(name) },
        { "description", nullptr }, { "discountPercent", nullptr }, { "images", Json::array() },
        { "tags", Json::array() }, { "active", true }, { "createdAt", "2026-03-01T09:30:00.000Z" },
        { "updatedAt", "2026-03-02T18:00:00.000Z" }, { "items", Json::array() } };
    // The tweak runs after the defaults are in place, so it can overwrite or erase any of them.
    if (tweak)
        tweak(json);
    return json;
}

// Joins the parameters in the order recorded, so an expected request line also pins the order in
// which the client writes them.
QString queryOf(const RecordedRequest &request)
{
    QStringList pairs;
    for (const auto &[key, value] : request.query)
        pairs += key + u'=' + value;
    return pairs.join(u'&');
}

// "POST /api/catalog/bundles {body} [key]" per request, one a line.
QString requestLines(const QList<RecordedRequest> &requests)
{
    QStringList lines;
    for (const RecordedRequest &request : requests) {
        QString line = request.method + u' ' + request.path;
        // The query, the body and the key are added only when present. A GET without parameters
        // becomes just "GET /api/catalog/bundles/srv-1", so an unexpected body or key shows up as
        // a difference.
        if (!request.rawQuery.isEmpty())
            line += u'?' + queryOf(request);
        if (!request.body.isEmpty())
            line += u' ' + QString::fromUtf8(request.body);
        // The key in brackets lets one text comparison prove both what was sent and under which
        // idempotency key, for example "[k1/items/0]" for the first line.
        if (request.hasHeader("Idempotency-Key"))
            line += u" ["_s + QString::fromUtf8(request.header("Idempotency-Key")) + u']';
        lines += line;
    }
    return lines.join(u'\n');
}

// Reduces a list to its names in list order, so one comparison covers filtering and sorting
// together.
QString namesOf(const QList<CatalogBundle> &bundles)
{
    QStringList names;
    for (const CatalogBundle &bundle : bundles)
        names += bundle.name;
    return names.join(u',');
}

// The form's figures count the discount on the first line: 180 + 50 + 30 = 260, and 10 percent off
// gives 234. The line posts carry no line discount, so the server's version of the same bundle
// comes to 280 instead, and the tests can tell whose figures were used.
CreateCatalogBundleDto threeLineDto()
{
    return { .code = u"BND_9"_s,
        .name = u"Набор"_s,
        .items = { line(u"p1"_s, 2, 100.0, 10.0), line(u"p2"_s, 1, 50.0),
            BundleLineItem { .itemId = u"s1"_s,
                .itemType = u"service"_s,
                .itemName = u"Установка"_s,
                .quantity = 1,
                .unitPrice = 30.0 } },
        .totalPrice = 260.0,
        .discountPercent = 10.0,
        .discountedPrice = 234.0,
        .tags = { u"хит"_s } };
}

// The server stamps creations and its feed cursor with this one moment, so bundles read back can
// be compared whole, dates included.
const char *serverTime = "2026-05-04T08:00:00.000Z";

// The bundle routes of the backend with their state: ids of its own, creations and line posts
// answered once per Idempotency-Key, PUT storing only the keys it takes, DELETE deactivating,
// lines only for catalogue items it knows (another is 422), and the change feed. An answer
// can be lost once: the server does the work, the client sees a 503.
class BundleServer
{
public:
    // Registers the routes on the given backend. The handlers keep a pointer to this object, so it
    // has to exist before the first request and outlive the last one.
    explicit BundleServer(FakeBackend &backend)
    {
        // The first capture is the bundle id, which the handlers read with captures.at(0). The
        // item route has its own pattern with the same capture.
        const QRegularExpression one(u"/api/catalog/bundles/([^/]+)"_s);
        const QRegularExpression lines(u"/api/catalog/bundles/([^/]+)/items"_s);
        // Each handler does its whole work under the lock, so a request and a test reading
        // bundles() never see a half-made change.
        backend.on(u"POST"_s, "/api/catalog/bundles", [this](const RecordedRequest &request) {
            return locked([&] { return create(request); });
        });
        backend.on(u"POST"_s, lines, [this](const RecordedRequest &request) {
            return locked([&] { return addLine(request); });
        });
        backend.on(u"GET"_s, one, [this](const RecordedRequest &request) {
            return locked([&] { return read(request.captures.at(0).toStdString()); });
        });
        // The PUT body is parsed inside the lock and handed on as it came; store decides which of
        // its keys count.
        backend.on(u"PUT"_s, one, [this](const RecordedRequest &request) {
            return locked(
                [&] { return change(request.captures.at(0).toStdString(), request.json()); });
        });
        backend.on(u"DELETE"_s, one, [this](const RecordedRequest &request) {
            return locked([&] { return deactivate(request.captures.at(0).toStdString()); });
        });
        backend.on(u"GET"_s, "/api/catalog/sync/bundles",
            [this](const RecordedRequest &) { return locked([&] { return feed(); }); });
    }

    // The answer to the request is lost once: "bundle" the creation's, else the line post
    // whose key ends so.
    void loseAnswerTo(const QString &which)
    {
        // Arms a single loss; answer clears it again. "/items/1" picks the second line's post,
        // whose key is the creation's key followed by that ending.
        const std::lock_guard lock(m_mutex);
        m_loseAnswerTo = which;
    }
    // Plants a bundle without a request, replacing one with the same id. The object must carry a
    // text "id", otherwise at or get throws.
    void put(const Json &bundle)
    {
        const std::lock_guard lock(m_mutex);
        m_bundles[bundle.at("id").get<std::string>()] = bundle;
    }
    // Adds an id to the feed's removals only. It does not take a bundle out of m_bundles, so an id
    // given to both would appear twice in the feed.
    void putRemoved(const std::string &id)
    {
        const std::lock_guard lock(m_mutex);
        m_removed.push_back(id);
    }
    // Returns a copy taken under the lock, so a test can examine it while the server goes on
    // answering.
    std::map<std::string, Json> bundles() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bundles;
    }

private:
    // The one place where handlers take the lock. The mutex is not recursive, so the functions
    // called inside must not take it again or call put, bundles or loseAnswerTo.
    template <class F> FakeReply locked(F reply)
    {
        const std::lock_guard lock(m_mutex);
        return reply();
    }

    // Handlers call this last, after the state has changed. That order makes a lost answer differ
    // from a failed request: the work stays done and only the reply is replaced.
    FakeReply answer(const QString &key, FakeReply reply)
    {
        // Line keys contain "/items/" and creation keys do not, so the key alone tells the two
        // kinds of post apart.
        const bool isBundle = !key.contains(u"/items/"_s);
        // The empty test is needed because every string ends with an empty one; without it each
        // line post would be answered with 503 when no loss is armed.
        if (m_loseAnswerTo == u"bundle"_s
                ? isBundle
                : !m_loseAnswerTo.isEmpty() && key.endsWith(m_loseAnswerTo)) {
            // Forgetting the request before replying lets the repeated post through.
            m_loseAnswerTo.clear();
            // 503 is the temporary kind of failure, which leaves the change in the queue for
            // another replay, while a 422 rejects it.
            return FakeReply::empty(503);
        }
        return reply;
    }

    // Creates a bundle once per key. Ids count up from srv-1, so tests can name the first bundle
    // in their expected requests.
    FakeReply create(const RecordedRequest &request)
    {
        const QString key = QString::fromUtf8(request.header("Idempotency-Key"));
        // The key is compulsory here, so a client that stops sending it fails at its first
        // creation.
        if (key.isEmpty())
            return FakeReply::json(Json { { "message", "Idempotency-Key required" } }, 400);
        // A known key makes nothing new and returns the bundle as it stands now, including lines
        // added since the first creation.
        if (const auto seen = m_bundleByKey.find(key); seen != m_bundleByKey.end())
            return answer(key, FakeReply::json(m_bundles.at(seen->second), 201));
        const std::string id = "srv-" + std::to_string(++m_lastId);
        // A full set of defaults comes first because store copies just the keys the body contains.
        // A creation without a description therefore reads back as null.
        Json bundle { { "id", id }, { "code", "" }, { "name", "" }, { "description", nullptr },
            { "active", true }, { "discountPercent", nullptr }, { "images", Json::array() },
            { "tags", Json::array() }, { "createdAt", serverTime }, { "updatedAt", serverTime },
            { "items", Json::array() } };
        store(bundle, request.json());
        // Bundle and key are both recorded before answer may drop the reply. If the key were
        // missing, the repeat would make srv-2.
        m_bundles[id] = bundle;
        m_bundleByKey[key] = id;
        return answer(key, FakeReply::json(bundle, 201));
    }

    // Adds one line to a stored bundle. The checks run in order: unknown bundle 404, known key 201
    // without a second line, unknown item 422.
    FakeReply addLine(const RecordedRequest &request)
    {
        const QString key = QString::fromUtf8(request.header("Idempotency-Key"));
        const auto bundle = m_bundles.find(request.captures.at(0).toStdString());
        if (bundle == m_bundles.end())
            return notFound();
        // This comes before the catalogue lookup and the push, so a repeated post is acknowledged
        // without adding the line twice.
        if (m_lineKeys.contains(key))
            return answer(key, FakeReply::json(Json::object(), 201));
        const Json body = request.json();
        // A body without catalogItemId falls back to an empty id, which is not in the catalogue,
        // and so ends in the same 422.
        const auto item = catalogue().find(body.value("catalogItemId", ""));
        if (item == catalogue().end())
            return FakeReply::json(Json { { "message", "Unknown catalog item" } }, 422);
        // The catalogue entry is stored with the line, so a later read carries the name, group and
        // price from which the client builds its line and total.
        bundle->second["items"].push_back(Json { { "catalogItemId", item->first },
            { "qty", body.at("qty") }, { "catalogItem", item->second } });
        // The key is recorded only once the line is stored. A refused post leaves no key behind,
        // so repeating it is refused again instead of being acknowledged.
        m_lineKeys.insert(key);
        return answer(key, FakeReply::json(Json::object(), 201));
    }

    // Reads the stored bundle whatever its active flag, so a deactivated one is still returned and
    // not a 404.
    FakeReply read(const std::string &id) const
    {
        const auto it = m_bundles.find(id);
        return it == m_bundles.end() ? notFound() : FakeReply::json(it->second);
    }

    // Replies with the whole bundle after the change. Lines and dates stay as they were, since
    // store does not copy them.
    FakeReply change(const std::string &id, const Json &body)
    {
        const auto it = m_bundles.find(id);
        if (it == m_bundles.end())
            return notFound();
        store(it->second, body);
        return FakeReply::json(it->second);
    }

    // Deletion only clears the flag. The row stays in m_bundles, which is why a test for a removed
    // bundle expects one inactive entry and not an empty map.
    FakeReply deactivate(const std::string &id)
    {
        const auto it = m_bundles.find(id);
        if (it == m_bundles.end())
            return notFound();
        it->second["active"] = false;
        return FakeReply::empty(204);
    }

    // Puts everything on a single page. With hasMore false, one request is enough for a complete
    // pull.
    FakeReply feed() const
    {
        Json items = Json::array();
        for (const auto &[id, bundle] : m_bundles)
            items.push_back(bundle);
        // A removal is just an id with deleted set, without the fields of a bundle, so the reader
        // has to recognise it before trying to decode one.
        for (const std::string &id : m_removed)
            items.push_back(Json { { "id", id }, { "deleted", true } });
        return FakeReply::json(Json { { "items", std::move(items) }, { "hasMore", false },
            { "cursor", { { "id", "last" }, { "updatedAt", serverTime } } } });
    }

    // Copies the accepted keys and silently ignores others, such as lines and prices, as an answer
    // to a client that sends too much.
    static void store(Json &bundle, const Json &body)
    {
        for (const char *key :
            { "code", "name", "description", "active", "discountPercent", "images", "tags" }) {
            // Testing for the key and not for a value keeps the difference between absent, which
            // leaves the field alone, and null, which clears it.
            if (body.contains(key))
                bundle[key] = body.at(key);
        }
    }

    // The catalogue is built on first use and shared. Its prices come as the text "100.00" and as
    // plain numbers, so bundles made here exercise both forms.
    static const std::map<std::string, Json> &catalogue()
    {
        static const std::map<std::string, Json> items {
            { "p1", { { "name", "Плита p1" }, { "group", "product" }, { "basePrice", "100.00" } } },
            { "p2", { { "name", "Плита p2" }, { "group", "product" }, { "basePrice", 50 } } },
            { "s1", { { "name", "Установка" }, { "group", "service" }, { "basePrice", 30 } } },
        };
        return items;
    }

    static FakeReply notFound()
    {
        return FakeReply::json(Json { { "message", "Not found" } }, 404);
    }

    // Mutable, because bundles() is const and still has to lock.
    mutable std::mutex m_mutex;
    std::map<std::string, Json> m_bundles;
    std::vector<std::string> m_removed;
    // Maps a creation's key to the id made for it; the bundle itself is looked up afresh, so a
    // repeat sees its current state.
    std::map<QString, std::string> m_bundleByKey;
    // The keys of line posts that were carried out, for all bundles together; this suffices
    // because each key begins with its creation's key.
    QSet<QString> m_lineKeys;
    // Empty when no answer is to be lost.
    QString m_loseAnswerTo;
    int m_lastId = 0;
};

} // namespace

// The private slots are the tests, and each slot ending in _data supplies the rows of its
// namesake. The class is declared in a source file, so moc's output has to be included at the end
// for the slots to be found.
class TestBundlesData : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private:
    // The online datasource, made anew in init for the tests that call it directly. Repository
    // tests build their own, because they also need a cache.
    std::unique_ptr<BundleBackendDatasource> m_remote;

    // The service with the registered bundle handler and no other, so a pull asks for bundles
    // only.
    std::shared_ptr<SyncService> syncService() const
    {
        // Takes the single bundle handler out of the default set, so recorded requests contain
        // nothing from other entities.
        auto handlers = std::make_shared<SyncHandlers>();
        handlers->entities.insert(BundleLocalDatasource::entityType,
            *defaultSyncHandlers()->entity(BundleLocalDatasource::entityType));
        // Every call makes a new service on the same database. Work left in the queue by one
        // service is therefore found by the next, which the repeated replay test depends on.
        return std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client, handlers);
    }

    // The false marks the repository as offline: its writes go to the queue and the cache and send
    // no request. The caller passes the cache in, so it can examine it afterwards.
    std::shared_ptr<BundleRepositoryImpl> offlineRepository(
        const std::shared_ptr<BundleLocalDatasource> &local) const
    {
        return std::make_shared<BundleRepositoryImpl>(
            std::make_shared<BundleBackendDatasource>(m_client, m_clock), local, false, m_clock);
    }

    // The bundle of threeLineDto as the server reads it back, with the server's lines.
    static CatalogBundle threeLinesOnServer(const QString &id)
    {
        // The line discounts are gone because they were not posted, so the total is 200 + 50 + 30
        // = 280 and not the form's 260. The discounted price is written as a calculation because a
        // literal could differ from the computed double in its last bits.
        const DateTime at = DateTime::parse(QString::fromLatin1(serverTime));
        return { .id = id,
            .code = u"BND_9"_s,
            .name = u"Набор"_s,
            .items = { { u"p1"_s, u"product"_s, u"Плита p1"_s, 2, 100.0, std::nullopt },
                { u"p2"_s, u"product"_s, u"Плита p2"_s, 1, 50.0, std::nullopt },
                { u"s1"_s, u"service"_s, u"Установка"_s, 1, 30.0, std::nullopt } },
            .totalPrice = 280.0,
            .discountPercent = 10.0,
            .discountedPrice = 280.0 * (1 - 10.0 / 100),
            .tags = { u"хит"_s },
            .createdAt = at,
            .updatedAt = at };
    }

    // Names a failure together with its detail, such as "BackendApiException 503" or the text of a
    // StateError, so rows can tell a refusal from an outage. Other exception types escape and fail
    // the test; an empty result means the call returned.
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
        }
        return {};
    }

private Q_SLOTS:
    // QtTest runs this before each test function and again before each data row, so no row sees
    // the cache, the queue or the routes of the one before. If the fixture fails to open, QVERIFY
    // leaves init and the test body is not run.
    void init()
    {
        QVERIFY(openBackendAndDatabase(token));
        // The clock stands still at this local time, so dates the code fills in itself can be
        // compared exactly. fromBackend_data writes the same moment.
        m_clock->setNow(DateTime::local(2026, 5, 4, 10));
        m_remote = std::make_unique<BundleBackendDatasource>(m_client, m_clock);
    }

    // Runs after each row, also after a failed one, and fails the row when the backend recorded
    // requests that were not expected.
    void cleanup()
    {
        // The backend may be missing when init failed, hence the test.
        if (m_backend)
            QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        // The datasource holds the client, so it is released before the fixture closes the backend
        // and the database.
        m_remote.reset();
        closeBackendAndDatabase();
    }

    // Each row holds the input, the expected kind of failure and the expected line. Failing rows
    // carry an empty line, which is not compared.
    void lineDecoding_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<BundleLineItem>("expected");

        const BundleLineItem base = line(u"p1"_s, 2, 100.0, 10.0);
        // Returns a changed copy, so base stays the same for the rows that follow.
        auto with = [&](auto change) {
            BundleLineItem l = base;
            change(l);
            return l;
        };
        QTest::newRow("no quantity is one")
            << lineJson([](Json &j) { j.erase("quantity"); }) << QString()
            << with([](BundleLineItem &l) { l.quantity = 1; });
        // 2.7 becomes 2, the base line's own quantity, so the expected line needs no change. The
        // server's form is read differently: fromBackend rounds 2.5 up to 3.
        QTest::newRow("fraction truncated")
            << lineJson([](Json &j) { j["quantity"] = 2.7; }) << QString() << base;
        QTest::newRow("integer price is real")
            << lineJson([](Json &j) { j["unitPrice"] = 5; }) << QString()
            << with([](BundleLineItem &l) { l.unitPrice = 5.0; });
        // Null and a missing key both decode to no discount, never to a discount of 0.
        QTest::newRow("null discount is none")
            << lineJson([](Json &j) { j["discount"] = nullptr; }) << QString()
            << with([](BundleLineItem &l) { l.discount.reset(); });
        QTest::newRow("missing discount is none")
            << lineJson([](Json &j) { j.erase("discount"); }) << QString()
            << with([](BundleLineItem &l) { l.discount.reset(); });
        // The id and the unit price have no default, so a line without either is refused.
        QTest::newRow("no itemId")
            << lineJson([](Json &j) { j.erase("itemId"); }) << u"TypeError"_s << BundleLineItem();
        QTest::newRow("no unitPrice") << lineJson([](Json &j) { j.erase("unitPrice"); })
                                      << u"TypeError"_s << BundleLineItem();
        // Text is not read as a number here, although fromBackend does accept a text basePrice.
        QTest::newRow("text price") << lineJson([](Json &j) { j["unitPrice"] = "5"; })
                                    << u"TypeError"_s << BundleLineItem();
    }

    // The kind of failure is compared first. The decoded line is looked at only when success was
    // expected, since after a failure it is still the empty one.
    void lineDecoding()
    {
        QFETCH(Json, json);
        QFETCH(QString, failure);
        QFETCH(BundleLineItem, expected);
        BundleLineItem decoded;
        QCOMPARE(failureOf([&] { decoded = BundleLineItem::fromJson(json); }), failure);
        if (failure.isEmpty())
            QCOMPARE(decoded, expected);
    }

    // Complete bundles with one change each. Rows expecting a failure pass an empty bundle as a
    // placeholder.
    void bundleDecoding_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<CatalogBundle>("expected");

        auto with = [](auto change) {
            CatalogBundle b = fullBundle();
            change(b);
            return b;
        };
        // The expected bundle does not touch active and deleted: fullBundle already has true and
        // false, which are also the defaults for missing keys.
        QTest::newRow("defaults") << bundleJson([](Json &j) {
            for (const char *key : { "items", "images", "tags", "active", "deleted" })
                j.erase(key);
        }) << QString() << with([](CatalogBundle &b) {
            b.items.clear();
            b.images.clear();
            b.tags.clear();
        });
        QTest::newRow("integer discount")
            << bundleJson([](Json &j) { j["discountPercent"] = 10; }) << QString()
            << with([](CatalogBundle &b) { b.discountPercent = 10.0; });
        // The three optional fields accept null; this differs from an erased required key, which
        // is a TypeError.
        QTest::newRow("nulls are none") << bundleJson([](Json &j) {
            j["description"] = nullptr;
            j["discountPercent"] = nullptr;
            j["discountedPrice"] = nullptr;
        }) << QString() << with([](CatalogBundle &b) {
            b.description.reset();
            b.discountPercent.reset();
            b.discountedPrice.reset();
        });
        // A date without a zone is read as local time and is not converted to UTC. The comparison
        // would notice, since equality tells a UTC moment from the same local one.
        QTest::newRow("local dates stay local")
            << bundleJson([](Json &j) { j["createdAt"] = "2026-03-01T09:30:00"; }) << QString()
            << with([](CatalogBundle &b) { b.createdAt = DateTime::local(2026, 3, 1, 9, 30); });
        // Records in the app's own form must have both dates. Only fromBackend replaces a missing
        // date with the current time.
        QTest::newRow("no updatedAt") << bundleJson([](Json &j) { j.erase("updatedAt"); })
                                      << u"TypeError"_s << CatalogBundle();
        QTest::newRow("no createdAt") << bundleJson([](Json &j) { j.erase("createdAt"); })
                                      << u"TypeError"_s << CatalogBundle();
        // The value has the right type but cannot be parsed, so the failure is a FormatException
        // and not a TypeError.
        QTest::newRow("date not ISO")
            << bundleJson([](Json &j) { j["updatedAt"] = "2. März 2026"; }) << u"FormatException"_s
            << CatalogBundle();
        QTest::newRow("no id") << bundleJson([](Json &j) { j.erase("id"); }) << u"TypeError"_s
                               << CatalogBundle();
        QTest::newRow("no totalPrice") << bundleJson([](Json &j) { j.erase("totalPrice"); })
                                       << u"TypeError"_s << CatalogBundle();
        // The two valid lines before it do not help: one bad entry refuses the whole bundle
        // instead of being skipped.
        QTest::newRow("line not an object")
            << bundleJson([](Json &j) { j["items"].push_back("p2"); }) << u"TypeError"_s
            << CatalogBundle();
        // The same strictness applies to tags, whereas fromBackend drops images that are not text.
        QTest::newRow("tag not text") << bundleJson([](Json &j) { j["tags"].push_back(7); })
                                      << u"TypeError"_s << CatalogBundle();
        QTest::newRow("not an object") << Json::array() << u"TypeError"_s << CatalogBundle();
    }

    // Follows the pattern of lineDecoding: first the failure, then the record if one was expected.
    void bundleDecoding()
    {
        QFETCH(Json, json);
        QFETCH(QString, failure);
        QFETCH(CatalogBundle, expected);
        CatalogBundle decoded;
        QCOMPARE(failureOf([&] { decoded = CatalogBundle::fromJson(json); }), failure);
        if (failure.isEmpty())
            QCOMPARE(decoded, expected);
    }

    // Decodes a whole-number discount and encodes it again. The result must be a number, whether
    // integer or real, with the value 10.
    void integerDiscountEncodesAsNumber()
    {
        const Json encoded = CatalogBundle::fromJson(bundleJson([](Json &j) {
            j["discountPercent"] = 10;
        })).toJson();
        QVERIFY(encoded["discountPercent"].is_number());
        QCOMPARE(encoded["discountPercent"].get<double>(), 10.0);
    }

    // Only three keys are given, with a whole-number price, so everything else in the expected
    // input comes from the struct's own defaults.
    void dtoDecodingDefaults()
    {
        const Json json { { "code", "BND_2" }, { "name", "Комплект" }, { "totalPrice", 120 } };
        const CreateCatalogBundleDto expected {
            .code = u"BND_2"_s, .name = u"Комплект"_s, .totalPrice = 120.0
        };
        QCOMPARE(CreateCatalogBundleDto::fromJson(json), expected);
        // The comparison above would also pass if both sides were inactive, so the default is
        // checked separately.
        QVERIFY(expected.active);
    }

    // The same scheme for templates, starting from fullTemplate.
    void templateDecoding_data()
    {
        QTest::addColumn<Json>("json");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<EngravingTemplate>("expected");

        auto with = [](auto change) {
            EngravingTemplate t = fullTemplate();
            change(t);
            return t;
        };
        // Every expected value here is the opposite of fullTemplate's, or empty, so a decoder that
        // ignored a default would be caught on each of the seven keys.
        QTest::newRow("defaults") << templateJson([](Json &j) {
            for (const char *key :
                { "text", "imageUrl", "tags", "popular", "sortOrder", "active", "deleted" })
                j.erase(key);
        }) << QString() << with([](EngravingTemplate &t) {
            t.text.reset();
            t.imageUrl.reset();
            t.tags.clear();
            t.popular = false;
            t.sortOrder = 0;
            t.active = true;
            t.deleted = false;
        });
        // -3.9 becomes -3: the fraction is cut off towards zero, where rounding or flooring would
        // give -4.
        QTest::newRow("sort order truncated")
            << templateJson([](Json &j) { j["sortOrder"] = -3.9; }) << QString()
            << with([](EngravingTemplate &t) { t.sortOrder = -3; });
        QTest::newRow("every category reads")
            << templateJson([](Json &j) { j["category"] = "portrait"; }) << QString()
            << with([](EngravingTemplate &t) { t.category = TemplateCategory::portrait; });
        // Category names are matched with their case, so "Flowers" is unknown although "flowers"
        // is valid, and an unknown name is a TypeError and not a fallback category.
        QTest::newRow("unknown category")
            << templateJson([](Json &j) { j["category"] = "Flowers"; }) << u"TypeError"_s
            << EngravingTemplate();
        QTest::newRow("no category") << templateJson([](Json &j) { j.erase("category"); })
                                     << u"TypeError"_s << EngravingTemplate();
        QTest::newRow("no name") << templateJson([](Json &j) { j.erase("name"); }) << u"TypeError"_s
                                 << EngravingTemplate();
        QTest::newRow("no createdAt") << templateJson([](Json &j) { j.erase("createdAt"); })
                                      << u"TypeError"_s << EngravingTemplate();
        QTest::newRow("date not ISO") << templateJson([](Json &j) { j["createdAt"] = "вчера"; })
                                      << u"FormatException"_s << EngravingTemplate();
    }

    // Compares the kind of failure, then the template when decoding should have succeeded.
    void templateDecoding()
    {
        QFETCH(Json, json);
        QFETCH(QString, failure);
        QFETCH(EngravingTemplate, expected);
        EngravingTemplate decoded;
        QCOMPARE(failureOf([&] { decoded = EngravingTemplate::fromJson(json); }), failure);
        if (failure.isEmpty())
            QCOMPARE(decoded, expected);
    }

    // The input form follows the same rules as the full record: 2.5 is cut to 2, a numeric name is
    // refused and an unknown category is refused.
    void templateDtoDecoding()
    {
        const Json json { { "category", "cross" }, { "name", "Крест" }, { "sortOrder", 2.5 } };
        const CreateEngravingTemplateDto expected {
            .category = TemplateCategory::cross, .name = u"Крест"_s, .sortOrder = 2
        };
        QCOMPARE(CreateEngravingTemplateDto::fromJson(json), expected);
        QCOMPARE(failureOf([] {
            CreateEngravingTemplateDto::fromJson(Json { { "category", "cross" }, { "name", 3 } });
        }),
            u"TypeError"_s);
        QCOMPARE(failureOf([] {
            CreateEngravingTemplateDto::fromJson(Json { { "category", "icon" }, { "name", "x" } });
        }),
            u"TypeError"_s);
    }

    // Every key is written in order, absent values as null; reading it back gives the record.
    void encodingKeysAndRoundTrip_data()
    {
        // The columns hold the first encoding, the encoding after a decode in between, the
        // expected key order and the keys that must be null.
        QTest::addColumn<Json>("encoded");
        QTest::addColumn<Json>("reencoded");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("nullKeys");

        // Only the required fields are set, so the optional ones show how absence is written. One
        // date is UTC and the other local, so the round trip covers both forms.
        const CatalogBundle bare { .id = u"b2"_s,
            .code = u"C"_s,
            .name = u"N"_s,
            .createdAt = created,
            .updatedAt = DateTime::local(2026, 3, 3, 12) };
        const QStringList bundleKeys { u"id"_s, u"code"_s, u"name"_s, u"description"_s, u"items"_s,
            u"totalPrice"_s, u"discountPercent"_s, u"discountedPrice"_s, u"images"_s, u"tags"_s,
            u"active"_s, u"deleted"_s, u"createdAt"_s, u"updatedAt"_s };
        // The input has the bundle's keys without its id and without the last three: mid(1, 10)
        // takes positions 1 to 10, from "code" to "active".
        const QStringList dtoKeys = bundleKeys.mid(1, 10);
        const QStringList lineKeys { u"itemId"_s, u"itemType"_s, u"itemName"_s, u"quantity"_s,
            u"unitPrice"_s, u"discount"_s };
        const QStringList templateKeys { u"id"_s, u"category"_s, u"name"_s, u"text"_s,
            u"imageUrl"_s, u"tags"_s, u"popular"_s, u"sortOrder"_s, u"active"_s, u"deleted"_s,
            u"createdAt"_s, u"updatedAt"_s };
        const QStringList templateDtoKeys { u"category"_s, u"name"_s, u"text"_s, u"imageUrl"_s,
            u"tags"_s, u"popular"_s, u"sortOrder"_s, u"active"_s };
        const QStringList optionalBundleKeys { u"description"_s, u"discountPercent"_s,
            u"discountedPrice"_s };

        // Both encodings are computed while the row is built, so an exception in the codec ends
        // the data function before the row exists.
        auto bundleRow = [&](const char *name, const CatalogBundle &b, const QStringList &nulls) {
            QTest::newRow(name) << b.toJson() << CatalogBundle::fromJson(b.toJson()).toJson()
                                << bundleKeys << nulls;
        };
        bundleRow("full bundle", fullBundle(), {});
        bundleRow("bare bundle", bare, optionalBundleKeys);

        // Inactive on purpose: active defaults to true, so a lost flag would change the second
        // encoding.
        const CreateCatalogBundleDto dto { .code = u"C"_s,
            .name = u"N"_s,
            .items = { line(u"p1"_s, 3, 10.0) },
            .totalPrice = 30.0,
            .active = false };
        QTest::newRow("bundle input")
            << dto.toJson() << CreateCatalogBundleDto::fromJson(dto.toJson()).toJson() << dtoKeys
            << optionalBundleKeys;
        const BundleLineItem plain = line(u"p1"_s, 3, 10.0);
        QTest::newRow("line") << plain.toJson() << BundleLineItem::fromJson(plain.toJson()).toJson()
                              << lineKeys << QStringList { u"discount"_s };
        const EngravingTemplate t = fullTemplate();
        QTest::newRow("template") << t.toJson() << EngravingTemplate::fromJson(t.toJson()).toJson()
                                  << templateKeys << QStringList();
        // Only the category and the name are given, which leaves text and imageUrl as the two null
        // keys; tags, flags and order are written with their defaults.
        const CreateEngravingTemplateDto tdto { .category = TemplateCategory::ornament,
            .name = u"Узор"_s };
        QTest::newRow("template input")
            << tdto.toJson() << CreateEngravingTemplateDto::fromJson(tdto.toJson()).toJson()
            << templateDtoKeys << QStringList { u"text"_s, u"imageUrl"_s };
    }

    void encodingKeysAndRoundTrip()
    {
        QFETCH(Json, encoded);
        QFETCH(Json, reencoded);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, nullKeys);
        // This must come first. The loop below reads with operator[], which on a Json that is not
        // const would insert a missing key as null.
        QCOMPARE(keysOf(encoded), keys);
        QStringList nulls;
        for (const QString &key : keys) {
            if (encoded[key.toStdString()].is_null())
                nulls << key;
        }
        QCOMPARE(nulls, nullKeys);
        // Comparing the encodings finds values lost on the way through the record, and not only
        // missing keys.
        QCOMPARE(reencoded, encoded);
    }

    // Pins the exact text and number forms, which a round trip alone would not notice if both
    // directions changed together.
    void encodedValues()
    {
        const Json bundle = fullBundle().toJson();
        QCOMPARE(bundle["createdAt"], Json("2026-03-01T09:30:00.000Z"));
        QCOMPARE(bundle["items"][0],
            (Json { { "itemId", "p1" }, { "itemType", "product" }, { "itemName", "Плита p1" },
                { "quantity", 2 }, { "unitPrice", 100.0 }, { "discount", 10.0 } }));
        // Json numbers compare by value, so 2 and 2.0 would be equal in the comparison above. This
        // check makes sure that the quantity is written as an integer.
        QVERIFY(bundle["items"][0]["quantity"].is_number_integer());
        const Json local = CatalogBundle { .id = u"b"_s,
            .code = u"c"_s,
            .name = u"n"_s,
            .createdAt = DateTime::local(2026, 3, 3, 12),
            .updatedAt = created }
                               .toJson();
        // A local date is written without Z, and that missing letter is what makes it read back as
        // local.
        QCOMPARE(local["createdAt"], Json("2026-03-03T12:00:00.000"));
        QCOMPARE(fullTemplate().toJson()["category"], Json("flowers"));
    }

    // Rows of two bundles and whether they count as equal. Several differ from what plain
    // comparison of doubles or dates would say.
    void bundleEquality_data()
    {
        QTest::addColumn<CatalogBundle>("a");
        QTest::addColumn<CatalogBundle>("b");
        QTest::addColumn<bool>("equal");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        auto with = [](auto change) {
            CatalogBundle b = fullBundle();
            change(b);
            return b;
        };
        QTest::newRow("same") << fullBundle() << fullBundle() << true;
        // The second line of fullBundle has no discount. Setting it to 0 must count as a change,
        // although the price is the same.
        QTest::newRow("line discount none vs zero")
            << fullBundle() << with([](CatalogBundle &b) { b.items[1].discount = 0.0; }) << false;
        QTest::newRow("lines reordered")
            << fullBundle() << with([](CatalogBundle &b) { b.items.swapItemsAt(0, 1); }) << false;
        QTest::newRow("line quantity")
            << fullBundle() << with([](CatalogBundle &b) { b.items[0].quantity = 3; }) << false;
        QTest::newRow("tags reordered")
            << fullBundle() << with([](CatalogBundle &b) { b.tags.swapItemsAt(0, 1); }) << false;
        // A missing description and an empty one are different values, so clearing a text field is
        // noticed as an edit.
        QTest::newRow("description none vs empty")
            << with([](CatalogBundle &b) { b.description.reset(); })
            << with([](CatalogBundle &b) { b.description = QString(); }) << false;
        // Plain == finds NaN unequal even to itself. Here two NaN prices are equal whatever their
        // sign, so a bundle holding one still equals its copy.
        QTest::newRow("NaN prices") << with([&](CatalogBundle &b) { b.totalPrice = nan; })
                                    << with([&](CatalogBundle &b) { b.totalPrice = -nan; }) << true;
        QTest::newRow("NaN line prices")
            << with([&](CatalogBundle &b) { b.items[0].unitPrice = nan; })
            << with([&](CatalogBundle &b) { b.items[0].unitPrice = -nan; }) << true;
        // The two zeros are equal by ==, but their bits differ. The row matters mostly for the
        // hash, which must not be taken from the raw bits.
        QTest::newRow("zero and minus zero")
            << with([](CatalogBundle &b) { b.discountPercent = 0.0; })
            << with([](CatalogBundle &b) { b.discountPercent = -0.0; }) << true;
        // Both dates name the same instant, yet the bundles differ, because the date's UTC or
        // local form belongs to its value.
        QTest::newRow("same instant, UTC vs local")
            << fullBundle() << with([](CatalogBundle &b) { b.updatedAt = updated.toLocal(); })
            << false;
        QTest::newRow("deleted") << fullBundle() << with([](CatalogBundle &b) { b.deleted = true; })
                                 << false;
    }

    void bundleEquality()
    {
        QFETCH(CatalogBundle, a);
        QFETCH(CatalogBundle, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Equal bundles must have equal hashes, or hashed containers would lose them. Unequal ones
        // may collide, so nothing is claimed for those rows.
        if (equal)
            QCOMPARE(qHash(a), qHash(b));
    }

    // Checks the equality of templates and their input form, with the hash for the equal case.
    void templateEquality()
    {
        EngravingTemplate other = fullTemplate();
        QCOMPARE(other, fullTemplate());
        QCOMPARE(qHash(other), qHash(fullTemplate()));
        other.category = TemplateCategory::cross;
        QVERIFY(other != fullTemplate());
        // Restores the full template, so the next check depends on the text alone and not on the
        // category changed before.
        other = fullTemplate();
        other.text = QString();
        QVERIFY(other != fullTemplate());
        const CreateEngravingTemplateDto dto { .name = u"x"_s };
        QCOMPARE(dto, (CreateEngravingTemplateDto { .name = u"x"_s }));
        QVERIFY(dto != (CreateEngravingTemplateDto { .name = u"x"_s, .popular = true }));
    }

    // Pins the printed form of the records: fields in order, absent values as "null" and lists in
    // square brackets.
    void textForms()
    {
        // Compared in full, as the one complete example; 100.5 shows a fraction printed without
        // padding.
        QCOMPARE(line(u"p1"_s, 2, 100.5).toString(),
            u"BundleLineItem(itemId: p1, itemType: product, itemName: Плита p1, quantity: 2, "
            "unitPrice: 100.5, discount: null)"_s);
        const QString bundle = fullBundle().toString();
        // QVERIFY2 prints the actual text when it fails, which QVERIFY with startsWith would not
        // show.
        QVERIFY2(bundle.startsWith(u"CatalogBundle(id: b1, code: BND_001, "_s), qPrintable(bundle));
        QVERIFY2(bundle.contains(u"items: [BundleLineItem(itemId: p1, "_s), qPrintable(bundle));
        QVERIFY2(bundle.contains(u"tags: [хит, гранит], active: true, deleted: false, "_s),
            qPrintable(bundle));
        const QString tmpl = fullTemplate().toString();
        QVERIFY2(
            tmpl.startsWith(
                u"EngravingTemplate(id: t1, category: TemplateCategory.flowers, name: Розы, "_s),
            qPrintable(tmpl));
        // A default-made input starts with the epitaph category, an empty name and no text.
        QVERIFY2(
            CreateEngravingTemplateDto {}.toString().startsWith(
                u"CreateEngravingTemplateDto(category: TemplateCategory.epitaph, name: , text: null"_s),
            qPrintable(CreateEngravingTemplateDto {}.toString()));
        QVERIFY(
            CreateCatalogBundleDto {}.toString().startsWith(u"CreateCatalogBundleDto(code: "_s));
    }

    // The two lists stand in the order of the enum, and each index is checked against all the
    // conversions.
    void templateCategories()
    {
        const QStringList names { u"epitaph"_s, u"ornament"_s, u"frame"_s, u"cross"_s, u"flowers"_s,
            u"portrait"_s };
        const QStringList labels { u"Эпитафии"_s, u"Орнаменты"_s, u"Рамки"_s, u"Кресты"_s,
            u"Цветы"_s, u"Портреты"_s };
        for (qsizetype i = 0; i < names.size(); ++i) {
            const TemplateCategory category = allTemplateCategories[size_t(i)];
            // Ties the position in allTemplateCategories to the enum's number, so inserting a
            // category in the middle fails here.
            QCOMPARE(int(category), int(i));
            QCOMPARE(templateCategoryName(category), names[i]);
            QCOMPARE(templateCategoryLabel(category), labels[i]);
            QCOMPARE(toString(category), u"TemplateCategory."_s + names[i]);
            QCOMPARE(templateCategoryFromName(names[i]), std::optional(category));
        }
        // An unknown name gives no value at this level; the decoders turn that into a TypeError.
        QCOMPARE(templateCategoryFromName(u"Cross"_s), std::nullopt);
    }

    // copyWith takes functions and not values, so three wishes can be told apart: no argument
    // keeps the field, a function returning a value sets it, and a function returning nothing
    // clears it.
    void filters()
    {
        const BundleFilters bundles;
        QCOMPARE(bundles.search, std::nullopt);
        QVERIFY(bundles.active);
        const BundleFilters searched = bundles.copyWith([] { return u"гранит"_s; });
        QCOMPARE(searched.search, std::optional(u"гранит"_s));
        // No argument at all keeps the search.
        QCOMPARE(searched.copyWith().search, std::optional(u"гранит"_s));
        // The explicit return type is needed: the function has to return an empty optional, which
        // clears the search.
        QCOMPARE(searched.copyWith([] { return std::optional<QString>(); }).search, std::nullopt);
        QVERIFY(searched.active);

        const TemplateFilters templates;
        QCOMPARE(templates.category, std::nullopt);
        QCOMPARE(templates.search, std::nullopt);
        QVERIFY(templates.active);
        const TemplateFilters chosen
            = templates.copyWith([] { return TemplateCategory::frame; }, [] { return u"р"_s; });
        QCOMPARE(chosen.category, std::optional(TemplateCategory::frame));
        QCOMPARE(chosen.search, std::optional(u"р"_s));
        // Clears the category and leaves the second argument out, so the search must survive.
        const TemplateFilters cleared
            = chosen.copyWith([] { return std::optional<TemplateCategory>(); });
        QCOMPARE(cleared.category, std::nullopt);
        QCOMPARE(cleared.search, std::optional(u"р"_s));
        QVERIFY(cleared.active);
    }

    // The messages shown to the user when no organisation is selected; they differ only in the
    // word naming the feature.
    void tenantMissingTexts()
    {
        QCOMPARE(BundlesTenantMissingException().toString(),
            u"Комплекты недоступны: организация не выбрана. Выйдите и войдите заново."_s);
        QCOMPARE(TemplatesTenantMissingException().toString(),
            u"Шаблоны недоступны: организация не выбрана. Выйдите и войдите заново."_s);
    }
    // Rows for reading the server's form. This reader is lenient about quantities, prices of
    // catalogue items, lists and dates, and strict about the id, the code, the discount and the
    // shape of a line.
    void fromBackend_data()
    {
        QTest::addColumn<Json>("server");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<CatalogBundle>("expected");

        // Must be the same moment that fromBackend() passes in, because it stands in for dates the
        // server left out or garbled.
        const DateTime now = DateTime::local(2026, 5, 4, 10);
        const CatalogBundle base { .id = u"b1"_s,
            .code = u"C-b1"_s,
            .name = u"Гранит"_s,
            .createdAt = DateTime::utc(2026, 3, 1, 9, 30),
            .updatedAt = DateTime::utc(2026, 3, 2, 18) };
        auto with = [&](auto change) {
            CatalogBundle b = base;
            change(b);
            return b;
        };
        auto server = [](const Tweak &tweak) { return serverBundle(u"b1"_s, u"Гранит"_s, tweak); };

        // An id alone is enough: texts become empty, lists empty, the bundle active and both dates
        // the current time.
        QTest::newRow("bare") << Json {
            { "id", "b1" }
        } << QString() << CatalogBundle { .id = u"b1"_s, .createdAt = now, .updatedAt = now };
        const Json item { { "group", "monuments" }, { "name", "Стела" }, { "basePrice", "12.5" } };
        // The total is computed from the lines: 3 * 12.5 = 37.5, then 2.5 rounds to 3 and 3 * 4 =
        // 12, which makes 49.5. The unreadable quantity "x" and the null one both count as 1 at
        // price 0. A missing group becomes "catalog_item" and a missing reference an empty id.
        QTest::newRow("lines") << server([&](Json &j) {
            j["items"] = Json::array({ serverLine(u"p1"_s, "3", item),
                serverLine(u"p2"_s, 2.5, Json { { "basePrice", 4 } }),
                serverLine(u"p3"_s, "x", nullptr), Json { { "qty", nullptr } } });
        }) << QString() << with([](CatalogBundle &b) {
            b.items = { { u"p1"_s, u"monuments"_s, u"Стела"_s, 3, 12.5, std::nullopt },
                { u"p2"_s, u"catalog_item"_s, QString(), 3, 4.0, std::nullopt },
                { u"p3"_s, u"catalog_item"_s, QString(), 1, 0.0, std::nullopt },
                { QString(), u"catalog_item"_s, QString(), 1, 0.0, std::nullopt } };
            b.totalPrice = 49.5;
        });
        // The total ignores the discount; the discounted price is the form's.
        QTest::newRow("discounted") << server([&](Json &j) {
            // 2 * 100 + 1 * 50 = 250, and 10 percent off gives 225.
            j["items"] = Json::array({ serverLine(u"p1"_s, 2, Json { { "basePrice", 100 } }),
                serverLine(u"p2"_s, 1, Json { { "basePrice", 50 } }) });
            j["discountPercent"] = 10;
            // The answer's own totals are deliberately absurd, so using them instead of the
            // computed figures would show at once.
            j["totalPrice"] = 1;
            j["discountedPrice"] = 2;
        }) << QString() << with([](CatalogBundle &b) {
            b.items = { { u"p1"_s, u"catalog_item"_s, QString(), 2, 100.0, std::nullopt },
                { u"p2"_s, u"catalog_item"_s, QString(), 1, 50.0, std::nullopt } };
            b.totalPrice = 250.0;
            b.discountPercent = 10.0;
            b.discountedPrice = 225.0;
        });
        // A discount of 0 is kept as a percentage but produces no discounted price. The row for
        // 100 percent expects the same at the other end of the range.
        QTest::newRow("zero discount")
            << server([](Json &j) { j["discountPercent"] = 0; }) << QString()
            << with([](CatalogBundle &b) { b.discountPercent = 0.0; });
        QTest::newRow("whole discount")
            << server([](Json &j) { j["discountPercent"] = 100; }) << QString()
            << with([](CatalogBundle &b) { b.discountPercent = 100.0; });
        // A number among the images is skipped and the rest kept, while tags that are not a list
        // at all become an empty list.
        QTest::newRow("lists and flags") << server([](Json &j) {
            j["images"] = Json::array({ "a.jpg", 3, "b.jpg" });
            j["tags"] = "хит";
            j["active"] = false;
            j["description"] = "Чёрный";
        }) << QString() << with([](CatalogBundle &b) {
            b.images = { u"a.jpg"_s, u"b.jpg"_s };
            b.active = false;
            b.description = u"Чёрный"_s;
        });
        // Text that is not a date and a value that is not text both fall back to the given time,
        // without an exception.
        QTest::newRow("unreadable dates") << server([](Json &j) {
            j["createdAt"] = "вчера";
            j["updatedAt"] = 5;
        }) << QString() << with([&](CatalogBundle &b) {
            b.createdAt = now;
            b.updatedAt = now;
        });
        QTest::newRow("numeric id") << Json { { "id", 7 } } << u"TypeError"_s << CatalogBundle();
        QTest::newRow("line not an object")
            << server([](Json &j) { j["items"] = Json::array({ "p1" }); }) << u"TypeError"_s
            << CatalogBundle();
        // The discount must be a number. Only quantity and basePrice may arrive as text.
        QTest::newRow("text discount") << server([](Json &j) { j["discountPercent"] = "10"; })
                                       << u"TypeError"_s << CatalogBundle();
        QTest::newRow("numeric code")
            << server([](Json &j) { j["code"] = 5; }) << u"TypeError"_s << CatalogBundle();
    }

    // The conversion is a static function with the time passed in, so no request and no clock are
    // involved.
    void fromBackend()
    {
        QFETCH(Json, server);
        QFETCH(QString, failure);
        QFETCH(CatalogBundle, expected);
        CatalogBundle converted;
        QCOMPARE(failureOf([&] {
            converted
                = BundleBackendDatasource::fromBackend(server, DateTime::local(2026, 5, 4, 10));
        }),
            failure);
        if (failure.isEmpty())
            QCOMPARE(converted, expected);
    }

    // The bundle, then each line with a key derived from the creation's, then the whole bundle.
    void creationRequests_data()
    {
        QTest::addColumn<CreateCatalogBundleDto>("dto");
        QTest::addColumn<QString>("requests");

        // Without lines the creation is the only request, since there is nothing to read back.
        // Empty tags, a missing discount and the price are not sent.
        QTest::newRow("no lines") << CreateCatalogBundleDto {
            .code = u"B"_s, .name = u"N"_s, .totalPrice = 0.0
        } << uR"(POST /api/catalog/bundles {"code":"B","name":"N","active":true} [k1])"_s;
        // Each line post carries only the reference and the quantity. Its key is the creation's
        // key plus the line's index, so a repeat produces the same keys. The raw text starts with
        // a line break for layout, which trimmed removes.
        QTest::newRow("three lines") << threeLineDto() << uR"(
POST /api/catalog/bundles {"code":"BND_9","name":"Набор","active":true,"discountPercent":10.0,"tags":["хит"]} [k1]
POST /api/catalog/bundles/srv-1/items {"catalogItemId":"p1","qty":2} [k1/items/0]
POST /api/catalog/bundles/srv-1/items {"catalogItemId":"p2","qty":1} [k1/items/1]
POST /api/catalog/bundles/srv-1/items {"catalogItemId":"s1","qty":1} [k1/items/2]
GET /api/catalog/bundles/srv-1)"_s.trimmed();
    }

    // The canned creation answer has no lines, while the read answer has one.
    void creationRequests()
    {
        QFETCH(CreateCatalogBundleDto, dto);
        QFETCH(QString, requests);
        m_backend->on(u"POST"_s, "/api/catalog/bundles",
            FakeReply::json(serverBundle(u"srv-1"_s, u"Набор"_s)));
        m_backend->on(u"POST"_s, anyLinesPath, FakeReply::json(Json::object()));
        m_backend->on(u"GET"_s, anyBundlePath,
            FakeReply::json(serverBundle(u"srv-1"_s, u"Набор"_s, [](Json &j) {
                j["items"] = Json::array({ serverLine(u"p1"_s, 2, Json { { "basePrice", 100 } }) });
            })));
        const CatalogBundle created = runTask(m_remote->createBundle(dto, u"k1"_s));
        QCOMPARE(created.id, u"srv-1"_s);
        // One line and not the form's three proves that the result comes from the final read.
        QCOMPARE(created.items.size(), dto.items.isEmpty() ? 0 : 1);
        QCOMPARE(requestLines(m_backend->requests()), requests);
    }

    // A line post that fails deletes the new bundle (a replay only on a refusal for good);
    // the failure passes on, also when the deletion fails.
    void failedLinePost_data()
    {
        // The rows combine the kind of cleanup with the status of the failing line and of the
        // deletion.
        QTest::addColumn<LineFailureCleanup>("cleanup");
        QTest::addColumn<int>("lineStatus");
        QTest::addColumn<int>("deleteStatus");
        QTest::addColumn<bool>("deletes");

        QTest::newRow("form, server failure")
            << LineFailureCleanup::AnyFailure << 503 << 204 << true;
        // The deletion fails with 500 and the caller must still see 422, the reason the bundle
        // could not be completed.
        QTest::newRow("form, delete fails") << LineFailureCleanup::AnyFailure << 422 << 500 << true;
        QTest::newRow("replay, refused") << LineFailureCleanup::RefusalOnly << 422 << 204 << true;
        // A temporary failure during a replay keeps the bundle, because the next replay will
        // finish it under the same keys.
        QTest::newRow("replay, temporary")
            << LineFailureCleanup::RefusalOnly << 503 << 204 << false;
    }

    void failedLinePost()
    {
        QFETCH(LineFailureCleanup, cleanup);
        QFETCH(int, lineStatus);
        QFETCH(int, deleteStatus);
        QFETCH(bool, deletes);
        m_backend->on(u"POST"_s, "/api/catalog/bundles",
            FakeReply::json(serverBundle(u"srv-1"_s, u"Набор"_s)));
        // The first line is accepted and the second fails, so the bundle is already partly filled
        // when the cleanup has to decide.
        m_backend->onSequence(u"POST"_s, anyLinesPath,
            { FakeReply::json(Json::object()),
                FakeReply::json(Json { { "message", "no" } }, lineStatus) });
        m_backend->on(u"DELETE"_s, anyBundlePath, FakeReply::empty(deleteStatus));
        QCOMPARE(failureOfCall(
                     [&] { runTask(m_remote->createBundle(threeLineDto(), u"k1"_s, cleanup)); }),
            u"BackendApiException "_s + QString::number(lineStatus));
        // Two posts for three lines: the first failure stops the loop.
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/catalog/bundles/srv-1/items"_s).size(), 2);
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/catalog/bundles/srv-1"_s).size(),
            deletes ? 1 : 0);
        // The bundle is not read back after a failure, whether it was deleted or kept.
        QCOMPARE(m_backend->requests(u"GET"_s, u"/api/catalog/bundles/srv-1"_s).size(), 0);
    }

    // A repeated replay sends the same keys: a server that honours them keeps one whole bundle.
    void repeatedCreationKeepsOneBundle()
    {
        // These maps act as a server that remembers keys: one id per creation key and one entry
        // per line key.
        QMap<QString, QString> bundleByKey;
        QMap<QString, int> linesByKey;
        int made = 0;
        m_backend->on(u"POST"_s, "/api/catalog/bundles", [&](const RecordedRequest &request) {
            const QString key = QString::fromUtf8(request.header("Idempotency-Key"));
            // Only a new key makes a bundle, so made counts real creations and not posts.
            if (!bundleByKey.contains(key))
                bundleByKey[key] = u"srv-"_s + QString::number(++made);
            return FakeReply::json(serverBundle(bundleByKey[key], u"Набор"_s));
        });
        bool failOnce = true;
        m_backend->on(u"POST"_s, anyLinesPath, [&](const RecordedRequest &request) {
            const QString key = QString::fromUtf8(request.header("Idempotency-Key"));
            // The key is tested first, so only the third line's post uses up the failure; exchange
            // then lets the next one through.
            if (key.endsWith(u"/2"_s) && std::exchange(failOnce, false))
                return FakeReply::empty(503);
            // Assigning 1 to the same key twice leaves one entry, so a repeated line does not
            // count as a second one.
            linesByKey[key] = 1;
            return FakeReply::json(Json::object());
        });
        m_backend->on(
            u"GET"_s, anyBundlePath, FakeReply::json(serverBundle(u"srv-1"_s, u"Набор"_s)));
        // The first attempt ends at the third line and, as a replay with a temporary failure,
        // leaves the bundle in place.
        QCOMPARE(failureOfCall([&] {
            runTask(
                m_remote->createBundle(threeLineDto(), u"q7"_s, LineFailureCleanup::RefusalOnly));
        }),
            u"BackendApiException 503"_s);
        // The same call with the same key has to finish now.
        runTask(m_remote->createBundle(threeLineDto(), u"q7"_s, LineFailureCleanup::RefusalOnly));
        QCOMPARE(made, 1);
        // QMap returns its keys sorted, so the order of the posts does not matter in this
        // comparison.
        QCOMPARE(
            linesByKey.keys(), (QStringList { u"q7/items/0"_s, u"q7/items/1"_s, u"q7/items/2"_s }));
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/catalog/bundles/srv-1"_s).size(), 0);
    }

    // The bundle exists with all its lines when the final read fails with 502, so the call
    // succeeds and must not report a failure that would invite a second creation.
    void failedFinalReadBuildsFromTheAnswer()
    {
        m_backend->on(u"POST"_s, "/api/catalog/bundles",
            FakeReply::json(serverBundle(u"srv-1"_s, u"Набор"_s)));
        m_backend->on(u"POST"_s, anyLinesPath, FakeReply::json(Json::object()));
        m_backend->on(u"GET"_s, anyBundlePath, FakeReply::empty(502));
        const CreateCatalogBundleDto dto = threeLineDto();
        const CatalogBundle created = runTask(m_remote->createBundle(dto, u"k1"_s));
        // The creation answer supplies the id, the dates and the discount (none here), and the
        // form supplies the lines and both prices, which the answer does not contain.
        CatalogBundle expected = BundleBackendDatasource::fromBackend(
            serverBundle(u"srv-1"_s, u"Набор"_s), m_clock->now());
        expected.items = dto.items;
        expected.totalPrice = dto.totalPrice;
        expected.discountedPrice = dto.discountedPrice;
        QCOMPARE(created, expected);
    }

    // The form's full change map: only the whitelisted keys, in the map's order, nulls kept.
    void updateSendsWhitelistedKeys()
    {
        // The id contains a space, so the expected path also proves that it is encoded as %20.
        m_backend->on(u"PUT"_s, anyBundlePath, FakeReply::json(serverBundle(u"b 1"_s, u"Н"_s)));
        // Lines, both prices, the id and the date must not reach the request. The description and
        // the discount are null and must, because null clears them on the server.
        const Json changes = Json { { "code", "C" }, { "name", "Н" }, { "description", nullptr },
            { "items", Json::array({ line(u"p1"_s, 1, 5.0).toJson() }) }, { "totalPrice", 5.0 },
            { "discountPercent", nullptr }, { "discountedPrice", nullptr },
            { "tags", Json::array({ "t" }) }, { "active", false }, { "id", "x" },
            { "updatedAt", "2026-01-01T00:00:00" } };
        QCOMPARE(runTask(m_remote->updateBundle(u"b 1"_s, changes)).id, u"b 1"_s);
        QCOMPARE(requestLines(m_backend->requests()),
            uR"(PUT /api/catalog/bundles/b%201 {"code":"C","name":"Н","description":null,"discountPercent":null,"tags":["t"],"active":false})"_s);
    }

    // Pages are read while the answer reports more; the list is filtered and sorted by
    // lower-cased name.
    void listReadsEveryPage()
    {
        // Four bundles on two pages. The names mix cases, and "apple" has a code containing "Ab",
        // so the search can find it by code only.
        const Json first { { "items",
                               Json::array({ serverBundle(u"1"_s, u"Banana"_s),
                                   serverBundle(u"2"_s, u"CAB"_s) }) },
            { "page", 1 }, { "pageSize", 100 }, { "total", 4 }, { "pages", 2 } };
        const Json second {
            { "items",
                Json::array({ serverBundle(u"3"_s, u"apple"_s, [](Json &j) { j["code"] = "xAbx"; }),
                    serverBundle(u"4"_s, u"zeta"_s) }) },
            { "page", 2 }, { "pageSize", 100 }, { "total", 4 }, { "pages", 2 }
        };
        // Each list call reads both pages, so the two calls use up four replies.
        m_backend->onSequence(u"GET"_s, "/api/catalog/bundles",
            { FakeReply::json(first), FakeReply::json(second), FakeReply::json(first),
                FakeReply::json(second) });
        // With plain text order the capitals would come first: Banana, CAB, apple, zeta.
        QCOMPARE(namesOf(runTask(m_remote->getBundles())), u"apple,Banana,CAB,zeta"_s);
        // "ab" finds CAB by its name and apple by its code "xAbx", both without regard to case.
        QCOMPARE(namesOf(runTask(m_remote->getBundles(u"ab"_s))), u"apple,CAB"_s);
        // The second pair of requests is the same as the first, so the search is not sent:
        // filtering happens after all pages have been read.
        QCOMPARE(requestLines(m_backend->requests()), uR"(
GET /api/catalog/bundles?active=true&pageSize=100&page=1
GET /api/catalog/bundles?active=true&pageSize=100&page=2
GET /api/catalog/bundles?active=true&pageSize=100&page=1
GET /api/catalog/bundles?active=true&pageSize=100&page=2)"_s.trimmed());
    }
    // Only active, not deleted bundles are listed, sorted by name as plain text; bad rows are
    // skipped; one bundle is read whatever its flags.
    void cachedBundles()
    {
        BundleLocalDatasource local(m_database);
        // Writes raw text past the datasource, which makes it possible to plant rows that do not
        // decode.
        const auto put = [&](const QString &id, const QString &text) {
            runTask(m_database->upsertCachedEntity(BundleLocalDatasource::entityType, id, text));
        };
        const auto named = [](const QString &id, const QString &name, const QString &code) {
            CatalogBundle bundle = fullBundle();
            bundle.id = id;
            bundle.name = name;
            bundle.code = code;
            return bundle;
        };
        CatalogBundle inactive = named(u"i"_s, u"Inactive"_s, u"I"_s);
        inactive.active = false;
        CatalogBundle deleted = named(u"d"_s, u"Deleted"_s, u"D"_s);
        deleted.deleted = true;
        put(u"b"_s, jsonDumpString(named(u"b"_s, u"Banana"_s, u"B-1"_s).toJson()));
        put(u"a"_s, jsonDumpString(named(u"a"_s, u"apple"_s, u"xAnx"_s).toJson()));
        put(u"c"_s, jsonDumpString(named(u"c"_s, u"Cherry"_s, u"C"_s).toJson()));
        put(u"i"_s, jsonDumpString(inactive.toJson()));
        put(u"d"_s, jsonDumpString(deleted.toJson()));
        // Valid JSON that is not an object, and below it an object without the required fields:
        // two different ways for a row to be unreadable.
        put(u"x"_s, u"[1]"_s);
        put(u"y"_s, uR"({"id":"y"})"_s);

        // The cache sorts by character code, so "apple" comes after the capitals, unlike the list
        // read from the server.
        QCOMPARE(namesOf(runTask(local.getCachedBundles())), u"Banana,Cherry,apple"_s);
        // Banana matches by name and apple by its code "xAnx", again ignoring case.
        QCOMPARE(namesOf(runTask(local.getCachedBundles(u"AN"_s))), u"Banana,apple"_s);
        // An empty search counts as no search.
        QCOMPARE(namesOf(runTask(local.getCachedBundles(u""_s))), u"Banana,Cherry,apple"_s);
        // Reading by id does not apply the list's filter, so deleted and inactive bundles are
        // returned.
        QCOMPARE(runTask(local.getCachedBundle(u"d"_s)), std::optional(deleted));
        QCOMPARE(runTask(local.getCachedBundle(u"i"_s)), std::optional(inactive));
        // An unreadable row looks the same as a missing one.
        for (const QString &id : { u"x"_s, u"y"_s, u"none"_s })
            QCOMPARE(runTask(local.getCachedBundle(id)), std::nullopt);
    }

    // Each offline change is one queue row with its cached copy, read back from the file.
    void offlineChangesInTheFile()
    {
        // Follows one bundle through creation, change and deletion without a repository, so only
        // the storage rules are examined.
        BundleLocalDatasource local(m_database);
        const QString id = generateBundleId();
        QVERIFY(isUuid(id));
        // 36 lower-case characters is the usual text form of a UUID; two calls must not give the
        // same id.
        QCOMPARE(id.size(), 36);
        QCOMPARE(id, id.toLower());
        QVERIFY(generateBundleId() != id);

        const CreateCatalogBundleDto dto = threeLineDto();
        CatalogBundle cached = fullBundle();
        cached.id = id;
        // Queues the creation and stores the cached copy together. The guard is taken just before
        // the write, so a wipe in between would be noticed.
        runTask(local.enqueueCreateBundle(local.wipeGuard(), id, dto.toJson(), cached.toJson()));
        const Json changes { { "name", "Новое" } };
        cached.name = u"Новое"_s;
        // The queue gets only the changed keys, while the cache gets the whole record with the
        // change applied.
        runTask(local.enqueueUpdateBundle(local.wipeGuard(), id, changes, cached.toJson()));
        QCOMPARE(runTask(local.getCachedBundle(id)), std::optional(cached));
        QVERIFY(runTask(local.hasQueuedChange(id)));
        runTask(local.enqueueDeleteBundle(local.wipeGuard(), id));
        // The cached copy is gone at once, while the deletion itself still waits in the queue.
        QCOMPARE(runTask(local.getCachedBundle(id)), std::nullopt);

        const QList<OfflineQueueData> rows = runTask(m_database->getPendingOperations());
        QStringList seen;
        // A deletion has no payload, and "-" makes that visible in the text.
        for (const OfflineQueueData &row : rows) {
            seen << row.operation + u' ' + row.entityType + u' ' + row.entityId.value_or(QString())
                    + u' ' + row.payload.value_or(u"-"_s);
        }
        // The three changes stay separate and in order; they are not merged, even though the last
        // one cancels the others.
        QCOMPARE(seen,
            (QStringList { u"CREATE catalog_bundle "_s + id + u' ' + jsonDumpString(dto.toJson()),
                u"UPDATE catalog_bundle "_s + id + uR"( {"name":"Новое"})"_s,
                u"DELETE catalog_bundle "_s + id + u" -"_s }));
        // The payload must decode to the same input, since the replay builds its creation from it.
        QCOMPARE(CreateCatalogBundleDto::fromJson(jsonParse(rows[0].payload->toUtf8())), dto);
    }

    void writesAfterAWipeAreDropped()
    {
        BundleLocalDatasource local(m_database);
        // Taken before the wipe, as by a request that was already running when the user signed
        // out.
        const WipeGuard guard = local.wipeGuard();
        runTask(m_database->clearAll());
        // The stale guard must raise StoreWiped, so data of the previous session cannot reappear
        // in the emptied database.
        QVERIFY_THROWS_EXCEPTION(
            StoreWiped, runTask(local.cacheBundle(guard, u"b1"_s, fullBundle().toJson())));
        QCOMPARE(runTask(local.getCachedBundle(u"b1"_s)), std::nullopt);
    }
    void offlineWritesThroughTheRepository()
    {
        // The false in the constructor call makes the repository offline, so each write below
        // should end in the queue and the cache.
        auto local = std::make_shared<BundleLocalDatasource>(m_database);
        auto repo = std::make_shared<BundleRepositoryImpl>(
            std::make_shared<BundleBackendDatasource>(m_client, m_clock), local, false, m_clock);
        const CreateCatalogBundleDto dto = threeLineDto();
        const CatalogBundle created = runTask(repo->createBundle(dto));
        QVERIFY(isUuid(created.id));
        // Without a server the repository fills in the dates itself, from the injected clock.
        QCOMPARE(created.createdAt, m_clock->now());
        QCOMPARE(created.updatedAt, created.createdAt);
        QCOMPARE(created.items, dto.items);
        QCOMPARE(runTask(repo->getBundle(created.id)), created);

        // Moves the time, so a new updatedAt can be told from createdAt.
        m_clock->advance(std::chrono::minutes(5));
        CatalogBundle withImage = created;
        // An image that no queued change mentions. The update below must keep it, which shows that
        // changes are laid over the cached copy and do not rebuild it from the form.
        withImage.images = { u"a.jpg"_s };
        runTask(local->cacheBundle(local->wipeGuard(), created.id, withImage.toJson()));
        // Of the two keys one sets a value and the other is null, which clears the description.
        const CatalogBundle updated = runTask(repo->updateBundle(
            created.id, Json { { "name", "Другой" }, { "description", nullptr } }));
        CatalogBundle expected = withImage;
        expected.name = u"Другой"_s;
        expected.description.reset();
        expected.updatedAt = m_clock->now();
        QCOMPARE(updated, expected);
        QCOMPARE(runTask(repo->getBundles()), QList<CatalogBundle> { expected });

        // A new discount brings its price into the cached copy; no discount takes it away.
        const CatalogBundle discounted
            = runTask(repo->updateBundle(created.id, Json { { "discountPercent", 10 } }));
        // 260 * 0.9 = 234: the price follows from the cached total, although the change names only
        // the percentage.
        QCOMPARE(discounted.discountedPrice, std::optional(created.totalPrice * 0.9));
        QCOMPARE(runTask(repo->getBundle(created.id)).discountedPrice, discounted.discountedPrice);
        QVERIFY(!runTask(repo->updateBundle(created.id, Json { { "discountPercent", nullptr } }))
                .discountedPrice);

        // A bundle that is not cached cannot be changed offline, because there is no record to
        // apply the change to.
        QCOMPARE(failureOfCall([&] { runTask(repo->updateBundle(u"missing"_s, Json::object())); }),
            u"StateError Набор недоступен офлайн"_s);
        QCOMPARE(failureOfCall([&] { runTask(repo->getBundle(u"missing"_s)); }),
            u"StateError Кэш пакетов недоступен: пакет missing не найден"_s);

        const QList<OfflineQueueData> rows = runTask(m_database->getPendingOperations());
        // One creation and three updates. The direct cacheBundle call and the failed update have
        // added nothing.
        QCOMPARE(rows.size(), 4);
        const Json payload = jsonParse(rows[0].payload->toUtf8());
        QCOMPARE(keysOf(payload), keysOf(dto.toJson()));
        QCOMPARE(CreateCatalogBundleDto::fromJson(payload), dto);
        // The whole sequence ran without a single request.
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // Made and edited offline, then replayed: one whole bundle on the server under its id, the
    // edit sent through the keys the server takes, the cached copy moved to that id.
    void offlineBundleArrivesUnderServerId()
    {
        // The server has to be registered before the replay; the offline steps send nothing.
        BundleServer server(*m_backend);
        const auto local = std::make_shared<BundleLocalDatasource>(m_database);
        const auto repo = offlineRepository(local);
        const CatalogBundle made = runTask(repo->createBundle(threeLineDto()));
        // The change mixes accepted keys with lines, so the replay has to leave the lines out. The
        // row was queued under the local id, which the server has never seen.
        runTask(repo->updateBundle(made.id,
            Json { { "name", "Набор мастера" }, { "discountPercent", 25 },
                { "items", Json::array({ line(u"p9"_s, 1, 5.0).toJson() }) },
                { "tags", Json::array({ "хит", "гранит" }) } }));

        const SyncResult result = runTask(syncService()->syncQueue());
        QCOMPARE(result.errors, (QMap<QString, QString>()));
        // Both queue rows are done in one run: the creation first, then the update redirected to
        // the new id.
        QCOMPARE(result.synced, 2);
        // The key is made at run time, so it is read from the first request and replaced by K
        // below. Finding K in all line keys proves that they derive from it.
        const QString key
            = QString::fromUtf8(m_backend->requests().constFirst().header("Idempotency-Key"));
        QVERIFY(!key.isEmpty());
        // The PUT goes to srv-1 and not to the local id, and contains neither the lines nor a
        // price.
        QCOMPARE(requestLines(m_backend->requests()).replace(key, u"K"_s), uR"(
POST /api/catalog/bundles {"code":"BND_9","name":"Набор","active":true,"discountPercent":10.0,"tags":["хит"]} [K]
POST /api/catalog/bundles/srv-1/items {"catalogItemId":"p1","qty":2} [K/items/0]
POST /api/catalog/bundles/srv-1/items {"catalogItemId":"p2","qty":1} [K/items/1]
POST /api/catalog/bundles/srv-1/items {"catalogItemId":"s1","qty":1} [K/items/2]
GET /api/catalog/bundles/srv-1
PUT /api/catalog/bundles/srv-1 {"name":"Набор мастера","discountPercent":25,"tags":["хит","гранит"]}
GET /api/catalog/bundles/srv-1)"_s.trimmed());

        CatalogBundle expected = threeLinesOnServer(u"srv-1"_s);
        expected.name = u"Набор мастера"_s;
        expected.discountPercent = 25.0;
        // 280 less 25 percent is 210. The total is still that of the three posted lines, since the
        // line p9 was not sent.
        expected.discountedPrice = 210.0;
        expected.tags = { u"хит"_s, u"гранит"_s };
        QCOMPARE(server.bundles().size(), size_t(1));
        QCOMPARE(BundleBackendDatasource::fromBackend(server.bundles().at("srv-1"), m_clock->now()),
            expected);
        QCOMPARE(runTask(m_database->getPendingOperations()).size(), 0);
        // The copy under the local id must disappear, or the list would show the bundle twice.
        QCOMPARE(runTask(local->getCachedBundle(made.id)), std::nullopt);
        QCOMPARE(runTask(local->getCachedBundle(u"srv-1"_s)), std::optional(expected));
    }

    // The server did the work but its answer was lost: the next replay, with the same keys,
    // completes the same bundle.
    void repeatedReplayKeepsOneWholeBundle_data()
    {
        // Either the answer to the creation or the one to the second line is lost; indexes start
        // at 0.
        QTest::addColumn<QString>("lostAnswer");
        QTest::newRow("the bundle's") << u"bundle"_s;
        QTest::newRow("a line's") << u"/items/1"_s;
    }

    void repeatedReplayKeepsOneWholeBundle()
    {
        QFETCH(QString, lostAnswer);
        BundleServer server(*m_backend);
        server.loseAnswerTo(lostAnswer);
        const auto local = std::make_shared<BundleLocalDatasource>(m_database);
        const CatalogBundle made = runTask(offlineRepository(local)->createBundle(threeLineDto()));

        // The lost answer looks like a temporary failure, so the change counts as failed and not
        // as rejected and stays in the queue.
        const SyncResult first = runTask(syncService()->syncQueue());
        QCOMPARE(first.synced, 0);
        QCOMPARE(first.failed, 1);
        QCOMPARE(first.rejected, 0);
        // A second service finds the same row in the database and sends the same keys.
        const SyncResult second = runTask(syncService()->syncQueue());
        QCOMPARE(second.errors, (QMap<QString, QString>()));
        QCOMPARE(second.synced, 1);

        const CatalogBundle expected = threeLinesOnServer(u"srv-1"_s);
        // One bundle with three lines: neither the creation nor the line whose answer was lost
        // took effect twice.
        QCOMPARE(server.bundles().size(), size_t(1));
        QCOMPARE(BundleBackendDatasource::fromBackend(server.bundles().at("srv-1"), m_clock->now()),
            expected);
        // The unfinished bundle must not be deleted between the two runs, because the second run
        // completes it.
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/catalog/bundles/srv-1"_s).size(), 0);
        QCOMPARE(runTask(local->getCachedBundle(made.id)), std::nullopt);
        QCOMPARE(runTask(local->getCachedBundle(u"srv-1"_s)), std::optional(expected));
    }

    // A line the server refuses for good takes the new bundle away: no partial bundle stays.
    void refusedLineRemovesTheNewBundle()
    {
        BundleServer server(*m_backend);
        CreateCatalogBundleDto dto = threeLineDto();
        // An id missing from the server's catalogue, so the second line post is answered with 422.
        dto.items[1].itemId = u"withdrawn"_s;
        runTask(offlineRepository(std::make_shared<BundleLocalDatasource>(m_database))
                    ->createBundle(dto));

        const SyncResult result = runTask(syncService()->syncQueue());
        // A refusal is final: the change counts as rejected and leaves the queue, as the last
        // check shows.
        QCOMPARE(result.rejected, 1);
        QCOMPARE(result.synced, 0);
        // The first line was accepted and the second refused; the third is not tried.
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/catalog/bundles/srv-1/items"_s).size(), 2);
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/catalog/bundles/srv-1"_s).size(), 1);
        // The server only deactivates, so the entry is still there with active false.
        QCOMPARE(server.bundles().size(), size_t(1));
        QCOMPARE(server.bundles().at("srv-1")["active"], Json(false));
        QCOMPARE(runTask(m_database->getPendingOperations()).size(), 0);
    }

    // The feed's bundles are cached as fromBackend reads them; removed ones leave the cache.
    void feedPulledIntoTheCache()
    {
        BundleServer server(*m_backend);
        // Text quantity and price, an image that is not text, tags that are no list and a line
        // without a catalogue item: the feed must be read with the same leniency as a single
        // bundle.
        server.put(Json { { "id", "b-1" }, { "code", "K-1" }, { "name", "Памятник и установка" },
            { "description", "Гранит" }, { "active", false }, { "discountPercent", 25 },
            { "images", Json::array({ "https://img/1.jpg", 7 }) }, { "tags", "хит" },
            { "createdAt", "2026-03-01T09:30:00.000Z" }, { "updatedAt", serverTime },
            { "items",
                Json::array({ serverLine(u"p1"_s, "3",
                                  Json { { "name", "Плита" }, { "group", "product" },
                                      { "basePrice", "100.00" } }),
                    serverLine(u"x"_s, 2.5, nullptr) }) } });
        server.putRemoved("gone");
        BundleLocalDatasource local(m_database);
        // Stored under the id that the feed reports as removed, so there is a row to delete.
        runTask(local.cacheBundle(local.wipeGuard(), u"gone"_s, fullBundle().toJson()));

        const SyncResult result = runTask(syncService()->syncCache());
        QCOMPARE(result.errors, (QMap<QString, QString>()));
        // The count covers the cached bundle and the removal alike.
        QCOMPARE(result.counts.value(BundleLocalDatasource::entityType), 2);
        // 3 * 100 = 300 plus a line at price 0, less 25 percent, gives 225. The quantity 2.5
        // becomes 3.
        const CatalogBundle expected { .id = u"b-1"_s,
            .code = u"K-1"_s,
            .name = u"Памятник и установка"_s,
            .description = u"Гранит"_s,
            .items = { { u"p1"_s, u"product"_s, u"Плита"_s, 3, 100.0, std::nullopt },
                { u"x"_s, u"catalog_item"_s, QString(), 3, 0.0, std::nullopt } },
            .totalPrice = 300.0,
            .discountPercent = 25.0,
            .discountedPrice = 225.0,
            .images = { u"https://img/1.jpg"_s },
            .active = false,
            .createdAt = created,
            .updatedAt = DateTime::parse(QString::fromLatin1(serverTime)) };
        // The bundle is inactive and cached all the same; only the list would leave it out.
        QCOMPARE(runTask(local.getCachedBundle(u"b-1"_s)), std::optional(expected));
        QCOMPARE(runTask(local.getCachedBundle(u"gone"_s)), std::nullopt);
    }

    // A change of organisation or a sign-out returns both filters to where they start.
    void filtersResetWithTheOrganisation()
    {
        // No overrides are needed, since both filters work without a session or a database.
        ProviderContainer container({});
        container.read(bundleFiltersProvider.notifier())->setSearch(u"гр"_s);
        container.read(templateFiltersProvider.notifier())->setCategory(TemplateCategory::cross);
        // Discards the tenant's providers, so the next read builds the filters anew with their
        // starting values.
        invalidateTenantScopedProviders(container);
        QCOMPARE(container.read(bundleFiltersProvider).search, std::nullopt);
        QCOMPARE(container.read(templateFiltersProvider).category, std::nullopt);
    }

    // Only a server that could not be reached or serve hands the read to the cache; a 404 drops
    // the cached row unless a queued change names it.
    void readFallbackByFailure_data()
    {
        // Outcomes are either the name of the bundle read or the failure's text, which lets one
        // column describe both.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("listOutcome");
        QTest::addColumn<QString>("oneOutcome");
        QTest::addColumn<bool>("stillCached");

        QTest::newRow("server failed") << 503 << false << u"Cached"_s << u"Cached"_s << true;
        // The server did answer, so the refusal is passed on and the cached copy is neither shown
        // nor deleted.
        QTest::newRow("forbidden")
            << 403 << false << u"BackendApiException 403"_s << u"BackendApiException 403"_s << true;
        QTest::newRow("gone") << 404 << false << u"BackendApiException 404"_s
                              << u"BackendApiException 404"_s << false;
        // The queued change protects the row, and the single read returns the cached copy. The
        // list has no such exception and still reports 404.
        QTest::newRow("gone, change queued")
            << 404 << true << u"BackendApiException 404"_s << u"Cached"_s << true;
    }

    void readFallbackByFailure()
    {
        QFETCH(int, status);
        QFETCH(bool, queued);
        QFETCH(QString, listOutcome);
        QFETCH(QString, oneOutcome);
        QFETCH(bool, stillCached);
        auto local = std::make_shared<BundleLocalDatasource>(m_database);
        auto repo = std::make_shared<BundleRepositoryImpl>(
            std::make_shared<BundleBackendDatasource>(m_client, m_clock), local, true, m_clock);
        // The special name shows that a result came from the cache.
        CatalogBundle cached = fullBundle();
        cached.name = u"Cached"_s;
        // Queueing an update also stores the cached copy, so both branches leave the same record
        // and differ only in the queue.
        if (queued)
            runTask(local->enqueueUpdateBundle(
                local->wipeGuard(), cached.id, Json::object(), cached.toJson()));
        else
            runTask(local->cacheBundle(local->wipeGuard(), cached.id, cached.toJson()));
        m_backend->on(u"GET"_s, "/api/catalog/bundles", FakeReply::json(Json::object(), status));
        m_backend->on(u"GET"_s, anyBundlePath, FakeReply::json(Json::object(), status));
        QString list;
        const QString listFailure
            = failureOfCall([&] { list = namesOf(runTask(repo->getBundles())); });
        // An empty failure text means that the call returned, and then the names are compared.
        QCOMPARE(listFailure.isEmpty() ? list : listFailure, listOutcome);
        QString one;
        const QString oneFailure
            = failureOfCall([&] { one = runTask(repo->getBundle(cached.id)).name; });
        QCOMPARE(oneFailure.isEmpty() ? one : oneFailure, oneOutcome);
        // Checked after both reads, since the single read is what may drop the row.
        QCOMPARE(runTask(local->getCachedBundle(cached.id)).has_value(), stillCached);
    }

    void onlineReadsWriteThroughAndDeleteDrops()
    {
        // The true makes the repository online, so reads go to the server and their result is
        // stored.
        auto local = std::make_shared<BundleLocalDatasource>(m_database);
        auto repo = std::make_shared<BundleRepositoryImpl>(
            std::make_shared<BundleBackendDatasource>(m_client, m_clock), local, true, m_clock);
        // The answer has no page numbers, and the read must stop after this one page.
        m_backend->on(u"GET"_s, "/api/catalog/bundles",
            FakeReply::json(
                Json { { "items", Json::array({ serverBundle(u"s1"_s, u"Один"_s) }) } }));
        m_backend->on(u"DELETE"_s, anyBundlePath, FakeReply::empty(204));
        const QList<CatalogBundle> read = runTask(repo->getBundles());
        // The cache returns the same list that the caller got.
        QCOMPARE(runTask(local->getCachedBundles()), read);
        runTask(repo->deleteBundle(u"s1"_s));
        QCOMPARE(runTask(local->getCachedBundle(u"s1"_s)), std::nullopt);
    }
    void providersWireTheRepository()
    {
        // One round per connection state. Only isOnlineProvider's value differs between them.
        for (const bool online : { true, false }) {
            ProviderContainer container(
                { clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                    backendApiClientProvider.overrideWithValue(m_client),
                    appDatabaseProvider.overrideWithValue(m_database),
                    isOnlineProvider.overrideWithValue(online) });
            // The provider hands out the interface, so the cast finds the implementation whose
            // mode is to be checked.
            const auto repo = std::dynamic_pointer_cast<BundleRepositoryImpl>(
                container.read(bundleRepositoryProvider));
            QVERIFY(repo);
            QCOMPARE(repo->isOffline(), !online);
            // Compares addresses: both providers must give the same object. The cast brings the
            // backend datasource to the interface type first.
            QCOMPARE(container.read(bundleDatasourceProvider).get(),
                static_cast<BundlesRemoteDatasource *>(
                    container.read(bundleBackendDatasourceProvider).get()));
            QVERIFY(!container.read(bundlesTenantMissingProvider));
        }
    }

    // Filters have no equality: setting the same search again is still a change.
    void bundleFiltersNotifyEverySearch()
    {
        ProviderContainer container({});
        QList<std::optional<QString>> heard;
        // The subscription has to be kept in a variable, because listening lasts only as long as
        // it does.
        ProviderSubscription subscription = container.listen(
            bundleFiltersProvider,
            [&heard](const BundleFilters &filters) {
                // QVERIFY leaves only this callback when it fails; the failure is still recorded
                // for the test.
                QVERIFY(filters.active);
                heard << filters.search;
            },
            true);
        const auto notifier = container.read(bundleFiltersProvider.notifier());
        notifier->setSearch(u"гр"_s);
        notifier->setSearch(u"гр"_s);
        notifier->setSearch(std::nullopt);
        // Four notices: the starting value, because the listener asked to be called at once, then
        // both equal searches and the clearing.
        QCOMPARE(heard,
            (QList<std::optional<QString>> { std::nullopt, u"гр"_s, u"гр"_s, std::nullopt }));
    }
    // Template filters return to every category and no search at reset and when the user or
    // organisation changes, not when anything else about the session does.
    void templateFiltersFollowTheSession()
    {
        // The test keeps its own pointer to the session object that the container uses, so it can
        // switch the state later.
        auto auth = std::make_shared<SwitchableAuth>(signedInAs(u"MANAGER"_s));
        ProviderContainer container({ authProvider.overrideWith([auth] { return auth; }) });
        // The callback does nothing; the subscription is there to keep the provider in use during
        // the whole test.
        ProviderSubscription subscription = container.listen(
            templateFiltersProvider, [](const TemplateFilters &) {}, true);
        // Sets both fields away from their starting values, so a partial reset would be noticed by
        // starting as well as by chosen.
        const auto choose = [&] {
            const auto notifier = container.read(templateFiltersProvider.notifier());
            notifier->setCategory(TemplateCategory::cross);
            notifier->setSearch(u"крест"_s);
        };
        const auto chosen = [&] {
            const TemplateFilters filters = container.read(templateFiltersProvider);
            return filters.active && filters.category == TemplateCategory::cross
                && filters.search == std::optional(u"крест"_s);
        };
        // Not the opposite of chosen: filters with only one field cleared satisfy neither.
        const auto starting = [&] {
            const TemplateFilters filters = container.read(templateFiltersProvider);
            return !filters.category && !filters.search && filters.active;
        };
        QVERIFY(starting());
        choose();
        QVERIFY(chosen());
        container.read(templateFiltersProvider.notifier())->reset();
        QVERIFY(starting());

        choose();
        // Only the role differs from the first session, so the filters must survive.
        AuthState otherRole = signedInAs(u"ADMIN"_s);
        auth->switchTo(otherRole);
        QVERIFY(chosen());
        // Each new state is copied from the previous one and changes one thing, so the reset can
        // have only one cause.
        AuthState otherTenant = otherRole;
        otherTenant.tenantId = u"t-2"_s;
        auth->switchTo(otherTenant);
        QVERIFY(starting());
        // The last change reset the filters, so they are set again; otherwise the next check would
        // pass without proving anything.
        choose();
        AuthState otherUser = otherTenant;
        otherUser.user->id = u"u-2"_s;
        auth->switchTo(otherUser);
        QVERIFY(starting());
        QVERIFY(!container.read(templatesTenantMissingProvider));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestBundlesData)
} // namespace tst_bundles_data

#include "tst_bundles_data.moc"
