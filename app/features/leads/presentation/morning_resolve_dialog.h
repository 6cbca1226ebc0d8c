#pragma once

#include "features/leads/domain/review_marks.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

// What the resolution dialog gives: the chosen action and the note, trimmed.
struct ReviewChoice
{
    ReviewAction action = ReviewAction::talked;
    QString note;
};

// "Разобрать: <title>": one action of three and a note, which a false alarm needs as a reason;
// none when cancelled. With send, the dialog sends the choice itself and stays open with the
// note and the reason while that fails.
//
// Object names: "morning-review-dialog", the chips "morning-review-action-<code>", the note
// field "morning-review-note" (its error "morning-review-note-error"), "morning-review-save".
QCoro::Task<std::optional<ReviewChoice>> showReviewResolveDialog(QWidget *context, QString title,
    std::function<QCoro::Task<void>(ReviewChoice choice)> send = {});

} // namespace lapidor
