#pragma once

#include "core/widgets/in_window_dialog.h"

#include <QMap>
#include <QString>

#include <functional>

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

    // Sends the valid form with the Idempotency-Key of its creation (the same while the same
    // input is sent again); while it fails the form stays open with the input and the reason.
    using Send = std::function<QCoro::Task<void>(QMap<QString, QString> result, QString idempotencyKey)>;
    void setSubmit(Send send);

Q_SIGNALS:
    // Sent (or, without a send, only valid) and closed: "name", "unp", "email" (stripped) and
    // "days" (as typed).
    void submitted(const QMap<QString, QString> &result);

private:
    bool collect();

    bool m_invite;
    QMap<QString, QString> m_result;
    FormTextField *m_name;
    FormTextField *m_unp;
    FormTextField *m_email;
    FormTextField *m_days;
    QPushButton *m_submit;
};

} // namespace lapidor
