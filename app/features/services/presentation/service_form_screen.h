#pragma once

#include "features/services/presentation/service_form_rules.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QStackedWidget;

namespace lapidor {

class AppRouter;
class BusyButton;
class FormLeaveGuard;
class FormTextArea;
class FormTextField;
class FormValidation;
class LinkedGroupsEditor;
class ProviderContainer;
class ServiceListEditor;
class SnackBar;
class Switch;
class TagsEditor;
class ThemedLabel;

// Creates a service ("/services/create") or edits one ("/services/:id/edit"). An edit sends
// only what the user could have changed, so stored values the form cannot show (a category,
// price type or unit outside the known sets) survive it; a service that failed to load cannot
// be saved, so blank fields never overwrite it.
class ServiceFormScreen : public QWidget
{
    Q_OBJECT

public:
    // serviceId: none creates a service. pageKey: the router's key of this page, for its guard.
    ServiceFormScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> serviceId, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~ServiceFormScreen() override;

    bool isDirty() const;
    bool isReady() const { return m_ready; }
    bool isServiceLoaded() const { return m_serviceLoaded; }
    bool isSaving() const { return m_saving; }
    ServiceFormValues values() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Choice;

    void buildForm(QWidget *body);
    FormTextField *addText(
        QWidget *body, const QString &key, const QString &label, const QString &hint);
    QCoro::Task<void> loadService();
    void retryLoad();
    void fill(const ServiceFormValues &values);
    void resetBlank();
    void takeSnapshot();
    void showBody();
    void setSaving(bool saving);
    void showNotice(const QString &text);
    void showRetryNotice(const QString &text);
    void editList(
        ServiceListEditor *editor, QStringList ServiceFormValues::*list, const QStringList &items);
    void focusFirstField();
    QCoro::Task<void> save();

    ProviderContainer &m_container;
    const std::optional<QString> m_serviceId;
    FormLeaveGuard *m_leaveGuard;
    QStackedWidget *m_pages;
    QWidget *m_notLoadedCard;
    FormTextField *m_code;
    FormTextField *m_name;
    FormTextField *m_price;
    FormTextField *m_duration;
    FormTextArea *m_description;
    Choice *m_category;
    Choice *m_priceType;
    Choice *m_unit;
    LinkedGroupsEditor *m_groups;
    TagsEditor *m_tags;
    Switch *m_active;
    BusyButton *m_submit;
    FormValidation *m_validation;
    QPointer<SnackBar> m_retryNotice;

    // Category, price type, unit, active and the lists; the texts live in their fields.
    ServiceFormValues m_values;
    ServiceFormValues m_snapshot;
    ServiceFormLoaded m_loaded;
    bool m_ready = false;
    bool m_loading = false;
    bool m_serviceLoaded = false;
    bool m_saving = false;
    bool m_leaveAllowed = false;
    bool m_groupsPending = false;
    bool m_tagsPending = false;
    bool m_disposed = false;
    bool m_focusPending = true;
};

} // namespace lapidor
