#pragma once


#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QStackedWidget;

namespace lapidor {

class AppRouter;
class BusyButton;
class PickedDateField;
class FormLeaveGuard;
class FormTextField;
class FormValidation;
class PageHeader;
class ProviderContainer;
class StateView;
struct BurialPlace;

// Adds a deceased person to a customer ("/customers/:customerId/deceased/create") or edits
// one ("/customers/deceased/:id/edit"): the name, the dates and the burial place, which may be
// taken from a site visit. Leaving with unsaved input asks first.
//
// Object names: fields "deceased-form-<key>" (full-name, birth-date, death-date, cemetery,
// section, row, place, plot-account), "deceased-form-from-visit", "deceased-form-submit",
// "deceased-form-summary" (under it),
// "deceased-form-state", "deceased-form-invalid", "deceased-form-leave-dialog" with
// "deceased-form-leave-stay" and "deceased-form-leave-confirm".
class DeceasedFormScreen : public QWidget
{
    Q_OBJECT

public:
    // deceasedId: the record to edit (empty: an invalid address), none to create one for
    // customerId. pageKey: the router's key of this page, for its leave guard.
    DeceasedFormScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> deceasedId, std::optional<QString> customerId,
        const QString &pageKey = QString(), QWidget *parent = nullptr);
    ~DeceasedFormScreen() override;

    bool isEditing() const { return m_recordId.has_value(); }
    bool isDirty() const { return currentSignature() != m_initialSignature; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> customerId() const { return m_customerId; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildForm();
    void showBody();
    QString currentSignature() const;
    void captureInitialSignature() { m_initialSignature = currentSignature(); }
    QCoro::Task<void> loadDeceased();
    void retryLoad();
    QCoro::Task<void> pickBirthDate();
    QCoro::Task<void> pickDeathDate();
    QCoro::Task<void> fillFromVisit();
    BurialPlace currentPlace() const;
    QCoro::Task<void> save();
    void updateControls();
    void notify(const QString &text);

    ProviderContainer &m_container;
    FormLeaveGuard *m_leaveGuard;
    std::optional<QString> m_customerId;
    std::optional<QString> m_recordId;
    std::optional<QString> m_invalidIdMessage;
    QString m_initialSignature;
    bool m_saving = false;
    bool m_loading = false;
    bool m_loadFailed = false;
    QString m_loadReason; // why the load failed, when known
    bool m_focusPending = true;

    PageHeader *m_header;
    QStackedWidget *m_pages;
    StateView *m_state = nullptr;
    QWidget *m_form = nullptr;
    FormTextField *m_fullName = nullptr;
    PickedDateField *m_birth = nullptr;
    PickedDateField *m_death = nullptr;
    QPushButton *m_fromVisit = nullptr;
    FormTextField *m_cemetery = nullptr;
    FormTextField *m_section = nullptr;
    FormTextField *m_row = nullptr;
    FormTextField *m_place = nullptr;
    FormTextField *m_plotAccount = nullptr;
    BusyButton *m_submit = nullptr;
    FormValidation *m_validation = nullptr;
};

} // namespace lapidor
