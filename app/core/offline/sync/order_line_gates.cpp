/*
 * Checks a live order before a line change goes to the server, and strips local-only keys from
 * payloads. The status gate looks the order's status up in a fixed table, and the currency gate
 * compares with BYN; both return silently when the order passes and throw SyncOperationRejected
 * when it does not. They read the order through textOrEmpty, so a missing or non-string field acts
 * as empty text. That empty text closes the status gate but passes the currency gate.
 */
#include "core/offline/sync/order_line_gates.h"

#include "core/offline/sync/sync_operation_rejected.h"

#include <array>

namespace lapidor {

namespace {

// Built on the first call and shared afterwards. The size is part of the type, so a further status
// needs the 12 raised here, in the table and in the loopless return type alike.
const std::array<OrderStatusInfo, 12> &statusTable()
{
    static const std::array<OrderStatusInfo, 12> table{{
        {QStringLiteral("NEW"), QStringLiteral("Новый"), true},
        {QStringLiteral("QUOTE"), QStringLiteral("Коммерческое предложение"), true},
        {QStringLiteral("CONTRACT"), QStringLiteral("Договор"), true},
        {QStringLiteral("PREPAID"), QStringLiteral("Предоплата"), false},
        {QStringLiteral("PRODUCING"), QStringLiteral("В производстве"), false},
        {QStringLiteral("READY"), QStringLiteral("Готов"), false},
        {QStringLiteral("INSTALLING"), QStringLiteral("Установка"), false},
        {QStringLiteral("COMPLETED"), QStringLiteral("Завершён"), false},
        {QStringLiteral("WARRANTY"), QStringLiteral("Гарантия"), false},
        {QStringLiteral("SERVICE"), QStringLiteral("Сервис"), false},
        {QStringLiteral("CLOSED"), QStringLiteral("Закрыт"), false},
        {QStringLiteral("CANCELLED"), QStringLiteral("Отменён"), false},
    }};
    return table;
}

QString textOrEmpty(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

} // namespace

std::optional<OrderStatusInfo> orderStatusInfo(const QString &name)
{
    // The match is exact and case-sensitive: "new" finds nothing.
    for (const auto &info : statusTable())
        if (info.name == name)
            return info;
    return std::nullopt;
}

void assertOrderAcceptsLineMutation(const QString &gate, const Json &liveOrder,
                                    const QString &orderId)
{
    const QString status = textOrEmpty(liveOrder, "status");
    const auto info = orderStatusInfo(status);
    if (info && info->linesEditable)
        return;
    // A status outside the table is refused too, and shown as it came; a known one shows its
    // label, so READY reads «Готов».
    const QString label = info ? info->label : status;
    throw SyncOperationRejected(QStringLiteral("Заказ в статусе «") + label
                                + QStringLiteral("» закрыт: ")
                                + QStringLiteral("позиции не редактируются")
                                + QStringLiteral(" (orderId=") + orderId + QStringLiteral(", gate=")
                                + gate + QStringLiteral(")"));
}

void assertOrderCurrencyMatchesCatalog(const Json &liveOrder, const QString &orderId)
{
    // Normalised before comparing: " byn " passes, while "usd" is refused and shown as USD.
    QString currency = textOrEmpty(liveOrder, "currency").trimmed().toUpper();
    if (currency.isEmpty())
        currency = QStringLiteral("BYN");
    if (currency == QLatin1String("BYN"))
        return;
    throw SyncOperationRejected(
        QStringLiteral("Order currency mismatch for order ") + orderId
        + QStringLiteral(": order is ") + currency + QStringLiteral(", catalog prices are ")
        + QStringLiteral("BYN")
        + QStringLiteral(". An order item must use the order currency — totalAmount is a single "
                         "currency-less number and cannot mix currencies. (gate=")
        + QStringLiteral("item-add") + QStringLiteral(")"));
}

Json stripDenormForBackend(const Json &payload)
{
    static const std::array<const char *, 8> denormalised{
        "fullNameLower", "orderNumberLower", "phoneKey", "id",
        "createdAt",     "updatedAt",        "deleted",  "deletedAt"};
    Json out = Json::object();
    // Only top-level keys are checked: {"id":"7","name":"A","client":{"id":"3"}} becomes
    // {"name":"A","client":{"id":"3"}}. A null payload gives an empty object.
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        bool drop = false;
        for (const char *key : denormalised)
            drop = drop || it.key() == key;
        if (!drop)
            out[it.key()] = it.value();
    }
    return out;
}

} // namespace lapidor
