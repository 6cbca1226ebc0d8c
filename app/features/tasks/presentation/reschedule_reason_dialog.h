#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

// The fewest characters a reason for a moved date may have, blanks around it not counted.
inline constexpr int rescheduleReasonMinLength = 3;

// Asks in a dialog over the anchor's window why a planned date moves: the reason, trimmed, or
// none when the user cancels or closes it. With afterDeadline it first warns that the move will
// count as a missed deadline. "Перенести" is enabled only for a reason of at least three
// characters. With send, the dialog sends the move with the reason itself and, while that
// fails, stays open with the reason and describe's words for the failure.
//
// Object names: "reschedule-reason-dialog", "reschedule-reason-warning", "reschedule-reason"
// (the text field), "reschedule-reason-cancel", "reschedule-reason-confirm".
using DescribeRescheduleFailure = std::function<QString(const std::exception_ptr &)>;
QCoro::Task<std::optional<QString>> askRescheduleReason(QWidget *anchor, bool afterDeadline,
    std::function<QCoro::Task<void>(QString reason)> send = {},
    DescribeRescheduleFailure describe = {});

} // namespace lapidor
