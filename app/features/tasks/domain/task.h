#pragma once

#include "core/async/release_on_worker.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The task types this client produces. The server accepts any text; a server document without a
// type is a production task.
struct TaskType
{
    static constexpr QLatin1StringView production { "PRODUCTION" };
    static constexpr QLatin1StringView engraving { "ENGRAVING" };
    static constexpr QLatin1StringView installation { "INSTALLATION" };
    static constexpr QLatin1StringView delivery { "DELIVERY" };
};

// Task statuses. unknown is the board's and the guard's name for a status that is missing or
// none of the four; it is never written into a task.
struct TaskStatus
{
    static constexpr QLatin1StringView pending { "PENDING" };
    static constexpr QLatin1StringView inProgress { "IN_PROGRESS" }; // sets startedAt
    static constexpr QLatin1StringView paused { "PAUSED" };
    static constexpr QLatin1StringView completed { "COMPLETED" }; // sets completedAt, progress 100
    static constexpr QLatin1StringView unknown { "UNKNOWN" };

    // The four real statuses in kanban order.
    static QStringList all();
    static bool isKnown(QStringView status);
};

// The stage of tasks whose form left it empty, and of every task the production launch makes.
inline constexpr QLatin1StringView defaultTaskStage { "PENDING" };

// One move of a task's planned date.
struct TaskReschedule
{
    DateTime from; // the planned date before the move
    std::optional<DateTime> to; // none when the move cleared the date
    DateTime at; // when the move was made
    std::optional<QString> byName; // who moved it
    QString reason; // why; empty when not given

    // from and at required; reason null or missing is empty. TypeError on a missing or mistyped
    // key, FormatException on a date that is not ISO-8601.
    static TaskReschedule fromJson(const Json &json);
    // "from", "to", "at", "byName", "reason"; none as null.
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const TaskReschedule &a, const TaskReschedule &b) = default;
};

size_t qHash(const TaskReschedule &reschedule, size_t seed = 0);

// One piece of work on an order. This JSON form is what the cache holds and what the pull
// writes; server documents go through mapTask first.
struct Task
{
    QString id; // the server's, or a UUID v4 made here for a task created offline
    QString orderId;
    // Copied from the order for display.
    std::optional<QString> orderNumber;
    std::optional<QString> customerId;
    std::optional<QString> customerName;
    QString type;
    QString stage;
    QString status;
    double progress = 0.0; // percent done, 0..100
    std::optional<QString> processId;
    std::optional<QString> processName;
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName; // from the server or typed in the task form
    std::optional<QString> notes; // tasks of the production launch carry their title here
    std::optional<DateTime> plannedDate;
    QList<TaskReschedule> reschedules; // oldest first
    std::optional<DateTime> startedAt;
    std::optional<DateTime> completedAt;
    bool deleted = false; // a deleted cached task counts as absent
    DateTime createdAt;
    DateTime updatedAt;

    // id, orderId, type, stage, status, createdAt and updatedAt required. progress must be a
    // JSON number (numeric texts are mapTask's to convert). Keys not listed are ignored.
    // TypeError on a missing or mistyped key, FormatException on a date that is not ISO-8601.
    static Task fromJson(const Json &json);
    // Every key in field order, none as null, progress as a real.
    Json toJson() const;
    // "Task(id: t1, orderId: o1, ...)"
    QString toString() const;

    friend bool operator==(const Task &a, const Task &b);
};

// A list of thousands is freed on a worker when its provider lets go of it.
template <> inline constexpr bool freedOnWorker<Task> = true;

size_t qHash(const Task &task, size_t seed = 0);

// A new task as the user or the production launch asks for it; also the queued creation's
// payload. No id, status or progress: the server, or offline the repository, gives them.
struct CreateTaskDto
{
    QString orderId;
    QString type;
    QString stage;
    std::optional<QString> processId;
    std::optional<QString> assigneeId;
    std::optional<QString> assigneeName;
    std::optional<QString> notes;
    std::optional<DateTime> plannedDate;

    // orderId, type and stage required; other keys (a queued status or progress) are ignored.
    static CreateTaskDto fromJson(const Json &json);
    // All eight keys in field order, none as null.
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const CreateTaskDto &a, const CreateTaskDto &b);
};

size_t qHash(const CreateTaskDto &payload, size_t seed = 0);

} // namespace lapidor
