#pragma once

#include "features/leads/domain/lead_activity.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

// What the record dialog gives: the text as typed and the chosen kind.
struct LeadActivityRecord
{
    QString body;
    LeadActivityKind kind = LeadActivityKind::note;

    friend bool operator==(const LeadActivityRecord &, const LeadActivityRecord &) = default;
};

// "Записать в ленту": a note or a call outcome with its text, or none when cancelled. A note
// needs a text; a call may go without one.
//
// Object names: "lead-activity-dialog", the choices "lead-activity-kind-<code>", the field
// "lead-activity-body" (with "-error" and "-counter"), "lead-activity-save".
// With send, the dialog sends the record itself and stays open with the text and the reason
// while that fails.
QCoro::Task<std::optional<LeadActivityRecord>> showLeadActivityDialog(QWidget *context,
    std::function<QCoro::Task<void>(LeadActivityRecord record)> send = {});

// "Исправить: <kind>": the new text as typed, or none when cancelled. The store checks it.
//
// Object names: "activity-edit-dialog", the field "activity-edit-body", "activity-edit-save".
// With send, as the dialog above.
QCoro::Task<std::optional<QString>> showActivityEditDialog(QWidget *context, LeadActivity activity,
    std::function<QCoro::Task<void>(QString body)> send = {});

// "Убрать запись из ленты?": true when the user chose "Убрать".
QCoro::Task<bool> confirmActivityRemoval(QWidget *context);

} // namespace lapidor
