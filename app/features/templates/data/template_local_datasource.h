#pragma once

#include "core/offline/cached_entity_rows.h"
#include "core/utils/json.h"
#include "features/templates/domain/template_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;

// Templates as cached JSON rows ("engraving_template") and their offline queue entries. Reads
// never fail because of a bad row: it is skipped with a warning naming its id, never its
// contents.
class TemplateLocalDatasource
{
public:
    static inline const QString entityType = QStringLiteral("engraving_template");

    explicit TemplateLocalDatasource(std::shared_ptr<AppDatabase> database);

    // The cached template whatever its active and deleted flags; none when missing or
    // unreadable.
    QCoro::Task<std::optional<EngravingTemplate>> getCachedTemplate(QString id);
    // The active, not deleted templates of the category (all when none) whose name holds the
    // search (any case), by sortOrder and then by name as plain text.
    QCoro::Task<QList<EngravingTemplate>> getCachedTemplates(
        std::optional<TemplateCategory> category = {}, std::optional<QString> searchPrefix = {});
    // Those of getCachedTemplates() that are popular, in the same order.
    QCoro::Task<QList<EngravingTemplate>> getCachedPopularTemplates();
    // Whether a change not yet sent names the template.
    QCoro::Task<bool> hasQueuedChange(QString id);

    // Taken when a call begins; the writes below throw StoreWiped when the store was wiped since.
    WipeGuard wipeGuard() const;
    const CachedEntityRows &rows() const { return m_rows; }
    QCoro::Task<void> cacheTemplate(WipeGuard guard, QString id, Json json);
    QCoro::Task<void> removeCachedTemplate(WipeGuard guard, QString id);

    // The queue row and the cached copy that shows it are written in one transaction.
    QCoro::Task<void> enqueueCreateTemplate(
        WipeGuard guard, QString id, Json payload, Json cachedCopy);
    QCoro::Task<void> enqueueUpdateTemplate(
        WipeGuard guard, QString id, Json changes, Json cachedCopy);
    // Queues the deletion and removes the cached row.
    QCoro::Task<void> enqueueDeleteTemplate(WipeGuard guard, QString id);

private:
    CachedEntityRows m_rows;
};

} // namespace lapidor
