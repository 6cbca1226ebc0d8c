/*
 * Serves task reads and writes from the server or from the local cache, as the online flag and the
 * kind of failure decide. An online read hands what it got to warmCache; if it fails,
 * acceptCacheFallback decides whether the cache may answer instead. Offline creations and updates
 * pass through a Queued method, which takes the wipe guard and the offline write lock, and then an
 * Offline method, which builds the cached row and the change to send and hands both over in one
 * call. The same Queued methods serve as the second road of onlineElseQueued. The support check
 * must come first in a call, because the code after it relies on having either the network or a
 * cache.
 */
#include "features/tasks/data/tasks_repository_impl.h"

#include "core/async/async_mutex.h"
#include "core/offline/cache_fallback.h"
#include "core/offline/unreachable_fallback.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/tasks/data/tasks_local_datasource.h"
#include "features/tasks/data/tasks_remote_datasource.h"
#include "features/tasks/domain/task_guards.h"

#include <QLoggingCategory>
#include <QMap>

#include <stdexcept>

namespace lapidor {

Q_LOGGING_CATEGORY(lcTasksRepository, "lapidor.tasks.repository", QtWarningMsg)

namespace {

// By default QDebug wraps a QString in quotes and escapes quotes inside it; noquote prints
// messages such as the unknown status warning of boardFromCache as they were built.
void warn(const QString &text)
{
    qCWarning(lcTasksRepository).noquote() << text;
}

// The log's description of a failure: a status or a reader's fault, never a body or a record.
QString reasonOf(const std::exception_ptr &failure)
{
    return fallbackReason(failure);
}

QString reasonOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The form in which two ids are compared: trimmed text, or none when blank or not a text.
std::optional<QString> comparable(const Json &value)
{
    // A null or a number counts as no id, just as blank text does.
    if (!value.is_string())
        return std::nullopt;
    const QString text = asString(value).trimmed();
    // Trimming first makes " 42 " equal to "42" and turns "  " into none.
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Goes through the Json overload so that a cached value is trimmed and blanked by the same rule as
// a changed one.
std::optional<QString> comparable(const std::optional<QString> &value)
{
    return value ? comparable(toJson(*value)) : std::nullopt;
}

// Whether the change moves the task to another referenced record (or the task is unknown).
bool changesReference(const Json &changes, const char *key, const std::optional<Task> &cached,
    std::optional<QString> cachedValue)
{
    // A missing key means the change leaves the reference alone. A key holding null is present and
    // goes on to the comparison below.
    const auto it = changes.find(key);
    if (it == changes.end())
        return false;
    // With "A1" cached, a change to " A1 " gives false and a change to null gives true. Null
    // against a cached none is no move, since both compare as none. Without a cached task there is
    // nothing to compare, so a present key counts as a move.
    return !cached || comparable(*it) != comparable(cachedValue);
}

QString textOr(const Json &object, const char *key, const QString &fallback)
{
    // A value of another kind, such as null or a number, yields the fallback, so asString is
    // reached with a text.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? asString(*it) : fallback;
}

void setDefault(Json &merged, const Json &changes, const char *key, Json value)
{
    // contains() is also true for a key that holds null, so a field cleared on purpose is not
    // refilled with a default.
    if (!merged.contains(key) && !changes.contains(key))
        merged[key] = std::move(value);
}

// A status this code does not know still gets a bucket, so its task stays on the board.
QString bucketFor(const QString &status)
{
    return TaskStatus::isKnown(status) ? status : QString(TaskStatus::unknown);
}

// Gives a bucket to each status in the order of TaskStatus::all(), so a status without tasks still
// has its place on the board.
KanbanBoard emptyBoard()
{
    KanbanBoard board;
    for (const QString &status : TaskStatus::all())
        board.append(KanbanBucket { status, {} });
    return board;
}

// Finds the bucket by name or appends a new one, so names beyond the standard ones follow them in
// order of first use. The reference points into the board's list: use it at once, because a later
// append may move the elements.
QList<Task> &bucketOf(KanbanBoard &board, const QString &name)
{
    for (KanbanBucket &bucket : board) {
        if (bucket.name == name)
            return bucket.tasks;
    }
    board.append(KanbanBucket { name, {} });
    return board.last().tasks;
}

} // namespace

TasksRepositoryImpl::TasksRepositoryImpl(std::shared_ptr<TasksRemoteDatasource> remote,
    std::shared_ptr<TasksLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
{ }

// Every coroutine below starts with `keep`: a provider rebuild may drop the repository while
// a call waits.

QCoro::Task<QList<Task>> TasksRepositoryImpl::getTasks(std::optional<QString> orderId)
{
    // lock() gives null instead of throwing when no shared_ptr owns the object; the call would
    // then run with nothing keeping the repository alive.
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("getTasks");
    if (isOffline())
        co_return co_await m_local->getCachedTasks(std::move(orderId));
    // Taken before the request goes out and handed to the cache write after it, so the guard dates
    // from before the wait. It is empty when there is no cache.
    const auto guard = wipeGuard();
    // C++ forbids co_await inside a catch handler, so the failure is stored and the cache is read
    // after the handler has ended.
    std::exception_ptr failure;
    try {
        // orderId is copied here, not moved, because the cache read at the end may still need it.
        QList<Task> tasks = co_await m_remote->getTasks(orderId, std::nullopt);
        // warmCache logs a failed cache write instead of throwing it, so a good server answer is
        // not replaced by a cached one.
        co_await warmCache(guard, tasks);
        co_return tasks;
    } catch (...) {
        failure = std::current_exception();
    }
    // Returns only if the cache may answer and exists, which makes the use of m_local below valid.
    acceptCacheFallback("getTasks", failure);
    co_return co_await m_local->getCachedTasks(std::move(orderId));
}

QCoro::Task<Task> TasksRepositoryImpl::getTask(QString id)
{
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("getTask");
    if (isOffline()) {
        // Offline a missing row is the whole answer, so it gets its own error; there is no server
        // failure to report instead.
        std::optional<Task> cached = co_await m_local->getCachedTask(id);
        if (!cached)
            throw std::runtime_error(
                (QStringLiteral("Task ") + id + QStringLiteral(" not found in cache"))
                    .toStdString());
        co_return std::move(*cached);
    }
    const auto guard = wipeGuard();
    std::exception_ptr failure;
    try {
        Task task = co_await m_remote->getTask(id);
        co_await warmCache(guard, { task });
        co_return task;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before acceptCacheFallback, because a record gone on the server needs its cached row
    // looked at and perhaps dropped. The m_local test also covers *guard: wipeGuard() gives a
    // value whenever there is a cache.
    if (m_local && recordGoneOnServer(failure)) {
        if (std::optional<Task> queued = co_await taskGoneOnServer(*guard, id))
            co_return std::move(*queued);
        // Nothing queued could be given, so the caller learns that the server does not have the
        // task.
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getTask", failure);
    std::optional<Task> cached = co_await m_local->getCachedTask(id);
    // With no cached copy the server's failure is rethrown, since it is the reason why the task
    // could not be read.
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<Task> TasksRepositoryImpl::createTask(CreateTaskDto payload)
{
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("createTask");
    if (isOffline())
        co_return co_await createTaskQueued(std::move(payload), std::nullopt);
    // A time-out may have reached the server: the queued row then repeats this very request
    // under the same key.
    const QString key = uuidV4();
    // Both roads use the payload and key held in this frame, which outlives them because the
    // result is awaited here. Neither is moved from in the first lambda: the second needs them
    // whole after a failed attempt.
    co_return co_await onlineElseQueued<Task>(
        "createTask", m_local != nullptr, [&] { return m_remote->createTask(payload, key); },
        [&] { return createTaskQueued(payload, key); });
}

QCoro::Task<Task> TasksRepositoryImpl::createTaskQueued(
    CreateTaskDto payload, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    // Dereferencing needs a cache. The callers see to that: they come here when isOffline() is
    // true, or through onlineElseQueued, which is told whether m_local is set. The guard is taken
    // before the wait for the lock.
    const WipeGuard guard = *wipeGuard();
    // The lambda holds its own copies of the arguments, while the plain this pointer is covered by
    // keep, which lives in this frame until the locked work is done.
    co_return co_await m_local->offlineWriteLock().withLock([this, guard, payload, idempotencyKey] {
        return createTaskOffline(guard, payload, idempotencyKey);
    });
}

QCoro::Task<Task> TasksRepositoryImpl::updateTask(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("updateTask");
    // Runs before the road is chosen, so a change it refuses is refused online and offline alike
    // and does not reach the queue.
    TaskGuards::assertRequiredTaskFields(changes);
    if (isOffline())
        co_return co_await updateTaskQueued(std::move(id), std::move(changes));
    co_return co_await onlineElseQueued<Task>(
        "updateTask", m_local != nullptr, [&] { return m_remote->updateTask(id, changes); },
        [&] { return updateTaskQueued(id, changes); });
}

QCoro::Task<Task> TasksRepositoryImpl::updateTaskQueued(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    const WipeGuard guard = *wipeGuard();
    // The lock spans both the reading of the cached row and the writing of the merged one. Without
    // it, two changes could start from the same row: one sets the stage, the other the status, and
    // the row written last would lose the first change.
    co_return co_await m_local->offlineWriteLock().withLock(
        [this, guard, id, changes] { return updateTaskOffline(guard, id, changes); });
}

QCoro::Task<void> TasksRepositoryImpl::updateTaskStatus(
    QString id, QString status, std::optional<double> progress)
{
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("updateTaskStatus");
    if (isOffline()) {
        co_await updateTaskStatusQueued(std::move(id), std::move(status), progress);
        co_return;
    }
    // The status is not checked here on the online road; the check against the known statuses sits
    // in updateTaskStatusQueued and so also covers a fallback after a failed attempt.
    co_await onlineElseQueued<void>(
        "updateTaskStatus", m_local != nullptr,
        [&] { return m_remote->updateTaskStatus(id, status, progress); },
        [&] { return updateTaskStatusQueued(id, status, progress); });
}

QCoro::Task<void> TasksRepositoryImpl::updateTaskStatusQueued(
    QString id, QString status, std::optional<double> progress)
{
    const auto keep = weak_from_this().lock();
    // Checked before the lock is taken, so a wrong status fails without waiting for other writes.
    if (!TaskStatus::isKnown(status)) {
        throw NamedArgumentError(QStringLiteral("status"), toJson(status),
            QStringLiteral("must be one of [") + TaskStatus::all().join(QStringLiteral(", "))
                + QLatin1Char(']'));
    }
    const WipeGuard guard = *wipeGuard();
    co_await m_local->offlineWriteLock().withLock([this, guard, id, status, progress] {
        return updateTaskStatusOffline(guard, id, status, progress);
    });
}

QCoro::Task<void> TasksRepositoryImpl::deleteTask(QString id)
{
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("deleteTask");
    // One guard serves both roads. It is dereferenced only with a cache present: the queued road
    // needs one to be chosen, and the online road tests m_local before the removal.
    const auto guard = wipeGuard();
    // Removes the cached row with it.
    const auto queued = [&] { return m_local->enqueueDeleteTask(*guard, id); };
    if (isOffline()) {
        co_await queued();
        co_return;
    }
    co_await onlineElseQueued<void>(
        "deleteTask", m_local != nullptr,
        [&]() -> QCoro::Task<void> {
            co_await m_remote->deleteTask(id);
            if (!m_local)
                co_return;
            // The server has already deleted the task. A cache error that got out of here would
            // make a completed deletion look failed, so it is logged and dropped.
            try {
                co_await m_local->removeCachedTask(*guard, id);
            } catch (...) {
                warn(QStringLiteral("deleteTask: local cache removal failed after remote success "
                                    "for ")
                    + id + QStringLiteral(": ") + reasonOf(std::current_exception()));
            }
        },
        queued);
}

QCoro::Task<KanbanBoard> TasksRepositoryImpl::getKanbanBoard()
{
    const auto keep = weak_from_this().lock();
    assertOfflineSupported("getKanbanBoard");
    if (isOffline())
        co_return co_await boardFromCache();
    std::exception_ptr failure;
    try {
        // The guard is an argument, so it is taken before boardFromServer sends its request.
        co_return co_await boardFromServer(wipeGuard());
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getKanbanBoard", failure);
    co_return co_await boardFromCache();
}

QCoro::Task<InstallationRoutesResult> TasksRepositoryImpl::getInstallationRoutes(QString day)
{
    const auto keep = weak_from_this().lock();
    // Unlike assertOfflineSupported this looks at the online flag alone: a cache does not help
    // here. The first text goes to the log, the second into the error.
    assertOnline("getInstallationRoutes",
        QStringLiteral("Маршруты монтажа недоступны без сети. Подключитесь к интернету и "
                       "повторите."));
    co_return co_await m_remote->getInstallationRoutes(std::move(day), std::nullopt);
}

QCoro::Task<void> TasksRepositoryImpl::geoCheckin(QString id, double latitude, double longitude)
{
    const auto keep = weak_from_this().lock();
    assertOnline("geoCheckin",
        QStringLiteral("Отметка прибытия недоступна без сети. Подключитесь к интернету и "
                       "повторите."));
    co_await m_remote->geoCheckin(std::move(id), latitude, longitude);
}

QCoro::Task<void> TasksRepositoryImpl::geoCheckout(QString id, double latitude, double longitude)
{
    const auto keep = weak_from_this().lock();
    assertOnline("geoCheckout",
        QStringLiteral("Отметка убытия недоступна без сети. Подключитесь к интернету и "
                       "повторите."));
    co_await m_remote->geoCheckout(std::move(id), latitude, longitude);
}

void TasksRepositoryImpl::assertOfflineSupported(const char *operation) const
{
    // Once this has passed, isOffline() being false means the flag is true: the remaining case, no
    // network and no cache, has thrown.
    if (m_online || m_local)
        return;
    warn(QLatin1String(operation)
        + QStringLiteral(": офлайн-режим недоступен без локального кэша (веб-сборка) — прерываем "
                         "запрос вместо зависания на сети"));
    throw StateError(
        QStringLiteral("Офлайн-режим недоступен в веб-версии: ") + QLatin1String(operation));
}

void TasksRepositoryImpl::assertOnline(const char *operation, const QString &refusal) const
{
    if (m_online)
        return;
    warn(QLatin1String(operation)
        + QStringLiteral(": операция доступна только онлайн — прерываем запрос вместо зависания "
                         "на сетевом таймауте"));
    throw StateError(refusal);
}

std::optional<WipeGuard> TasksRepositoryImpl::wipeGuard() const
{
    // An empty guard stands for "no cache", which warmCache takes as a sign to do nothing.
    if (!m_local)
        return std::nullopt;
    return m_local->wipeGuard();
}

QString TasksRepositoryImpl::now() const
{
    // Callers take this text once per change and reuse it, so the times set by one change agree.
    return m_clock->now().toLocal().toIso8601();
}

void TasksRepositoryImpl::acceptCacheFallback(
    const char *operation, const std::exception_ptr &failure) const
{
    // A failure the cache must not hide is logged as critical and passed on unchanged, so a
    // refusal does not look like an old but valid answer.
    if (!cacheMayAnswer(failure)) {
        qCCritical(lcTasksRepository).noquote() << QLatin1String(operation)
                + QStringLiteral(": удалённое чтение отказано без шанса на успех — не подменяем "
                                 "ответ кэшем: ")
                + reasonOf(failure);
        std::rethrow_exception(failure);
    }
    warn(QLatin1String(operation) + QStringLiteral(" remote failed, trying cache: ")
        + reasonOf(failure));
    // Without a cache the original failure goes on to the caller. A normal return therefore
    // promises a non-null m_local.
    if (!m_local)
        std::rethrow_exception(failure);
}

// Called by getTask when the server does not know the task. If a queued change exists but no row
// is cached, the lookup gives none and getTask rethrows, the same as after a drop.
QCoro::Task<std::optional<Task>> TasksRepositoryImpl::taskGoneOnServer(WipeGuard guard, QString id)
{
    const auto keep = weak_from_this().lock();
    // A task made or changed offline is unknown to the server until its change is sent.
    if (co_await m_local->hasQueuedTaskChange(id))
        co_return co_await m_local->getCachedTask(id);
    warn(QStringLiteral("getTask tombstone: taskId=") + id
        + QStringLiteral(", dropping stale cache"));
    // A failed removal is only logged, because getTask still has to report the server's answer and
    // this error must not take its place.
    try {
        co_await m_local->removeCachedTask(std::move(guard), id);
    } catch (...) {
        warn(QStringLiteral("getTask: stale cache removal failed for ") + id + QStringLiteral(": ")
            + reasonOf(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<void> TasksRepositoryImpl::warmCache(std::optional<WipeGuard> guard, QList<Task> tasks)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return;
    // Keyed by id, so a task that came more than once is written as one row.
    QMap<QString, Json> byId;
    int failed = 0;
    QString firstError;
    for (const Task &task : tasks) {
        // A task without an id has no key to be stored under; it is left out and not counted as a
        // failure.
        if (task.id.isEmpty())
            continue;
        // Caught per task, so one that cannot be written as JSON does not keep the others out of
        // the cache.
        try {
            byId.insert(task.id, task.toJson()); // a later copy of an id wins
        } catch (const std::exception &error) {
            // The old count is tested, so the text of the first failure is kept and later ones
            // only add to the number.
            if (failed++ == 0)
                firstError = reasonOf(error);
        }
    }
    if (!byId.isEmpty()) {
        try {
            // The batch's own count is added to the conversions that failed: 2 tasks lost above
            // and 1 here are reported as 3.
            failed += co_await m_local->bulkCacheTasks(*guard, std::move(byId));
        } catch (...) {
            warn(QStringLiteral("warmCache: task cache warm-up aborted: ")
                + reasonOf(std::current_exception()));
            // The abort has been logged, so the summary below is left out.
            co_return;
        }
    }
    if (failed > 0) {
        QString text = QStringLiteral("warmCache: failed to cache %1 task(s)").arg(failed);
        // Empty when the failures came from the batch alone, which gives a number but no text.
        if (!firstError.isEmpty())
            text += QStringLiteral(", first error: ") + firstError;
        warn(text);
    }
}

QCoro::Task<KanbanBoard> TasksRepositoryImpl::boardFromServer(std::optional<WipeGuard> guard)
{
    const auto keep = weak_from_this().lock();
    const QList<TaskBucket> buckets = co_await m_remote->getKanbanBoard(std::nullopt);
    // Starting from the empty board keeps the standard buckets present and in order even if the
    // server leaves some out.
    KanbanBoard board = emptyBoard();
    QList<Task> received;
    int seen = 0;
    int skipped = 0;
    for (const TaskBucket &bucket : buckets) {
        QList<Task> tasks;
        tasks.reserve(bucket.documents.size());
        for (const Json &document : bucket.documents) {
            ++seen;
            // One unreadable document costs one card, not the whole board.
            try {
                tasks.append(Task::fromJson(document));
            } catch (const std::exception &error) {
                ++skipped;
                // The document may be something other than an object, and only an object can be
                // asked for its id; otherwise the log shows "-".
                const std::optional<QString> id
                    = document.is_object() ? jsonNonEmptyText(document, "id") : std::nullopt;
                warn(QStringLiteral("getKanbanBoard: skipped malformed task doc (id=")
                    + id.value_or(QStringLiteral("-")) + QStringLiteral(", bucket=") + bucket.name
                    + QStringLiteral("): ") + reasonOf(error));
            }
        }
        // Must come before the move below, which hands the bucket's tasks to the board.
        received.append(tasks);
        // The server's bucket stands as sent, whatever the tasks' own statuses say.
        bucketOf(board, bucket.name) = std::move(tasks);
    }
    if (skipped > 0) {
        warn(QStringLiteral("getKanbanBoard: skipped %1 of %2 malformed task doc(s)")
                 .arg(skipped)
                 .arg(seen));
    }
    // Tasks of all buckets go to the cache in one batch, after the board is complete.
    co_await warmCache(std::move(guard), std::move(received));
    co_return board;
}

QCoro::Task<KanbanBoard> TasksRepositoryImpl::boardFromCache()
{
    const auto keep = weak_from_this().lock();
    // Uses m_local without a test: getKanbanBoard comes here when isOffline() is true or after
    // acceptCacheFallback has returned.
    const QList<Task> cached = co_await m_local->getCachedTasks(std::nullopt);
    KanbanBoard board = emptyBoard();
    for (const Task &task : cached) {
        const QString bucket = bucketFor(task.status);
        // bucketFor gives a known status back unchanged, so a difference means the task was
        // rerouted. The task keeps its own status; just the bucket differs.
        if (bucket != task.status) {
            warn(QStringLiteral("Unknown task status: \"") + task.status
                + QStringLiteral("\" (taskId=") + task.id + QStringLiteral("), routed to ") + bucket
                + QStringLiteral(" bucket"));
        }
        bucketOf(board, bucket).append(task);
    }
    // The cache never knows whether it holds every task.
    board.append(KanbanBucket { QString(kanbanTruncatedMarker), {} });
    co_return board;
}

QCoro::Task<Task> TasksRepositoryImpl::createTaskOffline(
    WipeGuard guard, CreateTaskDto payload, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    // This object is what will be sent. The cached row starts as a copy of it, and the id, the
    // deleted flag and the times are added to the copy alone.
    Json queued = payload.toJson();
    queued["status"] = toJson(QString(TaskStatus::pending));
    queued["progress"] = 0;
    const QString id = uuidV4();
    const QString time = now();
    Json row = queued;
    row["id"] = toJson(id);
    row["deleted"] = false;
    row["createdAt"] = toJson(time);
    row["updatedAt"] = toJson(time);
    Task task;
    // A payload that cannot be read back as a task must not lose the creation: a smaller task is
    // built for the cache, while the queued payload stays complete.
    try {
        task = Task::fromJson(row);
    } catch (const std::exception &error) {
        warn(QStringLiteral("createTask offline: failed to build task ") + id
            + QStringLiteral(" from payload: ") + reasonOf(error));
        task = Task {};
        task.id = id;
        task.orderId = payload.orderId;
        task.type = payload.type;
        task.stage = payload.stage;
        task.status = TaskStatus::pending;
        // Parsed from the same text as the row's times, so both ways of building the task give the
        // same moment.
        task.createdAt = DateTime::parse(time);
        task.updatedAt = task.createdAt;
    }
    // The local id names the new row until the server gives its own. The row is written from the
    // task returned to the caller, so both show the same data.
    co_await m_local->enqueueCreateTask(
        std::move(guard), id, std::move(queued), task.toJson(), std::move(idempotencyKey));
    co_return task;
}

QCoro::Task<Task> TasksRepositoryImpl::updateTaskOffline(WipeGuard guard, QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    // Starts as the caller's change and may grow by nulls below; those reach the cached row and
    // the queued change alike.
    Json queued = changes;
    const std::optional<Task> cached = co_await m_local->getCachedTask(id);
    // Copied display fields of another order or process would show the wrong one until the
    // next pull.
    const std::optional<QString> cachedOrder
        = cached ? std::optional(cached->orderId) : std::nullopt;
    // Moving a cached task from order "A" to "B" clears the copied fields listed here; sending "A"
    // again leaves them as they are.
    if (changesReference(changes, "orderId", cached, cachedOrder)) {
        for (const char *key : { "orderNumber", "customerId", "customerName", "address", "cemetery",
                 "latitude", "longitude" }) {
            queued[key] = nullptr;
        }
    }
    if (changesReference(changes, "processId", cached, cached ? cached->processId : std::nullopt))
        queued["processName"] = nullptr;

    const QString time = now();
    // For an uncached task the base is just its id. A change of stage alone then yields that
    // stage, empty orderId and type, the pending status, progress 0, not deleted and createdAt
    // now.
    Json merged = cached ? cached->toJson() : Json { { "id", toJson(id) } };
    // Defaults only where neither the cached task nor the change says anything.
    setDefault(merged, queued, "orderId", "");
    setDefault(merged, queued, "type", "");
    setDefault(merged, queued, "stage", "");
    setDefault(merged, queued, "status", toJson(QString(TaskStatus::pending)));
    setDefault(merged, queued, "progress", 0);
    setDefault(merged, queued, "deleted", false);
    setDefault(merged, queued, "createdAt", toJson(time));
    for (auto it = queued.begin(); it != queued.end(); ++it)
        merged[it.key()] = it.value();
    // Set after the change is laid over the row, so a change that carries its own id or updatedAt
    // cannot rename the row or set its time.
    merged["id"] = toJson(id);
    merged["updatedAt"] = toJson(time);

    Task task;
    try {
        task = Task::fromJson(merged);
    } catch (const std::exception &error) {
        warn(QStringLiteral("updateTask offline: failed to build task ") + id
            + QStringLiteral(" from the change: ") + reasonOf(error));
        // The cached task is the best readable copy left, so it stands in for the merged one; the
        // change itself is still queued in full.
        if (cached) {
            task = *cached;
        } else {
            task = Task {};
            task.id = id;
            // textOr passes over values of the wrong kind, which may be the very reason why the
            // merged row could not be read.
            task.orderId = textOr(queued, "orderId", QString());
            task.type = textOr(queued, "type", QString());
            task.stage = textOr(queued, "stage", QString());
            task.status = textOr(queued, "status", TaskStatus::pending);
            task.createdAt = DateTime::parse(time);
        }
        task.updatedAt = DateTime::parse(time);
    }
    // The queue gets just the change, the cache the whole row.
    co_await m_local->enqueueUpdateTask(std::move(guard), id, std::move(queued), task.toJson());
    co_return task;
}

QCoro::Task<void> TasksRepositoryImpl::updateTaskStatusOffline(
    WipeGuard guard, QString id, QString status, std::optional<double> progress)
{
    const auto keep = weak_from_this().lock();
    const std::optional<Task> cached = co_await m_local->getCachedTask(id);
    // Comes before the transition check, so a repeated status is not judged as a move and nothing
    // is queued.
    if (cached && cached->status == status)
        co_return;
    // An uncached task has no known starting status, so none is passed. A refusal throws here,
    // before anything is written.
    TaskGuards::assertTransition(id, cached ? std::optional(cached->status) : std::nullopt, status);

    const QString time = now();
    Json payload { { "status", toJson(status) } };
    if (progress)
        payload["progress"] = *progress;
    if (status == TaskStatus::inProgress)
        payload["startedAt"] = toJson(time);
    // Completion overrides a progress given by the caller: completed with 40 is queued as 100.
    if (status == TaskStatus::completed) {
        payload["completedAt"] = toJson(time);
        payload["progress"] = 100.0; // in its place when given
    }
    std::optional<Json> row;
    // The same payload is laid over the cached row, so the cache shows what will be sent.
    // updatedAt is added to the row alone.
    if (cached) {
        row = cached->toJson();
        for (auto it = payload.begin(); it != payload.end(); ++it)
            (*row)[it.key()] = it.value();
        (*row)["updatedAt"] = toJson(time);
    }
    // A task that is not cached stays uncached.
    co_await m_local->enqueueUpdateTask(std::move(guard), id, std::move(payload), std::move(row));
}

} // namespace lapidor
