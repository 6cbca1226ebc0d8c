/*
 * Holds the order workflow: the names of each status, the moves between statuses and the texts
 * that refuse a move. One table, indexed by the enum's value, feeds the name conversions in both
 * directions and the list of all statuses, while the moves live in a separate switch. The
 * permission test and the refusal text both rest on that switch, so they cannot disagree. The
 * production stages at the end are a plain list with labels and take no part in the workflow.
 */
#include "features/orders/domain/order_status.h"

#include <array>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

struct StatusInfo
{
    const char *wireName;
    const char *serverName;
    const char *enumName;
    const char *label; // UTF-8
};

// Row i describes the status whose enum value is i, so the rows must follow the enum's order. For
// example, producing has value 4 and finds "PRODUCING" and "IN_PROGRESS" in row 4. A new status
// needs an enumerator, a row at the same position and a larger array size; a size raised without a
// row would leave null names.
constexpr std::array<StatusInfo, 12> statusTable { {
    { "NEW", "NEW", "newOrder", "Новый" },
    { "QUOTE", "QUOTE", "quote", "Коммерческое предложение" },
    { "CONTRACT", "CONTRACT", "contract", "Договор" },
    { "PREPAID", "PREPAID", "prepaid", "Предоплата" },
    { "PRODUCING", "IN_PROGRESS", "producing", "В производстве" },
    { "READY", "DELIVERY", "ready", "Готов" },
    { "INSTALLING", "INSTALLATION", "installing", "Установка" },
    { "COMPLETED", "ACT_SIGNED", "completed", "Завершён" },
    { "WARRANTY", "WARRANTY", "warranty", "Гарантия" },
    { "SERVICE", "SERVICE", "service", "Сервис" },
    { "CLOSED", "CLOSED", "closed", "Закрыт" },
    { "CANCELLED", "CANCELLED", "cancelled", "Отменён" },
} };

const StatusInfo &info(OrderStatus status)
{
    // No range check: the value must be one of the enumerators, since an integer cast to the enum
    // could index past the table.
    return statusTable[size_t(status)];
}

QList<OrderStatus> allowedTargets(OrderStatus from)
{
    using enum OrderStatus;
    // Orders can be cancelled up to installing, but not once completed. Quote and contract may
    // step back by one, warranty and service may alternate, and cancelled leads only back to
    // newOrder. There is no default case, so a compiler can warn when a new status is not handled.
    switch (from) {
    case newOrder:
        return { quote, cancelled };
    case quote:
        return { contract, newOrder, cancelled };
    case contract:
        return { prepaid, quote, cancelled };
    case prepaid:
        return { producing, cancelled };
    case producing:
        return { ready, cancelled };
    case ready:
        return { installing, cancelled };
    case installing:
        return { completed, cancelled };
    case completed:
        return { warranty, closed };
    case warranty:
        return { service, closed };
    case service:
        return { warranty, closed };
    case closed:
        return {};
    case cancelled:
        return { newOrder };
    }
    return {};
}

} // namespace

QList<OrderStatus> allOrderStatuses()
{
    QList<OrderStatus> statuses;
    for (size_t i = 0; i < statusTable.size(); ++i)
        statuses += OrderStatus(i);
    return statuses;
}

QString orderStatusWireName(OrderStatus status)
{
    return QLatin1String(info(status).wireName);
}

std::optional<OrderStatus> orderStatusFromString(QStringView text)
{
    for (size_t i = 0; i < statusTable.size(); ++i) {
        if (text == QLatin1String(statusTable[i].wireName))
            return OrderStatus(i);
    }
    return std::nullopt;
}

QString orderStatusServerName(OrderStatus status)
{
    return QLatin1String(info(status).serverName);
}

std::optional<OrderStatus> orderStatusFromServerName(QStringView text)
{
    for (size_t i = 0; i < statusTable.size(); ++i) {
        if (text == QLatin1String(statusTable[i].serverName))
            return OrderStatus(i);
    }
    return std::nullopt;
}

QString orderStatusLabel(OrderStatus status)
{
    // The labels are Cyrillic UTF-8; read as Latin-1, as the ASCII names are, each byte would
    // become a character of its own.
    return QString::fromUtf8(info(status).label);
}

QString toString(OrderStatus status)
{
    return QLatin1String("OrderStatus.") + QLatin1String(info(status).enumName);
}

bool canTransitionTo(OrderStatus from, OrderStatus to)
{
    return allowedTargets(from).contains(to);
}

std::optional<QString> transitionErrorMessage(OrderStatus from, OrderStatus to)
{
    using enum OrderStatus;
    if (canTransitionTo(from, to))
        return std::nullopt;
    // The order of the tests picks the most specific text. Closed to closed reads as "already in
    // this status", because equality is tested before the closed rule; cancelled to completed gets
    // the cancelled text, not the one about finishing after installation.
    if (from == to)
        return u"Заказ уже находится в статусе «"_s + orderStatusLabel(from) + u"»."_s;
    if (from == closed)
        return u"Нельзя изменить статус закрытого заказа."_s;
    if (from == cancelled)
        return u"Из отменённого заказа возможен только возврат в статус «Новый»."_s;
    // Reached only for a refused move, so installing to completed never gets here, while ready to
    // completed does.
    if (to == completed)
        return u"Завершить заказ можно только после статуса «Установка»."_s;
    return u"Нельзя перевести заказ из «"_s + orderStatusLabel(from) + u"» в «"_s
        + orderStatusLabel(to) + u"»."_s;
}

std::optional<QString> suggestedDocument(OrderStatus status)
{
    switch (status) {
    case OrderStatus::quote:
        return QStringLiteral("quote");
    case OrderStatus::contract:
        return QStringLiteral("contract");
    case OrderStatus::prepaid:
        return QStringLiteral("invoice");
    case OrderStatus::completed:
        return QStringLiteral("act");
    default:
        return std::nullopt;
    }
}

QList<ProductionStage> allProductionStages()
{
    using enum ProductionStage;
    return { cutting, polishing, engraving, mounting };
}

QString productionStageLabel(ProductionStage stage)
{
    switch (stage) {
    case ProductionStage::cutting:
        return QStringLiteral("Распил");
    case ProductionStage::polishing:
        return QStringLiteral("Полировка");
    case ProductionStage::engraving:
        return QStringLiteral("Гравировка");
    case ProductionStage::mounting:
        return QStringLiteral("Монтаж");
    }
    return {};
}

} // namespace lapidor
