/*
 * Saves the task form: an edit is sent as a JSON object of the fields that differ from the
 * baseline, a new task as a full payload. The save runs as a coroutine through checks, a possible
 * question about why the date moved, the request under a time limit, and finally the refresh of
 * dependent providers and the way out of the screen. The screen can be destroyed during either
 * wait, so it is tested after each one before its members are used. m_saving admits one write at a
 * time, and the baseline advances only after an update has returned in time.
 */
#include "features/tasks/presentation/task_form_screen.h"

#include "core/network/network_exception.h"
#include "core/offline/providers/time_limit.h"
#include "core/router/app_router.h"
#include "core/router/router_view.h"
#include "core/state/container.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/snack_bar.h"
#include "features/orders/data/orders_providers.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "features/tasks/presentation/reschedule_reason_dialog.h"
#include "features/tasks/presentation/schedule_providers.h"
#include "l10n/s.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>

namespace lapidor {

namespace {

// An absent value becomes an explicit null, which tells a cleared field apart from an unchanged
// one, whose key is left out altogether.
Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// Blank ids count as absent, so a field holding only spaces cannot pass for a chosen order.
std::optional<QString> trimmedId(const std::optional<QString> &id)
{
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id->trimmed();
}

} // namespace

Json TaskFormScreen::changeMap() const
{
    return changeMapWith(std::nullopt);
}

// An empty object means that nothing differs, and save() then sends no request. A given move is
// added as a part of the same change as the date.
Json TaskFormScreen::changeMapWith(const std::optional<TaskReschedule> &move) const
{
    const Baseline now = current();
    // A cleared stage counts as the default one, so emptying the field of a task already at the
    // default stage is no change.
    const QString stage = now.stage.isEmpty() ? QString(defaultTaskStage) : now.stage;
    Json changes = Json::object();
    if (now.type != m_baseline.type)
        changes["type"] = now.type.toStdString();
    if (stage != m_baseline.stage)
        changes["stage"] = stage.toStdString();
    if (now.assignee != m_baseline.assignee)
        changes["assigneeName"] = textOrNull(now.assignee);
    // A name kept in the id field moves to the name, whether or not it was edited.
    if (m_legacyAssignee) {
        // This alone makes the result non-empty, so saving an otherwise untouched form still sends
        // the conversion. save() drops the flag once an update has succeeded.
        changes["assigneeName"] = textOrNull(now.assignee);
        changes["assigneeId"] = nullptr;
    }
    if (now.notes != m_baseline.notes)
        changes["notes"] = textOrNull(now.notes);
    if (now.plannedDate != m_baseline.plannedDate)
        changes["plannedDate"] = textOrNull(now.plannedDate);
    if (move) {
        // The list is sent whole, oldest entries first: with two earlier moves the array has three
        // elements, the new one last.
        Json moves = Json::array();
        for (const TaskReschedule &earlier : m_reschedules)
            moves.push_back(earlier.toJson());
        moves.push_back(move->toJson());
        changes["reschedules"] = std::move(moves);
    }
    // The order can be replaced but not cleared here: an absent order adds no key.
    if (now.orderId && now.orderId != m_baseline.orderId)
        changes["orderId"] = now.orderId->toStdString();
    return changes;
}

QCoro::Task<void> TaskFormScreen::save()
{
    if (m_saving)
        co_return;
    QPointer<TaskFormScreen> self(this);
    // The container, router, clock and notice host are held in locals because the end of this
    // function may run after navigation has destroyed the screen.
    ProviderContainer &container = m_container;
    AppRouter &router = m_router;
    const S &s = m_s;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    QPointer<QWidget> host = noticeHost(this);
    const auto notice = [&host, &clock](const QString &text) {
        if (host)
            SnackBar::show(host, text, *clock);
    };

    if (isSaveBlocked()) {
        notice(s.pick(
            QStringLiteral(
                "Данные задачи не загружены — обновите экран, иначе сохранение затрёт задачу."),
            QStringLiteral(
                "Данные задачи не загружены — обновите экран, иначе сохранение затрёт задачу."),
            QStringLiteral("Task data failed to load — refresh the screen, otherwise saving would "
                           "wipe the task.")));
        co_return;
    }
    if (!m_validation->validateAll())
        co_return;
    const QString selectOrder = s.pick(QStringLiteral("Выберите заказ"),
        QStringLiteral("Выберите заказ"), QStringLiteral("Select order"));
    const std::optional<QString> orderId = trimmedId(m_orderId);
    // A new task needs an order, and so does one that had an order before. A task stored without
    // one can still be edited and saved that way.
    if (!orderId && (!m_taskId || m_baseline.orderId)) {
        notice(selectOrder);
        co_return;
    }

    std::optional<TaskReschedule> move;
    if (m_taskId) {
        // A stored date that cannot be parsed is treated like a missing one.
        const std::optional<DateTime> previous
            = m_baseline.plannedDate ? DateTime::tryParse(*m_baseline.plannedDate) : std::nullopt;
        // The dereference of previous below depends on this returning false when there is no
        // earlier date.
        if (rescheduleNeedsReason(m_plannedDate, previous, m_taskCompleted)) {
            // Filled in before the reason is known, because the wording of the question depends on
            // whether the move comes after the deadline.
            TaskReschedule provisional;
            provisional.from = *previous;
            provisional.to = m_plannedDate;
            provisional.at = clock->now();
            provisional.byName = container.read(rescheduleActorNameProvider);
            const std::optional<QString> reason
                = co_await askRescheduleReason(this, rescheduledAfterDeadline(provisional));
            // No reason means the question was dismissed, which abandons the save with the form
            // unchanged.
            if (!self || !reason)
                co_return;
            provisional.reason = *reason;
            move = provisional;
        }
    }
    // Tested again because another save may have started while the dialog was open. Nothing
    // suspends between this test and setting the flag.
    if (m_saving)
        co_return;

    m_saving = true;
    showState();
    QSet<QString> affectedOrders;
    const bool editing = m_taskId.has_value();
    const std::optional<QString> taskId = m_taskId;
    std::exception_ptr failure;
    bool timedOut = false;
    try {
        const std::shared_ptr<TasksRepository> repository = container.read(tasksRepositoryProvider);
        if (!editing) {
            CreateTaskDto payload;
            payload.orderId = *orderId;
            payload.type = m_type;
            payload.stage = m_stage->text().isEmpty() ? QString(defaultTaskStage) : m_stage->text();
            // Empty fields stay unset in the payload rather than being sent as empty strings.
            if (!m_assignee->text().isEmpty())
                payload.assigneeName = m_assignee->text();
            if (!m_notes->text().isEmpty())
                payload.notes = m_notes->text();
            payload.plannedDate = m_plannedDate;
            const std::optional<Task> created = co_await awaitWithin(
                clock, writeLimit, repository->createTask(std::move(payload)));
            // An empty result stands for an expired time limit; other failures arrive as
            // exceptions.
            timedOut = !created;
            affectedOrders.insert(*orderId);
        } else {
            const Json changes = changeMapWith(move);
            if (!changes.empty()) {
                // Taken before the wait, in the same state the changes were built from. The
                // baseline must become what was sent, not what the fields hold when the answer
                // arrives.
                const Baseline sent = current();
                const std::optional<QString> previousOrder = m_baseline.orderId;
                const std::optional<Task> updated = co_await awaitWithin(
                    clock, writeLimit, repository->updateTask(*taskId, changes));
                timedOut = !updated;
                if (!timedOut) {
                    // Moving a task from one order to another affects both; when the order is the
                    // same, the set keeps it once.
                    if (previousOrder)
                        affectedOrders.insert(*previousOrder);
                    if (sent.orderId)
                        affectedOrders.insert(*sent.orderId);
                    if (self) {
                        m_baseline = sent;
                        if (m_baseline.stage.isEmpty())
                            m_baseline.stage = QString(defaultTaskStage);
                        m_legacyAssignee = false;
                        // Added to the local history so that a later change lists this move among
                        // the earlier ones.
                        if (move)
                            m_reschedules.append(*move);
                    }
                }
            }
        }
    } catch (...) {
        // Kept for later so that success, timeout and failure all pass through the same reset of
        // m_saving below.
        failure = std::current_exception();
    }

    if (!self)
        co_return;
    m_saving = false;
    showState();
    // The form stays open on a timeout with its baseline untouched, so a retry builds its changes
    // against the same values.
    if (timedOut) {
        notice(QStringLiteral("Нет связи с сервером — задача не сохранена, повторите"));
        co_return;
    }
    if (failure) {
        notice(s.pick(QStringLiteral("Ошибка: "), QStringLiteral("Ошибка: "),
                   QStringLiteral("Error: "))
            + taskFormErrorReason(
                failure, QStringLiteral("не удалось сохранить, попробуйте позже")));
        co_return;
    }
    container.invalidate(kanbanBoardProvider);
    if (editing)
        container.invalidate(taskProvider(*taskId));
    // Iterating over a const view keeps the Qt container from detaching into a copy.
    for (const QString &order : std::as_const(affectedOrders))
        container.invalidate(orderProvider(order));
    // With nothing to return to, the task list takes the screen's place.
    if (router.canPop())
        router.pop();
    else
        router.go(QStringLiteral("/tasks"));
    // The screen may be gone by now, so the message goes through the host found at the start.
    notice(editing ? s.pick(QStringLiteral("Задача обновлена"), QStringLiteral("Задача обновлена"),
               QStringLiteral("Task updated"))
                   : s.pick(QStringLiteral("Задача создана"), QStringLiteral("Задача создана"),
                       QStringLiteral("Task created")));
}

} // namespace lapidor
