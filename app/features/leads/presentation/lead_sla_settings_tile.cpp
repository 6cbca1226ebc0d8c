/*
 * Lets the first-answer deadline and the working hours be edited from a settings row. A click
 * starts a coroutine that hands the store, the clock and the dialog function to a shared edit
 * routine. The dialog checks the three numbers, keeps them in a shared result and, when given a
 * save function, passes that result on to it. The callback given to the routine invalidates the
 * settings provider and words the notice.
 */
#include "features/leads/presentation/lead_sla_settings_tile.h"

#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/stored_settings_edit.h"
#include "core/widgets/themed_label.h"
#include "features/leads/data/leads_providers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

FormTextField *slaField(const QString &key, const QString &label, int value, QWidget *parent)
{
    auto *field = new FormTextField(key, QString(), parent);
    field->setLabel(label);
    field->setText(QString::number(value));
    // The hint steers on-screen keyboards and does not filter typed text, so the accept guard has
    // to parse the fields itself.
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

// Outer spaces are allowed; empty text, fractions and numbers too large for int give none. " 45 "
// becomes 45, "4.5" is refused.
std::optional<int> wholeNumber(const QString &text)
{
    bool whole = false;
    const int value = text.trimmed().toInt(&whole);
    return whole ? std::optional(value) : std::nullopt;
}

} // namespace

LeadSlaSettingsTile::LeadSlaSettingsTile(ProviderContainer &container, QWidget *parent)
    : SettingsTile(QStringLiteral("alarm"), QStringLiteral("Срок ответа на обращение"),
        QStringLiteral("Когда обращение считается просроченным"), true, parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("settings-lead-sla"));
    connect(this, &QAbstractButton::clicked, this,
        [this] { launchDetached(edit(), QStringLiteral("lead sla settings")); });
}

QCoro::Task<void> LeadSlaSettingsTile::edit()
{
    // The lambda below captures this reference and not the tile, so it depends on the container's
    // lifetime alone.
    ProviderContainer &container = m_container;
    co_await editStoredSettings<LeadSlaSettings>(
        this, container.read(leadSlaStoreProvider), container.read(clockProvider),
        showLeadSlaDialog,
        [&container](const LeadSlaSettings &edited) {
            container.invalidate(leadSlaSettingsProvider);
            return QStringLiteral("Срок ответа: %1 мин").arg(edited.firstTouchMinutes);
        },
        QStringLiteral("Срок ответа не сохранён: "));
}

QCoro::Task<std::optional<LeadSlaSettings>> showLeadSlaDialog(QWidget *host, LeadSlaSettings settings,
    std::function<QCoro::Task<void>(LeadSlaSettings settings)> save)
{
    // No host means nowhere to show the dialog; the caller gets the same answer as for a cancel.
    if (!host)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(host);
    dialog->setObjectName(QStringLiteral("sla-dialog"));
    dialog->setTitle(QStringLiteral("Срок ответа на обращение"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *minutes = slaField(QStringLiteral("sla-minutes"),
        QStringLiteral("Ответить клиенту за, минут"), settings.firstTouchMinutes, content);
    column->addWidget(minutes);
    auto *hours = new QHBoxLayout;
    hours->setSpacing(12);
    auto *start = slaField(QStringLiteral("sla-start"), QStringLiteral("Работаем с, ч"),
        settings.workStartHour, content);
    auto *end = slaField(
        QStringLiteral("sla-end"), QStringLiteral("до, ч"), settings.workEndHour, content);
    hours->addWidget(start, 1);
    hours->addWidget(end, 1);
    column->addLayout(hours);
    auto *note = new ThemedLabel(
        QStringLiteral("Обращение вне рабочих часов разбирают до начала дня плюс час."),
        &ColorScheme::onSurfaceVariant, 12, content);
    note->setWordWrap(true);
    column->addWidget(note);
    auto *error = new ThemedLabel(QString(), &ColorScheme::error, 14, content);
    error->setObjectName(QStringLiteral("sla-error"));
    error->setWordWrap(true);
    error->hide();
    column->addWidget(error);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);

    // The guard and the send function each hold this pointer, so the result lives as long as the
    // last of them and the coroutine.
    auto result = std::make_shared<std::optional<LeadSlaSettings>>();
    // Each failed check shows its message and answers false; the result is written only after both
    // checks have passed.
    dialog->setAcceptGuard([=] {
        const auto fail = [&](const QString &text) {
            error->setText(text);
            error->show();
            return false;
        };
        const std::optional<int> limit = wholeNumber(minutes->text());
        if (!limit || *limit < 1 || *limit > 1440)
            return fail(QStringLiteral("Срок — от 1 до 1440 минут"));
        const std::optional<int> from = wholeNumber(start->text());
        const std::optional<int> to = wholeNumber(end->text());
        // The optionals are tested before they are read. Equal hours are refused, so the working
        // day has at least one hour and cannot cross midnight: 9–18 and 0–24 pass, 22–6 does not.
        if (!from || !to || *from < 0 || *to > 24 || *from >= *to)
            return fail(QStringLiteral("Часы работы: начало меньше конца, 0–24"));
        *result = LeadSlaSettings { *limit, *from, *to };
        return true;
    });
    // save(**result) reads the optional without a check, so it relies on the guard having accepted
    // the fields first.
    if (save)
        dialog->setSend([result, save] { return save(**result); }, QStringLiteral("Срок ответа не сохранён: "));
    // Cancelled after a failed save: the guard had already filled result.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

} // namespace lapidor
