/*
 * Keeps templates as JSON rows in the local database and queues offline changes for them. Reads
 * fetch the raw rows and pass them through one row reader, which tells a usable template from a
 * tombstone or a malformed row; filtering and sorting then happen in memory. Writes are handed to
 * the shared row helper together with a WipeGuard, which the caller takes before its work begins.
 * Each queued change carries its operation name: CREATE, UPDATE or DELETE.
 */
#include "features/templates/data/template_local_datasource.h"

#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"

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
    // Must stay alive to the end of the function: the string views used for parsing and for the
    // fault text point into these bytes.
    const QByteArray text = row.jsonData.toUtf8();
    const std::optional<Json> json
        = parseCachedObject(std::string_view(text.constData(), text.size()));
    // Checked before the record is read, so a tombstone lacking other fields is not reported as
    // malformed. Without `tombstones`, a deleted row is read like any other.
    if (json && tombstones && isMarkedDeleted(*json))
        return RowRead::Deleted;
    if (json) {
        try {
            read = EngravingTemplate::fromJson(*json);
            // `read` holds a value only on this path; callers may dereference it after
            // RowRead::Template alone. An exception from fromJson falls through to the warning
            // below.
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
    // Plain text order is case-sensitive: (1, "b"), (2, "A"), (1, "C") sort as (1, "C"), (1, "b"),
    // (2, "A").
    return a.name < b.name;
}

} // namespace

TemplateLocalDatasource::TemplateLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_rows(std::move(database), entityType)
{ }

QCoro::Task<std::optional<EngravingTemplate>> TemplateLocalDatasource::getCachedTemplate(QString id)
{
    // This copy keeps the database alive while the query waits, even if the datasource is dropped.
    const auto database = m_rows.database();
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(entityType, id);
    std::optional<EngravingTemplate> read;
    // A missing row gives none silently; a malformed one also gives none but leaves a warning.
    if (row)
        readCachedRow(*row, "getCachedTemplate", false, read);
    co_return read;
}

QCoro::Task<QList<EngravingTemplate>> TemplateLocalDatasource::getCachedTemplates(
    std::optional<TemplateCategory> category, std::optional<QString> searchPrefix)
{
    const auto database = m_rows.database();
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
    // Comes on top of the warning for each row. Tombstones count in the total but not as skipped:
    // five rows with one tombstone and one malformed row log "skipped 1 of 5".
    if (skipped > 0) {
        qCWarning(lcTemplateCache).noquote()
            << u"TemplateLocalDatasource.getCachedTemplates: skipped %1 of %2 cached template(s)"_s
                   .arg(skipped)
                   .arg(rows.size());
    }
    // Despite the parameter's name the match may be anywhere in the name: "ROS" is lowered to
    // "ros" and finds "Red Rose". An empty search filters nothing.
    const QString needle = searchPrefix ? searchPrefix->toLower() : QString();
    templates.removeIf([&](const EngravingTemplate &engraving) {
        return (category && engraving.category != *category) || !engraving.active
            || (!needle.isEmpty() && !engraving.name.toLower().contains(needle));
    });
    // The stable sort leaves templates with equal sortOrder and name in the order the database
    // gave them.
    std::ranges::stable_sort(templates, sortsBefore);
    co_return templates;
}

QCoro::Task<QList<EngravingTemplate>> TemplateLocalDatasource::getCachedPopularTemplates()
{
    QList<EngravingTemplate> templates = co_await getCachedTemplates();
    // Inactive and deleted templates are already gone here, and removing entries keeps the sorted
    // order.
    templates.removeIf([](const EngravingTemplate &engraving) { return !engraving.popular; });
    co_return templates;
}

QCoro::Task<bool> TemplateLocalDatasource::hasQueuedChange(QString id)
{
    return m_rows.hasQueuedChange(std::move(id));
}

WipeGuard TemplateLocalDatasource::wipeGuard() const
{
    return m_rows.wipeGuard();
}

QCoro::Task<void> TemplateLocalDatasource::cacheTemplate(WipeGuard guard, QString id, Json json)
{
    return m_rows.cache(std::move(guard), std::move(id), std::move(json));
}

QCoro::Task<void> TemplateLocalDatasource::removeCachedTemplate(WipeGuard guard, QString id)
{
    return m_rows.remove(std::move(guard), std::move(id));
}

QCoro::Task<void> TemplateLocalDatasource::enqueueCreateTemplate(
    WipeGuard guard, QString id, Json payload, Json cachedCopy)
{
    return m_rows.queueChange(
        std::move(guard), u"CREATE"_s, std::move(id), std::move(payload), std::move(cachedCopy));
}

QCoro::Task<void> TemplateLocalDatasource::enqueueUpdateTemplate(
    WipeGuard guard, QString id, Json changes, Json cachedCopy)
{
    return m_rows.queueChange(
        std::move(guard), u"UPDATE"_s, std::move(id), std::move(changes), std::move(cachedCopy));
}

QCoro::Task<void> TemplateLocalDatasource::enqueueDeleteTemplate(WipeGuard guard, QString id)
{
    // A deletion has neither a payload nor a cached copy, hence the two nullopt values.
    return m_rows.queueChange(
        std::move(guard), u"DELETE"_s, std::move(id), std::nullopt, std::nullopt);
}

} // namespace lapidor
