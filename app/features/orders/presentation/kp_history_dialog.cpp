/*
 * Asks for one entry of a proposal's history and returns it unsaved: either the customer's answer
 * or the channel of a sending, with a comment. The mode decides which radio buttons are offered,
 * and each button's id is its index in the list of choices. On confirming, the accept guard builds
 * a trial event with newKpEvent; a refusal goes through a shared error to the comment field, and
 * success fills the shared result.
 */
#include "features/orders/presentation/kp_history_dialog.h"

#include "core/utils/errors.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

// Just one of type and channel is set: type for an answer, channel for a sending. The guard
// dereferences type in answer mode, so an answer choice must have it.
struct KpDialogChoice
{
    QString code;
    QString label;
    std::optional<KpEventType> type;
    std::optional<KpChannel> channel;
};

QList<KpDialogChoice> kpDialogChoices(KpDialogMode mode)
{
    QList<KpDialogChoice> choices;
    if (mode == KpDialogMode::answer) {
        for (KpEventType type : { KpEventType::approved, KpEventType::revise, KpEventType::visit })
            choices.append({ kpEventTypeCode(type), kpEventTypeLabel(type), type, std::nullopt });
        return choices;
    }
    for (KpChannel channel : allKpChannels()) {
        // Sendings from the application record themselves.
        if (channel != KpChannel::app)
            choices.append({ kpChannelCode(channel), kpChannelLabel(channel), std::nullopt, channel });
    }
    return choices;
}

} // namespace

QCoro::Task<std::optional<KpDialogResult>> showKpHistoryDialog(
    QWidget *host, KpDialogMode mode, std::function<DateTime()> now)
{
    if (!host)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(host);
    dialog->setObjectName(QStringLiteral("kp-dialog"));
    dialog->setTitle(mode == KpDialogMode::answer ? QStringLiteral("Ответ клиента на КП")
                                                  : QStringLiteral("Куда отправлено КП"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *group = new QButtonGroup(content);
    // The guard captures its own copy of this list, so the indexes used as button ids stay valid
    // while the dialog is open.
    const QList<KpDialogChoice> choices = kpDialogChoices(mode);
    for (int i = 0; i < choices.size(); ++i) {
        auto *radio = new QRadioButton(choices[i].label, content);
        radio->setObjectName(QStringLiteral("kp-choice-") + choices[i].code);
        // The explicit id matters: checkedId() gives -1 when nothing is chosen, and ids that
        // QButtonGroup assigns itself are negative too, so the guard could not map them to a
        // choice.
        group->addButton(radio, i);
        // An answer starts as "approved"; a sending has no channel until one is chosen.
        if (mode == KpDialogMode::answer && choices[i].type == KpEventType::approved)
            radio->setChecked(true);
        column->addWidget(radio);
    }
    auto *comment = new FormTextField(QStringLiteral("kp-comment"), QStringLiteral("comment"), content);
    comment->setLabel(QStringLiteral("Комментарий"));
    // The rule below ignores the typed text and repeats the last stored refusal, so it is run only
    // when the guard calls validate().
    comment->setValidateWhileTyping(false);
    auto error = std::make_shared<std::optional<QString>>();
    comment->setRule([error](const QString &) { return *error; });
    column->addSpacing(8);
    column->addWidget(comment);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Записать"), InWindowDialog::ActionRole::Confirm);

    auto result = std::make_shared<std::optional<KpDialogResult>>();
    dialog->setAcceptGuard([=] {
        const int chosen = group->checkedId();
        const KpDialogChoice *choice = chosen >= 0 ? &choices[chosen] : nullptr;
        const KpEventType type = mode == KpDialogMode::answer
            ? (choice ? *choice->type : KpEventType::approved)
            : KpEventType::sent;
        // A sending with no button chosen goes on with no channel; newKpEvent decides whether to
        // accept it.
        const std::optional<KpChannel> channel
            = mode == KpDialogMode::sending && choice ? choice->channel : std::nullopt;
        // The event serves only as a check. Its comment is kept in the form newKpEvent gave it,
        // while its time is dropped.
        try {
            KpEventDetails details;
            details.comment = comment->text();
            const KpEvent checked = newKpEvent(type, now(), channel, details);
            *error = std::nullopt;
            // Runs after the error is cleared, so a refusal left from an earlier attempt
            // disappears from the field.
            comment->validate();
            *result = KpDialogResult { type, channel, checked.comment };
            return true;
        } catch (const ArgumentError &refusal) {
            *error = QString::fromUtf8(refusal.what());
            // The error must be stored first, since validate() makes the field read it through the
            // rule.
            comment->validate();
            return false;
        }
    });
    // The returned flag is not needed: the result is filled only when the guard accepts, so
    // cancelling leaves it empty.
    co_await showInWindow(dialog);
    co_return *result;
}

} // namespace lapidor
