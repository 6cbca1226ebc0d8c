#pragma once

#include <QDate>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QCalendarWidget;
class QWidget;

namespace lapidor {

// What a calendar picker offers: the selectable days and the day it opens on (moved into the
// range when it lies outside).
struct DatePickerSpec
{
    QDate initial;
    QDate first;
    QDate last;
    QString title = QStringLiteral("Выберите дату");
};

// A month calendar in an in-window dialog, in Russian, weeks from Monday. The chosen day, or
// none when the user cancels or closes it.
QCoro::Task<std::optional<QDate>> pickDateInWindow(QWidget *anchor, DatePickerSpec spec);

// The calendar inside the picker that is open over this window, or null; tests choose through it.
QCalendarWidget *openDatePickerCalendar(const QWidget *window);

} // namespace lapidor
