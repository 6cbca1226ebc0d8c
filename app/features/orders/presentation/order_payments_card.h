#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

template<typename T>
class AsyncValue;
struct OrderPaymentList;
struct OrderPaymentsTexts;
class ProviderContainer;
class S;
class ThemedLabel;

// The payments of one order: each payment with its status, the completed totals per currency,
// what remains of the order's total, adding a payment and, for owners, voiding one.
class OrderPaymentsCard : public QWidget
{
    Q_OBJECT

public:
    OrderPaymentsCard(ProviderContainer &container, QString orderId, QWidget *parent = nullptr);
    ~OrderPaymentsCard() override;

    // The order's currency as stored and its total; none or not above 0 means no total.
    void setOrderTotals(const QString &currency, std::optional<double> orderTotal);

    QPushButton *addButton() const { return m_add; }
    QToolButton *refreshButton() const { return m_refresh; }
    bool isVoiding() const { return m_voidingId.has_value(); }

Q_SIGNALS:
    // A payment was added or voided: the order's totals may have changed.
    void paymentAdded();

private:
    void takePayments(const AsyncValue<OrderPaymentList> &payments);
    void render();
    void updateAddButton();
    QWidget *buildList(const OrderPaymentList &list);
    QWidget *buildRow(const QString &id, const QString &title, const QString &subtitle,
        const QString &status, const QString &voidLabel, QWidget *parent);
    void refresh();
    QCoro::Task<void> openAddDialog();
    QCoro::Task<void> confirmAndVoid(QString paymentLabel, QString paymentId);
    bool countsOnline() const;

    ProviderContainer &m_container;
    const QString m_orderId;
    const S &m_s;
    std::unique_ptr<OrderPaymentsTexts> m_texts;
    QString m_currency;
    std::optional<double> m_orderTotal;
    std::unique_ptr<AsyncValue<OrderPaymentList>> m_payments;
    std::optional<bool> m_online;
    bool m_owner = false;
    bool m_dialogOpening = false;
    std::optional<QString> m_voidingId;

    QToolButton *m_refresh;
    QPushButton *m_add;
    QVBoxLayout *m_bodyLayout;
    QWidget *m_body = nullptr;
};

} // namespace lapidor
