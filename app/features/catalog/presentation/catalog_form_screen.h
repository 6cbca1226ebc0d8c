#pragma once

#include "features/catalog/presentation/catalog_form_state.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;

namespace lapidor {

class AppRouter;
class CatalogFormFields;
class FormLeaveGuard;
class PageHeader;
class ProviderContainer;
class StateView;

// Creates a catalogue item ("/catalog/create") or edits one ("/catalog/:id/edit"). Photos
// are uploaded as soon as they are picked, under the id the item will have; leaving without
// saving asks first and then deletes those uploads again.
class CatalogFormScreen : public QWidget
{
    Q_OBJECT

public:
    // itemId: none creates an item. pageKey: the router's key of this page, for its leave guard.
    CatalogFormScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> itemId, const QString &pageKey = QString(), QWidget *parent = nullptr);
    ~CatalogFormScreen() override;

    QString effectiveItemId() const { return m_effectiveItemId; }
    bool isDirty() const;
    bool isSaving() const { return m_saving; }
    QStringList unsavedUploads() const { return m_unsavedUploads; }
    CatalogFormFields *fields() const { return m_fields; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> loadItem();
    void retryLoad();
    void captureInitialSnapshot();
    void showBody();
    QCoro::Task<void> save();
    QCoro::Task<void> discardUploads();
    void setSaving(bool saving);
    void focusFirstField();

    ProviderContainer &m_container;
    std::optional<QString> m_itemId;
    FormLeaveGuard *m_leaveGuard;
    QString m_effectiveItemId;
    PageHeader *m_header;
    QStackedWidget *m_pages;
    StateView *m_state;
    CatalogFormFields *m_fields;
    CatalogFormValues m_snapshot;
    QStringList m_unsavedUploads;
    std::optional<QString> m_loadError;
    bool m_loading = false;
    bool m_saving = false;
    bool m_focusPending = true;
};

} // namespace lapidor
