#pragma once

#include <QString>
#include <QTime>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QWidget;

namespace lapidor {

// What a time picker offers: the time it opens on and its title.
struct TimePickerSpec
{
    QTime initial = QTime(9, 0);
    QString title = QStringLiteral("Выберите время");
};

// Hours and minutes in an in-window dialog: two two-digit fields that take typed digits (two
// typed hours go on to the minutes), Up and Down (with wrap-around) and the arrows above and
// below them. The chosen time, or none when the user cancels or closes it.
//
// Object names: "time-picker", "time-picker-hours", "time-picker-minutes",
// "time-picker-hours-up", "time-picker-hours-down", "time-picker-minutes-up",
// "time-picker-minutes-down".
QCoro::Task<std::optional<QTime>> pickTimeInWindow(QWidget *anchor, TimePickerSpec spec);

// The hour and minute fields of the picker that is open over this window, or null; tests type
// into them.
struct OpenTimePicker
{
    QLineEdit *hours = nullptr;
    QLineEdit *minutes = nullptr;
};
OpenTimePicker openTimePicker(const QWidget *window);

} // namespace lapidor
