#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

// Minutes after midnight of "9:05", "09.30" or " 18:00 " (one or two digits of hours, a colon
// or a full stop, two digits of minutes, spaces around); none past 23:59 or in any other form.
std::optional<int> parseHm(const QString &text);

// What the span dialog gives back.
struct SpanDialogResult
{
    std::optional<int> day; // the day of the month, only when it was asked
    std::optional<int> end; // minutes after midnight; none for an empty end
    QString reason; // as typed
    bool remove = false; // the break is to go
    int start = 0; // minutes after midnight; 0 for a removal

    friend bool operator==(const SpanDialogResult &, const SpanDialogResult &) = default;
};

struct SpanDialogSpec
{
    QString title;
    QString startText;
    QString endText;
    bool emptyEndAllowed = false;
    bool askDay = false;
    bool removable = false;
};

// The in-window dialog of a shift correction: the day of the month when asked, start and end as
// ЧЧ:ММ, and the reason the employee will read. Checks what was typed, not the times against
// each other; the first broken check shows under the reason and keeps the dialog open. None
// when cancelled. With send, the dialog sends what it gives (a removal too) and, while that
// fails, stays open with what was typed and the reason.
//
// Object names: "ts-span-dialog", the fields "ts-span-day", "ts-span-start", "ts-span-end",
// "ts-span-reason" (its message "ts-span-reason-error"), the actions "ts-break-remove" and
// "ts-span-save".
QCoro::Task<std::optional<SpanDialogResult>> showSpanDialog(QWidget *anchor, SpanDialogSpec spec,
    std::function<QCoro::Task<void>(SpanDialogResult result)> send = {});

} // namespace lapidor
