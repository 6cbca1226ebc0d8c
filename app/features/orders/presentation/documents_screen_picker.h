#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/orders/domain/order.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class DocumentsStateView;
class ProviderContainer;
class S;
class ThemedLabel;

// The first step of the documents page: a search by order number and the first page of
// matching orders. Typing waits 300 ms for the next key; a text equal to the one applied last
// loads nothing. Choosing a row sets the chosen order of the page.
//
// Object names: "documents-search", "documents-pick-prompt", "documents-orders-state",
// "documents-orders-note", "documents-order-row" (each row).
class DocumentsOrderPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 300 };

    DocumentsOrderPicker(ProviderContainer &container, QWidget *parent = nullptr);

    QString appliedQuery() const { return m_query; }

private:
    void onTextEdited();
    void watchQuery();
    void showValue(const AsyncValue<OrderListResponse> &value);
    void showOrders(const OrderListResponse &response);

    ProviderContainer &m_container;
    const S &m_s;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_debounce;
    QString m_query;
    QString m_lastApplied;
    // Owns the subscription to the list of the applied query.
    QPointer<QObject> m_watch;

    QLineEdit *m_search;
    QStackedWidget *m_body;
    DocumentsStateView *m_state;
    QWidget *m_listPage;
    ThemedLabel *m_note;
    QVBoxLayout *m_rows;
};

} // namespace lapidor
