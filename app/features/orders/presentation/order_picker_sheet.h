#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace lapidor {

class BottomSheet;
class FormTextField;
class ProviderContainer;
class StateView;

// A choice made in the order picker: an order, or none for the "no order" row. A dismissed
// picker gives no OrderPick at all.
struct OrderPick
{
    std::optional<Order> order;
};

// How an order is named where one was picked: "<number> · <customer>", or the number alone
// when the customer or its (trimmed) name is missing.
QString orderLabel(const Order &order);

// The body of the order picker sheet: a search by the beginning of the order number or by the
// customer's name (350 ms after the last key, at once on Enter), the "no order" row when
// allowed, and the orders found.
//
// Object names: "order-picker" (the body), "order-picker-title", "order-picker-search" (the
// field), "order-picker-none", "order-picker-state" (progress and failure),
// "order-picker-empty", "order-picker-list", "order-picker-row-<id>" (a found order).
class OrderPickerSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 350 };
    static constexpr int resultsHeight = 320;

    OrderPickerSheet(ProviderContainer &container, bool allowNone, QWidget *parent = nullptr);
    ~OrderPickerSheet() override;

    bool allowsNone() const { return m_allowNone; }
    // The query the results are for (trimmed).
    QString query() const { return m_query; }

    // Opens the picker over the anchor's window; a choice closes it.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container, bool allowNone);

Q_SIGNALS:
    void picked(const lapidor::OrderPick &pick);

private:
    void onQueryChanged();
    void applyQuery();
    void watchResults();
    void showResults(const AsyncValue<QList<Order>> &orders);
    QWidget *resultRow(const Order &order, bool withDivider);

    ProviderContainer &m_container;
    bool m_allowNone;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_timer;
    QString m_query;
    // Holds the subscription of the current query; replaced when the query changes.
    QPointer<QObject> m_watch;

    FormTextField *m_search;
    QStackedWidget *m_results;
    StateView *m_state;
    QLabel *m_empty;
    QScrollArea *m_list;
};

// Opens the order picker over the anchor's window and waits: the choice, or none when the
// sheet was dismissed (Escape, the scrim, a drag down) or the window went away.
QCoro::Task<std::optional<OrderPick>> showOrderPicker(
    QWidget *anchor, ProviderContainer &container, bool allowNone = false);

} // namespace lapidor
