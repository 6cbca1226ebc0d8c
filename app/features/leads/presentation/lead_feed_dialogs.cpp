/*
 * Asks for the text of a feed record, for a correction of one, or for consent to remove one. The
 * two forms store their input in a shared optional from the accept guard; the optional send
 * callback reads it from there, and the coroutine returns it after acceptance. Both report a
 * failed send through notWrittenText. Removal only asks: the caller gets a bool and does the
 * removing.
 */
#include "features/leads/presentation/lead_feed_dialogs.h"

#include "features/leads/presentation/lead_failure_text.h"

#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"

#include <QButtonGroup>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

// Matches the error callback that setSend takes, so both forms pass it by name.
QString notWrittenText(const std::exception_ptr &failure)
{
    return leadFailureText(QStringLiteral("Не записалось: "), failure);
}

constexpr int bodyMaxLength = 1000;
constexpr int bodyVisibleLines = 3;

FormTextArea *bodyField(const QString &key, QWidget *parent)
{
    auto *field = new FormTextArea(key, parent);
    field->setVisibleLines(bodyVisibleLines);
    return field;
}

// The content widget starts without a parent; the callers fill its column and hand it to the
// dialog with setContent.
QWidget *dialogColumn(QVBoxLayout **column)
{
    auto *content = new QWidget;
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    return content;
}

} // namespace

// The guard decides whether the form may be accepted, and send, when given, then works on the
// stored record. A null context gives none at once.
QCoro::Task<std::optional<LeadActivityRecord>> showLeadActivityDialog(
    QWidget *context, std::function<QCoro::Task<void>(LeadActivityRecord record)> send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("lead-activity-dialog"));
    dialog->setTitle(QStringLiteral("Записать в ленту"));

    QVBoxLayout *column = nullptr;
    QWidget *content = dialogColumn(&column);
    auto *group = new QButtonGroup(content);
    const QList<LeadActivityKind> kinds = allLeadActivityKinds();
    for (int i = 0; i < kinds.size(); ++i) {
        auto *radio = new QRadioButton(leadActivityKindLabel(kinds[i]), content);
        radio->setObjectName(
            QStringLiteral("lead-activity-kind-") + leadActivityKindCode(kinds[i]));
        // The note kind starts out checked, so the form has a choice before the user touches it.
        radio->setChecked(kinds[i] == LeadActivityKind::note);
        // The id is the index into kinds, which lets the guard map checkedId back to a kind.
        group->addButton(radio, i);
        column->addWidget(radio);
    }
    FormTextArea *body = bodyField(QStringLiteral("lead-activity-body"), content);
    body->setLabel(QStringLiteral("Что было"));
    body->setMaxLength(bodyMaxLength, true);
    // Checked on "Записать" only: the kind decides whether a text is needed.
    body->setValidateWhileTyping(false);
    column->addSpacing(8);
    column->addWidget(body);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Записать"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("lead-activity-save"));

    auto result = std::make_shared<std::optional<LeadActivityRecord>>();
    dialog->setAcceptGuard([=] {
        // If no button were checked, checkedId would be -1, which lies outside the list, and value
        // would fall back to note, the kind with the stricter text rule.
        const LeadActivityKind kind = kinds.value(group->checkedId(), LeadActivityKind::note);
        const QString text = body->text();
        // A note with the text "   " is refused and the field gets the focus, while a call with
        // the same text passes. Trimming serves this test only; the record keeps the text as
        // typed. Passing nullopt also clears an error left by an earlier attempt.
        if (!body->showFormError(kind == LeadActivityKind::note && text.trimmed().isEmpty()
                    ? std::optional(QStringLiteral("Напишите, что было"))
                    : std::nullopt)) {
            body->edit()->setFocus(Qt::OtherFocusReason);
            return false;
        }
        *result = LeadActivityRecord { text, kind };
        return true;
    });
    // The callback dereferences the optional, which is filled by then because the guard stores the
    // record before it returns true.
    if (send)
        dialog->setSend([result, send] { return send(**result); }, QString(), notWrittenText);
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

// The activity is taken by value, so the coroutine holds its own copy across the suspension. The
// field starts with the present body, and the kind appears in the title only and cannot be changed
// here.
QCoro::Task<std::optional<QString>> showActivityEditDialog(QWidget *context, LeadActivity activity,
    std::function<QCoro::Task<void>(QString body)> send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("activity-edit-dialog"));
    dialog->setTitle(QStringLiteral("Исправить: ") + leadActivityKindLabel(activity.kind));

    QVBoxLayout *column = nullptr;
    QWidget *content = dialogColumn(&column);
    FormTextArea *body = bodyField(QStringLiteral("activity-edit-body"), content);
    body->setText(activity.body);
    body->setMaxLength(bodyMaxLength, false);
    body->setHelperText(QStringLiteral("В ленте будет пометка «исправлено»"));
    column->addWidget(body);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("activity-edit-save"));

    auto result = std::make_shared<std::optional<QString>>();
    // This guard never refuses: an empty or unchanged text is passed on as it is. Its job is to
    // store the text before send or the final return reads it.
    dialog->setAcceptGuard([=] {
        *result = body->text();
        return true;
    });
    if (send)
        dialog->setSend([result, send] { return send(**result); }, QString(), notWrittenText);
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<bool> confirmActivityRemoval(QWidget *context)
{
    // Without a context there is nowhere to ask, and the answer is false, so a caller that removes
    // on true leaves the record alone.
    if (!context)
        co_return false;
    co_return co_await confirmInWindow(context,
        ConfirmSpec { QStringLiteral("Убрать запись из ленты?"),
            QStringLiteral("Запись исчезнет из ленты, но останется в обращении — кто и когда "
                           "убрал, видно в документе."),
            QStringLiteral("Убрать"), QStringLiteral("Отмена"), true });
}

} // namespace lapidor
