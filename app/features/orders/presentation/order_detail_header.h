#pragma once

#include "core/widgets/card.h"

#include <QWidget>

class QProgressBar;

namespace lapidor {

class ThemedLabel;
struct Order;

// The order's number, status, customer, deceased person, sum and creation date.
//
// Object names: "order-header", "order-header-number", "order-header-status",
// "order-header-customer", "order-header-deceased", "order-header-total", "order-header-created".
class OrderDetailHeaderCard : public Card
{
    Q_OBJECT

public:
    explicit OrderDetailHeaderCard(QWidget *parent = nullptr);

    void setOrder(const Order &order);

private:
    ThemedLabel *m_number;
    ThemedLabel *m_status;
    ThemedLabel *m_customer;
    ThemedLabel *m_deceased;
    ThemedLabel *m_total;
    ThemedLabel *m_created;
};

// "Прогресс" with the percentage and a bar; the owner hides it while the progress is 0.
//
// Object names: "order-progress", "order-progress-percent", "order-progress-bar".
class OrderProgressSection : public QWidget
{
    Q_OBJECT

public:
    explicit OrderProgressSection(QWidget *parent = nullptr);

    // progress 0..1.
    void setProgress(double progress);

private:
    ThemedLabel *m_percent;
    QProgressBar *m_bar;
};

// The texts the header shows, apart for the tests of their edge cases.
QString orderDetailTotalText(double total, const QString &currency);
// progress × 100 with no decimals, then "%".
QString orderProgressPercentText(double progress);

} // namespace lapidor
