#pragma once

#include "features/customers/presentation/customer_form_values.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class QStackedWidget;

namespace lapidor {

class AppRouter;
class BusyButton;
class FormTextArea;
class FormLeaveGuard;
class FormTextField;
class FormValidation;
class PageHeader;
class ProviderContainer;
class StateView;
class Switch;

// Creates a customer ("/customers/create") or edits one ("/customers/:id/edit"): contacts,
// passport, notes and consents. The contact fields are checked on submit only. Leaving with
// unsaved input asks first, except while a save runs: that save still lands.
//
// Object names: "customer-form-<key>" for the fields and switches (keys of the customer's JSON:
// fullName, phone, email, address, passportNumber, passportIssuedBy, passportIssueDate,
// passportIdNumber, notes, gdprOptin, optOutWa, optOutTg, optOutSms, optOutEmail),
// "customer-form-submit", "customer-form-summary" (under it), "customer-form-back",
// "customer-form-state", "customer-form-scroll", "customer-form-leave-dialog" with
// "customer-form-leave-stay" and "customer-form-leave-confirm".
class CustomerFormScreen : public QWidget
{
    Q_OBJECT

public:
    // customerId: none creates a customer. pageKey: the router's key of this page, for its guard.
    CustomerFormScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> customerId, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~CustomerFormScreen() override;

    CustomerFormValues values() const;
    bool isDirty() const;
    bool isSaving() const { return m_saving; }
    bool isLoading() const { return m_loading; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildForm();
    FormTextField *addField(QWidget *form, CustomerFormText field, const QString &key,
        const QString &label, const QString &hint);
    FormTextArea *addArea(QWidget *form, CustomerFormText field, const QString &key,
        const QString &label, const QString &hint, int lines);
    void setValues(const CustomerFormValues &values);
    void takeInitialSignature();
    void showBody();
    void updateSubmit();
    QCoro::Task<void> loadCustomer();
    void retryLoad();
    QCoro::Task<void> pickPassportIssueDate();
    QCoro::Task<void> save();

    ProviderContainer &m_container;
    std::optional<QString> m_customerId;
    FormLeaveGuard *m_leaveGuard;

    PageHeader *m_header;
    QStackedWidget *m_pages;
    StateView *m_state;
    std::array<QWidget *, customerFormTextCount> m_fields {};
    FormTextField *m_fullName = nullptr;
    FormTextField *m_phone = nullptr;
    FormTextField *m_email = nullptr;
    FormTextField *m_issueDate = nullptr;
    Switch *m_gdprOptin = nullptr;
    Switch *m_optOutWa = nullptr;
    Switch *m_optOutTg = nullptr;
    Switch *m_optOutSms = nullptr;
    Switch *m_optOutEmail = nullptr;
    BusyButton *m_submit = nullptr;
    FormValidation *m_validation = nullptr;

    QString m_initialSignature;
    bool m_saving = false;
    bool m_loading = false;
    bool m_loadFailed = false;
    QString m_loadReason; // why the load failed, when known
    bool m_picking = false;
    bool m_focusPending = true;
};

} // namespace lapidor
