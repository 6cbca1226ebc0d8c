#pragma once

#include "core/state/async_value.h"
#include "features/customers/domain/customer.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class AppRouter;
class CustomerHeaderCard;
class PageHeader;
class PopupMenu;
class ProviderContainer;
class StateView;
class ThemedLabel;

// The customer's card ("/customers/:id"): contacts with WhatsApp and call buttons, deceased
// persons, the organisation's extra values, orders and notes, and a menu to edit, open the
// lead feed and hide the customer. Everything comes from providers, so it follows changes made
// on other screens.
//
// Object names: "customer-detail-screen", "customer-menu-button" (shown once the customer has
// loaded), the menu "customer" with "customer-edit", "customer-feed", "customer-hide",
// "customer-detail-scroll", "customer-notes-title", "customer-notes".
class CustomerDetailScreen : public QWidget
{
    Q_OBJECT

public:
    CustomerDetailScreen(ProviderContainer &container, AppRouter &router, QString customerId,
        QWidget *parent = nullptr);
    ~CustomerDetailScreen() override;

    QString customerId() const { return m_customerId; }
    QToolButton *menuButton() const { return m_menuButton; }
    StateView *stateView() const { return m_state; }

    PopupMenu *openMenu();
    void showHideDialog();
    // Opens a tel: or https address, or says "Не удалось открыть ссылку".
    void openLink(const QString &address);

private:
    void showCustomer(const AsyncValue<Customer> &customer);
    void buildBody();
    void fillBody(const Customer &customer);
    void menuChosen(const QString &value);
    void openLeadFeed();
    QCoro::Task<void> launchUrl(QString address);

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_customerId;
    PageHeader *m_header;
    QToolButton *m_menuButton;
    QStackedWidget *m_pages;
    StateView *m_state;
    QWidget *m_scroll = nullptr;
    CustomerHeaderCard *m_headerCard = nullptr;
    QVBoxLayout *m_contactSlot = nullptr;
    QPointer<QWidget> m_contactRow;
    std::optional<QString> m_contactPhone;
    ThemedLabel *m_notesTitle = nullptr;
    QWidget *m_notesCard = nullptr;
    ThemedLabel *m_notes = nullptr;
    // A retry keeps the error on screen until the answer.
    bool m_retrying = false;
};

} // namespace lapidor
