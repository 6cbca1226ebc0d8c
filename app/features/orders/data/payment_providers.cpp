/*
 * Loads a page of payments and their totals per currency, from the server when online or when
 * there is no cache, otherwise from the cache. The filters notifier is the shared state: the list
 * depends on all of it, the summary only on status and method, so turning a page leaves the
 * summary's inputs as they were. Payments read from the server are written to the cache, which the
 * offline roads read later. Sums are added up as whole kopecks and become doubles again only when
 * the totals are built.
 */
#include "features/orders/data/payment_providers.h"

#include "core/async/shared_future.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/orders/data/finance_backend_datasource.h"
#include "features/orders/data/payments_local_datasource.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace lapidor {

Q_LOGGING_CATEGORY(lcPaymentsProviders, "lapidor.payments.providers", QtWarningMsg)

namespace {

// The order matters: buildPaymentsTotals lists these currencies first, in this sequence.
const QStringList knownCurrencies { QStringLiteral("BYN"), QStringLiteral("RUB"),
    QStringLiteral("USD"), QStringLiteral("EUR") };
// BYN is left out because fetchServerSummary derives it as the remainder after these.
const QStringList foreignCurrencies { QStringLiteral("RUB"), QStringLiteral("USD"),
    QStringLiteral("EUR") };
const QString completedStatus = QStringLiteral("COMPLETED");
const QString pendingStatus = QStringLiteral("PENDING");

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Text for log lines only: a missing id reads "null", a string is used as it is, and another type
// is dumped as JSON, so 42 reads "42".
QString idText(const Json &item)
{
    const auto id = item.find("id");
    if (id == item.end())
        return QStringLiteral("null");
    return id->is_string() ? asString(*id) : jsonDumpString(*id);
}

// Catches the failure of its own write, so one payment that cannot be cached neither fails the
// page nor stops the other writes.
QCoro::Task<void> cacheLogged(
    std::shared_ptr<PaymentsLocalDatasource> local, Payment payment, WipeGuard guard)
{
    try {
        co_await local->cachePayment(payment.id, payment.toJson(), guard);
    } catch (const std::exception &error) {
        qCCritical(lcPaymentsProviders).noquote()
            << QStringLiteral("paymentsListProvider: failed to cache payment id=") + payment.id
                + QStringLiteral(": ") + errorText(error);
    }
}

// The tasks below hold the datasources, never the Ref: a build may be replaced while they wait.

QCoro::Task<PaymentListResponse> fetchServerPage(std::shared_ptr<FinanceRemoteDatasource> remote,
    std::shared_ptr<PaymentsLocalDatasource> local, FinanceFilters filters)
{
    // Taken before the request, so the guard given to the cache writes dates from before the wait
    // for the server. It is set exactly when local is, which is what makes the later *guard valid.
    std::optional<WipeGuard> guard;
    if (local)
        guard = local->wipeGuard();
    const Json answer = co_await remote->listPayments(
        FinanceFilters::pageSize, std::nullopt, filters.status, filters.method, filters.page);

    QList<Payment> payments;
    // An answer without an "items" array gives an empty page, not an error.
    if (const auto items = answer.find("items"); items != answer.end() && items->is_array()) {
        for (const Json &item : *items) {
            if (!item.is_object())
                continue;
            // Parsed one by one, so a malformed payment costs only itself and the rest of the page
            // is still shown.
            try {
                payments.append(Payment::fromJson(item));
            } catch (const std::exception &error) {
                qCWarning(lcPaymentsProviders).noquote()
                    << QStringLiteral("paymentsListProvider: skipped malformed payment id=")
                        + idText(item) + QStringLiteral(": ") + errorText(error);
            }
        }
    }
    if (local) {
        // All the writes are created before the first is awaited, so they can overlap. The page is
        // returned only after every one has finished.
        std::vector<SharedFuture<void>> writes;
        for (const Payment &payment : std::as_const(payments))
            writes.push_back(SharedFuture<void>::fromTask(cacheLogged(local, payment, *guard)));
        for (const SharedFuture<void> &write : writes)
            co_await write;
    }
    PaymentListResponse response;
    response.page = jsonOptInt(answer, "page").value_or(1);
    response.pageSize = jsonOptInt(answer, "pageSize").value_or(FinanceFilters::pageSize);
    // The fallback counts the parsed payments, so it must be read before the list is moved into
    // the response below. A total sent by the server is kept even when malformed items were
    // skipped.
    response.total = jsonOptInt(answer, "total").value_or(payments.size());
    response.pages = jsonOptInt(answer, "pages").value_or(1);
    response.items = std::move(payments);
    co_return response;
}

QCoro::Task<PaymentListResponse> fetchCachedPage(
    std::shared_ptr<PaymentsLocalDatasource> local, FinanceFilters filters)
{
    QList<Payment> payments
        = co_await local->getCachedPayments(std::nullopt, filters.status, filters.method);
    const qint64 count = payments.size();
    const qint64 size = FinanceFilters::pageSize;
    // Rounds up. With a page size of 20, 45 payments give (45 + 19) / 20 = 3 pages; a request for
    // page 9 is clamped to 3 and takes the items from 40 up to 45. An empty cache still counts as
    // one page, because std::clamp needs its upper bound to be no less than 1.
    const qint64 pages = count == 0 ? 1 : (count + size - 1) / size;
    const qint64 page = std::clamp<qint64>(filters.page, 1, pages);
    const qint64 from = (page - 1) * size;
    const qint64 to = std::min(page * size, count);
    PaymentListResponse response;
    response.items = payments.mid(from, to - from);
    response.page = page;
    response.pageSize = size;
    response.total = count;
    response.pages = pages;
    co_return response;
}

// Kopecks of a server sum when it is a finite amount above 0, else 0.
qint64 positiveKopecks(double sum)
{
    // NaN would pass the "sum <= 0" test, since comparisons with it are false, so finiteness is
    // checked separately.
    if (!std::isfinite(sum) || sum <= 0)
        return 0;
    return std::max<qint64>(paymentKopecks(sum).value_or(0), 0);
}

QCoro::Task<PaymentsSummary> fetchServerSummary(std::shared_ptr<FinanceRemoteDatasource> remote,
    std::optional<QString> status, std::optional<QString> method)
{
    // Only completed payments are summed here, so a filter for another status gives an empty
    // summary without asking the server.
    if (status && *status != completedStatus)
        co_return PaymentsSummary {};
    // The sum without a currency is over every currency; BYN gets what the others leave.
    const auto overall = SharedFuture<double>::fromTask(
        remote->sumPayments(std::nullopt, completedStatus, method, std::nullopt));
    // The requests are all created before the first await, so they can run side by side.
    std::vector<SharedFuture<double>> foreign;
    for (const QString &currency : foreignCurrencies) {
        foreign.push_back(SharedFuture<double>::fromTask(
            remote->sumPayments(std::nullopt, completedStatus, method, currency)));
    }
    const double overallSum = co_await overall;
    QMap<QString, qint64> completed;
    qint64 foreignTotal = 0;
    for (qsizetype i = 0; i < foreignCurrencies.size(); ++i) {
        const qint64 kopecks = positiveKopecks(co_await foreign[size_t(i)]);
        if (kopecks > 0) {
            completed.insert(foreignCurrencies[i], kopecks);
            foreignTotal += kopecks;
        }
    }
    // With an overall sum of 150.00, RUB 30.00 and USD 20.00, this is 15000 - 5000 = 10000
    // kopecks, or 100.00 BYN. A remainder of zero or less adds no BYN entry.
    const qint64 byn = positiveKopecks(overallSum) - foreignTotal;
    if (byn > 0)
        completed.insert(QStringLiteral("BYN"), byn);
    PaymentsSummary summary;
    summary.totals = buildPaymentsTotals(completed, {});
    co_return summary;
}

QCoro::Task<PaymentsSummary> fetchCachedSummary(std::shared_ptr<PaymentsLocalDatasource> local,
    std::optional<QString> status, std::optional<QString> method)
{
    QList<Payment> payments = co_await local->getCachedPayments(std::nullopt, status, method);
    // Caps the sample before adding up, so the totals cover at most this many cached payments.
    if (payments.size() > PaymentsSummary::defaultSampleLimit)
        payments.resize(PaymentsSummary::defaultSampleLimit);
    QMap<QString, qint64> completed;
    QMap<QString, qint64> pending;
    for (const Payment &payment : std::as_const(payments)) {
        const std::optional<qint64> kopecks = paymentKopecks(payment.amount);
        // An amount that does not fit into kopecks is left out of the sums but still counts in
        // sampleSize, as do payments that are neither completed nor pending.
        if (!kopecks)
            continue;
        const QString currency = normalizePaymentCurrency(payment.currency);
        if (payment.status == completedStatus)
            completed[currency] += *kopecks;
        else if (payment.status == pendingStatus)
            pending[currency] += *kopecks;
    }
    PaymentsSummary summary;
    summary.totals = buildPaymentsTotals(completed, pending);
    // Set even when the limit was not reached: the cache holds only the payments that were stored
    // in it.
    summary.isPartial = true;
    summary.sampleSize = int(payments.size());
    co_return summary;
}

} // namespace

// The filters come as functions because there are three cases to tell apart: no function keeps the
// current value, a function returning nullopt clears it, and one returning a string sets it. A
// plain optional could not separate "keep" from "clear".
FinanceFilters FinanceFilters::copyWith(std::optional<int> newPage,
    std::function<std::optional<QString>()> statusOrNull,
    std::function<std::optional<QString>()> methodOrNull) const
{
    FinanceFilters next = *this;
    if (newPage)
        next.page = *newPage;
    if (statusOrNull)
        next.status = statusOrNull();
    if (methodOrNull)
        next.method = methodOrNull();
    return next;
}

// has_value is hashed next to the value, so an unset filter and one set to an empty string do not
// feed the same input into the hash.
size_t qHash(const FinanceFilters &filters, size_t seed)
{
    return qHashMulti(seed, filters.status.value_or(QString()), filters.status.has_value(),
        filters.method.value_or(QString()), filters.method.has_value(), filters.page,
        FinanceFilters::pageSize);
}

// Goes back to page 1, since the current page may not exist under the new filter. Capturing by
// reference is fine because copyWith calls the function before it returns.
void FinanceFiltersNotifier::setStatus(std::optional<QString> status)
{
    setState(state().copyWith(1, [&status] { return status; }));
}

void FinanceFiltersNotifier::setMethod(std::optional<QString> method)
{
    setState(state().copyWith(1, {}, [&method] { return method; }));
}

void FinanceFiltersNotifier::setPage(int page)
{
    const int next = std::max(page, 1);
    // Asking for the page already shown sets no state. Page 0 counts as 1, so it changes nothing
    // on the first page.
    if (next != state().page)
        setState(state().copyWith(next));
}

QList<std::pair<QString, PaymentsCurrencyTotals>> PaymentsSummary::byCurrency() const
{
    // Gives callers at least one row: without totals it is BYN with zero sums.
    if (totals.isEmpty())
        return { { QStringLiteral("BYN"), PaymentsCurrencyTotals {} } };
    return totals;
}

std::optional<qint64> paymentKopecks(double amount)
{
    // Rounding matters because 19.99 * 100.0 comes out just below 1999 as a double, and a plain
    // cast would cut it to 1998. The range is checked on the product, which can become infinite
    // for a huge amount; casting a value out of range would be undefined behaviour.
    const double kopecks = std::round(amount * 100.0);
    // 2^63 itself is not representable as qint64; anything from there on has no kopecks.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(kopecks) || kopecks >= limit || kopecks < -limit)
        return std::nullopt;
    return qint64(kopecks);
}

QList<std::pair<QString, PaymentsCurrencyTotals>> buildPaymentsTotals(
    const QMap<QString, qint64> &completedKopecks, const QMap<QString, qint64> &pendingKopecks)
{
    // Known currencies come first in their fixed order, then the others sorted by code. Completed
    // USD, BYN and PLN with pending PLN and AED give BYN, USD, AED, PLN; the contains check keeps
    // PLN from appearing twice.
    QStringList codes;
    for (const QString &code : knownCurrencies) {
        if (completedKopecks.contains(code) || pendingKopecks.contains(code))
            codes.append(code);
    }
    QStringList others;
    for (const auto *map : { &completedKopecks, &pendingKopecks }) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (!knownCurrencies.contains(it.key()) && !others.contains(it.key()))
                others.append(it.key());
        }
    }
    std::sort(others.begin(), others.end());
    codes += others;

    QList<std::pair<QString, PaymentsCurrencyTotals>> totals;
    for (const QString &code : std::as_const(codes)) {
        const qint64 completed = completedKopecks.value(code, 0);
        const qint64 pending = pendingKopecks.value(code, 0);
        // A currency whose sums are both zero gets no row, so the result can be empty even when
        // the maps are not.
        if (completed == 0 && pending == 0)
            continue;
        totals.append({ code,
            PaymentsCurrencyTotals { double(completed) / 100.0, double(pending) / 100.0 } });
    }
    return totals;
}

const Provider<std::shared_ptr<FinanceBackendDatasource>> financeBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<FinanceBackendDatasource>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "financeBackendDatasourceProvider"
};

// Gives out the same backend object under its interface type, which is what the list and the
// summary depend on.
const Provider<std::shared_ptr<FinanceRemoteDatasource>> financeDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<FinanceRemoteDatasource> {
        return ref.watch(financeBackendDatasourceProvider);
    },
    "financeDatasourceProvider"
};

const Provider<std::shared_ptr<PaymentsLocalDatasource>> paymentsLocalDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<PaymentsLocalDatasource>(ref.watch(appDatabaseProvider));
    },
    "paymentsLocalDatasourceProvider"
};

const NotifierProvider<FinanceFiltersNotifier> financeFiltersProvider {
    [] { return std::make_shared<FinanceFiltersNotifier>(); }, "financeFiltersProvider"
};

// A plain function, not a coroutine: everything is read from ref before the task is created. The
// choice between server and cache is made here once per build, and a failed server call is not
// answered from the cache.
const FutureProvider<PaymentListResponse> paymentsListProvider {
    [](Ref &ref) {
        auto remote = ref.watch(financeDatasourceProvider);
        auto local = ref.watch(paymentsLocalDatasourceProvider);
        const FinanceFilters filters = ref.watch(financeFiltersProvider);
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        if (online || !local)
            return fetchServerPage(std::move(remote), std::move(local), filters);
        return fetchCachedPage(std::move(local), filters);
    },
    autoDisposeTag, "paymentsListProvider"
};

const FutureProvider<PaymentsSummary> paymentsSummaryProvider {
    [](Ref &ref) {
        auto remote = ref.watch(financeDatasourceProvider);
        auto local = ref.watch(paymentsLocalDatasourceProvider);
        // Selects the two filters the sums depend on and leaves out the page, which has no effect
        // on them.
        const auto [status, method]
            = ref.watch(financeFiltersProvider.select([](const FinanceFilters &filters) {
                  return std::pair(filters.status, filters.method);
              }));
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        if (online || !local)
            return fetchServerSummary(std::move(remote), status, method);
        return fetchCachedSummary(std::move(local), status, method);
    },
    autoDisposeTag, "paymentsSummaryProvider"
};

} // namespace lapidor
