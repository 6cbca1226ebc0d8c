#pragma once

#include "core/state/async_value.h"
#include "features/catalog/domain/supplier_catalog_preview.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// The supplier drawings uploaded to the organisation, page by page, with a way to the drawings
// and maker material shipped with the program. Opened over another page; back closes it.
//
// Object names: "supplier-documents-signed-out", "supplier-documents-scroll",
// "supplier-documents-open-preview", "supplier-documents-state", "supplier-documents-back",
// "supplier-documents-page", "supplier-documents-next", "supplier-documents-refresh".
class SupplierDocumentsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SupplierDocumentsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~SupplierDocumentsScreen() override;

    // The cursors of the pages opened, the first page's (none) at the bottom.
    QList<std::optional<QString>> cursors() const { return m_cursors; }

private:
    void applySession(bool signedIn);
    void watchTopPage();
    void showPage(const AsyncValue<SupplierDocumentsPage> &page);
    void showCards(const QList<SupplierDrawingPreview> &drawings);
    void goBack();
    void goNext();
    void reloadPage();

    ProviderContainer &m_container;
    QStackedWidget *m_body;
    QScrollArea *m_scroll;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QStackedWidget *m_list; // the cards, or the page's state
    QWidget *m_cardsBox;
    QVBoxLayout *m_cards;
    QPushButton *m_back;
    QLabel *m_pageNumber;
    QPushButton *m_next;
    QToolButton *m_refresh;
    QList<std::optional<QString>> m_cursors;
    QPointer<QObject> m_pageScope; // the subscription of the page on show
    std::optional<QString> m_nextCursor;
    bool m_shown = false; // the page on show came
    bool m_toTop = false; // a page turned: it shows from its top once it has come
};

} // namespace lapidor
