#include "features/platform_owner/presentation/organization_form.h"

#include "features/auth/presentation/auth_styles.h"
#include "core/widgets/form_text_field.h"
#include "features/platform_owner/domain/organization_form_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

OrganizationForm::OrganizationForm(std::optional<QString> organizationName, QWidget *parent)
    : QDialog(parent)
    , m_invite(organizationName.has_value())
{
    setObjectName(QStringLiteral("owner-organization-form"));
    const QString titleText = m_invite ? QStringLiteral("Пригласить владельца")
                                       : QStringLiteral("Новая организация");
    setWindowTitle(titleText);
    setAttribute(Qt::WA_DeleteOnClose);

    QLabel *title = plainLabel(this, 22);
    title->setText(titleText);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setFixedWidth(460);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    scroll->setWidget(content);
    scroll->setMinimumWidth(460 + 2);

    // The fields of the other mode stay hidden with their initial texts.
    m_name = new FormTextField(QStringLiteral("owner-form-name"), QString(), content);
    m_name->setLabel(QStringLiteral("Название организации"));
    m_name->edit()->setMaxLength(200);
    m_name->setRule(organizationNameError);
    m_unp = new FormTextField(QStringLiteral("owner-form-unp"), QString(), content);
    m_unp->setLabel(QStringLiteral("УНП организации"));
    m_unp->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_unp->setRule(organizationUnpError);
    m_email = new FormTextField(QStringLiteral("owner-form-email"), QString(), content);
    m_email->setLabel(QStringLiteral("Email владельца"));
    m_email->edit()->setInputMethodHints(
        Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_email->setRule(ownerEmailError);
    m_days = new FormTextField(QStringLiteral("owner-form-days"), QString(), content);
    m_days->setLabel(QStringLiteral("Срок приглашения, дней"));
    m_days->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_days->setText(QStringLiteral("14"));
    m_days->setRule(inviteDaysError);

    QLabel *note = plainLabel(content, 13);
    if (m_invite) {
        QLabel *name = plainLabel(content, 16, true);
        name->setObjectName(QStringLiteral("owner-form-organization"));
        name->setText(*organizationName);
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
    column->addStretch(1);

    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("owner-form-cancel"));
    cancel->setStyleSheet(textButtonStyle());
    m_submit = new QPushButton(
        m_invite ? QStringLiteral("Создать и отправить") : QStringLiteral("Создать"), this);
    m_submit->setObjectName(QStringLiteral("owner-form-submit"));
    m_submit->setStyleSheet(filledButtonStyle());
    m_submit->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &OrganizationForm::submit);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
}

void OrganizationForm::submit()
{
    bool valid = true;
    for (FormTextField *field : m_invite ? QList { m_email, m_days } : QList { m_name, m_unp })
        valid = field->validate() && valid;
    if (!valid)
        return;
    const QMap<QString, QString> result { { QStringLiteral("name"), m_name->text().trimmed() },
        { QStringLiteral("unp"), m_unp->text().trimmed() },
        { QStringLiteral("email"), m_email->text().trimmed() },
        { QStringLiteral("days"), m_days->text() } };
    Q_EMIT submitted(result);
    accept();
}

} // namespace lapidor
