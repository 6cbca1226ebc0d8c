/*
 * Converts tasks, their date moves and the task creation payload to and from JSON, and gives them
 * text and hashes, with tasks and payloads also compared here. Each record type has one field
 * list, and the methods hand that list to shared record helpers instead of naming the members
 * themselves. A member therefore takes part in these operations only through its line in the list,
 * and a change to a list affects them together.
 */
#include "features/tasks/domain/task.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

// Each record type mixes its own constant into the seed, so that records of different types with
// the same field values do not hash alike merely because their fields agree. The three values must
// stay distinct for this to work.
constexpr size_t rescheduleKindHash = 0x5461526d;
constexpr size_t taskKindHash = 0x5461736b;
constexpr size_t payloadKindHash = 0x54614372;

// Calls visit once per field with the key, its presence rule and that member of every record
// passed in. The pack lets one list serve different numbers of records: with two, visit gets both
// "from" values side by side, as a comparison needs; with none, just the key and the rule.
const auto rescheduleFields = [](auto &&visit, auto &...moves) {
    using enum Presence;
    visit("from", Required, moves.from...);
    visit("to", Defaulted, moves.to...);
    visit("at", Required, moves.at...);
    visit("byName", Defaulted, moves.byName...);
    visit("reason", Defaulted, moves.reason...);
};

// The JSON key and the member stand on the same line and must match, since nothing else ties them
// together: a wrong member of the same type would still compile.
const auto taskFields = [](auto &&visit, auto &...tasks) {
    using enum Presence;
    visit("id", Required, tasks.id...);
    visit("orderId", Required, tasks.orderId...);
    visit("orderNumber", Defaulted, tasks.orderNumber...);
    visit("customerId", Defaulted, tasks.customerId...);
    visit("customerName", Defaulted, tasks.customerName...);
    visit("type", Required, tasks.type...);
    visit("stage", Required, tasks.stage...);
    visit("status", Required, tasks.status...);
    visit("progress", Defaulted, tasks.progress...);
    visit("processId", Defaulted, tasks.processId...);
    visit("processName", Defaulted, tasks.processName...);
    visit("assigneeId", Defaulted, tasks.assigneeId...);
    visit("assigneeName", Defaulted, tasks.assigneeName...);
    visit("notes", Defaulted, tasks.notes...);
    visit("plannedDate", Defaulted, tasks.plannedDate...);
    visit("reschedules", Defaulted, tasks.reschedules...);
    visit("startedAt", Defaulted, tasks.startedAt...);
    visit("completedAt", Defaulted, tasks.completedAt...);
    visit("deleted", Defaulted, tasks.deleted...);
    visit("createdAt", Required, tasks.createdAt...);
    visit("updatedAt", Required, tasks.updatedAt...);
};

const auto payloadFields = [](auto &&visit, auto &...payloads) {
    using enum Presence;
    visit("orderId", Required, payloads.orderId...);
    visit("type", Required, payloads.type...);
    visit("stage", Required, payloads.stage...);
    visit("processId", Defaulted, payloads.processId...);
    visit("assigneeId", Defaulted, payloads.assigneeId...);
    visit("assigneeName", Defaulted, payloads.assigneeName...);
    visit("notes", Defaulted, payloads.notes...);
    visit("plannedDate", Defaulted, payloads.plannedDate...);
};

} // namespace

QStringList TaskStatus::all()
{
    return { pending, inProgress, paused, completed };
}

bool TaskStatus::isKnown(QStringView status)
{
    // Repeats the four values of all(), so a status added to one must be added to the other. The
    // comparison is exact, case included.
    return status == pending || status == inProgress || status == paused || status == completed;
}

TaskReschedule TaskReschedule::fromJson(const Json &json)
{
    return recordFromJson<TaskReschedule>(json, rescheduleFields);
}

Json TaskReschedule::toJson() const
{
    return recordToJson(*this, rescheduleFields);
}

QString TaskReschedule::toString() const
{
    return recordText("TaskReschedule", *this, rescheduleFields);
}

size_t qHash(const TaskReschedule &reschedule, size_t seed)
{
    return recordHash(reschedule, combineHash(seed, rescheduleKindHash), rescheduleFields);
}

Task Task::fromJson(const Json &json)
{
    return recordFromJson<Task>(json, taskFields);
}

Json Task::toJson() const
{
    return recordToJson(*this, taskFields);
}

QString Task::toString() const
{
    return recordText("Task", *this, taskFields);
}

bool operator==(const Task &a, const Task &b)
{
    // A task compared with itself is equal without a walk through its fields.
    return &a == &b || recordsEqual(a, b, taskFields);
}

size_t qHash(const Task &task, size_t seed)
{
    // Uses the same field list as operator==, which keeps the rule hash containers depend on:
    // equal tasks must have equal hashes for the same seed.
    return recordHash(task, combineHash(seed, taskKindHash), taskFields);
}

CreateTaskDto CreateTaskDto::fromJson(const Json &json)
{
    return recordFromJson<CreateTaskDto>(json, payloadFields);
}

Json CreateTaskDto::toJson() const
{
    return recordToJson(*this, payloadFields);
}

QString CreateTaskDto::toString() const
{
    return recordText("CreateTaskDto", *this, payloadFields);
}

bool operator==(const CreateTaskDto &a, const CreateTaskDto &b)
{
    return &a == &b || recordsEqual(a, b, payloadFields);
}

size_t qHash(const CreateTaskDto &payload, size_t seed)
{
    return recordHash(payload, combineHash(seed, payloadKindHash), payloadFields);
}

} // namespace lapidor
