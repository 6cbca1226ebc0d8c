#pragma once

#include "core/state/providers.h"
#include "features/orders/data/finance_remote_datasource.h"
#include "features/orders/domain/payment.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lapidor {

class FinanceBackendDatasource;
class PaymentsLocalDatasource;

// The payments screen's filters; none means all.
struct FinanceFilters
{
    static constexpr int pageSize = 50;

    std::optional<QString> status;
    std::optional<QString> method;
    int page = 1;

    // Functions give the new status or method, so that a filter can go back to none; an
    // argument not given keeps the old value.
    FinanceFilters copyWith(std::optional<int> newPage = {},
        std::function<std::optional<QString>()> statusOrNull = {},
        std::function<std::optional<QString>()> methodOrNull = {}) const;

    friend bool operator==(const FinanceFilters &, const FinanceFilters &) = default;
};

size_t qHash(const FinanceFilters &filters, size_t seed = 0);

class FinanceFiltersNotifier : public Notifier<FinanceFilters>
{
public:
    FinanceFilters build(Ref &) override { return {}; }
    // A new status or method starts again on page 1.
    void setStatus(std::optional<QString> status);
    void setMethod(std::optional<QString> method);
    // Below 1 counts as 1; the current page changes nothing.
    void setPage(int page);
};

// The totals of one currency, in currency units.
struct PaymentsCurrencyTotals
{
    double completed = 0.0;
    double pending = 0.0;

    bool isEmpty() const { return completed == 0.0 && pending == 0.0; }
    friend bool operator==(const PaymentsCurrencyTotals &, const PaymentsCurrencyTotals &)
        = default;
};

struct PaymentsSummary
{
    static constexpr int defaultSampleLimit = 100;

    // In display order: BYN, RUB, USD, EUR, then the other codes in ascending order.
    QList<std::pair<QString, PaymentsCurrencyTotals>> totals;
    // Counted from the cache (offline): every amount is approximate.
    bool isPartial = false;
    int sampleSize = 0;
    int sampleLimit = defaultSampleLimit;

    // The totals, or BYN with nothing when there are none.
    QList<std::pair<QString, PaymentsCurrencyTotals>> byCurrency() const;

    friend bool operator==(const PaymentsSummary &, const PaymentsSummary &) = default;
};

// An amount in whole kopecks, halves away from zero; none for an amount that has no such
// value (not finite, or too large to count).
std::optional<qint64> paymentKopecks(double amount);

// The totals of the summary from kopecks by currency, in display order; a currency with
// nothing completed and nothing pending is left out.
QList<std::pair<QString, PaymentsCurrencyTotals>> buildPaymentsTotals(
    const QMap<QString, qint64> &completedKopecks, const QMap<QString, qint64> &pendingKopecks);

extern const Provider<std::shared_ptr<FinanceBackendDatasource>> financeBackendDatasourceProvider;
// The datasource in use: the backend one.
extern const Provider<std::shared_ptr<FinanceRemoteDatasource>> financeDatasourceProvider;
// May be null: the lists then always ask the server.
extern const Provider<std::shared_ptr<PaymentsLocalDatasource>> paymentsLocalDatasourceProvider;
// Back to its initial value at sign-out.
extern const NotifierProvider<FinanceFiltersNotifier> financeFiltersProvider;

// The current page of payments: from the server (cached on the way), or offline from the
// cache, 50 a page.
extern const FutureProvider<PaymentListResponse> paymentsListProvider;
// Completed totals by currency from the server's sums; offline the completed and pending
// totals of the newest cached payments, partial. Does not follow the page.
extern const FutureProvider<PaymentsSummary> paymentsSummaryProvider;

} // namespace lapidor
