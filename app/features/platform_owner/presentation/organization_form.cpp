#include "features/platform_owner/presentation/organization_form.h"

#include "core/theme/app_theme.h"
#include "core/network/creation_key.h"
#include "features/platform_owner/domain/owner_error.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/themed_label.h"
#include "features/platform_owner/domain/organization_form_rules.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

OrganizationForm::OrganizationForm(std::optional<QString> organizationName, QWidget *anchor)
    : InWindowDialog(anchor)
    , m_invite(organizationName.has_value())
{
    setObjectName(QStringLiteral("owner-organization-form"));
    setTitle(m_invite ? QStringLiteral("Пригласить владельца")
                      : QStringLiteral("Новая организация"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The fields of the other mode stay hidden with their initial texts.
    m_name = new FormTextField(QStringLiteral("owner-form-name"), QStringLiteral("business"), content);
    m_name->setLabel(QStringLiteral("Название организации"));
    m_name->edit()->setMaxLength(200);
    m_name->setRule(organizationNameError);
    m_unp = new FormTextField(QStringLiteral("owner-form-unp"), QStringLiteral("badge"), content);
    m_unp->setLabel(QStringLiteral("УНП организации"));
    m_unp->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_unp->setRule(organizationUnpError);
    m_email = new FormTextField(QStringLiteral("owner-form-email"), QStringLiteral("email"), content);
    m_email->setLabel(QStringLiteral("Email владельца"));
    m_email->edit()->setInputMethodHints(
        Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_email->setRule(ownerEmailError);
    m_days = new FormTextField(QStringLiteral("owner-form-days"), QStringLiteral("event"), content);
    m_days->setLabel(QStringLiteral("Срок приглашения, дней"));
    m_days->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_days->setText(QStringLiteral("14"));
    m_days->setRule(inviteDaysError);

    auto *note = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 13, content);
    note->setWordWrap(true);
    if (m_invite) {
        auto *name = new ThemedLabel(*organizationName, &ColorScheme::onSurface, 16, content);
        name->setObjectName(QStringLiteral("owner-form-organization"));
        QFont font = name->font();
        font.setWeight(QFont::DemiBold);
        name->setFont(font);
        column->addWidget(name);
        column->addWidget(m_email);
        column->addWidget(m_days);
        note->setText(QStringLiteral(
            "Код персональный и одноразовый. Письмо отправится после создания приглашения."));
        m_name->hide();
        m_unp->hide();
    } else {
        column->addWidget(m_name);
        column->addWidget(m_unp);
        note->setText(
            QStringLiteral("Сервер проверит УНП и подготовит отдельную базу организации."));
        m_email->hide();
        m_days->hide();
    }
    column->addWidget(note);
    setContent(content);

    addAction(QStringLiteral("Отмена"), ActionRole::Cancel)
        ->setObjectName(QStringLiteral("owner-form-cancel"));
    m_submit = addAction(
        m_invite ? QStringLiteral("Создать и отправить") : QStringLiteral("Создать"),
        ActionRole::Confirm);
    m_submit->setObjectName(QStringLiteral("owner-form-submit"));
    // The form checks its fields and closes only when they are valid (and sent).
    setAcceptGuard([this] { return collect(); });
    connect(this, &InWindowDialog::finished, this, [this](bool accepted) {
        if (accepted)
            Q_EMIT submitted(m_result);
    });
}

void OrganizationForm::setSubmit(Send send)
{
    auto key = std::make_shared<CreationKey>();
    setSend(
        [this, key, send] {
            const QStringList values = m_result.values();
            return send(m_result, key->keyFor(values.join(QChar(0)).toUtf8()));
        },
        QString(), [](const std::exception_ptr &failure) { return ownerError(failure); });
}

bool OrganizationForm::collect()
{
    bool valid = true;
    for (FormTextField *field : m_invite ? QList { m_email, m_days } : QList { m_name, m_unp })
        valid = field->validate() && valid;
    if (!valid)
        return false;
    m_result = { { QStringLiteral("name"), m_name->text().trimmed() },
        { QStringLiteral("unp"), m_unp->text().trimmed() },
        { QStringLiteral("email"), m_email->text().trimmed() },
        { QStringLiteral("days"), m_days->text() } };
    return true;
}

} // namespace lapidor
