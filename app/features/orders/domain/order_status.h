#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor {

// The life cycle of an order, in this order.
enum class OrderStatus {
    newOrder,
    quote,
    contract,
    prepaid,
    producing,
    ready,
    installing,
    completed,
    warranty,
    service,
    closed,
    cancelled,
};

QList<OrderStatus> allOrderStatuses();

// The name used by the order JSON, the cache, the offline queue and the screens: "NEW", "QUOTE",
// "CONTRACT", "PREPAID", "PRODUCING", "READY", "INSTALLING", "COMPLETED", "WARRANTY", "SERVICE",
// "CLOSED", "CANCELLED".
QString orderStatusWireName(OrderStatus status);
// The status whose wire name equals the text exactly, else none ("producing" and the server's
// "IN_PROGRESS" are none).
std::optional<OrderStatus> orderStatusFromString(QStringView text);

// The server knows four statuses by other names: producing "IN_PROGRESS", ready "DELIVERY",
// installing "INSTALLATION", completed "ACT_SIGNED"; the rest as their wire names.
QString orderStatusServerName(OrderStatus status);
// The status with that server name, else none (the client's "PRODUCING" is none).
std::optional<OrderStatus> orderStatusFromServerName(QStringView text);

// The Russian display text, the same in every interface language ("Новый" … "Отменён").
QString orderStatusLabel(OrderStatus status);
// "OrderStatus.producing", for logs.
QString toString(OrderStatus status);

// Whether the workflow allows the move; a move to the same status never is.
bool canTransitionTo(OrderStatus from, OrderStatus to);
// None when the move is allowed, else the Russian refusal text.
std::optional<QString> transitionErrorMessage(OrderStatus from, OrderStatus to);
// The document kind to offer after moving to the status ("quote", "contract", "invoice", "act"),
// else none.
std::optional<QString> suggestedDocument(OrderStatus status);

// The production steps whose progress the stages card records, in this order.
enum class ProductionStage { cutting, polishing, engraving, mounting };

QList<ProductionStage> allProductionStages();
// "Распил", "Полировка", "Гравировка", "Монтаж": also the stage text sent with the progress.
QString productionStageLabel(ProductionStage stage);

} // namespace lapidor

// Carried in QVariant.
Q_DECLARE_METATYPE(lapidor::OrderStatus)
