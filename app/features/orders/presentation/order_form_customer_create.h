#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace lapidor {

class BusyButton;
class FormTextArea;
class FormTextField;
class FormValidation;
class PickedDateField;
class ProviderContainer;
struct Customer;

// The order form's inline "Новый клиент": the customer form's contact and passport fields,
// checked on "Создать и выбрать" with the customer form's rules. A creation still running when
// the form closes lands, but tells nobody.
//
// Object names: "order-customer-new-<key>" (fullName, phone, email, address, passportNumber,
// passportIssuedBy, passportIssueDate, passportIdNumber, notes), "order-customer-new-create",
// "order-customer-new-cancel", "order-customer-new-summary" (how many fields need attention).
class OrderFormCustomerCreate : public QWidget
{
    Q_OBJECT

public:
    OrderFormCustomerCreate(ProviderContainer &container, const QString &initialName, QWidget *parent);
    ~OrderFormCustomerCreate() override;

    bool isSaving() const { return m_saving; }
    FormTextField *nameField() const { return m_name; }

Q_SIGNALS:
    void created(const Customer &customer);
    void cancelled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> pickIssueDate();
    QCoro::Task<void> create();
    void updateButtons();

    ProviderContainer &m_container;
    FormTextField *m_name;
    FormTextField *m_phone;
    FormTextField *m_email;
    FormTextField *m_address;
    FormTextField *m_passportNumber;
    FormTextField *m_issuedBy;
    PickedDateField *m_issueDate;
    FormTextField *m_idNumber;
    FormTextArea *m_notes;
    BusyButton *m_create;
    FormValidation *m_validation;
    QPushButton *m_cancel;
    bool m_saving = false;
    bool m_picking = false;
    bool m_focused = false;
};

} // namespace lapidor
