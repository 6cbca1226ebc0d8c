/*
 * Keeps the local cache in step with the server: a full run pulls changes per type, replays the
 * offline queue and then deletes cached rows the server no longer lists. Pull and reconcile walk
 * the same type table page by page and skip types whose handler has no normaliser. Each type keeps
 * two stored marks, one for how far the pull got and one for when it was last reconciled, written
 * only after its pages succeeded. A failure within one type is recorded under that type and the
 * next one goes on, whereas SyncCancelled ends the whole step. The wipe guard taken at the start
 * is checked again around the awaits, so that a run does not refill a store wiped meanwhile.
 */
#include "core/offline/sync/sync_service.h"

#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "core/offline/sync/sync_page.h"
#include "core/state/async_value.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>
#include <QSet>

namespace lapidor {

// Information and debug messages are off unless a logging rule turns them on. This is the one
// definition behind the Q_DECLARE_LOGGING_CATEGORY used elsewhere, so it must stay outside the
// anonymous namespace.
Q_LOGGING_CATEGORY(lcSync, "lapidor.sync", QtWarningMsg)

namespace {

constexpr int kPageLimit = 500;
// Bounds a walk whose server keeps saying more follows: 1000 pages of 500 give at most 500,000
// entries per type and run. The pull keeps what it has at that point; the reconcile treats it as a
// failure.
constexpr int kMaxPages = 1000;
constexpr qint64 kReconcileIntervalSeconds = 86400;


} // namespace

// The path serves both walks: the pull requests it as it stands, the reconcile appends "/ids", so
// "/customers/sync" becomes "/customers/sync/ids". A type listed here still does nothing until a
// handler with a normaliser is registered for it.
const std::vector<SyncService::TypeSpec> &SyncService::typeSpecs()
{
    static const std::vector<TypeSpec> specs{
        {"catalog_item", "/catalog/sync/items"},
        {"catalog_group", "/catalog/sync/groups"},
        {"catalog_bundle", "/catalog/sync/bundles"},
        {"customer", "/customers/sync"},
        {"deceased", "/customers/sync/deceased"},
        {"order", "/orders/sync"},
        {"task", "/production/sync/tasks"},
        {"payment", "/finance/sync/payments"},
        {"engraving_template", "/engraving/templates/sync"},
    };
    return specs;
}

SyncService::SyncService(std::shared_ptr<AppDatabase> database, QString tenantId,
                         std::shared_ptr<BackendApiClient> api,
                         std::shared_ptr<const SyncHandlers> handlers)
    : m_database(std::move(database)),
      m_tenantId(std::move(tenantId)),
      m_api(std::move(api)),
      m_handlers(std::move(handlers))
{
}

SyncService::~SyncService() = default;

// Only sets a flag: a request already on its way is not aborted, and the run ends at its next
// checkCurrent. The flag is a plain bool without a lock, so call this on the thread the run
// resumes on.
void SyncService::cancel()
{
    m_cancelled = true;
}

void SyncService::checkCurrent(const WipeGuard &guard) const
{
    if (m_cancelled || !guard.isCurrent())
        throw SyncCancelled();
}

// ---------------------------------------------------------------------------------------
// Full synchronisation

QCoro::Task<SyncResult> SyncService::fullSync()
{
    // Keeps the service alive while the coroutine is suspended, even if the caller drops its last
    // reference. It requires the object to be owned by a shared_ptr; otherwise shared_from_this
    // throws.
    auto self = shared_from_this();
    if (m_tenantId.isEmpty())
        co_return SyncResult{};
    co_return co_await m_fullRun.run([self]() { return self->runFullSync(); });
}

QCoro::Task<SyncResult> SyncService::runFullSync()
{
    auto self = shared_from_this();
    // One guard for the whole run: a wipe during the pull ends the push and the reconcile too.
    const WipeGuard guard = m_database->wipeGuard();
    SyncResult pull;
    try {
        // syncCache turns its own failures, cancellation included, into a failed result, so a
        // stopped pull comes back as a value and the code below still runs.
        pull = co_await syncCache(guard);
    } catch (...) {
        const QString text = describeError(std::current_exception());
        qCCritical(lcSync).noquote() << "fullSync: pull failed:" << text;
        pull = SyncResult::failedWith(text);
    }

    SyncResult push;
    try {
        // syncQueue takes no guard argument, so the run's guard is checked before it starts: a
        // wipe during the pull makes this throw and the push counts as failed.
        checkCurrent(guard);
        push = co_await syncQueue();
    } catch (...) {
        const QString text = describeError(std::current_exception());
        qCCritical(lcSync).noquote() << "fullSync: push failed:" << text;
        push = SyncResult::failedWith(text);
    }

    // The reconcile's outcome goes to the log only. Neither its removal counts nor its errors
    // reach the caller's result.
    try {
        const SyncResult reconcile = co_await reconcileCache(guard);
        for (auto it = reconcile.errors.cbegin(); it != reconcile.errors.cend(); ++it)
            qCWarning(lcSync).noquote()
                << "fullSync: reconcile" << it.key() << "failed:" << it.value();
    } catch (...) {
        qCCritical(lcSync).noquote()
            << "fullSync: reconcile failed:" << describeError(std::current_exception());
    }

    co_return mergeRuns(pull, push);
}

// Counts come from the pull alone and the synced, failed and rejected totals from the push alone.
// Where both report an error under the same key, the pull's text is kept.
SyncResult SyncService::mergeRuns(const SyncResult &pull, const SyncResult &push)
{
    SyncResult merged;
    merged.counts = pull.counts;
    merged.errors = pull.errors;
    for (auto it = push.errors.cbegin(); it != push.errors.cend(); ++it)
        if (!merged.errors.contains(it.key()))
            merged.errors.insert(it.key(), it.value());
    merged.synced = push.synced;
    merged.failed = push.failed;
    merged.rejected = push.rejected;
    // Either step failing as a whole makes the run failed: a run whose pull failed did not
    // bring the cache up to date even when the push went through.
    merged.hasErrors = pull.hasErrors || push.hasErrors;
    // With both steps failed the texts are joined, so "timeout" and "refused" give "timeout;
    // refused". If neither carries a text, error stays unset while hasErrors is true.
    if (pull.hasErrors && push.hasErrors) {
        QStringList texts;
        for (const auto &e : {pull.error, push.error})
            if (e && !e->isEmpty())
                texts << *e;
        if (!texts.isEmpty())
            merged.error = texts.join(QStringLiteral("; "));
    } else {
        merged.error = pull.error ? pull.error : push.error;
    }
    return merged;
}

// ---------------------------------------------------------------------------------------
// Pull

QCoro::Task<SyncResult> SyncService::syncCache()
{
    return syncCache(m_database->wipeGuard());
}

QCoro::Task<SyncResult> SyncService::syncCache(WipeGuard guard)
{
    auto self = shared_from_this();
    SyncResult result;
    if (m_tenantId.isEmpty())
        co_return result;
    try {
        for (const TypeSpec &spec : typeSpecs())
            co_await syncEntityType(spec, result, guard);
    } catch (...) {
        const QString text = describeError(std::current_exception());
        qCCritical(lcSync).noquote() << "syncCache failed:" << text;
        // Counts and errors of the types finished before the stop stay in the result beside the
        // failure.
        result.hasErrors = true;
        result.error = text;
    }
    co_return result;
}

// The result is held by reference across suspensions, so the caller must await this task before
// its own result goes away, as syncCache does.
QCoro::Task<void> SyncService::syncEntityType(TypeSpec spec, SyncResult &result, WipeGuard guard)
{
    const QString type = QString::fromLatin1(spec.entityType);
    const EntitySyncHandler *handler = m_handlers->entity(type);
    if (!handler || !handler->normalize)
        co_return; // this version does not cache the type yet
    try {
        checkCurrent(guard);
        std::optional<DateTime> since;
        if (auto mark = co_await m_database->getLastSynced(type))
            since = mark->toUtc();
        std::optional<QString> afterId;
        std::optional<DateTime> newMark;
        int received = 0;
        int skipped = 0;
        int pages = 0;
        while (true) {
            checkCurrent(guard);
            QueryParams query{
                {QStringLiteral("updatedSince"),
                 since ? std::optional<QString>(since->toIso8601()) : std::nullopt},
                {QStringLiteral("afterId"), afterId},
                {QStringLiteral("limit"), QString::number(kPageLimit)},
            };
            // The page is parsed, normalised and written on the database thread; only its
            // counts and cursor come back. Checked here, at the issue: a wipe asked for later
            // runs after the write and removes it.
            QByteArray text = co_await m_api->getJsonText(QString::fromLatin1(spec.path), query);
            checkCurrent(guard);
            // Shared with the job on the database thread, which fills it; it is read here only
            // after the await. The job moves the changes out, leaving the counts, the cursor and
            // the malformed list to use.
            auto page = std::make_shared<SyncPage>();
            co_await m_database->writeCacheRows(type,
                [text = std::move(text), page, normalize = handler->normalize] {
                    *page = decodeSyncPage(text, normalize);
                    return std::move(page->changes);
                });
            for (const auto &[id, why] : std::as_const(page->malformed))
                qCWarning(lcSync).noquote()
                    << "Sync" << type << ": skipped malformed" << id << ":" << why;
            received += page->received;
            skipped += page->skipped;
            const bool cursorIsObject = page->cursorIsObject;
            if (cursorIsObject) {
                // Time and id advance together: if a page ends at time T with id "x", the next
                // request sends updatedSince T and afterId "x". When the time is missing or cannot
                // be parsed, the earlier since stays and only the id moves.
                afterId = page->cursorId;
                if (page->cursorUpdatedAt) {
                    if (auto parsed = DateTime::tryParse(*page->cursorUpdatedAt)) {
                        newMark = parsed->toUtc();
                        since = newMark;
                    }
                }
            }
            ++pages;
            if (!page->hasMore || !cursorIsObject || !afterId || pages >= kMaxPages)
                break;
        }
        // Stored once, after the last page: if page 3 fails, the old mark stands and the next run
        // pulls from there again. The check matters because a mark written into a wiped store
        // would make the next pull skip everything older.
        if (newMark) {
            checkCurrent(guard);
            co_await m_database->setLastSynced(type, *newMark);
        }
        result.counts.insert(type, received);
        if (skipped > 0)
            qCWarning(lcSync).noquote() << "Sync" << type << ": skipped" << skipped << "of"
                                        << received << "record(s)";
    } catch (const SyncCancelled &) {
        throw;
    } catch (...) {
        const QString text = describeError(std::current_exception());
        qCWarning(lcSync).noquote() << "Sync" << type << "(backend) failed:" << text;
        result.errors.insert(type, text);
    }
}

// ---------------------------------------------------------------------------------------
// Reconcile

QCoro::Task<SyncResult> SyncService::reconcileCache()
{
    return reconcileCache(m_database->wipeGuard());
}

QCoro::Task<SyncResult> SyncService::reconcileCache(WipeGuard guard)
{
    auto self = shared_from_this();
    SyncResult result;
    if (m_tenantId.isEmpty())
        co_return result;
    // One moment serves every type and is stored as its mark, so the interval counts from the
    // start of the run, not from the end of each deletion.
    const DateTime now = DateTime::now();

    // Rows that queued operations still name are kept whatever the server lists.
    QMap<QString, QSet<QString>> protectedIds;
    for (const OfflineQueueData &row : co_await m_database->getPendingOperations()) {
        auto &ids = protectedIds[row.entityType];
        if (row.entityId && !row.entityId->isEmpty())
            ids.insert(*row.entityId);
        // An operation may carry its record's id only in the payload, so both places are
        // collected. A payload that is not valid JSON adds nothing and does not stop the
        // reconcile.
        if (row.payload) {
            try {
                if (auto id = jsonNonEmptyText(jsonParse(row.payload->toUtf8()), "id"))
                    ids.insert(*id);
            } catch (const FormatException &) {
            }
        }
    }

    for (const TypeSpec &spec : typeSpecs()) {
        const QString type = QString::fromLatin1(spec.entityType);
        const EntitySyncHandler *handler = m_handlers->entity(type);
        if (!handler || !handler->normalize)
            continue;
        try {
            checkCurrent(guard);
            const QString metaKey = reconcileMetaKey(type);
            // Compared in milliseconds: a reconcile 23 hours ago is 82,800,000, below 86,400,000,
            // so the type is skipped; at exactly 24 hours it runs. The prefixed key keeps this
            // mark apart from the pull's mark for the same type.
            if (auto last = co_await m_database->getLastSynced(metaKey)) {
                if (now.differenceMilliseconds(*last) < kReconcileIntervalSeconds * 1000)
                    continue;
            }
            QSet<QString> serverIds;
            std::optional<QString> afterId;
            bool hasMore = false;
            int pages = 0;
            do {
                checkCurrent(guard);
                const Json page = co_await m_api->getJson(
                    QString::fromLatin1(spec.path) + QStringLiteral("/ids"),
                    {{QStringLiteral("afterId"), afterId},
                     {QStringLiteral("limit"), QString::number(kPageLimit)}});
                // A page that does not say whether more follow leaves the list's end unknown:
                // taking it as the end would delete every row past it.
                const auto ids = page.find("ids");
                const auto more = page.find("hasMore");
                if (ids == page.end() || !ids->is_array() || more == page.end()
                    || !more->is_boolean())
                    throw FormatException(
                        QStringLiteral("malformed id list page %1").arg(pages + 1));
                for (const Json &id : *ids)
                    if (id.is_string() && !id.get<std::string>().empty())
                        serverIds.insert(QString::fromStdString(id.get<std::string>()));
                // The cursor here is a plain text, unlike the pull's object of time and id. A page
                // without one ends the loop, and if it also said more follow, the check below
                // rejects the list.
                afterId = jsonNonEmptyText(page, "cursor");
                hasMore = more->get<bool>();
                ++pages;
            } while (hasMore && afterId && pages < kMaxPages);
            if (hasMore) {
                // The walk stopped early: ids past the stop are unknown, so nothing may go.
                throw std::runtime_error("id list incomplete after " + std::to_string(pages)
                                         + " page(s)");
            }
            // The ids are compared and the rows deleted on the database thread, in one go.
            serverIds.unite(protectedIds.value(type));
            checkCurrent(guard);
            // An empty but complete server list is accepted, and then only the ids named by queued
            // operations are kept.
            const int removed
                = co_await m_database->deleteCachedEntitiesExcept(type, std::move(serverIds));
            // A mark written after a wipe would hold off the next reconcile of this type for a
            // day. A failure before this point leaves the old mark, so the next run tries again.
            checkCurrent(guard);
            co_await m_database->setLastSynced(metaKey, now);
            result.counts.insert(type, removed);
        } catch (const SyncCancelled &) {
            // No outer handler catches this, unlike in syncCache, so a cancelled reconcile throws
            // to its caller; runFullSync logs it.
            throw;
        } catch (...) {
            const QString text = describeError(std::current_exception());
            qCWarning(lcSync).noquote() << "Reconcile" << type << "failed:" << text;
            result.errors.insert(type, text);
        }
    }
    co_return result;
}

} // namespace lapidor
