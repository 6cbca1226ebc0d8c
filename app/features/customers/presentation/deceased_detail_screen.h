#pragma once

#include "core/state/async_value.h"
#include "features/customers/domain/deceased.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class AppRouter;
class InWindowDialog;
class PageHeader;
class ProviderContainer;
class S;
class StateView;

// One deceased person ("/customers/deceased/:id"): the name, the dates and the burial place.
// Once the record has loaded, its menu edits or deletes it. Texts in the current language.
//
// Object names: "deceased-detail-menu" (the menu button), menu entries
// "deceased-detail-menu-edit" and "-delete", "deceased-detail-state", "deceased-detail-body",
// "deceased-delete-dialog" with "deceased-delete-confirm".
class DeceasedDetailScreen : public QWidget
{
    Q_OBJECT

public:
    DeceasedDetailScreen(ProviderContainer &container, AppRouter &router, QString deceasedId,
        QWidget *parent = nullptr);
    ~DeceasedDetailScreen() override;

    QString deceasedId() const { return m_id; }
    // Opens the menu under its button (only once the record has loaded).
    void openMenu();
    // Asks whether to delete the record, after the current frame, and does it.
    void showDeleteDialog();

private:
    void showRecord(const AsyncValue<Deceased> &record);
    void fillBody(const Deceased &record);
    void openDeleteDialog();

    ProviderContainer &m_container;
    QPointer<AppRouter> m_router;
    QString m_id;
    const S *m_texts;
    PageHeader *m_header;
    QToolButton *m_menuButton;
    QStackedWidget *m_pages;
    StateView *m_state;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_body;
    std::optional<Deceased> m_record;
    bool m_retrying = false;
};

} // namespace lapidor
