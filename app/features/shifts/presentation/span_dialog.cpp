/*
 * Asks for the times and the reason of a shift correction and gives them to the caller. The accept
 * guard parses the fields in order, while the removal button needs only the reason; both fill one
 * shared result. Send reads that result while the dialog is still open, and the coroutine returns
 * it after the dialog closes. The result and the message are held by shared pointers because the
 * handlers run while the coroutine is suspended.
 */
#include "features/shifts/presentation/span_dialog.h"

#include "core/utils/errors.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/user_error_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

// "9:05" gives 9 * 60 + 5 = 545. The pattern only limits the number of digits, so "24:00" and
// "12:60" match it and are turned away by the range check.
std::optional<int> parseHm(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})[:.](\\d{2})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

QCoro::Task<std::optional<SpanDialogResult>> showSpanDialog(QWidget *anchor, SpanDialogSpec spec,
    std::function<QCoro::Task<void>(SpanDialogResult result)> send)
{
    if (!anchor)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("ts-span-dialog"));
    dialog->setTitle(spec.title);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    FormTextField *day = nullptr;
    if (spec.askDay) {
        day = new FormTextField(QStringLiteral("ts-span-day"), QStringLiteral("today"), form);
        day->setLabel(QStringLiteral("Число месяца"));
        day->makeNumber(0);
        column->addWidget(day);
    }
    auto *start = new FormTextField(QStringLiteral("ts-span-start"), QStringLiteral("login"), form);
    start->setLabel(QStringLiteral("Начало, ЧЧ:ММ"));
    start->setText(spec.startText);
    column->addWidget(start);
    auto *end = new FormTextField(QStringLiteral("ts-span-end"), QStringLiteral("logout"), form);
    end->setLabel(QStringLiteral("Окончание, ЧЧ:ММ"));
    end->setText(spec.endText);
    if (spec.emptyEndAllowed)
        end->setHelperText(QStringLiteral("Пусто — смена ещё идёт"));
    column->addWidget(end);
    auto *reason = new FormTextArea(QStringLiteral("ts-span-reason"), form);
    reason->setLabel(QStringLiteral("Причина"));
    reason->setHelperText(QStringLiteral("Сотрудник увидит её в своём табеле"));
    reason->setMaxLength(300, true);
    reason->setVisibleLines(2);
    // The dialog's one message stands under the reason, whichever field it is about.
    auto message = std::make_shared<std::optional<QString>>();
    reason->setValidateWhileTyping(false);
    reason->setRule([message](const QString &) { return *message; });
    column->addWidget(reason);
    dialog->setContent(form);

    auto result = std::make_shared<SpanDialogResult>();
    // The rule ignores the typed text and repeats the stored message, so the message must be
    // stored before validate() runs. The false it returns lets the guard refuse and report in one
    // statement.
    const auto fail = [message, reason](const QString &text) {
        *message = text;
        reason->validate();
        return false;
    };
    if (spec.removable) {
        QPushButton *remove = dialog->addAction(
            QStringLiteral("Убрать перерыв"), InWindowDialog::ActionRole::Other);
        remove->setObjectName(QStringLiteral("ts-break-remove"));
        // A removal needs a reason but no valid times, so this handler writes the result itself.
        // It must do so before sending, because send reads the shared result.
        QObject::connect(remove, &QPushButton::clicked, dialog, [=] {
            if (reason->text().trimmed().isEmpty()) {
                fail(QStringLiteral("Напишите причину правки"));
                return;
            }
            *result = SpanDialogResult { std::nullopt, std::nullopt, reason->text(), true, 0 };
            dialog->sendAndClose();
        });
    }
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("ts-span-save"));
    // The result is written only after all the checks pass, so a refused attempt leaves it as it
    // was. A day up to 31 is taken whatever the month; the caller has to check it against the
    // calendar.
    dialog->setAcceptGuard([=] {
        std::optional<int> dayNumber;
        if (day) {
            bool ok = false;
            const int number = day->text().trimmed().toInt(&ok);
            if (!ok || number < 1 || number > 31)
                return fail(QStringLiteral("Число месяца: от 1 до 31"));
            dayNumber = number;
        }
        const std::optional<int> startMinutes = parseHm(start->text());
        if (!startMinutes)
            return fail(QStringLiteral("Начало — ЧЧ:ММ"));
        std::optional<int> endMinutes;
        const QString endText = end->text().trimmed();
        // An empty end passes only where the spec allows it and leaves endMinutes none. Any other
        // text has to parse, and the assignment inside the condition keeps the parsed minutes for
        // the result.
        if (endText.isEmpty() ? !spec.emptyEndAllowed : !(endMinutes = parseHm(endText)))
            return fail(QStringLiteral("Окончание — ЧЧ:ММ"));
        if (reason->text().trimmed().isEmpty())
            return fail(QStringLiteral("Напишите причину правки"));
        *result = SpanDialogResult { dayNumber, endMinutes, reason->text(), false, *startMinutes };
        return true;
    });
    if (send) {
        dialog->setSend([result, send] { return send(*result); }, QString(),
            [](const std::exception_ptr &failure) {
                // An exception_ptr can be examined only by throwing it again. Failures other than
                // ArgumentError fall through the empty handler to the general text below.
                try {
                    std::rethrow_exception(failure);
                } catch (const ArgumentError &refusal) {
                    // A broken correction rule says what is wrong in its own words.
                    return refusal.message();
                } catch (...) {
                }
                return QStringLiteral("Не сохранено: ") + userErrorText(failure);
            });
    }
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

} // namespace lapidor
