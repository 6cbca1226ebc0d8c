#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace lapidor {

class AppRouter;
class Chip;
class LazyColumn;
class PagingBar;
class PageHeader;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class S;
struct Payment;

// The organisation's payments ("/payments"): the totals received per currency, then every
// payment page by page, filtered by status and method. It only reads: payments are added and
// voided on the order detail.
//
// Object names: "payments-screen", "payments-refresh", "payments-summary" (its tiles
// "payments-received-<CUR>", "payments-pending-<CUR>", "payments-partial-note",
// "payments-summary-retry"), chips "payments-status-<value|all>" and "payments-method-<value|all>",
// "payments-list", "payments-state", "payments-empty", the pager "payments-paging" (-prev, -next,
// -page-label), and each card "payment-card".
class PaymentsScreen : public QWidget
{
    Q_OBJECT

public:
    PaymentsScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~PaymentsScreen() override;

private:
    void showSummary();
    void showList();
    void showFilters();
    void goToPage(int delta);

    ProviderContainer &m_container;
    AppRouter &m_router;
    const S &m_s;
    PageHeader *m_header;
    QVBoxLayout *m_summarySlot;
    QWidget *m_summary = nullptr;
    QList<Chip *> m_statusChips;
    QList<Chip *> m_methodChips;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    // A page of payments (or its empty view) is on screen: a reload keeps it.
    bool m_listShown = false;
    LazyColumn *m_list;
    QWidget *m_empty;
    PagingBar *m_pager;
};

// One payment of the list; tappable (opening its order) when it names one.
QWidget *makePaymentCard(const Payment &payment, const S &s, AppRouter &router);

} // namespace lapidor
