/*
 * Exchanges bundles with the catalogue server and turns its JSON into CatalogBundle records.
 * Reads, creations and updates all end in bundleFromBackend, which fills most gaps with defaults
 * and works the prices out from the lines. The listing reads page after page and does its own
 * searching and sorting. A creation takes several requests, since the bundle and its lines are
 * posted separately, and a failure midway may delete what was made.
 */
#include "features/bundles/data/bundle_backend_datasource.h"

#include "core/utils/shown_text.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/offline/sync/sync_service.h"
#include "core/utils/errors.h"
#include "core/utils/numbers.h"
#include "core/utils/server_numbers.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcBundleBackend, "lapidor.bundles.backend", QtWarningMsg)

const QString bundlesPath = u"/catalog/bundles"_s;
constexpr int bundlePageSize = 100;

// The keys an update may send, in no particular order: the body keeps the caller's order.
constexpr std::string_view updatableBundleKeys[] = { "code", "name", "description", "tier", "type",
    "active", "discountPercent", "images", "tags" };

QString bundlePath(const QString &id)
{
    return bundlesPath + QLatin1Char('/') + encodePathSegment(id);
}

// A null member counts as a missing one, so callers test a single pointer. The pointer leads into
// `object` and holds only while that lives unchanged.
const Json *presentValue(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A number, or a decimal text; none for anything else.
std::optional<double> serverReal(const Json *value)
{
    if (!value)
        return std::nullopt;
    const std::optional<Json> number = numberOrDecimalText(*value);
    return number ? std::optional(asNum(*number)) : std::nullopt;
}

// One piece stands for a missing, null or unreadable quantity, while zero and negative numbers
// pass through. The text "3" counts as 3.
qint64 serverQuantity(const Json *value)
{
    const std::optional<double> number = serverReal(value);
    // Beyond what a count can be: read like any other unreadable quantity.
    if (!number || !(std::fabs(*number) < 9.0e18))
        return 1;
    // In range by now: 9.0e18 lies under the qint64 maximum of about 9.22e18, and the negated
    // comparison above has also turned NaN away.
    return roundToInt(*number);
}

// Text or none; TypeError for a value of another kind.
std::optional<QString> serverText(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    return value ? std::optional(shownMember(key, asString(*value))) : std::nullopt;
}

// More lenient than serverText: anything but an array gives an empty list, and elements that are
// not text are dropped, so ["a", 5, "b"] reads as a and b.
QStringList serverTexts(const Json &object, std::string_view key)
{
    QStringList texts;
    const Json *value = presentValue(object, key);
    if (!value || !value->is_array())
        return texts;
    for (const Json &element : *value) {
        if (element.is_string())
            texts << asString(element);
    }
    return texts;
}

DateTime serverDate(const Json &object, std::string_view key, const DateTime &now)
{
    const Json *value = presentValue(object, key);
    if (!value || !value->is_string())
        return now;
    return DateTime::tryParse(asString(*value)).value_or(now);
}

// The id and quantity come from the line itself; type, name and price come from the catalogue item
// nested in it. Without an item object the line is kept with type "catalog_item", an empty name
// and price 0, so it adds nothing to the total.
BundleLineItem lineFromBackend(const Json &server)
{
    asObject(server);
    const Json *item = presentValue(server, "catalogItem");
    const bool hasItem = item && item->is_object();
    BundleLineItem line;
    line.itemId = serverText(server, "catalogItemId").value_or(QString());
    line.itemType
        = hasItem ? serverText(*item, "group").value_or(u"catalog_item"_s) : u"catalog_item"_s;
    line.itemName = hasItem ? serverText(*item, "name").value_or(QString()) : QString();
    line.quantity = serverQuantity(presentValue(server, "qty"));
    line.unitPrice = hasItem ? serverReal(presentValue(*item, "basePrice")).value_or(0.0) : 0.0;
    return line;
}

// The creation's body: description and discount only when present, lists only when not empty.
Json creationBody(const CreateCatalogBundleDto &dto)
{
    Json body { { "code", toJson(dto.code) }, { "name", toJson(dto.name) } };
    if (dto.description)
        body["description"] = toJson(*dto.description);
    body["active"] = dto.active;
    if (dto.discountPercent)
        body["discountPercent"] = *dto.discountPercent;
    if (!dto.images.isEmpty())
        body["images"] = Json::array();
    for (const QString &image : dto.images)
        body["images"].push_back(toJson(image));
    if (!dto.tags.isEmpty())
        body["tags"] = Json::array();
    for (const QString &tag : dto.tags)
        body["tags"].push_back(toJson(tag));
    return body;
}

bool sortsBefore(const CatalogBundle &a, const CatalogBundle &b)
{
    return a.name.toLower() < b.name.toLower();
}

// Case is ignored and either field is enough: "ab" finds the code "XAB-1". An empty search matches
// everything, as no search does.
bool matchesSearch(const CatalogBundle &bundle, const std::optional<QString> &search)
{
    if (!search || search->isEmpty())
        return true;
    const QString needle = search->toLower();
    return bundle.name.toLower().contains(needle) || bundle.code.toLower().contains(needle);
}

// Whether the list answer says a page follows `page`: by its page count, else by its total.
bool morePagesAfter(const Json &answer, int page, qsizetype readSoFar)
{
    // Of 3 pages, page 2 has a successor and page 3 has none. A readable page count decides alone;
    // the total is then not looked at.
    if (const std::optional<double> pages = serverReal(presentValue(answer, "pages")))
        return page < *pages;
    // With a total of 250, the 200 read after page 2 mean more to come and the 250 after page 3
    // mean the end.
    if (const std::optional<double> total = serverReal(presentValue(answer, "total")))
        return double(readSoFar) < *total;
    return false;
}

} // namespace

// The prices are worked out here, not taken from the answer: the lines give the total, and the
// total with the discount gives the discounted price, so these steps must keep their order.
CatalogBundle bundleFromBackend(const Json &server, const DateTime &now)
{
    asObject(server);
    CatalogBundle bundle;
    // Indexing a const Json needs an existing key, hence the contains check. A null id ends in the
    // same TypeError as a missing one.
    const Json *id = server.contains("id") ? &server["id"] : nullptr;
    if (!id || !id->is_string())
        throw TypeError(u"Bundle: \"id\" must be text"_s);
    bundle.id = asString(*id);
    bundle.code = serverText(server, "code").value_or(QString());
    bundle.name = serverText(server, "name").value_or(QString());
    bundle.description = serverText(server, "description");
    if (const Json *items = presentValue(server, "items")) {
        for (const Json &element : asList(*items))
            bundle.items << lineFromBackend(element);
    }
    // Lines of 100.0 x 2 and 50.0 x 1 give 250.0; a bundle without lines totals 0.
    double total = 0.0;
    for (const BundleLineItem &line : std::as_const(bundle.items))
        total += line.unitPrice * double(line.quantity);
    bundle.totalPrice = total;
    if (const Json *discount = presentValue(server, "discountPercent"))
        bundle.discountPercent = asNum(*discount);
    bundle.discountedPrice = bundleDiscountedPrice(total, bundle.discountPercent);
    bundle.images = serverTexts(server, "images");
    bundle.tags = serverTexts(server, "tags");
    const Json *active = presentValue(server, "active");
    bundle.active = active ? asBool(*active) : true;
    bundle.deleted = false;
    bundle.createdAt = serverDate(server, "createdAt", now);
    bundle.updatedAt = serverDate(server, "updatedAt", now);
    return bundle;
}

// Unknown keys are dropped without an error: a change of "name" and "items" sends only the name. A
// null under a known key is copied, so it goes out as null.
Json bundleUpdateBody(const Json &changes)
{
    Json body = Json::object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (std::ranges::find(updatableBundleKeys, std::string_view(it.key()))
            != std::end(updatableBundleKeys))
            body[it.key()] = it.value();
    }
    return body;
}

// Index 2 of the creation "k" gives "k/items/2", counted from 0. The same key and line order give
// the same line keys again; reordering the lines between attempts would pair the keys with other
// lines.
QString bundleLineIdempotencyKey(const QString &creationKey, qsizetype lineIndex)
{
    return creationKey + u"/items/"_s + QString::number(lineIndex);
}

BundleBackendDatasource::BundleBackendDatasource(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{ }

// Each coroutine holds the client and clock itself: the datasource may go while a call waits.

QCoro::Task<QList<CatalogBundle>> BundleBackendDatasource::getBundles(std::optional<QString> search)
{
    const auto client = m_client;
    const auto clock = m_clock;
    QList<CatalogBundle> bundles;
    qsizetype readCount = 0;
    // `size` counts every bundle of the page, matching or not, because the server's total is
    // compared with that count.
    struct Page
    {
        QList<CatalogBundle> matching;
        qsizetype size = 0;
        bool more = false;
    };
    for (int page = 1;; ++page) {
        const DateTime now = clock->now();
        // The search is not sent: the request filters by active only, and the decoder does the
        // matching. The lambda holds copies, with readBefore fixed at the count before this page.
        Page read = co_await client->getDecoded(bundlesPath,
            { { u"active"_s, u"true"_s }, { u"pageSize"_s, QString::number(bundlePageSize) },
                { u"page"_s, QString::number(page) } },
            [now, search, page, readBefore = readCount](const Json &answer) {
                asObject(answer);
                Page decoded;
                if (const Json *items = presentValue(answer, "items")) {
                    for (const Json &element : asList(*items)) {
                        ++decoded.size;
                        CatalogBundle bundle = bundleFromBackend(element, now);
                        if (matchesSearch(bundle, search))
                            decoded.matching << std::move(bundle);
                    }
                }
                // An empty page ends the reading whatever the page count or total claims, so the
                // loop cannot run on without progress.
                decoded.more
                    = decoded.size > 0 && morePagesAfter(answer, page, readBefore + decoded.size);
                return decoded;
            });
        bundles << std::move(read.matching);
        readCount += read.size;
        if (!read.more)
            break;
    }
    // Sorted after the last page, since the order must hold across pages. Names that differ only
    // in case keep the order in which they were read.
    std::ranges::stable_sort(bundles, sortsBefore);
    co_return bundles;
}

QCoro::Task<CatalogBundle> BundleBackendDatasource::getBundle(QString id)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const Json answer = co_await client->getJson(bundlePath(id));
    co_return bundleFromBackend(answer, clock->now());
}

// The first answer predates the lines, so a bundle with lines is read back once they are all
// posted. A failure of the first post reaches the caller directly, before any cleanup.
QCoro::Task<CatalogBundle> BundleBackendDatasource::createBundle(
    CreateCatalogBundleDto dto, QString idempotencyKey, LineFailureCleanup cleanup)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const Json created = co_await client->postJson(
        bundlesPath, creationBody(dto), {}, idempotencyKeyHeader(idempotencyKey));
    const CatalogBundle answer = bundleFromBackend(created, clock->now());
    if (dto.items.isEmpty())
        co_return answer;

    // C++ allows no co_await inside a handler, so the exception is stored and the deletion, which
    // must wait, comes after the loop.
    std::exception_ptr lineFailure;
    for (qsizetype i = 0; i < dto.items.size(); ++i) {
        const BundleLineItem &line = dto.items[i];
        try {
            co_await client->postJson(bundlePath(answer.id) + u"/items"_s,
                Json { { "catalogItemId", toJson(line.itemId) }, { "qty", line.quantity } }, {},
                idempotencyKeyHeader(bundleLineIdempotencyKey(idempotencyKey, i)));
        } catch (...) {
            lineFailure = std::current_exception();
        }
        if (lineFailure)
            break;
    }
    if (lineFailure) {
        // No partial bundle may stay beside the whole one a later attempt makes.
        if (cleanup == LineFailureCleanup::AnyFailure
            || SyncService::isPermanentRejection(lineFailure)) {
            // A failed deletion is only logged, so that the caller still gets the line's failure,
            // the one that stopped the creation.
            try {
                co_await client->deleteResource(bundlePath(answer.id));
            } catch (...) {
                qCWarning(lcBundleBackend).noquote()
                    << u"bundle creation: deleting the partial bundle failed, id="_s + answer.id;
            }
        }
        // Thrown with or without the deletion. Where the bundle was left, it keeps the lines
        // posted so far, and another attempt with the same idempotencyKey and lines repeats the
        // same keys.
        std::rethrow_exception(lineFailure);
    }

    try {
        const Json full = co_await client->getJson(bundlePath(answer.id));
        co_return bundleFromBackend(full, clock->now());
    } catch (...) {
        // The bundle is whole on the server: only its reading failed.
        qCWarning(lcBundleBackend).noquote()
            << u"bundle creation: reading the new bundle failed, built from the answer, id="_s
                + answer.id;
    }
    // The lines and both prices come from the dto, because the first answer was given before any
    // line was posted; the rest stays as the server answered.
    CatalogBundle built = answer;
    built.items = dto.items;
    built.totalPrice = dto.totalPrice;
    built.discountedPrice = dto.discountedPrice;
    co_return built;
}

// Gives back the bundle as the server answers it, so a change that bundleUpdateBody dropped does
// not show in the result.
QCoro::Task<CatalogBundle> BundleBackendDatasource::updateBundle(QString id, Json changes)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const Json answer = co_await client->putJson(bundlePath(id), bundleUpdateBody(changes));
    co_return bundleFromBackend(answer, clock->now());
}

QCoro::Task<void> BundleBackendDatasource::deleteBundle(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(bundlePath(id));
}

} // namespace lapidor
