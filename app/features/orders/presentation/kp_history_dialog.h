#pragma once

#include "features/orders/domain/kp_event.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

// What the proposal history dialog records: a sending with its channel, or a customer's answer.
enum class KpDialogMode { answer, sending };

struct KpDialogResult
{
    KpEventType type = KpEventType::sent;
    std::optional<KpChannel> channel;
    std::optional<QString> comment; // trimmed, none when empty
};

// The dialog over host's window; none when it was closed without recording. The choice is
// checked like the event it becomes (at the time now() gives); a refusal shows under the
// comment field and keeps the dialog open. Russian texts.
//
// Object names: "kp-dialog", the choices "kp-choice-<code>" (type codes for an answer, channel
// codes for a sending), the comment "kp-comment" with its error "kp-comment-error".
QCoro::Task<std::optional<KpDialogResult>> showKpHistoryDialog(
    QWidget *host, KpDialogMode mode, std::function<DateTime()> now);

} // namespace lapidor
