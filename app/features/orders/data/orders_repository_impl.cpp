/*
 * Serves order reads and writes from the server when online, and from the local cache and a queue
 * of changes otherwise. A read tries the server first and turns to the cache only for failures
 * that permit it. A write takes a wipe guard, then either goes straight to its offline method or
 * gives onlineElseQueued both the server call and that offline method. The offline methods build
 * the changed order as a JSON row and hand row and change to the local datasource together. After
 * a change made on the server, the cached order is rewritten from the answer, or dropped when only
 * a line came back.
 */
#include "features/orders/data/orders_repository_impl.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/unreachable_fallback.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/customers/data/customers_local_datasource.h"
#include "features/orders/domain/engraving_signs.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/domain/payment.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrdersRepository, "lapidor.orders.repository", QtWarningMsg)

namespace {

// The error messages below spell these limits out as 1e6, 1e12 and [0..100], so a changed limit
// needs its texts changed as well.
constexpr double maxQuantity = 1e6;
constexpr double maxMoney = 1e12;
constexpr double maxDiscount = 100;
const QString catalogCurrency = QStringLiteral("BYN");

void warn(const QString &text)
{
    // Qt streams a QString in quotes and with escapes by default; noquote writes the text as it
    // is.
    qCWarning(lcOrdersRepository).noquote() << text;
}

// The log's description of a failure: a status or a reader's fault, never a body or an order.
QString reasonOf(const std::exception_ptr &failure)
{
    return fallbackReason(failure);
}

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return jsonDumpString(Json(value));
}

ArgumentError invalidArgument(const QString &value, const char *name, const char *message)
{
    // One arg call with three values fills the places in a single pass, so a refused value that
    // itself contains "%1" or "%2" is printed and not expanded.
    return ArgumentError(QStringLiteral("Invalid argument (%1): %2: %3")
                             .arg(QLatin1String(name), QLatin1String(message), value));
}

// Quantity, unit price (the custom one when given) and cost price of a new line.
void validateNewLineMoney(const AddOrderItemDto &line)
{
    const double quantity = line.quantity;
    // The finite test has to stand beside the comparison: NaN compares false with everything, so
    // "quantity <= 0" alone would let it through.
    if (!std::isfinite(quantity) || quantity <= 0)
        throw invalidArgument(numberText(quantity), "quantity", "must be a positive finite number");
    if (quantity > maxQuantity)
        throw invalidArgument(numberText(quantity), "quantity", "must be <= 1e6");
    // newOfflineLine makes the same choice, so the price checked is the price the cached line is
    // counted with: customPrice 80 over unitPrice 100 checks 80. A customPrice of 0 counts as
    // given, since only an absent one falls back.
    const double unitPrice = line.customPrice.value_or(line.unitPrice);
    if (!std::isfinite(unitPrice) || unitPrice < 0)
        throw invalidArgument(
            numberText(unitPrice), "unitPrice", "must be a non-negative finite number");
    if (unitPrice > maxMoney)
        throw invalidArgument(numberText(unitPrice), "unitPrice", "must be <= 1e12");
    if (const std::optional<double> cost = line.costPrice) {
        if (!std::isfinite(*cost) || *cost < 0)
            throw invalidArgument(
                numberText(*cost), "costPrice", "must be a non-negative finite number");
        if (*cost > maxMoney)
            throw invalidArgument(numberText(*cost), "costPrice", "must be <= 1e12");
    }
}

// A value of an update map in an error message; JSON has no text for NaN or infinity.
QString valueText(const Json &value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        return numberText(value.get<double>());
    return jsonDumpString(value);
}

// The value of a key that is present and not null, else none.
const Json *given(const Json &map, const char *key)
{
    const auto it = map.find(key);
    // The pointer leads into the map itself, so it holds only while the map lives and is not
    // changed.
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

bool finiteNumberWithin(const Json &value, double low, bool lowIncluded, double high)
{
    // The type comes first, because reading a text as a double would fail with a JSON error and
    // not with the ArgumentError the callers throw. lowIncluded separates positive from
    // non-negative: with low 0, a quantity of 0 fails and a price of 0 passes.
    if (!value.is_number())
        return false;
    const double number = value.get<double>();
    return std::isfinite(number) && (lowIncluded ? number >= low : number > low) && number <= high;
}

// Runs before the choice between server and queue, so both paths refuse the same values. A null
// counts as absent and passes. For example {"qty": 0} is refused, {"unitPrice": 0} passes, and a
// discount of 100 passes where 100.5 does not.
void validateLineMoneyUpdates(const Json &changes)
{
    // The server takes either key as the quantity.
    for (const char *key : { "qty", "quantity" }) {
        const Json *quantity = given(changes, key);
        if (quantity && !finiteNumberWithin(*quantity, 0, false, maxQuantity))
            throw invalidArgument(
                valueText(*quantity), key, "must be a positive finite number <= 1e6");
    }
    for (const char *key : { "unitPrice", "customPrice", "costPrice" }) {
        const Json *value = given(changes, key);
        if (value && !finiteNumberWithin(*value, 0, true, maxMoney))
            throw invalidArgument(
                valueText(*value), key, "must be a non-negative finite number <= 1e12");
    }
    // A percentage: a queued row with another one could never be sent.
    if (const Json *discount = given(changes, "discount");
        discount && !finiteNumberWithin(*discount, 0, true, maxDiscount))
        throw invalidArgument(
            valueText(*discount), "discount", "must be a finite number in [0..100]");
}

// A number the update map gives for a key the money check does not cover: the cached total
// must never become unreadable.
double givenNumber(const Json &value, const char *key)
{
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw invalidArgument(jsonDumpString(value), key, "must be a finite number");
    return value.get<double>();
}

QString givenText(const Json &value, const char *key)
{
    if (!value.is_string())
        throw invalidArgument(jsonDumpString(value), key, "must be a text");
    return QString::fromStdString(value.get<std::string>());
}

void validatePercent(double percent)
{
    // Progress is a fraction: 0.5 is half way, and 50 is refused. NaN would slip through both
    // comparisons, hence the finite test.
    if (!std::isfinite(percent) || percent < 0 || percent > 1)
        throw invalidArgument(numberText(percent), "percent", "must be a finite number in [0..1]");
}

QString idForMessage(const QString &id)
{
    return id.isEmpty() ? QStringLiteral("<unknown>") : id;
}

// What the server would refuse: lines of an order past CONTRACT.
void assertLinesEditable(const Order &order, const QString &orderId, const char *gate)
{
    if (orderIsLineEditable(order.status))
        return;
    // The log gets the status by its wire name and the exception gets its label, while the gate
    // name in both tells which operation was stopped.
    const QString id = idForMessage(orderId);
    warn(QStringLiteral("offline line-lock gate rejected: orderId=%1, gate=%2, status=%3")
             .arg(id, QLatin1String(gate), orderStatusWireName(order.status)));
    throw StateError(QStringLiteral("Заказ в статусе «%1» закрыт: позиции не редактируются "
                                    "(orderId=%2, gate=%3)")
                         .arg(orderStatusLabel(order.status), id, QLatin1String(gate)));
}

// Catalogue prices are in BYN and an order's total has no currency of its own.
void assertCatalogCurrency(const Order &order, const QString &orderId)
{
    // addOrderItemOffline asks this after the line lock, so a closed order in another currency is
    // refused for its status and not for its currency.
    const QString currency = normalizePaymentCurrency(order.currency);
    if (currency == catalogCurrency)
        return;
    const QString id = idForMessage(orderId);
    warn(QStringLiteral("offline currency gate rejected: orderId=%1, gate=item-add, "
                        "orderCurrency=%2")
             .arg(id, currency));
    throw StateError(
        QStringLiteral("Order currency mismatch for order %1: order is %2, catalog prices are %3. "
                       "An order item must use the order currency — totalAmount is a single "
                       "currency-less number and cannot mix currencies.")
            .arg(id, currency, catalogCurrency));
}

void applyEngraving(OrderItem &item, const Json &map)
{
    // The three signs are one group: they are taken from the map together, or cleared together
    // when it yields none. Nothing of the line's former signs survives this call, so a change has
    // to bring along the signs it wants kept.
    const std::optional<EngravingSigns> signs = EngravingSigns::fromJson(map);
    if (!signs) {
        item.engravingPortraits.reset();
        item.engravingLetters.reset();
        item.engravingElements.reset();
        return;
    }
    item.engravingPortraits = signs->engravingPortraits;
    item.engravingLetters = signs->engravingLetters;
    item.engravingElements = signs->engravingElements;
}

OrderItem newOfflineLine(
    const QString &lineId, const QString &orderId, const AddOrderItemDto &line, const Json &payload)
{
    OrderItem item;
    item.id = lineId;
    item.orderId = orderId;
    item.catalogItemId = line.catalogItemId;
    item.code = line.code.value_or(QString());
    item.name = line.name.value_or(QString());
    item.uom = line.uom;
    item.qty = line.quantity;
    // The custom price wins over the catalogue price, and the total follows from it without a
    // discount: quantity 3 with customPrice 80 over unitPrice 100 gives 240.
    item.unitPrice = line.customPrice.value_or(line.unitPrice);
    item.totalPrice = item.qty * item.unitPrice;
    // These two are not read from the line but fixed, with the same values as in stubLine.
    item.vatRate = 21;
    item.discount = 0;
    item.notes = line.notes;
    item.costPrice = line.costPrice;
    applyEngraving(item, payload);
    return item;
}

// A line queued for change that the cached order does not hold.
OrderItem stubLine(const QString &itemId, const QString &orderId, const Json &changes)
{
    // An absent or null key gives the fallback, while a value of the wrong type throws an
    // ArgumentError. That happens before the change is queued, because the stub is built first.
    const auto text = [&](const char *key, const QString &otherwise) {
        const Json *value = given(changes, key);
        return value ? givenText(*value, key) : otherwise;
    };
    const auto number = [&](const char *key) {
        const Json *value = given(changes, key);
        return value ? givenNumber(*value, key) : 0.0;
    };
    // Only what the change carries is known here: {"qty": 4} gives quantity 4, price 0, total 0
    // and the unit "pcs". The stub is just the caller's answer; it is not written into the cached
    // order.
    OrderItem item;
    item.id = itemId;
    item.orderId = orderId;
    item.catalogItemId = text("catalogItemId", QString());
    item.code = text("code", QString());
    item.name = text("name", QString());
    item.uom = text("uom", QStringLiteral("pcs"));
    item.qty = number("qty");
    item.unitPrice = number("unitPrice");
    item.totalPrice = number("totalPrice");
    item.vatRate = 21;
    item.discount = 0;
    return item;
}

OrderItem changedLine(OrderItem item, const Json &changes)
{
    // Quantity, unit price and cost price are read without a type check because updateOrderItem
    // has already run validateLineMoneyUpdates. A new caller has to do the same first, or a text
    // here ends in a JSON error.
    if (const Json *qty = given(changes, "qty"))
        item.qty = qty->get<double>();
    if (const Json *unitPrice = given(changes, "unitPrice"))
        item.unitPrice = unitPrice->get<double>();
    // A total that is given wins; otherwise a change of quantity or price recomputes it. A line of
    // 2 at 50 with {"qty": 3} becomes 150, and with {"qty": 3, "totalPrice": 140} it becomes 140.
    // A change of other keys leaves the old total, even one that differs from quantity times
    // price.
    if (const Json *total = given(changes, "totalPrice"))
        item.totalPrice = givenNumber(*total, "totalPrice");
    else if (changes.contains("qty") || changes.contains("unitPrice"))
        item.totalPrice = item.qty * item.unitPrice;
    // Each key is paired with the address of its field in this function's own copy of the line. A
    // null leaves the old text in place, as given() treats it as absent.
    for (auto [key, field] :
        { std::pair { "catalogItemId", &item.catalogItemId }, std::pair { "code", &item.code },
            std::pair { "name", &item.name }, std::pair { "uom", &item.uom } }) {
        if (const Json *value = given(changes, key))
            *field = givenText(*value, key);
    }
    // The rate is a whole number in the line, so a fraction is cut towards zero: 20.9 becomes 20.
    if (const Json *vat = given(changes, "vatRate"))
        item.vatRate = qint64(std::trunc(givenNumber(*vat, "vatRate")));
    if (const Json *discount = given(changes, "discount"))
        item.discount = givenNumber(*discount, "discount");
    if (const Json *cost = given(changes, "costPrice"))
        item.costPrice = cost->get<double>();
    // Null is a value here: it clears the notes, whereas for the fields above it means unchanged.
    // That is why the key is looked up with find and not with given().
    if (const auto notes = changes.find("notes"); notes != changes.end())
        item.notes = notes->is_null() ? std::nullopt : std::optional(givenText(*notes, "notes"));
    // The keys are tested for presence, not for a value, so a change that brings only nulls still
    // reaches applyEngraving. Without any of the three the line keeps its signs.
    if (changes.contains("engravingPortraits") || changes.contains("engravingLetters")
        || changes.contains("engravingElements")) {
        applyEngraving(item, changes);
    }
    return item;
}

double linesTotal(const QList<OrderItem> &items)
{
    double sum = 0;
    for (const OrderItem &item : items)
        sum += item.totalPrice;
    return sum;
}

// The page's place, with no orders yet: a page or a size below 1 is 1.
OrderListResponse pageOf(int page, int pageSize)
{
    OrderListResponse response;
    // The lower bounds also protect cachedPage, which subtracts 1 from the page for its offset and
    // divides by the size.
    response.page = std::max(page, 1);
    response.pageSize = std::max(pageSize, 1);
    return response;
}

// The failure of a queue write, kept as the cause of the StateError the caller sees.
[[noreturn]] void rethrowEnqueueFailure(const QString &log, const char *operation)
{
    // Must be called from inside a catch block: only there is a current exception to describe in
    // the message and to nest into the new one.
    const std::exception_ptr failure = std::current_exception();
    warn(log + reasonOf(failure));
    std::throw_with_nested(StateError(QStringLiteral("Failed to enqueue offline %1: %2")
                                          .arg(QLatin1String(operation), reasonOf(failure))));
}

} // namespace

// The local datasource and the customers may be null and are tested for it, but the remote and the
// clock are used without a test and must be given. The online flag is fixed for the life of the
// object; a change of connectivity needs a new repository.
OrdersRepositoryImpl::OrdersRepositoryImpl(std::shared_ptr<OrdersRemoteDatasource> remote,
    std::shared_ptr<OrdersLocalDatasource> local, bool online, std::shared_ptr<Clock> clock,
    std::shared_ptr<CustomersLocalDatasource> customers)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
    , m_customers(std::move(customers))
{ }

// Every coroutine below starts with `keep`: a provider rebuild may drop the repository while
// a call waits.

QCoro::Task<OrderListResponse> OrdersRepositoryImpl::getOrders(std::optional<OrderStatus> status,
    std::optional<QString> search, std::optional<QString> customerId, int page, int pageSize)
{
    const auto keep = weak_from_this().lock();
    // The offline branches here and below use m_local without a test, so isOffline() may be true
    // only when there is a local datasource.
    if (isOffline())
        co_return co_await cachedPage(
            status, std::move(search), std::move(customerId), page, pageSize);
    // C++ allows no co_await inside a catch handler, so the failure is carried out of it and the
    // cache is asked afterwards. getOrder and updateStatusOnline follow the same pattern.
    std::exception_ptr failure;
    try {
        // The filters are copied and not moved, because the cache needs them again if this call
        // fails.
        co_return co_await m_remote->getOrders(status, search, customerId, page, pageSize);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that the cache may not answer for goes to the caller unchanged, so that cached
    // orders do not hide it.
    if (!cacheMayAnswer(failure)) {
        warn(QStringLiteral("getOrders domain failure, no cache fallback: ") + reasonOf(failure));
        std::rethrow_exception(failure);
    }
    warn(QStringLiteral("getOrders remote failed, trying cache: ") + reasonOf(failure));
    if (!m_local)
        std::rethrow_exception(failure);
    // A cache without matches gives an empty page with total 0, not the server's failure. getOrder
    // differs: there a cache miss rethrows it.
    co_return co_await cachedPage(status, std::move(search), std::move(customerId), page, pageSize);
}

QCoro::Task<Order> OrdersRepositoryImpl::getOrder(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        std::optional<Order> cached = co_await m_local->getCachedOrder(id);
        if (!cached) {
            warn(QStringLiteral("getOrder cache miss: orderId=") + id);
            throw StateError(QStringLiteral("Order not found in cache"));
        }
        co_return std::move(*cached);
    }
    std::exception_ptr failure;
    try {
        co_return co_await m_remote->getOrder(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // This test has to come before the general fallback, or an order the server no longer has
    // could still be shown from the cache. The cached copy is returned only when a change of it is
    // queued; otherwise, or when no copy is found, the server's failure is thrown.
    if (m_local && recordGoneOnServer(failure)) {
        if (co_await keepQueuedOrDrop(id)) {
            if (std::optional<Order> cached = co_await m_local->getCachedOrder(id))
                co_return std::move(*cached);
        }
        std::rethrow_exception(failure);
    }
    if (!m_local || !cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    warn(QStringLiteral("getOrder remote failed, trying cache: ") + reasonOf(failure));
    std::optional<Order> cached = co_await m_local->getCachedOrder(id);
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<Order> OrdersRepositoryImpl::createOrder(CreateOrderDto payload)
{
    const auto keep = weak_from_this().lock();
    // Taken before the first wait and handed to the queue write that may follow, so that write is
    // tied to the moment the call began and not to the moment the server failed. The other writes
    // do the same.
    const auto guard = wipeGuard();
    // No request has gone out on this path, so there is no earlier key to repeat and none is
    // passed.
    if (isOffline())
        co_return co_await createOrderOffline(*guard, uuidV4(), std::move(payload), std::nullopt);
    // A time-out may have reached the server: the queued row then repeats this very request,
    // same id and same key, and the server answers it once.
    const QString id = payload.id && !payload.id->isEmpty() ? *payload.id : uuidV4();
    const QString key = uuidV4();
    // The request gets its own copy with the id filled in. The offline method receives the id as
    // an argument of its own and the payload as the caller gave it.
    CreateOrderDto sent = payload;
    sent.id = id;
    // The lambdas capture by reference and live as temporaries until this co_await ends, so the
    // tasks they start can use id, key and sent throughout. Storing such a task and awaiting it
    // later would leave it with dangling captures. Queueing is offered only when there is a local
    // datasource to hold the queue.
    co_return co_await onlineElseQueued<Order>(
        "createOrder", m_local != nullptr, [&] { return m_remote->createOrder(sent, key); },
        [&] { return createOrderOffline(*guard, id, payload, key); });
}

QCoro::Task<Order> OrdersRepositoryImpl::updateOrder(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateOrderOffline(*guard, std::move(id), std::move(changes));
    co_return co_await onlineElseQueued<Order>(
        "updateOrder", m_local != nullptr,
        [&]() -> QCoro::Task<Order> {
            // The cache is rewritten from the server's answer and not from the changes, so it also
            // takes over what the server itself altered.
            Order updated = co_await m_remote->updateOrder(id, changes);
            co_await refreshCachedOrder(guard, "updateOrder", updated);
            co_return updated;
        },
        [&](std::exception_ptr failure) -> QCoro::Task<Order> {
            // The offline method edits the cached order, so without one there is nothing to queue
            // against, and the caller gets the server's failure.
            co_await requireCachedOrder(id, failure);
            co_return co_await updateOrderOffline(*guard, id, changes);
        });
}

QCoro::Task<Order> OrdersRepositoryImpl::updateStatus(QString id, OrderStatus status)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateStatusOffline(*guard, std::move(id), status);
    co_return co_await onlineElseQueued<Order>(
        "updateStatus", m_local != nullptr, [&] { return updateStatusOnline(guard, id, status); },
        [&](std::exception_ptr failure) -> QCoro::Task<Order> {
            co_await requireCachedOrder(id, failure);
            co_return co_await updateStatusOffline(*guard, id, status);
        });
}

QCoro::Task<Order> OrdersRepositoryImpl::updateProgress(QString id, QString stage, double percent)
{
    const auto keep = weak_from_this().lock();
    // Checked ahead of both paths, as the offline method does not check the value again.
    validatePercent(percent);
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateProgressOffline(*guard, std::move(id), std::move(stage), percent);
    co_return co_await onlineElseQueued<Order>(
        "updateProgress", m_local != nullptr,
        [&]() -> QCoro::Task<Order> {
            Order updated = co_await m_remote->updateProgress(id, stage, percent);
            co_await refreshCachedOrder(guard, "updateProgress", updated);
            co_return updated;
        },
        [&](std::exception_ptr failure) -> QCoro::Task<Order> {
            co_await requireCachedOrder(id, failure);
            co_return co_await updateProgressOffline(*guard, id, stage, percent);
        });
}

QCoro::Task<OrderItem> OrdersRepositoryImpl::addOrderItem(QString orderId, AddOrderItemDto line)
{
    const auto keep = weak_from_this().lock();
    // A bad price or quantity is refused before a key is made or a request sent, so it reaches
    // neither the server nor the queue.
    validateNewLineMoney(line);
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await addOrderItemOffline(
            *guard, std::move(orderId), std::move(line), std::nullopt);
    // As for an order: a queued line sends the same request under the same key.
    const QString key = uuidV4();
    co_return co_await onlineElseQueued<OrderItem>(
        "addOrderItem", m_local != nullptr,
        [&]() -> QCoro::Task<OrderItem> {
            OrderItem added = co_await m_remote->addOrderItem(orderId, line, key);
            // The answer holds the line but not the order's new total, so the cached order is
            // dropped and not patched.
            co_await invalidateCachedOrder(guard, "addOrderItem", orderId);
            co_return added;
        },
        [&](std::exception_ptr failure) -> QCoro::Task<OrderItem> {
            co_await requireCachedOrder(orderId, failure);
            co_return co_await addOrderItemOffline(*guard, orderId, line, key);
        });
}

QCoro::Task<OrderItem> OrdersRepositoryImpl::updateOrderItem(
    QString orderId, QString itemId, Json changes)
{
    const auto keep = weak_from_this().lock();
    // The order's id is the key to the cached copy on the queue path and on the invalidation path,
    // so an empty one is refused at once.
    if (orderId.isEmpty())
        throw invalidArgument(QStringLiteral("\"\""), "orderId", "must be non-empty");
    // Comes before the money rules, because they look up keys and would simply find none in an
    // array or a text.
    if (!changes.is_object())
        throw invalidArgument(jsonTypeName(changes), "changes", "must be a JSON object");
    validateLineMoneyUpdates(changes);
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateOrderItemOffline(
            *guard, std::move(orderId), std::move(itemId), std::move(changes));
    co_return co_await onlineElseQueued<OrderItem>(
        "updateOrderItem", m_local != nullptr,
        [&]() -> QCoro::Task<OrderItem> {
            // A copy gets the order id, because changes must stay as the caller gave it: the queue
            // path takes it if this call fails.
            Json sent = changes;
            sent["orderId"] = toJson(orderId);
            OrderItem updated = co_await m_remote->updateOrderItem(itemId, std::move(sent));
            // The server's own order id has priority, since it names the order the line belongs
            // to; the caller's id serves when the answer carries none.
            co_await invalidateCachedOrder(
                guard, "updateOrderItem", updated.orderId.isEmpty() ? orderId : updated.orderId);
            co_return updated;
        },
        [&](std::exception_ptr failure) -> QCoro::Task<OrderItem> {
            co_await requireCachedOrder(orderId, failure);
            co_return co_await updateOrderItemOffline(*guard, orderId, itemId, changes);
        });
}

QCoro::Task<void> OrdersRepositoryImpl::deleteOrderItem(QString orderId, QString itemId)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline()) {
        co_await deleteOrderItemOffline(*guard, std::move(orderId), std::move(itemId));
        co_return;
    }
    co_await onlineElseQueued<void>(
        "deleteOrderItem", m_local != nullptr,
        [&]() -> QCoro::Task<void> {
            co_await m_remote->deleteOrderItem(itemId);
            co_await invalidateCachedOrder(guard, "deleteOrderItem", orderId);
        },
        [&](std::exception_ptr failure) -> QCoro::Task<void> {
            co_await requireCachedOrder(orderId, failure);
            co_await deleteOrderItemOffline(*guard, orderId, itemId);
        });
}

QCoro::Task<void> OrdersRepositoryImpl::requireCachedOrder(QString id, std::exception_ptr failure)
{
    const auto keep = weak_from_this().lock();
    // Rethrows the failure that led here, so the caller learns why the server call failed and not
    // merely that the cache is empty.
    if (!co_await m_local->getCachedOrder(id))
        std::rethrow_exception(failure);
}

QCoro::Task<Order> OrdersRepositoryImpl::updateStatusOnline(
    std::optional<WipeGuard> guard, QString id, OrderStatus status)
{
    const auto keep = weak_from_this().lock();
    std::exception_ptr failure;
    try {
        // The refresh inside this try cannot be mistaken for a failed status change, because
        // refreshCachedOrder logs its errors and does not throw them on.
        Order updated = co_await m_remote->updateStatus(id, status);
        co_await refreshCachedOrder(guard, "updateStatus", updated);
        co_return updated;
    } catch (...) {
        failure = std::current_exception();
    }
    // A repeated change (its first answer lost) finds the order already there: done.
    if (!isAlreadyInStatusConflict(failure, status))
        std::rethrow_exception(failure);
    warn(QStringLiteral("updateStatus already applied on the server: orderId=%1, status=%2")
             .arg(id, orderStatusWireName(status)));
    // The order is asked of the remote directly and not through getOrder, which could answer from
    // the cache: what is returned here has to be the server's present state.
    Order current = co_await m_remote->getOrder(id);
    co_await refreshCachedOrder(guard, "updateStatus", current);
    co_return current;
}

std::optional<WipeGuard> OrdersRepositoryImpl::wipeGuard() const
{
    // The guard is empty exactly when there is no local datasource. The writes dereference it on
    // the offline and queue paths, which therefore need m_local.
    if (!m_local)
        return std::nullopt;
    return m_local->wipeGuard();
}

QString OrdersRepositoryImpl::now() const
{
    return m_clock->now().toLocal().toIso8601();
}

QCoro::Task<OrderListResponse> OrdersRepositoryImpl::cachedPage(std::optional<OrderStatus> status,
    std::optional<QString> search, std::optional<QString> customerId, int page, int pageSize)
{
    const auto keep = weak_from_this().lock();
    OrderListResponse response = pageOf(page, pageSize);
    // The offset is computed in 64 bits, so a large page times a large size does not overflow an
    // int. Page 3 at 20 a page skips 40 rows.
    OrdersLocalDatasource::Page found
        = co_await m_local->getCachedOrdersPage(std::move(customerId), std::move(search), status,
            (qint64(response.page) - 1) * response.pageSize, response.pageSize);
    response.orders = std::move(found.orders);
    response.total = found.total;
    // Rounds up: 41 orders at 20 a page give (41 + 19) / 20 = 3 pages, 40 give 2, and none give 0.
    response.pages = (response.total + response.pageSize - 1) / response.pageSize;
    co_return response;
}

QCoro::Task<Order> OrdersRepositoryImpl::cachedOrderFor(const char *operation, QString id)
{
    const auto keep = weak_from_this().lock();
    std::optional<Order> cached = co_await m_local->getCachedOrder(id);
    // The offline changes to an order start from its cached copy, so a miss ends the operation
    // before anything is queued. The operation's name goes into both log and error to tell the
    // callers apart.
    if (!cached) {
        warn(QStringLiteral("%1 cache miss: orderId=%2").arg(QLatin1String(operation), id));
        throw StateError(QStringLiteral("Order not found in cache for %1: %2")
                             .arg(QLatin1String(operation), id));
    }
    co_return std::move(*cached);
}

QCoro::Task<bool> OrdersRepositoryImpl::keepQueuedOrDrop(QString id)
{
    const auto keep = weak_from_this().lock();
    // An order made or changed offline is unknown to the server until its change is sent.
    if (co_await m_local->hasQueuedOrderChange(id))
        co_return true;
    warn(QStringLiteral("getOrder tombstone: orderId=%1, dropping stale cache").arg(id));
    try {
        // getOrder holds no guard, so a fresh one is taken for this removal. A failed removal is
        // only logged, because the caller is about to throw the server's failure, which matters
        // more.
        co_await m_local->removeCachedOrder(m_local->wipeGuard(), id);
    } catch (...) {
        warn(QStringLiteral("getOrder stale cache removal failed: orderId=%1, error=%2")
                 .arg(id, reasonOf(std::current_exception())));
    }
    co_return false;
}

QCoro::Task<Order> OrdersRepositoryImpl::createOrderOffline(
    WipeGuard guard, QString id, CreateOrderDto payload, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    // Read once, so that createdAt and updatedAt of the new row are equal.
    const QString time = now();
    // The id travels apart from the payload, into the row and into the queue call. Clearing the
    // payload's own id keeps the two from disagreeing.
    payload.id.reset();
    Json row = payload.toJson();
    row["id"] = toJson(id);
    // The number is built from the id, so two orders made offline do not share one.
    row["orderNumber"] = toJson(QStringLiteral("ORD-OFFLINE-") + id);
    row["status"] = toJson(orderStatusWireName(OrderStatus::newOrder));
    row["progress"] = 0.0;
    row["version"] = 1;
    row["createdAt"] = toJson(time);
    row["updatedAt"] = toJson(time);
    // Lists and the detail show the customer's name before any synchronisation, as they do
    // for an order the server sent.
    if (m_customers) {
        // When the customer is not cached the row simply has no customer record, and the order is
        // stored all the same.
        if (const std::optional<Customer> customer
            = co_await m_customers->getCachedCustomer(payload.customerId))
            row["customer"] = customer->toJson();
    }
    // Read before anything is written: a row that does not read is not stored.
    Order order = Order::fromJson(row);
    // The row and the queued request go in with one call. A failure here reaches the caller, who
    // then gets no order.
    co_await m_local->enqueueCreateOrder(
        std::move(guard), id, std::move(payload), std::move(row), std::move(idempotencyKey));
    co_return order;
}

QCoro::Task<Order> OrdersRepositoryImpl::updateOrderOffline(
    WipeGuard guard, QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    // The merge below walks over keys, which only an object has.
    if (!changes.is_object())
        throw invalidArgument(jsonTypeName(changes), "changes", "must be a JSON object");
    const Order cached = co_await cachedOrderFor("updateOrder", id);
    Json merged = cached.toJson();
    // The merge is shallow: a key replaces the whole old value, and a null overwrites it too.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        merged[it.key()] = it.value();
    // Set after the merge, so changes that carry an id or a time of their own cannot alter these
    // two in the row.
    merged["id"] = toJson(id);
    merged["updatedAt"] = toJson(now());
    // The nested records follow their ids, or the order would show and print the old ones.
    if (const auto customerId = changes.find("customerId");
        customerId != changes.end() && *customerId != toJson(cached.customerId)) {
        // The old record goes first and the new one is added only if it is cached, so an unknown
        // customer leaves the order with the new id and no record. An unchanged customerId keeps
        // the record as it is.
        merged.erase("customer");
        if (m_customers && customerId->is_string()) {
            const std::optional<Customer> customer = co_await m_customers->getCachedCustomer(
                QString::fromStdString(customerId->get<std::string>()));
            if (customer)
                merged["customer"] = customer->toJson();
        }
    }
    if (const auto deceasedId = changes.find("deceasedId");
        deceasedId != changes.end() && *deceasedId != toJson(cached.deceasedId)) {
        // There is no local lookup for this record here, so after a change of id it is only
        // removed.
        merged.erase("deceased");
    }
    // Read before anything is written: changes of the wrong type are refused here.
    Order order = Order::fromJson(merged);
    // changes goes in as the caller gave it, apart from merged, which has the id, the time and the
    // nested records worked in.
    co_await m_local->enqueueUpdateOrder(
        std::move(guard), id, std::move(changes), std::move(merged));
    co_return order;
}

QCoro::Task<Order> OrdersRepositoryImpl::updateStatusOffline(
    WipeGuard guard, QString id, OrderStatus status)
{
    const auto keep = weak_from_this().lock();
    const QString target = orderStatusWireName(status);
    const Order cached = co_await cachedOrderFor("updateStatus", id);
    // The server is not there to refuse a wrong step, so the cached status decides. It is checked
    // before the row is built, and a refused step leaves cache and queue as they were.
    if (!canTransitionTo(cached.status, status)) {
        warn(QStringLiteral("updateStatus offline transition rejected: orderId=%1, %2 -> %3")
                 .arg(id, orderStatusWireName(cached.status), target));
        throw StateError(transitionErrorMessage(cached.status, status).value_or(QString()));
    }
    // The change is made in the JSON row and the order is read back from it, so the order returned
    // and the row stored cannot differ.
    Json row = cached.toJson();
    row["status"] = toJson(target);
    row["id"] = toJson(id);
    row["updatedAt"] = toJson(now());
    Order order = Order::fromJson(row);
    co_await m_local->enqueueUpdateStatus(std::move(guard), id, status, std::move(row));
    co_return order;
}

QCoro::Task<Order> OrdersRepositoryImpl::updateProgressOffline(
    WipeGuard guard, QString id, QString stage, double percent)
{
    const auto keep = weak_from_this().lock();
    const Order cached = co_await cachedOrderFor("updateProgress", id);
    // The stage travels in the queue only: the cached order keeps no stage.
    Json row = cached.toJson();
    // The same scale as in updateProgress, from 0 to 1, which has already checked the value.
    row["progress"] = percent;
    row["id"] = toJson(id);
    row["updatedAt"] = toJson(now());
    Order order = Order::fromJson(row);
    co_await m_local->enqueueUpdateProgress(
        std::move(guard), id, std::move(stage), percent, std::move(row));
    co_return order;
}

QCoro::Task<OrderItem> OrdersRepositoryImpl::addOrderItemOffline(
    WipeGuard guard, QString orderId, AddOrderItemDto line, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    // The prefix marks an id made on this device. The same id goes into the cached line, the queue
    // call and the answer to the caller.
    const QString lineId = QStringLiteral("offline-") + uuidV4();
    // Taken while line is still whole: line is moved into the queue call further down, and
    // newOfflineLine needs the JSON form for the engraving signs.
    const Json payload = line.toJson();
    const Order cached = co_await cachedOrderFor("addOrderItem", orderId);
    // Both gates stand before the row is built and queued, so a refused line leaves neither a
    // cached line nor a queued request.
    assertLinesEditable(cached, orderId, "item-add");
    assertCatalogCurrency(cached, orderId);
    const OrderItem added = newOfflineLine(lineId, orderId, line, payload);
    Json row = withLines(cached, orderId, [&](const QList<OrderItem> &items) {
        QList<OrderItem> changed = items;
        changed.append(added);
        return changed;
    });
    try {
        co_await m_local->enqueueAddOrderItem(std::move(guard), orderId, lineId, std::move(line),
            std::move(row), std::move(idempotencyKey));
    } catch (...) {
        rethrowEnqueueFailure(
            QStringLiteral("addOrderItem offline enqueue failed: orderId=%1, tempId=%2, error=")
                .arg(orderId, lineId),
            "addOrderItem");
    }
    co_return added;
}

QCoro::Task<OrderItem> OrdersRepositoryImpl::updateOrderItemOffline(
    WipeGuard guard, QString orderId, QString itemId, Json changes)
{
    const auto keep = weak_from_this().lock();
    std::optional<Order> cached;
    // A cache that fails to read is treated like a cache without the order: the cause is logged,
    // and the caller gets the same StateError as for a miss.
    try {
        cached = co_await m_local->getCachedOrder(orderId);
    } catch (...) {
        warn(QStringLiteral("updateOrderItem cache lookup failed: itemId=%1, error=%2")
                 .arg(itemId, reasonOf(std::current_exception())));
    }
    if (!cached) {
        warn(QStringLiteral("updateOrderItem cache miss: orderId=") + orderId);
        throw StateError(
            QStringLiteral("Order not found in cache for updateOrderItem: ") + orderId);
    }
    assertLinesEditable(*cached, orderId, "item-update");
    // old points into cached->items and is compared again after the queue write, so cached must
    // stay unchanged until the end of the method.
    const auto old = std::find_if(cached->items.cbegin(), cached->items.cend(),
        [&](const OrderItem &item) { return item.id == itemId; });
    // Stays empty when the cached order does not hold the line. The change is still queued, but
    // without a new row for the order.
    std::optional<Json> row;
    OrderItem result;
    if (old == cached->items.cend()) {
        result = stubLine(itemId, orderId, changes);
    } else {
        // Computed once and used for both the row and the answer, so the caller sees the very line
        // that is stored.
        result = changedLine(*old, changes);
        row = withLines(*cached, orderId, [&](const QList<OrderItem> &items) {
            QList<OrderItem> changed = items;
            for (OrderItem &item : changed) {
                if (item.id == itemId)
                    item = result;
            }
            return changed;
        });
    }
    try {
        // changes is moved only here, after stubLine or changedLine has read it.
        co_await m_local->enqueueUpdateOrderItem(
            std::move(guard), orderId, itemId, std::move(changes), std::move(row));
    } catch (...) {
        rethrowEnqueueFailure(
            QStringLiteral("updateOrderItem offline enqueue failed: itemId=%1, error=").arg(itemId),
            "updateOrderItem");
    }
    if (old == cached->items.cend())
        warn(QStringLiteral("updateOrderItem cache miss, returning stub: itemId=") + itemId);
    co_return result;
}

QCoro::Task<void> OrdersRepositoryImpl::deleteOrderItemOffline(
    WipeGuard guard, QString orderId, QString itemId)
{
    const auto keep = weak_from_this().lock();
    const Order cached = co_await cachedOrderFor("deleteOrderItem", orderId);
    assertLinesEditable(cached, orderId, "item-delete");
    // An itemId the order does not hold removes nothing and leaves the total as it was, yet the
    // deletion is still queued. Otherwise the total falls by the removed line's total.
    Json row = withLines(cached, orderId, [&](const QList<OrderItem> &items) {
        QList<OrderItem> kept;
        for (const OrderItem &item : items) {
            if (item.id != itemId)
                kept.append(item);
        }
        return kept;
    });
    // The ids are moved only in this last call, because the lock check, the filter and withLines
    // read them above.
    co_await m_local->enqueueDeleteOrderItem(
        std::move(guard), std::move(orderId), std::move(itemId), std::move(row));
}

Json OrdersRepositoryImpl::withLines(
    const Order &cached, const QString &orderId, const LinesChange &change) const
{
    // The callback gets the old lines and returns a new list. cached itself stays unchanged, so
    // the old sum can still be taken from it.
    const QList<OrderItem> lines = change(cached.items);
    // For example, lines of 150 under a server total of 140, plus a new line of 240, give 390 -
    // 150 + 140 = 380: the difference of 10 remains. Without a stored total the base is the old
    // sum, and the result is just the sum of the new lines. The floor of 0 matters when the last
    // line of 100 leaves an order whose total was 80, which would otherwise give -20.
    const double oldSum = linesTotal(cached.items);
    const double base = cached.totalAmount.value_or(oldSum);
    // The total moves by the change of the lines and keeps any difference the server's total
    // has from its lines.
    const double total = std::max(0.0, linesTotal(lines) - oldSum + base);
    Json items = Json::array();
    for (const OrderItem &item : lines)
        items.push_back(item.toJson());
    // Starts from the whole cached order, so the fields not set below pass through unchanged.
    Json row = cached.toJson();
    row["items"] = std::move(items);
    row["totalAmount"] = total;
    row["id"] = toJson(orderId);
    row["updatedAt"] = toJson(now());
    return row;
}

QCoro::Task<void> OrdersRepositoryImpl::refreshCachedOrder(
    std::optional<WipeGuard> guard, const char *operation, Order order)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return;
    try {
        // A failure here is only logged: the server already has the change, and an exception would
        // make the finished call look failed to onlineElseQueued.
        co_await m_local->cacheOrder(*guard, order.id, order.toJson());
    } catch (...) {
        warn(QStringLiteral("%1 cache refresh failed after remote success: orderId=%2, error=%3")
                 .arg(QLatin1String(operation), order.id, reasonOf(std::current_exception())));
    }
}

QCoro::Task<void> OrdersRepositoryImpl::invalidateCachedOrder(
    std::optional<WipeGuard> guard, const char *operation, QString orderId)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return;
    try {
        // Logged and not thrown on, for the same reason as in refreshCachedOrder: the line has
        // already been changed on the server. If the removal fails, the old copy stays in the
        // cache.
        co_await m_local->removeCachedOrder(*guard, orderId);
    } catch (...) {
        warn(QStringLiteral("%1 cache invalidation failed: orderId=%2, error=%3")
                 .arg(QLatin1String(operation), orderId, reasonOf(std::current_exception())));
    }
}

} // namespace lapidor
