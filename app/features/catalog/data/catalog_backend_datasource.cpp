/*
 * Talks to the server's catalogue of items and groups and turns its JSON answers into domain
 * records. Most methods are a single request that holds its own reference to the client, so the
 * datasource may go away while the call waits. getVariantSiblings is the exception: it goes
 * through FamilyCache, where calls for the same family share one request for up to 45 seconds. The
 * cache takes no lock and relies on being used from the UI thread. A failed family request removes
 * its own entry, so failures are not kept.
 */
#include "features/catalog/data/catalog_backend_datasource.h"

#include "core/network/path_encoding.h"
#include "features/catalog/domain/catalog_family.h"

#include <algorithm>

namespace lapidor {

namespace {

const QString itemsPath = QStringLiteral("/catalog/items");
const QString groupsPath = QStringLiteral("/catalog/groups");

// In microseconds, so 45 seconds, counted from the start of the request and not from its answer.
constexpr qint64 familyEntryLifetimeUs = 45'000'000;
constexpr size_t maxFamilyEntries = 64;
constexpr int familyPageSize = 50;

QString itemPath(const QString &id)
{
    return itemsPath + QLatin1Char('/') + encodePathSegment(id);
}

QString groupPath(const QString &id)
{
    return groupsPath + QLatin1Char('/') + encodePathSegment(id);
}

std::optional<QString> boolText(std::optional<bool> value)
{
    // An unset filter stays unset and does not become "false", because asking for inactive items
    // differs from not filtering at all.
    if (!value)
        return std::nullopt;
    return *value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QString> realText(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    return formatPlainDecimal(*value); // 1500 is sent as 1500.0, 1e15 without an exponent
}

// In the server's order of keys; the client drops the empty ones (empty lists included).
QueryParams itemsQuery(int pageSize, const CatalogItemsQuery &query)
{
    const QString comma = QStringLiteral(",");
    // Lists travel as one comma-separated value: the tags "a" and "b" become "a,b", and an empty
    // list becomes an empty text.
    return {
        { QStringLiteral("groups"), query.groups.join(comma) },
        { QStringLiteral("tags"), query.tags.join(comma) },
        { QStringLiteral("search"), query.searchPrefix },
        { QStringLiteral("active"), boolText(query.active) },
        { QStringLiteral("material"), query.material },
        { QStringLiteral("priceMin"), realText(query.priceMin) },
        { QStringLiteral("priceMax"), realText(query.priceMax) },
        { QStringLiteral("inStock"), boolText(query.inStock) },
        { QStringLiteral("stoneNames"), query.stoneNames.join(comma) },
        { QStringLiteral("purposes"), query.purposes.join(comma) },
        { QStringLiteral("productFamily"), query.productFamily },
        { QStringLiteral("sortBy"), toWire(query.sortBy) },
        { QStringLiteral("page"), QString::number(query.page) },
        { QStringLiteral("pageSize"), QString::number(pageSize) },
    };
}

CatalogCursorResponse readItemsPage(const Json &answer, int page)
{
    CatalogCursorResponse response;
    if (const Json *items = jsonOptList(answer, "items")) {
        response.items.reserve(qsizetype(items->size()));
        for (const Json &element : *items)
            response.items.append(CatalogItem::fromJson(asObject(element)));
    }
    // Without a total from the server, the number of items on this page stands in for it.
    response.total = jsonOptInt(answer, "total").value_or(response.items.size());
    // Without a page count the requested page is the last one.
    const qint64 pages = jsonOptInt(answer, "pages").value_or(page);
    // Pages count up to and including the page count: page 2 of 5 has a next page 3, while page 5
    // of 5 has none and leaves nextPage at its default.
    response.hasMore = page < pages;
    if (response.hasMore)
        response.nextPage = page + 1;
    return response;
}

QList<CatalogGroup> readGroupList(const Json &answer)
{
    // The list answer is a summary, not the full group record.
    QList<CatalogGroup> groups;
    groups.reserve(qsizetype(answer.size()));
    for (const Json &element : asList(answer)) {
        // Only name, id and count are filled, the other fields keep their defaults. A group that
        // comes without an id takes its name as the id, and a missing count is 0.
        CatalogGroup group;
        group.name = jsonString(asObject(element), "name");
        group.id = jsonOptString(element, "id").value_or(group.name);
        group.count = jsonOptInt(element, "count").value_or(0);
        groups.append(group);
    }
    return groups;
}

// Free functions holding the client themselves: a family request runs on in the cache after
// the caller that started it has gone, and a datasource may be dropped while a call waits.
QCoro::Task<CatalogCursorResponse> fetchItems(
    std::shared_ptr<BackendApiClient> client, int pageSize, CatalogItemsQuery query)
{
    // The decoder needs only the page number, so it captures a copy of that and no reference to
    // the query.
    const int page = query.page;
    co_return co_await client->getDecoded(itemsPath, itemsQuery(pageSize, query),
        [page](const Json &answer) { return readItemsPage(answer, page); });
}

} // namespace

// Each entry keeps the shared request, not just its result, so a caller that arrives while the
// request is running waits for the same answer. Codes are compared exactly here, so two spellings
// that differ only in case have separate entries.
struct CatalogBackendDatasource::FamilyCache
{
    struct Entry
    {
        QString familyCode;
        SharedFuture<QList<CatalogItem>> request;
        DateTime startedAt;
        // Tells two requests for the same family apart. If request 1 expires, request 2 takes its
        // place and 1 then fails, forget is called with serial 1 and leaves the newer entry alone.
        quint64 serial;
    };

    std::vector<Entry> entries; // in insertion order
    quint64 lastSerial = 0;

    auto find(const QString &familyCode)
    {
        return std::find_if(entries.begin(), entries.end(),
            [&](const Entry &entry) { return entry.familyCode == familyCode; });
    }

    // Removes the entry only while it still holds that request.
    void forget(const QString &familyCode, quint64 serial)
    {
        std::erase_if(entries, [&](const Entry &entry) {
            return entry.familyCode == familyCode && entry.serial == serial;
        });
    }

    void evict(const DateTime &now)
    {
        // An age of exactly 45 seconds counts as expired, matching the strict comparison in
        // getVariantSiblings.
        std::erase_if(entries, [&](const Entry &entry) {
            return now.differenceMicroseconds(entry.startedAt) >= familyEntryLifetimeUs;
        });
        // New entries are appended, so the oldest are at the front: with 65 entries the first one
        // goes. The size check is needed because stepping back 64 from the end of a shorter vector
        // would be invalid.
        if (entries.size() > maxFamilyEntries)
            entries.erase(entries.begin(), entries.end() - maxFamilyEntries);
    }

    // Takes everything by value, as it outlives the call that starts it. The cache comes as a weak
    // pointer, so a running request does not keep alive the cache that stores it; once the
    // datasource is gone there is nothing left to forget.
    static QCoro::Task<QList<CatalogItem>> request(std::shared_ptr<BackendApiClient> client,
        QString familyCode, std::weak_ptr<FamilyCache> cache, quint64 serial)
    {
        try {
            CatalogItemsQuery query;
            query.productFamily = familyCode;
            // Only this one page is read, so a family's siblings come from its first 50 items at
            // most.
            const CatalogCursorResponse page
                = co_await fetchItems(std::move(client), familyPageSize, std::move(query));
            const QString familyKey = familyCode.toLower();
            QList<CatalogItem> siblings;
            // first() may not be asked for more items than there are, hence the minimum; it also
            // holds the limit if the server sends more than the page size.
            for (const CatalogItem &item :
                page.items.first(std::min(page.items.size(), qsizetype(familyPageSize)))) {
                // The server's selection is narrowed again here: inactive items are dropped, and
                // so are those whose family key differs from the lower-cased code.
                if (item.active && catalogFamilyKey(item) == familyKey)
                    siblings.append(item);
            }
            // Items with equal codes keep the server's order.
            std::stable_sort(siblings.begin(), siblings.end(),
                [](const CatalogItem &a, const CatalogItem &b) { return a.code < b.code; });
            co_return siblings;
        } catch (...) {
            // Forgotten before any waiter hears of the failure, so a retry asks anew.
            if (const auto alive = cache.lock())
                alive->forget(familyCode, serial);
            throw;
        }
    }
};

CatalogBackendDatasource::CatalogBackendDatasource(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
    , m_familyCache(std::make_shared<FamilyCache>())
{ }

CatalogBackendDatasource::~CatalogBackendDatasource() = default;

QCoro::Task<CatalogCursorResponse> CatalogBackendDatasource::getItems(
    int pageSize, CatalogItemsQuery query)
{
    // Not a coroutine itself: it hands the client to fetchItems and returns that task, so nothing
    // refers to this object afterwards.
    return fetchItems(m_client, pageSize, std::move(query));
}

QCoro::Task<CatalogItem> CatalogBackendDatasource::getItem(QString id)
{
    // Copied into the coroutine before the wait, because the members must not be read after it.
    // The item and group calls below start the same way.
    const auto client = m_client;
    const Json answer = co_await client->getJson(itemPath(id));
    co_return CatalogItem::fromJson(answer);
}

QCoro::Task<CatalogItem> CatalogBackendDatasource::createItem(
    CreateCatalogItemDto payload, QString idempotencyKey)
{
    const auto client = m_client;
    const Json answer = co_await client->postJson(
        itemsPath, payload.toJson(), {}, idempotencyKeyHeader(idempotencyKey));
    // The caller gets the record as the server answered it, not the payload that was sent.
    co_return CatalogItem::fromJson(answer);
}

QCoro::Task<CatalogItem> CatalogBackendDatasource::createItemWithId(
    QString id, CreateCatalogItemDto payload, QString idempotencyKey)
{
    const auto client = m_client;
    Json body = payload.toJson();
    // Replaces any id the payload may have written; apart from this the request is the same as in
    // createItem.
    body["id"] = toJson(id);
    const Json answer = co_await client->postJson(
        itemsPath, std::move(body), {}, idempotencyKeyHeader(idempotencyKey));
    co_return CatalogItem::fromJson(answer);
}

QCoro::Task<CatalogItem> CatalogBackendDatasource::updateItem(QString id, Json changes)
{
    // The changes are sent exactly as given, so the caller decides which keys the server sees.
    const auto client = m_client;
    const Json answer = co_await client->putJson(itemPath(id), std::move(changes));
    co_return CatalogItem::fromJson(answer);
}

QCoro::Task<void> CatalogBackendDatasource::deleteItem(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(itemPath(id));
}

QCoro::Task<QList<CatalogGroup>> CatalogBackendDatasource::getGroups()
{
    const auto client = m_client;
    // The list is decoded by readGroupList, so these groups carry less than those returned by
    // createGroup and updateGroup.
    co_return co_await client->getListDecoded(groupsPath, {}, readGroupList);
}

QCoro::Task<CatalogGroup> CatalogBackendDatasource::createGroup(
    CatalogGroup group, QString idempotencyKey)
{
    const auto client = m_client;
    const Json answer = co_await client->postJson(
        groupsPath, group.toJson(), {}, idempotencyKeyHeader(idempotencyKey));
    co_return CatalogGroup::fromJson(answer);
}

QCoro::Task<CatalogGroup> CatalogBackendDatasource::updateGroup(QString id, Json changes)
{
    const auto client = m_client;
    const Json answer = co_await client->putJson(groupPath(id), std::move(changes));
    co_return CatalogGroup::fromJson(answer);
}

QCoro::Task<void> CatalogBackendDatasource::deleteGroup(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(groupPath(id));
}

QCoro::Task<QList<CatalogItem>> CatalogBackendDatasource::getVariantSiblings(QString familyCode)
{
    // An empty family would be dropped from the query, and the request would then fetch items of
    // every family.
    if (familyCode.isEmpty())
        co_return {};
    // The cache is only touched before the first wait, so the look-up, the new entry and the
    // eviction happen as one step on the UI thread.
    const DateTime now = m_clock->now();
    FamilyCache &cache = *m_familyCache;
    if (auto it = cache.find(familyCode); it != cache.entries.end()) {
        if (now.differenceMicroseconds(it->startedAt) < familyEntryLifetimeUs) {
            // The request is copied out of the entry because other calls may change the vector
            // during the wait, which would leave the iterator dangling.
            const auto shared = it->request;
            co_return co_await shared;
        }
        // An expired entry has to go before the new one is added: find returns the first match, so
        // it would keep finding the old one.
        cache.entries.erase(it);
    }
    // Taken before the request starts, since the request needs its number to remove its own entry
    // on failure.
    const quint64 serial = ++cache.lastSerial;
    const auto request = SharedFuture<QList<CatalogItem>>::fromTask(
        FamilyCache::request(m_client, familyCode, m_familyCache, serial));
    // A request that failed before its first wait has already been forgotten: store nothing.
    if (!request.hasError()) {
        cache.entries.push_back({ familyCode, request, now, serial });
        // Runs after the insertion so the limit includes the new entry, which is itself kept: its
        // age is zero and it stands last.
        cache.evict(now);
    }
    co_return co_await request;
}

} // namespace lapidor
