/*
 * Keeps bundles as JSON rows in the offline store and decodes them again for reading. A read
 * fetches rows, parses each into a JSON object and then into a CatalogBundle; a row that fails
 * either step is left out. Writes carry a WipeGuard taken earlier and go through m_rows, together
 * with the change to be queued where there is one. No bundle is held in memory between calls.
 */
#include "features/bundles/data/bundle_local_datasource.h"

#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/utils/uuid.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcBundleCache, "lapidor.bundles.cache", QtWarningMsg)

// Parsed, or none with the warning of `operation` (which names the id, never the contents).
std::optional<Json> cachedBundleObject(const CachedEntity &row, const char *operation)
{
    const QString prefix = u"BundleLocalDatasource."_s + QLatin1String(operation)
        + u": skipped malformed cached bundle id="_s + row.entityId;
    try {
        Json json = jsonParse(row.jsonData.toUtf8());
        if (json.is_object())
            return json;
        qCWarning(lcBundleCache).noquote() << prefix + u" (not a JSON object)"_s;
    } catch (const std::exception &error) {
        qCWarning(lcBundleCache).noquote() << prefix + u": "_s + QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// The second step after cachedBundleObject: the JSON is an object by now, but fromJson may still
// refuse its members. A std::exception becomes an empty result, so one bad row does not end a
// listing.
std::optional<CatalogBundle> decodeBundle(
    const CachedEntity &row, const Json &json, const char *operation)
{
    try {
        return CatalogBundle::fromJson(json);
    } catch (const std::exception &error) {
        qCWarning(lcBundleCache).noquote() << u"BundleLocalDatasource."_s + QLatin1String(operation)
                + u": skipped malformed cached bundle id="_s + row.entityId + u": "_s
                + QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

} // namespace

QString generateBundleId()
{
    return uuidV4();
}

BundleLocalDatasource::BundleLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_rows(std::move(database), entityType)
{ }

QCoro::Task<std::optional<CatalogBundle>> BundleLocalDatasource::getCachedBundle(QString id)
{
    // Taken before the wait; afterwards only locals and statics are used, no members of this
    // object.
    const auto database = m_rows.database();
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(entityType, id);
    if (!row)
        co_return std::nullopt;
    const std::optional<Json> json = cachedBundleObject(*row, "getCachedBundle");
    if (!json)
        co_return std::nullopt;
    co_return decodeBundle(*row, *json, "getCachedBundle");
}

QCoro::Task<QList<CatalogBundle>> BundleLocalDatasource::getCachedBundles(
    std::optional<QString> search)
{
    const auto database = m_rows.database();
    const QList<CachedEntity> rows = co_await database->getCachedEntities(entityType);
    QList<CatalogBundle> bundles;
    int skipped = 0;
    for (const CachedEntity &row : rows) {
        const std::optional<Json> json = cachedBundleObject(row, "getCachedBundles");
        if (!json) {
            ++skipped;
            continue;
        }
        // Checked on the raw JSON, so a row marked deleted is neither decoded nor counted as
        // skipped.
        if (isMarkedDeleted(*json))
            continue;
        std::optional<CatalogBundle> bundle = decodeBundle(row, *json, "getCachedBundles");
        if (!bundle) {
            ++skipped;
            continue;
        }
        bundles << std::move(*bundle);
    }
    // One summary on top of the warning for each row. With 2 bad rows among 5 it says 2 of 5, and
    // the 5 includes rows marked deleted.
    if (skipped > 0) {
        qCWarning(lcBundleCache).noquote()
            << u"BundleLocalDatasource.getCachedBundles: skipped %1 of %2 cached bundle(s)"_s
                   .arg(skipped)
                   .arg(rows.size());
    }
    const QString needle = search ? search->toLower() : QString();
    // An inactive bundle is hidden whatever the search. An absent or empty search gives an empty
    // needle, which hides nothing more.
    const auto hidden = [&](const CatalogBundle &bundle) {
        if (!bundle.active)
            return true;
        return !needle.isEmpty() && !bundle.name.toLower().contains(needle)
            && !bundle.code.toLower().contains(needle);
    };
    bundles.removeIf(hidden);
    // Case counts here, so "Zeta" comes before "alpha"; equal names keep the order of the rows.
    std::ranges::stable_sort(
        bundles, [](const CatalogBundle &a, const CatalogBundle &b) { return a.name < b.name; });
    co_return bundles;
}

QCoro::Task<bool> BundleLocalDatasource::hasQueuedChange(QString id)
{
    return m_rows.hasQueuedChange(std::move(id));
}

WipeGuard BundleLocalDatasource::wipeGuard() const
{
    return m_rows.wipeGuard();
}

// No coroutine of its own: the arguments move into m_rows and its task is handed on, as in the
// writes below.
QCoro::Task<void> BundleLocalDatasource::cacheBundle(WipeGuard guard, QString id, Json json)
{
    return m_rows.cache(std::move(guard), std::move(id), std::move(json));
}

QCoro::Task<void> BundleLocalDatasource::removeCachedBundle(WipeGuard guard, QString id)
{
    return m_rows.remove(std::move(guard), std::move(id));
}

// `payload` is what the queue holds, `cachedCopy` what reads show meanwhile, so the two may
// differ.
QCoro::Task<void> BundleLocalDatasource::enqueueCreateBundle(
    WipeGuard guard, QString id, Json payload, Json cachedCopy)
{
    return m_rows.queueChange(
        std::move(guard), u"CREATE"_s, std::move(id), std::move(payload), std::move(cachedCopy));
}

// `changes` may hold just the changed keys, but `cachedCopy` must be the whole bundle, since reads
// decode that row alone.
QCoro::Task<void> BundleLocalDatasource::enqueueUpdateBundle(
    WipeGuard guard, QString id, Json changes, Json cachedCopy)
{
    return m_rows.queueChange(
        std::move(guard), u"UPDATE"_s, std::move(id), std::move(changes), std::move(cachedCopy));
}

// The empty optionals stand for no payload and no cached copy: the id alone names what to delete.
QCoro::Task<void> BundleLocalDatasource::enqueueDeleteBundle(WipeGuard guard, QString id)
{
    return m_rows.queueChange(
        std::move(guard), u"DELETE"_s, std::move(id), std::nullopt, std::nullopt);
}

} // namespace lapidor
