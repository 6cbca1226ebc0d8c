/*
 * Lets the owner edit how invoices offer payment through ЕРИП, from a settings tile that opens a
 * form. A click starts edit() detached, which hands the settings store, the clock and
 * showEripSettingsDialog to editStoredSettings. The dialog checks its input in an accept guard,
 * keeps the checked settings in a shared result and passes them to the save callback when one was
 * given. The guard has to fill that result before the callback reads it.
 */
#include "features/orders/presentation/erip_settings_tile.h"

#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/stored_settings_edit.h"
#include "core/widgets/themed_label.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/data/erip_settings_store.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

FormTextField *eripField(
    const QString &key, const QString &label, const QString &text, QWidget *parent)
{
    auto *field = new FormTextField(key, QString(), parent);
    field->setLabel(label);
    field->setText(text);
    return field;
}

// The failure of the save check, or none.
std::optional<QString> eripSettingsProblem(const QString &days, const QString &prefix)
{
    // toInt leaves whole false for empty text, letters, fractions and numbers too large for an
    // int, so these get the same message as a number out of range. " 30 " is trimmed and passes,
    // as does 90; 0, 91 and "1.5" are refused.
    bool whole = false;
    const int count = days.trimmed().toInt(&whole);
    if (!whole || count < 1 || count > 90)
        return QStringLiteral("Срок оплаты — от 1 до 90 дней");
    // Static, so the pattern is compiled once and reused by later checks.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    const QString trimmed = prefix.trimmed();
    // The prefix is optional, so the pattern is tried only when something is left after trimming.
    // "0012" passes as text with its zeros; "12-3" and an eleven-digit number are refused.
    if (!trimmed.isEmpty() && !digits.match(trimmed).hasMatch())
        return QStringLiteral("Префикс номера — только цифры, до 10");
    return std::nullopt;
}

} // namespace

EripSettingsTile::EripSettingsTile(ProviderContainer &container, QWidget *parent)
    : SettingsTile(QStringLiteral("account_balance"), QStringLiteral("Оплата через ЕРИП"),
        QStringLiteral("Путь и код услуги для счёта клиенту"), true, parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("settings-erip"));
    connect(this, &QAbstractButton::clicked, this,
        [this] { launchDetached(edit(), QStringLiteral("erip settings")); });
}

QCoro::Task<void> EripSettingsTile::edit()
{
    co_await editStoredSettings<EripSettings>(
        this, m_container.read(eripSettingsStoreProvider), m_container.read(clockProvider),
        showEripSettingsDialog,
        [](const EripSettings &edited) {
            // Clearing the settings is a valid way to turn the block off, so the notice tells the
            // two outcomes apart.
            return edited.isConfigured()
                ? QStringLiteral("ЕРИП: блок оплаты появится в счёте")
                : QStringLiteral("ЕРИП выключен: в счёте только банковские реквизиты");
        },
        QStringLiteral("Настройки ЕРИП не сохранены: "));
}

QCoro::Task<std::optional<EripSettings>> showEripSettingsDialog(QWidget *host, EripSettings settings,
    std::function<QCoro::Task<void>(EripSettings settings)> save)
{
    // Without a host there is nothing to show the form over; the caller gets the same answer as
    // for a cancelled dialog.
    if (!host)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(host);
    dialog->setObjectName(QStringLiteral("erip-dialog"));
    dialog->setTitle(QStringLiteral("Оплата через ЕРИП"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *path = eripField(QStringLiteral("erip-path"), QStringLiteral("Путь в дереве ЕРИП"),
        settings.servicePath, content);
    path->edit()->setPlaceholderText(QStringLiteral("Платежи → Ритуальные услуги → …"));
    auto *code = eripField(QStringLiteral("erip-code"), QStringLiteral("Код услуги ЕРИП"),
        settings.serviceCode, content);
    auto *prefix = eripField(QStringLiteral("erip-prefix"),
        QStringLiteral("Префикс номера для оплаты (если требует банк)"), settings.accountPrefix,
        content);
    auto *days = eripField(QStringLiteral("erip-days"), QStringLiteral("Срок оплаты, дней"),
        QString::number(settings.payDays), content);
    for (FormTextField *field : { path, code, prefix, days })
        column->addWidget(field);
    auto *note
        = new ThemedLabel(QStringLiteral("Пустые путь и код — блока ЕРИП в счёте нет. Приём "
                                         "оплаты и отметка «оплачено» — после договора с банком."),
            &ColorScheme::onSurfaceVariant, 12, content);
    note->setWordWrap(true);
    column->addWidget(note);
    auto *error = new ThemedLabel(QString(), &ColorScheme::error, 14, content);
    error->setObjectName(QStringLiteral("erip-error"));
    error->setWordWrap(true);
    error->hide();
    column->addWidget(error);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);

    // Shared by the guard, the save callback and this coroutine, so the checked value can be read
    // after the dialog closes without going back to its fields.
    auto result = std::make_shared<std::optional<EripSettings>>();
    dialog->setAcceptGuard([=] {
        if (const auto problem = eripSettingsProblem(days->text(), prefix->text())) {
            error->setText(*problem);
            error->show();
            return false;
        }
        // Starts from default settings, not from the ones passed in: only the four values below
        // come from the form. They are trimmed as in the check, so a field of spaces is stored as
        // empty.
        EripSettings checked;
        checked.servicePath = path->text().trimmed();
        checked.serviceCode = code->text().trimmed();
        checked.accountPrefix = prefix->text().trimmed();
        // The check above has already established a whole number from 1 to 90, so the conversion
        // needs no second test.
        checked.payDays = days->text().trimmed().toInt();
        *result = checked;
        return true;
    });
    // Dereferencing the result needs it filled, so the callback relies on the guard having
    // accepted first. Without a callback the dialog only checks, and storing is left to the
    // caller.
    if (save)
        dialog->setSend([result, save] { return save(**result); }, QStringLiteral("Настройки ЕРИП не сохранены: "));
    // Cancelled after a failed save: the guard had already filled result.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

} // namespace lapidor
