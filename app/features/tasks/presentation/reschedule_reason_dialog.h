#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace lapidor {

// The fewest characters a reason for a moved date may have, blanks around it not counted.
inline constexpr int rescheduleReasonMinLength = 3;

// Asks in a dialog over the anchor's window why a planned date moves: the reason, trimmed, or
// none when the user cancels or closes it. With afterDeadline it first warns that the move will
// count as a missed deadline. "Перенести" is enabled only for a reason of at least three
// characters.
//
// Object names: "reschedule-reason-dialog", "reschedule-reason-warning", "reschedule-reason"
// (the text field), "reschedule-reason-cancel", "reschedule-reason-confirm".
QCoro::Task<std::optional<QString>> askRescheduleReason(QWidget *anchor, bool afterDeadline);

} // namespace lapidor
