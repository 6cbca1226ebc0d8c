#pragma once

#include "core/state/async_value.h"
#include "features/payroll/domain/order_manager.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QProgressBar;
class QPushButton;

namespace lapidor {

class ProviderContainer;
class ThemedLabel;

// Lets an owner pick the colleague an order's payments are credited to: the active staff
// but the current manager, in a dialog over the context's window. Nothing happens without the
// store (not an owner) or the staff directory.
QCoro::Task<void> assignOrderManager(QWidget *context, ProviderContainer &container,
    QString orderId, std::optional<OrderManager> current);

// The order's payroll manager on the order page, for owners; for everyone else it takes no
// room and asks nothing.
//
// Object names: "order-manager-card", "order-manager-title", "order-manager-subtitle",
// "order-manager-progress", the line with a value "order-manager", its button
// "order-manager-assign"; the picker "order-manager-picker" with "order-manager-<member id>".
class OrderManagerCard : public QWidget
{
    Q_OBJECT

public:
    OrderManagerCard(ProviderContainer &container, QString orderId, QWidget *parent = nullptr);
    ~OrderManagerCard() override;

    // The line under the title for a loaded value.
    static QString subtitle(const std::optional<OrderManager> &manager);

private:
    void showState();

    ProviderContainer &m_container;
    QString m_orderId;
    bool m_owner = false;
    AsyncValue<std::optional<OrderManager>> m_manager
        = AsyncValue<std::optional<OrderManager>>::loading();

    QWidget *m_line;
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle;
    QProgressBar *m_progress;
    QPushButton *m_assign;
};

} // namespace lapidor
