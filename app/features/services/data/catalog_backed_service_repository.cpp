/*
 * Serves services as catalogue items of one group, converting between the two forms at the edges.
 * Listings pass through a small memo of shared fetches, then are filtered by category and sorted
 * per call; single reads go straight to the catalogue. An update checks the given changes,
 * compares them with the current item and sends a patch of what differs. Create, update and delete
 * clear the memo once their write has been tried, whether it succeeded or failed. Coroutines that
 * use the memo after a suspension hold their own shared pointer to it, so they do not depend on
 * the repository object staying alive.
 */
#include "features/services/data/catalog_backed_service_repository.h"

#include "core/state/async_value.h"
#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_record_fields.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcServiceRepo, "lapidor.services.repository", QtWarningMsg)

QString listKey(const std::optional<bool> &active, const std::optional<QString> &searchPrefix)
{
    // An unset flag needs its own word, because a listing without the filter differs from one of
    // inactive services. No prefix and an empty prefix give the same key.
    const QString flag = !active ? u"any"_s : *active ? u"true"_s : u"false"_s;
    return flag + u'|' + searchPrefix.value_or(QString());
}

// The current item of one updateService call, read at most once.
struct CurrentItem
{
    // Kept apart from item so that a failed read also counts as done and is not repeated for the
    // next field.
    bool attempted = false;
    std::optional<CatalogItem> item;
    std::exception_ptr error;

    // Prefers the error of the failed read, with its original type, so callers see the real cause;
    // StateError covers the case where none was recorded.
    [[noreturn]] void raiseUnavailable(const QString &id) const
    {
        if (error)
            std::rethrow_exception(error);
        throw StateError(u"updateService: current item unavailable (item="_s + id + u')');
    }
};

// Stores a failure instead of throwing it. Callers that can do without the item then treat their
// field as changed, and those that cannot call raiseUnavailable. The reference must outlive the
// await, which holds because updateService awaits this at once with a local of its own.
QCoro::Task<void> readCurrentOnce(
    std::shared_ptr<CatalogRepository> catalog, QString id, CurrentItem &current)
{
    if (current.attempted)
        co_return;
    current.attempted = true;
    try {
        current.item = co_await catalog->getItem(id);
    } catch (...) {
        current.error = std::current_exception();
        qCWarning(lcServiceRepo).noquote()
            << u"updateService: failed to read current item for change detection (item="_s + id
                + u") — falling back to full replace: "_s + describeError(current.error);
    }
}

// Being noreturn lets the coercing functions below end with this call instead of a return value.
[[noreturn]] void refuse(const char *key, const char *reason)
{
    throw ServiceArgumentError(QLatin1String(key), QLatin1String(reason));
}

// Decimal text as typed, with a comma allowed for the point; finite values only.
std::optional<double> parseDecimalText(const QString &text)
{
    QString prepared = text.trimmed();
    prepared.replace(u',', u'.');
    return parseFiniteDecimal(prepared);
}

// Accepts a finite number or decimal text, so "12,5" is parsed as "12.5". Null, booleans, NaN and
// infinities end in the refusal: a price can be changed but not removed.
double coercePrice(const Json &value)
{
    if (value.is_number()) {
        const double number = value.get<double>();
        if (std::isfinite(number))
            return number;
    } else if (value.is_string()) {
        if (const auto parsed = parseDecimalText(asString(value)))
            return *parsed;
    }
    refuse("price", "must be a number");
}

// An empty result means the value was null, and the caller decides what that does. Numbers and
// booleans are turned into text with a warning, so 7 becomes "7" and true becomes "true"; lists
// and objects are refused.
std::optional<QString> coerceString(const char *key, const Json &value, const QString &id)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return asString(value);
    if (value.is_number() || value.is_boolean()) {
        qCWarning(lcServiceRepo).noquote() << u"updateService: coerced "_s + QLatin1String(key)
                + u" to String (item="_s + id + u", got="_s + jsonTypeName(value) + u')';
        if (value.is_boolean())
            return value.get<bool>() ? u"true"_s : u"false"_s;
        if (value.is_number_float())
            return formatDouble(value.get<double>());
        return QString::fromStdString(value.dump());
    }
    qCWarning(lcServiceRepo).noquote() << u"updateService: unexpected type for "_s
            + QLatin1String(key) + u" (item="_s + id + u", expected=String, got="_s
            + jsonTypeName(value) + u')';
    refuse(key, "must be a string");
}

// Null gives an empty result, which updateService takes as a request to remove the duration. Text
// that does not parse is refused, not treated as null.
std::optional<double> coerceDuration(const Json &value, const QString &id)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number() && std::isfinite(value.get<double>()))
        return value.get<double>();
    if (value.is_string()) {
        if (const auto parsed = parseDecimalText(asString(value)))
            return parsed;
    }
    qCWarning(lcServiceRepo).noquote() << u"updateService: unexpected value for duration (item="_s
            + id + u", expected=num, got="_s + jsonTypeName(value) + u')';
    refuse(service_attr::duration, "must be a number");
}

// Checks the outer type only; updateService filters the entries itself.
std::optional<Json> coerceList(const Json &value, const QString &id)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_array())
        return value;
    qCWarning(lcServiceRepo).noquote()
        << u"updateService: unexpected type for linkedProductGroups (item="_s + id
            + u", expected=List, got="_s + jsonTypeName(value) + u')';
    refuse(service_attr::linkedProductGroups, "must be a list");
}

// A text field's new value: a text (or null where the field is optional).
void checkText(const char *key, const Json &value, bool nullable)
{
    if (value.is_string() || (nullable && value.is_null()))
        return;
    refuse(key, "must be a string");
}

// The item's list fields hold texts only; anything else would break the stored item.
QStringList checkStringList(const char *key, const Json &value)
{
    // An empty array passes and yields an empty list, which is how a caller clears the field. Null
    // is refused.
    QStringList list;
    if (value.is_array()) {
        for (const Json &entry : value) {
            if (!entry.is_string())
                refuse(key, "must be a list of strings");
            list << asString(entry);
        }
        return list;
    }
    refuse(key, "must be a list of strings");
}

// These keys and the list keys have the same name in the changes and in the catalogue patch, so
// loops can handle them; price and unit are renamed on the way and have their own blocks.
constexpr const char *plainTextKeys[] = { "code", "name", "description" };
constexpr const char *listKeys[] = { "images", "tags" };

bool hasKey(const Json &changes, const char *key)
{
    return changes.contains(key);
}

} // namespace

ServiceArgumentError::ServiceArgumentError(const QString &name, const QString &reason)
    : ArgumentError(u"Invalid argument ("_s + name + u"): "_s + reason)
    , m_name(name)
    , m_reason(reason)
{ }

ServiceArgumentError::~ServiceArgumentError() = default;

// The actual group goes to the log alone; the exception names just the id.
void assertServiceItem(const CatalogItem &item)
{
    if (item.group == QLatin1String(serviceGroupSlug))
        return;
    qCWarning(lcServiceRepo).noquote() << u"service-repo: item is not a service (item="_s + item.id
            + u", group="_s + item.group + u", expected=services)"_s;
    throw StateError(u"Service not found: "_s + item.id);
}

CatalogBackedServiceRepository::CatalogBackedServiceRepository(
    std::shared_ptr<CatalogRepository> catalog, std::shared_ptr<Clock> clock)
    : m_catalog(std::move(catalog))
    , m_clock(std::move(clock))
    , m_cache(std::make_shared<ListCache>())
{ }

QCoro::Task<QList<CatalogService>> CatalogBackedServiceRepository::getServices(
    ServiceListQuery query)
{
    // Makes an empty prefix the same as none, for the request as well as for the cache key.
    std::optional<QString> prefix = query.searchPrefix;
    if (prefix && prefix->isEmpty())
        prefix.reset();
    const QList<CatalogItem> items
        = co_await fetchAllServiceItems(m_catalog, m_cache, m_clock->now(), query.active, prefix);

    QList<CatalogService> services;
    services.reserve(items.size());
    // The category is matched here and is not part of the cache key, so one cached listing serves
    // every category with the same flag and prefix.
    const bool byCategory = query.category && !query.category->isEmpty();
    for (const CatalogItem &item : items) {
        CatalogService service = itemToService(item);
        if (!byCategory || service.category == *query.category)
            services << std::move(service);
    }
    // Compares lower-cased names without locale rules. The stable sort keeps services whose names
    // are equal in catalogue order.
    std::stable_sort(
        services.begin(), services.end(), [](const CatalogService &a, const CatalogService &b) {
            return a.name.toLower() < b.name.toLower();
        });
    co_return services;
}

// Returns the cached fetch for the key while it is fresh, otherwise starts a new one. It is static
// and takes its shared pointers by value, so its frame keeps the catalogue and the cache alive
// across the awaits.
QCoro::Task<QList<CatalogItem>> CatalogBackedServiceRepository::fetchAllServiceItems(
    std::shared_ptr<CatalogRepository> catalog, std::shared_ptr<ListCache> cache, DateTime now,
    std::optional<bool> active, std::optional<QString> searchPrefix)
{
    const QString key = listKey(active, searchPrefix);
    // Age counts from the start of the fetch, in microseconds: an entry 29.9 seconds old is fresh,
    // one exactly 30 seconds old is not.
    const auto isFresh = [&now](const CacheEntry &entry) {
        return now.microsecondsSinceEpoch() - entry.startedAt.microsecondsSinceEpoch()
            < std::chrono::microseconds(listFreshFor).count();
    };
    std::list<CacheEntry> &entries = cache->entries;
    const auto found = std::ranges::find(entries, key, &CacheEntry::key);
    if (found != entries.end()) {
        if (isFresh(*found)) {
            // Moves the node without copying it, but leaves startedAt alone, so reuse protects an
            // entry from eviction and does not extend its freshness.
            entries.splice(entries.end(), entries, found); // now the newest
            // Copied out of the list before the await, because the entry may be erased while this
            // call is suspended.
            const SharedFuture<QList<CatalogItem>> fetch = entries.back().fetch;
            co_return co_await fetch;
        }
        entries.erase(found);
    }

    // Identifies this fetch in the failure handler. If the cache is cleared and the key fetched
    // again as serial 6 while serial 5 is running, a failure of 5 must not remove the entry of 6.
    const quint64 serial = ++cache->fetchSerial;
    const auto fetch = SharedFuture<QList<CatalogItem>>::fromTask(
        fetchServiceItemPages(std::move(catalog), active, searchPrefix));
    // Stored before the await, so a second caller with the same key joins the running fetch
    // instead of starting its own.
    entries.push_back({ key, fetch, now, serial });
    // Reuse reorders the list, so stale entries can sit anywhere and the whole list is scanned.
    // The new entry has age zero and survives.
    entries.remove_if([&](const CacheEntry &entry) { return !isFresh(entry); });
    // With eight fresh lists held, a ninth pushes out the one at the front. A fetch still running
    // for it continues to serve its waiting callers.
    while (entries.size() > size_t(maxCachedLists))
        entries.pop_front();
    try {
        co_return co_await fetch;
    } catch (...) {
        // Failed fetches are not kept; a newer fetch of the key stays.
        cache->entries.remove_if(
            [&](const CacheEntry &entry) { return entry.key == key && entry.serial == serial; });
        throw;
    }
}

// Collects pages one after another until the catalogue reports no more, a page is empty or the
// limit is reached. Full pages of 200 reach the limit of 2000 after ten requests. An error on any
// page fails the whole listing, so no partial list is returned in that case.
QCoro::Task<QList<CatalogItem>> CatalogBackedServiceRepository::fetchServiceItemPages(
    std::shared_ptr<CatalogRepository> catalog, std::optional<bool> active,
    std::optional<QString> searchPrefix)
{
    QList<CatalogItem> items;
    std::optional<int> page;
    bool hasMore = true;
    while (hasMore && items.size() < maxListedItems) {
        CatalogCursorResponse response = co_await catalog->getItems(listPageSize,
            { .groups = { QLatin1String(serviceGroupSlug) },
                .searchPrefix = searchPrefix,
                .active = active,
                .page = page.value_or(1) });
        if (response.items.isEmpty())
            break;
        items += response.items;
        hasMore = response.hasMore;
        page = response.nextPage;
        // Without a next page number the loop would ask for page 1 again and add the same items
        // repeatedly.
        if (hasMore && !page)
            break;
    }
    // Reaching the limit is not enough for the warning: exactly 2000 items with nothing after them
    // are a complete list.
    if (items.size() >= maxListedItems && hasMore) {
        qCWarning(lcServiceRepo).noquote()
            << u"service-repo: service list cut at %1 items; the catalogue holds more"_s.arg(
                   maxListedItems);
    }
    if (items.size() > maxListedItems)
        items.resize(maxListedItems);
    co_return items;
}

// Reads the item past the list cache and checks its group before converting, so the id of a
// catalogue item from another group fails here.
QCoro::Task<CatalogService> CatalogBackedServiceRepository::getService(QString id)
{
    const CatalogItem item = co_await m_catalog->getItem(id);
    assertServiceItem(item);
    co_return itemToService(item);
}

QCoro::Task<CatalogService> CatalogBackedServiceRepository::createService(
    CreateCatalogServiceDto service)
{
    // Taken before the await, since the handlers below run after it and must not reach through
    // this object.
    const std::shared_ptr<ListCache> cache = m_cache;
    CatalogItem created;
    try {
        created = co_await m_catalog->createItem(serviceToCatalogItem(service));
    } catch (...) {
        // Dropped on failure too, so a listing from before the attempt is not served after it.
        cache->entries.clear();
        throw;
    }
    cache->entries.clear();
    co_return itemToService(created);
}

// Each block below handles the keys present in the changes: it validates the value, reads the
// current item if that has not been done, and adds to the patch what differs. If the read failed,
// simple fields are sent unconditionally, while attribute changes fail. A refused value throws
// before anything has been written, so an update is not half applied because of bad input.
QCoro::Task<CatalogService> CatalogBackedServiceRepository::updateService(QString id, Json changes)
{
    if (!changes.is_object())
        throw ArgumentError(u"updateService: the changes must be a map"_s);
    const std::shared_ptr<CatalogRepository> catalog = m_catalog;
    const std::shared_ptr<ListCache> cache = m_cache;
    CurrentItem current;
    Json patch = Json::object();

    for (const char *key : plainTextKeys) {
        if (!hasKey(changes, key))
            continue;
        const Json &value = changes.at(key);
        // The description is the one text field that may be null, which clears it.
        checkText(key, value, std::string_view(key) == "description");
        co_await readCurrentOnce(catalog, id, current);
        // Stays false when the item could not be read, so the value is then sent without a
        // comparison.
        bool same = false;
        if (current.item) {
            const CatalogItem &item = *current.item;
            if (std::string_view(key) == "code")
                same = item.code == asString(value);
            else if (std::string_view(key) == "name")
                same = item.name == asString(value);
            else
                same = item.description
                    == (value.is_null() ? std::nullopt : std::optional<QString>(asString(value)));
        }
        if (!same)
            patch[key] = value;
    }

    if (hasKey(changes, "price")) {
        const double price = coercePrice(changes.at("price"));
        co_await readCurrentOnce(catalog, id, current);
        const CatalogItem *item = current.item ? &*current.item : nullptr;
        // Compares with the price in effect, where priceFrom wins over basePrice. With basePrice
        // 100 and priceFrom 150, a new price of 150 sends nothing, while 100 sends basePrice 100
        // and clears priceFrom.
        if (!item || (item->priceFrom ? *item->priceFrom : item->basePrice) != price) {
            patch["basePrice"] = price;
            if (!item || item->priceFrom)
                patch["priceFrom"] = nullptr; // or the old priceFrom would still win
        }
    }

    if (hasKey(changes, "unit")) {
        // A null unit gives no value here and leaves the stored one untouched.
        if (const auto unit = coerceString("unit", changes.at("unit"), id)) {
            // Normalised before the comparison, so the check is made on the value that would be
            // sent.
            const QString uom = safeUom(*unit);
            co_await readCurrentOnce(catalog, id, current);
            if (!current.item || current.item->uom != uom)
                patch["uom"] = uom;
        }
    }

    for (const char *key : listKeys) {
        if (!hasKey(changes, key))
            continue;
        const QStringList given = checkStringList(key, changes.at(key));
        co_await readCurrentOnce(catalog, id, current);
        const QStringList *stored = !current.item ? nullptr
            : std::string_view(key) == "images"   ? &current.item->images
                                                  : &current.item->tags;
        // Order and repeats count: the same tags in another order are a change.
        if (!stored || *stored != given)
            patch[key] = changes.at(key);
    }

    if (hasKey(changes, "active")) {
        const Json &value = changes.at("active");
        if (!value.is_boolean())
            refuse("active", "must be a bool");
        co_await readCurrentOnce(catalog, id, current);
        if (!current.item || current.item->active != value.get<bool>())
            patch["active"] = value;
    }

    // These four live together in the item's attributes, which the patch replaces as one value, so
    // touching one means rebuilding them all.
    const bool touchesAttributes = hasKey(changes, "category") || hasKey(changes, "priceType")
        || hasKey(changes, "duration") || hasKey(changes, "linkedProductGroups");
    if (touchesAttributes) {
        co_await readCurrentOnce(catalog, id, current);
        // Unlike the simple fields, this cannot go on without the item: attributes built without
        // the stored ones would lose the values not named in the changes.
        if (!current.item)
            current.raiseUnavailable(id);
        const Json stored = current.item->attributes.value_or(Json::object());
        // Keys that were given as null. Merging can add or overwrite keys but not delete them, so
        // they are erased after it.
        std::set<std::string> removed;

        std::optional<QString> category;
        if (hasKey(changes, "category")) {
            category = coerceString("category", changes.at("category"), id);
            if (!category)
                removed.insert(service_attr::category);
        } else {
            category = readString(stored, service_attr::category, id);
        }

        std::optional<QString> priceType;
        if (hasKey(changes, "priceType")) {
            priceType = coerceString("priceType", changes.at("priceType"), id);
            if (!priceType)
                removed.insert(service_attr::priceType);
        } else {
            priceType = readString(stored, service_attr::priceType, id);
        }

        std::optional<double> duration;
        if (hasKey(changes, "duration")) {
            duration = coerceDuration(changes.at("duration"), id);
            if (!duration)
                removed.insert(service_attr::duration);
        } else {
            duration = readNum(stored, id);
        }

        Json fresh;
        if (hasKey(changes, "linkedProductGroups")) {
            QStringList groups;
            if (const auto list = coerceList(changes.at("linkedProductGroups"), id)) {
                for (const Json &entry : *list) {
                    if (entry.is_string())
                        groups << asString(entry);
                }
                // For the list ["a", 3, "b"] the groups are "a" and "b" and one entry is reported
                // as dropped; the update itself goes on.
                const qsizetype dropped = qsizetype(list->size()) - groups.size();
                if (dropped > 0) {
                    qCWarning(lcServiceRepo).noquote()
                        << u"updateService: dropped %1 non-string entries from linkedProductGroups (item=%2, total=%3)"_s
                               .arg(dropped)
                               .arg(id)
                               .arg(list->size());
                }
            }
            fresh = serviceAttributes(category, duration, groups, priceType);
        } else {
            fresh = serviceAttributes(category, duration, {}, priceType);
            // Kept exactly as stored, entries of other types included.
            fresh[service_attr::linkedProductGroups] = readList(stored, id).value_or(Json::array());
        }

        // Starting from the stored object preserves attributes that this code does not know about.
        Json merged = stored.is_object() ? stored : Json::object();
        for (auto it = fresh.begin(); it != fresh.end(); ++it)
            merged[it.key()] = it.value();
        // Must follow the merge, or a key cleared by the caller would survive from the stored
        // attributes.
        for (const std::string &key : removed)
            merged.erase(key);
        if (!catalog::detail::sameJson(merged, stored))
            patch["attributes"] = merged;
    }

    // Nothing differs, so no write is made and the cached lists stay. The read is still needed for
    // changes such as an empty object, for which no block above has fetched the item.
    if (patch.empty()) {
        co_await readCurrentOnce(catalog, id, current);
        if (!current.item)
            current.raiseUnavailable(id);
        co_return itemToService(*current.item);
    }

    CatalogItem updated;
    try {
        updated = co_await catalog->updateItem(id, patch);
    } catch (...) {
        cache->entries.clear();
        throw;
    }
    cache->entries.clear();
    co_return itemToService(updated);
}

QCoro::Task<void> CatalogBackedServiceRepository::deleteService(QString id)
{
    const std::shared_ptr<CatalogRepository> catalog = m_catalog;
    const std::shared_ptr<ListCache> cache = m_cache;
    // Read first so that an item of another group is refused before the delete. A failure up to
    // this point leaves the cache alone, as nothing has been written.
    const CatalogItem item = co_await catalog->getItem(id);
    assertServiceItem(item);
    try {
        co_await catalog->deleteItem(id);
    } catch (...) {
        cache->entries.clear();
        throw;
    }
    cache->entries.clear();
}

// Forgets the entries but does not stop running fetches; their callers still get results, which
// are not put back into the cache.
void CatalogBackedServiceRepository::invalidateCache()
{
    m_cache->entries.clear();
}

// Expired entries are listed too, because they are removed during a later listing and not by a
// timer. A reused list moves to the end.
QStringList CatalogBackedServiceRepository::cachedListKeys() const
{
    QStringList keys;
    for (const CacheEntry &entry : m_cache->entries)
        keys << entry.key;
    return keys;
}

} // namespace lapidor
