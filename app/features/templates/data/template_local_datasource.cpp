#include "features/templates/data/template_local_datasource.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_change.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcTemplateCache, "lapidor.templates.cache", QtWarningMsg)

enum class RowRead { Template, Deleted, Skipped };

// The row as a template; a tombstone is reported as such only when `tombstones` asks. A row
// that does not read is skipped with the warning of `operation`, which names the id, never the
// contents.
RowRead readCachedRow(const CachedEntity &row, const char *operation, bool tombstones,
    std::optional<EngravingTemplate> &read)
{
    const QByteArray text = row.jsonData.toUtf8();
    const std::optional<Json> json
        = parseCachedObject(std::string_view(text.constData(), text.size()));
    if (json && tombstones && isMarkedDeleted(*json))
        return RowRead::Deleted;
    if (json) {
        try {
            read = EngravingTemplate::fromJson(*json);
            return RowRead::Template;
        } catch (const std::exception &) { }
    }
    qCWarning(lcTemplateCache).noquote() << u"TemplateLocalDatasource."_s + QLatin1String(operation)
            + u": skipped malformed cached template id="_s + row.entityId
            + cachedRowFault<EngravingTemplate>(std::string_view(text.constData(), text.size()));
    return RowRead::Skipped;
}

bool sortsBefore(const EngravingTemplate &a, const EngravingTemplate &b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.name < b.name;
}

} // namespace

TemplateLocalDatasource::TemplateLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{ }

QCoro::Task<std::optional<EngravingTemplate>> TemplateLocalDatasource::getCachedTemplate(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(entityType, id);
    std::optional<EngravingTemplate> read;
    if (row)
        readCachedRow(*row, "getCachedTemplate", false, read);
    co_return read;
}

QCoro::Task<QList<EngravingTemplate>> TemplateLocalDatasource::getCachedTemplates(
    std::optional<TemplateCategory> category, std::optional<QString> searchPrefix)
{
    const auto database = m_database;
    const QList<CachedEntity> rows = co_await database->getCachedEntities(entityType);
    QList<EngravingTemplate> templates;
    int skipped = 0;
    for (const CachedEntity &row : rows) {
        std::optional<EngravingTemplate> read;
        switch (readCachedRow(row, "getCachedTemplates", true, read)) {
        case RowRead::Template:
            templates << std::move(*read);
            break;
        case RowRead::Skipped:
            ++skipped;
            break;
        case RowRead::Deleted:
            break;
        }
    }
    if (skipped > 0) {
        qCWarning(lcTemplateCache).noquote()
            << u"TemplateLocalDatasource.getCachedTemplates: skipped %1 of %2 cached template(s)"_s
                   .arg(skipped)
                   .arg(rows.size());
    }
    const QString needle = searchPrefix ? searchPrefix->toLower() : QString();
    templates.removeIf([&](const EngravingTemplate &engraving) {
        return (category && engraving.category != *category) || !engraving.active
            || (!needle.isEmpty() && !engraving.name.toLower().contains(needle));
    });
    std::ranges::stable_sort(templates, sortsBefore);
    co_return templates;
}

QCoro::Task<QList<EngravingTemplate>> TemplateLocalDatasource::getCachedPopularTemplates()
{
    QList<EngravingTemplate> templates = co_await getCachedTemplates();
    templates.removeIf([](const EngravingTemplate &engraving) { return !engraving.popular; });
    co_return templates;
}

QCoro::Task<bool> TemplateLocalDatasource::hasQueuedChange(QString id)
{
    co_return co_await queuedChangeNames(m_database, entityType, std::move(id));
}

WipeGuard TemplateLocalDatasource::wipeGuard() const
{
    return m_database->wipeGuard();
}

QCoro::Task<void> TemplateLocalDatasource::cacheTemplate(WipeGuard guard, QString id, Json json)
{
    const auto database = m_database;
    guard.check();
    co_await database->upsertCachedEntity(entityType, id, jsonDumpString(json));
}

QCoro::Task<void> TemplateLocalDatasource::removeCachedTemplate(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    co_await database->deleteCachedEntity(entityType, id);
}

QCoro::Task<void> TemplateLocalDatasource::enqueue(WipeGuard guard, QString operation, QString id,
    std::optional<Json> payload, std::optional<Json> cachedCopy)
{
    const auto database = m_database;
    std::optional<QString> payloadText;
    if (payload)
        payloadText = jsonDumpString(*payload);
    std::optional<QString> cachedText;
    if (cachedCopy)
        cachedText = jsonDumpString(*cachedCopy);
    guard.check();
    co_await database->writeOfflineChange(OfflineChange {
        { QueuedOperation { id, entityType, operation, std::move(payloadText) } },
        { CacheWrite { entityType, id, std::move(cachedText) } },
    });
}

QCoro::Task<void> TemplateLocalDatasource::enqueueCreateTemplate(
    WipeGuard guard, QString id, Json payload, Json cachedCopy)
{
    return enqueue(
        std::move(guard), u"CREATE"_s, std::move(id), std::move(payload), std::move(cachedCopy));
}

QCoro::Task<void> TemplateLocalDatasource::enqueueUpdateTemplate(
    WipeGuard guard, QString id, Json changes, Json cachedCopy)
{
    return enqueue(
        std::move(guard), u"UPDATE"_s, std::move(id), std::move(changes), std::move(cachedCopy));
}

QCoro::Task<void> TemplateLocalDatasource::enqueueDeleteTemplate(WipeGuard guard, QString id)
{
    return enqueue(std::move(guard), u"DELETE"_s, std::move(id), std::nullopt, std::nullopt);
}

} // namespace lapidor
