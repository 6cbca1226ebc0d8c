/*
 * Asks for one action and a note in a dialog within the window and hands the pair back to the
 * awaiting caller. The action decides the hint of the note field and takes part in the check of
 * the note on confirmation. A pair that passes goes into a shared result, from there to send if
 * the caller gave one, and finally out as the value of the coroutine.
 */
#include "features/leads/presentation/morning_resolve_dialog.h"

#include "core/widgets/chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

QString noteHint(ReviewAction action)
{
    return action == ReviewAction::falseAlarm ? QStringLiteral("Почему правило ошиблось")
                                              : QStringLiteral("Что сделано (необязательно)");
}

} // namespace

QCoro::Task<std::optional<ReviewChoice>> showReviewResolveDialog(QWidget *context, QString title,
    std::function<QCoro::Task<void>(ReviewChoice choice)> send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("morning-review-dialog"));
    dialog->setTitle(QStringLiteral("Разобрать: ") + title);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *chips = new QWidget(content);
    auto *chipFlow = new FlowLayout(chips, 8, 8);
    auto *group = new QButtonGroup(content);
    group->setExclusive(true);
    const QList<ReviewAction> actions = allReviewActions();
    // The button id is the index in actions, which is how the checked chip is turned back into its
    // action.
    for (int i = 0; i < actions.size(); ++i) {
        auto *chip = new Chip(reviewActionLabel(actions[i]), Chip::Kind::Choice, chips);
        chip->setObjectName(
            QStringLiteral("morning-review-action-") + reviewActionCode(actions[i]));
        chip->setChecked(actions[i] == ReviewAction::talked);
        group->addButton(chip, i);
        chipFlow->addWidget(chip);
    }
    column->addWidget(chips);

    auto *note = new FormTextField(QStringLiteral("morning-review-note"), QString(), content);
    note->edit()->setPlaceholderText(noteHint(ReviewAction::talked));
    // Checked on "Сохранить" only; the message stays until the next check or choice.
    note->setValidateWhileTyping(false);
    column->addWidget(note);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("morning-review-save"));

    // With no chip checked, checkedId() is -1, which is outside the list, so value() falls back to
    // talked.
    const auto chosen
        = [group, actions] { return actions.value(group->checkedId(), ReviewAction::talked); };
    QObject::connect(group, &QButtonGroup::idClicked, note, [note, chosen](int) {
        note->edit()->setPlaceholderText(noteHint(chosen()));
        note->showFormError(std::nullopt);
    });

    // Written by the accept guard and read by the send step and by the end of this coroutine; each
    // holder keeps it alive.
    auto result = std::make_shared<std::optional<ReviewChoice>>();
    dialog->setAcceptGuard([=] {
        const ReviewAction action = chosen();
        if (!note->showFormError(reviewNoteError(action, note->text()))) {
            note->edit()->setFocus(Qt::OtherFocusReason);
            return false;
        }
        *result = ReviewChoice { action, note->text().trimmed() };
        return true;
    });
    // The double dereference relies on the guard having stored a choice before send runs.
    if (send)
        dialog->setSend([result, send] { return send(**result); }, QStringLiteral("Не сохранено: "));
    // The result may already hold a choice here, for example when sending failed and the user then
    // cancelled, so the answer of the dialog decides and not the result.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

} // namespace lapidor
