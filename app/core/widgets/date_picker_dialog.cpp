#include "core/widgets/date_picker_dialog.h"

#include "core/widgets/in_window_dialog.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace lapidor {

namespace {

constexpr char calendarName[] = "date-picker-calendar";

} // namespace

QCoro::Task<std::optional<QDate>> pickDateInWindow(QWidget *anchor, DatePickerSpec spec)
{
    QDate initial = spec.initial.isValid() ? spec.initial : QDate::currentDate();
    if (spec.first.isValid() && initial < spec.first)
        initial = spec.first;
    if (spec.last.isValid() && initial > spec.last)
        initial = spec.last;

    auto *dialog = new InWindowDialog(anchor);
    dialog->setTitle(spec.title);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QLatin1String(calendarName));
    calendar->setLocale(QLocale(QLocale::Russian, QLocale::Belarus));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    if (spec.first.isValid())
        calendar->setMinimumDate(spec.first);
    if (spec.last.isValid())
        calendar->setMaximumDate(spec.last);
    calendar->setSelectedDate(initial);
    dialog->setContent(calendar);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Выбрать"), InWindowDialog::ActionRole::Confirm);
    // A double click or Enter on a day chooses it, as the confirming action does.
    QPointer<InWindowDialog> guard(dialog);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [guard] {
        if (guard)
            guard->accept();
    });

    auto chosen = std::make_shared<QDate>();
    QObject::connect(dialog, &InWindowDialog::finished, calendar, [calendar, chosen](bool accepted) {
        if (accepted)
            *chosen = calendar->selectedDate();
    });
    const bool accepted = co_await showInWindow(dialog);
    if (!accepted || !chosen->isValid())
        co_return std::nullopt;
    co_return *chosen;
}

QCalendarWidget *openDatePickerCalendar(const QWidget *window)
{
    return window ? window->findChild<QCalendarWidget *>(QLatin1String(calendarName)) : nullptr;
}

} // namespace lapidor
