#pragma once

#include "core/widgets/form_text_field.h"
#include "features/templates/presentation/template_form_rules.h"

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
class FormValidation;
class ProviderContainer;
class ServiceListEditor;
class SnackBar;
class Switch;

// Creates an engraving template ("/templates/create") or edits one ("/templates/:id/edit").
// Fields are checked when saving; leaving with changes asks first. A template that failed to
// load cannot be saved, so the form's blank values never overwrite it.
//
// Object names: "template-form-screen", "template-form-back", "template-form-progress",
// "template-form-category", "template-form-name", "template-form-text",
// "template-form-image-url", "template-form-sort-order", "template-form-tags" (its field
// "template-form-tags-input"), "template-form-popular", "template-form-save"; the leave
// dialog "template-form-leave-dialog".
class TemplateFormScreen : public QWidget
{
    Q_OBJECT

public:
    // templateId: none creates a template. pageKey: the router's key of this page, for its guard.
    TemplateFormScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> templateId, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~TemplateFormScreen() override;

    TemplateFormValues values() const;
    TemplateFormValues snapshot() const { return m_snapshot; }
    bool isDirty() const;
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isLoaded() const { return m_loaded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm(QWidget *body);
    FormTextField *addField(QWidget *body, const QString &key, const QString &label,
        const QString &hint, FormTextField::Rule rule);
    void limitText();
    QCoro::Task<void> loadTemplate();
    void retryLoad();
    void fill(const TemplateFormValues &values);
    void takeSnapshot();
    void showBody();
    void setSaving(bool saving);
    void startSave();
    QCoro::Task<void> save();

    ProviderContainer &m_container;
    const std::optional<QString> m_templateId;
    FormLeaveGuard *m_leaveGuard;
    QStackedWidget *m_pages;
    QComboBox *m_category;
    FormTextField *m_name;
    FormTextArea *m_text;
    FormTextField *m_imageUrl;
    FormTextField *m_sortOrder;
    ServiceListEditor *m_tags;
    Switch *m_popular;
    BusyButton *m_submit;
    FormValidation *m_validation;
    QPointer<SnackBar> m_loadNotice;

    // The tag list; the other values live in their controls.
    QStringList m_tagList;
    TemplateFormValues m_snapshot;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_saving = false;
    bool m_leaveAllowed = false;
    bool m_disposed = false;
    bool m_focusPending = true;
};

} // namespace lapidor
