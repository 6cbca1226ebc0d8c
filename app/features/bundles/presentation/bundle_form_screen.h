#pragma once

#include "features/bundles/presentation/bundle_form_rules.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class AppRouter;
class BusyButton;
class FormLeaveGuard;
class FormTextArea;
class FormTextField;
class FormValidation;
class ProviderContainer;
class ServiceListEditor;
class Switch;
class ThemedLabel;

// Creates a bundle ("/bundles/create") or edits one ("/bundles/:id/edit"): code, name,
// description, lines picked from the catalogue's products and the services, each with a
// quantity and discount, a discount on the whole bundle, tags and the active flag. The total
// and the discounted price follow every change.
//
// The server keeps a saved bundle's lines as they are, so an edit whose lines changed is
// refused at save and the form stays open; the change map carries no lines and no amounts.
//
// Object names: "bundle-form-screen", fields "bundle-form-code", "-name", "-description",
// "-discount", "bundle-form-add", "bundle-form-lines" (tiles "bundle-line"),
// "bundle-form-total", "bundle-form-discounted", "bundle-form-tags", "bundle-form-active",
// "bundle-form-save", "bundle-form-need-line", "bundle-form-back".
class BundleFormScreen : public QWidget
{
    Q_OBJECT

public:
    // bundleId: none creates a bundle. pageKey: the router's key of this page, for its guard.
    BundleFormScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> bundleId, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~BundleFormScreen() override;

    BundleFormValues values() const;
    bool isDirty() const;
    bool isReady() const { return m_ready; }
    bool isSaving() const { return m_saving; }

    // What the add-line sheet gives: merged with a line of the same item, else appended.
    void addLine(const BundleLineItem &line);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm(QWidget *body);
    FormTextField *addText(
        QWidget *body, const QString &key, const QString &label, const QString &hint);
    QCoro::Task<void> loadBundle();
    void fill(const BundleFormValues &values);
    void setLines(QList<BundleLineItem> lines);
    void showLines();
    void showAmounts();
    void showBody();
    void setSaving(bool saving);
    void showNotice(const QString &text);
    QCoro::Task<void> pickLine();
    QCoro::Task<void> editLine(int index);
    QCoro::Task<void> save();

    ProviderContainer &m_container;
    const std::optional<QString> m_bundleId;
    const BundleFormTexts m_texts;
    FormLeaveGuard *m_leaveGuard;
    QStackedWidget *m_pages;
    FormTextField *m_code;
    FormTextField *m_name;
    FormTextArea *m_description;
    FormTextField *m_discount;
    QWidget *m_linesCard;
    QVBoxLayout *m_linesLayout;
    ThemedLabel *m_total;
    QLabel *m_discountedLabel;
    ThemedLabel *m_discounted;
    ServiceListEditor *m_tags;
    Switch *m_active;
    BusyButton *m_submit;
    ThemedLabel *m_needLine;
    FormValidation *m_validation;

    QList<BundleLineItem> m_lines;
    QStringList m_tagList;
    BundleFormValues m_snapshot;
    bool m_ready = false;
    bool m_filled = false;
    bool m_saving = false;
    bool m_picking = false;
    bool m_leaveAllowed = false;
    bool m_disposed = false;
    bool m_focusPending = true;
};

} // namespace lapidor
