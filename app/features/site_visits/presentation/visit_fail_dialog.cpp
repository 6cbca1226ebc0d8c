/*
 * Shows a form with one radio button for each entry of allVisitFailReasons and a comment field,
 * and gives back what was picked. The accept guard checks the input and fills a shared result; the
 * optional send step and the final return both read that result, so the guard has to run before
 * either. A null context or a cancelled dialog gives none.
 */
#include "features/site_visits/presentation/visit_fail_dialog.h"

#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor::site_visits {

QCoro::Task<std::optional<VisitFailChoice>> showVisitFailDialog(
    QWidget *context, std::function<QCoro::Task<void>(VisitFailChoice choice)> send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("visit-fail-dialog"));
    dialog->setTitle(QStringLiteral("Почему выезд сорвался"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *reasons = new QButtonGroup(content);
    for (size_t i = 0; i < allVisitFailReasons.size(); ++i) {
        const VisitFailReason reason = allVisitFailReasons[i];
        auto *radio = new QRadioButton(label(reason), content);
        radio->setObjectName(QStringLiteral("visit-fail-") + code(reason));
        // The button id is the reason's index in allVisitFailReasons, so the guard can turn
        // checkedId straight back into a reason. With no button checked Qt gives -1, which leaves
        // the reason empty.
        reasons->addButton(radio, int(i));
        column->addWidget(radio);
    }
    column->addSpacing(8);
    auto *comment = new FormTextField(QStringLiteral("visit-fail-comment"), QString(), content);
    comment->setLabel(QStringLiteral("Комментарий"));
    comment->setValidateWhileTyping(false);
    column->addWidget(comment);

    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("visit-fail-save"));

    auto result = std::make_shared<std::optional<VisitFailChoice>>();
    dialog->setAcceptGuard([=] {
        std::optional<VisitFailReason> reason;
        const int chosen = reasons->checkedId();
        if (chosen >= 0)
            reason = allVisitFailReasons[size_t(chosen)];
        // The dereference of reason below relies on visitTransitionError reporting an error when a
        // failed visit has no reason.
        if (!comment->showFormError(visitTransitionError(
                VisitStatus::onsite, VisitStatus::failed, reason, comment->text())))
            return false;
        *result = VisitFailChoice { comment->text(), *reason };
        return true;
    });
    // The lambda reads the choice when it is called, because the result is still empty here.
    if (send)
        dialog->setSend([result, send] { return send(**result); }, QStringLiteral("Статус не изменён: "));
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

} // namespace lapidor::site_visits
