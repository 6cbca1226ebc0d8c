#pragma once

#include "features/orders/domain/order.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace lapidor {

template<typename T>
class AsyncValue;
class ProviderContainer;
struct KpEvent;
enum class KpDialogMode;

// An order's proposal history: how often and when the proposal went out and how the customer
// answered, every event, and buttons to note a sending or an answer by hand. Works on the
// order value it was given (never reloads it). Russian only.
//
// Object names: "kp-history-screen", "kp-summary" (the card) with "kp-summary-text",
// "kp-empty", rows "kp-event-<index>" with "kp-event-title" and "kp-event-subtitle",
// "kp-retry", "kp-answer" and "kp-sent".
class KpHistoryScreen : public QWidget
{
    Q_OBJECT

public:
    KpHistoryScreen(ProviderContainer &container, Order order, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showEvents(const AsyncValue<QList<KpEvent>> &events);
    QWidget *eventRow(const KpEvent &event, int index);
    void placeButtons();
    QCoro::Task<void> record(KpDialogMode mode);

    ProviderContainer &m_container;
    Order m_order;
    QWidget *m_body;
    QWidget *m_buttons;
};

// Opens the history over host (filling it until closed with its back arrow or Escape).
void openKpHistoryScreen(QWidget *host, ProviderContainer &container, const Order &order);

} // namespace lapidor
