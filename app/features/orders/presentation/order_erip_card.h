#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class S;
struct EripInvoiceView;

// The order's server ERIP invoice: the latest one's number, status, payment number, amount
// and pay-by day, and what the role allows: issue, refresh, show the QR code, copy the link
// and cancel the open invoice. One action runs at a time; every button waits for it.
//
// Object names: "order-erip-card", "erip-title", "erip-loading", "erip-load-failed",
// "erip-retry", "erip-empty", the lines "erip-invoice-no", "erip-status", "erip-account-no",
// "erip-amount", "erip-expires", and the buttons "erip-issue", "erip-refresh", "erip-show-qr",
// "erip-copy-link", "erip-cancel". The cancel question is "erip-cancel-dialog" with
// "erip-cancel-close" and "erip-cancel-confirm".
class OrderEripCard : public QWidget
{
    Q_OBJECT

public:
    OrderEripCard(ProviderContainer &container, QString orderId, QWidget *parent = nullptr);
    ~OrderEripCard() override;

    bool isBusy() const { return m_busy; }

private:
    enum class EripAction { Issue, Refresh, Cancel };

    void showInvoices();
    void showButtons();
    void setBusy(bool busy);
    void startAction(EripAction action);
    QCoro::Task<void> runAction(EripAction action, QString targetId);
    QCoro::Task<void> confirmCancel(QString invoiceId);
    void showQr();
    void copyLink();

    ProviderContainer &m_container;
    const QString m_orderId;
    const S &m_s;
    bool m_busy = false;
    QString m_role;
    // What the buttons act on: the first invoice of the list and the open one.
    std::unique_ptr<EripInvoiceView> m_latest;
    std::unique_ptr<EripInvoiceView> m_open;
    bool m_listShown = false;

    QVBoxLayout *m_bodyLayout;
    QWidget *m_body = nullptr;
    QWidget *m_actions;
    QPushButton *m_issue;
    QPushButton *m_refresh;
    QPushButton *m_showQr;
    QPushButton *m_copyLink;
    QPushButton *m_cancel;
};

} // namespace lapidor
