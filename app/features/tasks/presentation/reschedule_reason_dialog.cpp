/*
 * Builds a dialog that asks for a reason and runs it as a coroutine until it closes. The text
 * passes from the field through an accept guard into a shared string. Both the optional send
 * callback and the final result read that string, not the widget.
 */
#include "features/tasks/presentation/reschedule_reason_dialog.h"

#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

QCoro::Task<std::optional<QString>> askRescheduleReason(QWidget *anchor, bool afterDeadline,
    std::function<QCoro::Task<void>(QString reason)> send, DescribeRescheduleFailure describe)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("reschedule-reason-dialog"));
    dialog->setTitle(QStringLiteral("Причина переноса"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (afterDeadline) {
        auto *warning = new ThemedLabel(
            QStringLiteral("Срок этапа уже прошёл — перенос попадёт в «Нарушения сроков»."),
            &ColorScheme::error, 14, content);
        warning->setObjectName(QStringLiteral("reschedule-reason-warning"));
        warning->setWordWrap(true);
        column->addWidget(warning);
    }
    auto *field = new FormTextArea(QStringLiteral("reschedule-reason"), content);
    QPlainTextEdit *edit = field->edit();
    edit->setPlaceholderText(QStringLiteral("Например: клиент попросил перенести, нет камня"));
    edit->setAccessibleName(QStringLiteral("Причина переноса"));
    edit->setTabChangesFocus(true);
    // The height is two text lines plus 28 px, measured once from the current font: a line spacing
    // of 20 gives 68.
    edit->setFixedHeight(2 * edit->fontMetrics().lineSpacing() + 28);
    column->addWidget(field);
    dialog->setContent(content);

    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("reschedule-reason-cancel"));
    QPushButton *confirm
        = dialog->addAction(QStringLiteral("Перенести"), InWindowDialog::ActionRole::Confirm);
    confirm->setObjectName(QStringLiteral("reschedule-reason-confirm"));

    // The dialog deletes itself once closed: the reason is taken as it closes.
    auto reason = std::make_shared<QString>();
    const auto typed = [edit] { return edit->toPlainText().trimmed(); };
    // Compares the trimmed length, counted in UTF-16 units: "  ab " has two and is refused, "abc"
    // passes.
    const auto enough = [typed] { return typed().size() >= rescheduleReasonMinLength; };
    // textChanged has not fired yet for the empty field, so the button must be switched off by
    // hand.
    confirm->setEnabled(false);
    QObject::connect(edit, &QPlainTextEdit::textChanged, confirm,
        [confirm, enough] { confirm->setEnabled(enough()); });
    // The guard stores the text even when it refuses it; that is why the length is tested again
    // after the wait.
    dialog->setAcceptGuard([reason, typed, enough] {
        *reason = typed();
        return enough();
    });
    if (send)
        dialog->setSend([reason, send] { return send(*reason); }, QString(), std::move(describe));

    const bool accepted = co_await showInWindow(dialog);
    // An accepted dialog whose stored reason is too short still counts as no answer.
    if (!accepted || reason->size() < rescheduleReasonMinLength)
        co_return std::nullopt;
    co_return *reason;
}

} // namespace lapidor
