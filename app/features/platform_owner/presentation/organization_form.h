#pragma once

#include "core/widgets/in_window_dialog.h"

#include <QMap>
#include <QString>

#include <optional>

class QPushButton;

namespace lapidor {

class FormTextField;

// The dialog of both owner forms: without an organisation name it creates an organisation,
// with one it invites that organisation's owner. Fields are checked only on submit.
class OrganizationForm : public InWindowDialog
{
    Q_OBJECT

public:
    // Opens over the anchor's window when open() is called.
    OrganizationForm(std::optional<QString> organizationName, QWidget *anchor);

    bool isInvite() const { return m_invite; }
    FormTextField *nameField() const { return m_name; }
    FormTextField *unpField() const { return m_unp; }
    FormTextField *emailField() const { return m_email; }
    FormTextField *daysField() const { return m_days; }
    QPushButton *submitButton() const { return m_submit; }

    // Validates the form; when valid, emits submitted and closes as accepted.
    void submit();

Q_SIGNALS:
    // "name", "unp", "email" (stripped) and "days" (as typed).
    void submitted(const QMap<QString, QString> &result);

private:
    bool m_invite;
    FormTextField *m_name;
    FormTextField *m_unp;
    FormTextField *m_email;
    FormTextField *m_days;
    QPushButton *m_submit;
};

} // namespace lapidor
