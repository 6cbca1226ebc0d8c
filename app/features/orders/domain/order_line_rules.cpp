/*
 * Decides whether an order's lines may still change, words the two refusals for the user, and
 * recognises such refusals when they arrive as exceptions. The status test and the currency test
 * are independent, so adding a catalogue line calls for both. Recognition goes by message text, so
 * the two fragments below are tied to the wording of the errors thrown elsewhere.
 */
#include "features/orders/domain/order_line_rules.h"

#include "core/utils/errors.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/payment.h"

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

const QString lockedFragment = u"позиции не редактируются"_s;
const QString currencyFragment = u"Order currency mismatch"_s;

} // namespace

bool orderIsLineEditable(OrderStatus status)
{
    // A status not named here is locked, CANCELLED included: a cancelled order must first go back
    // to NEW.
    return status == OrderStatus::newOrder || status == OrderStatus::quote
        || status == OrderStatus::contract;
}

bool orderAcceptsCatalogLines(const Order &order)
{
    return normalizePaymentCurrency(order.currency) == QLatin1String(catalogLinesCurrency);
}

QString orderLinesLockedReason(const Order &order)
{
    return u"Заказ "_s + order.orderNumber + u" в статусе «"_s + orderStatusLabel(order.status)
        + u"»: состав позиций зафиксирован — сумма заказа уже ушла в документы. "
          u"Позиции меняются до перехода в «Предоплата»."_s;
}

QString orderForeignCurrencyReason(const Order &order)
{
    return u"Заказ "_s + order.orderNumber + u" — в "_s + normalizePaymentCurrency(order.currency)
        + u", а цены каталога в "_s + QLatin1String(catalogLinesCurrency)
        + u": сумма заказа не пересчитывается между валютами."_s;
}

bool isOrderLinesLockedError(const std::exception_ptr &error)
{
    // std::rethrow_exception must not be given a null pointer, so no error answers false.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message().contains(lockedFragment);
    } catch (...) {
        return false;
    }
}

bool isOrderCurrencyMismatchError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Any std::exception is searched here, while the lock test accepts a StateError alone.
        return QString::fromUtf8(e.what()).contains(currencyFragment);
    } catch (...) {
        return false;
    }
}

} // namespace lapidor
