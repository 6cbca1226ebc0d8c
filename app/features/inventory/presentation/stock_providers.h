#pragma once

#include "core/async/clock.h"
#include "core/state/providers.h"
#include "features/inventory/data/inventory_remote_datasource.h"
#include "features/inventory/domain/stock_item.h"

#include <QList>
#include <QLoggingCategory>

#include <chrono>
#include <memory>

namespace lapidor {

// The stock screen's developer log: warnings (skipped documents) and severe failures (loads).
Q_DECLARE_LOGGING_CATEGORY(lcInventoryScreen)

// The stock levels of the material list, in server order, and how many documents could not be
// read.
struct StockLoadResult
{
    QList<StockItem> items;
    int skipped = 0;

    friend bool operator==(const StockLoadResult &, const StockLoadResult &) = default;
};

// Lets one forced reload of the material list run at a time. A token is a positive number; 0
// means refused or none. A token held for more than 60 seconds no longer blocks a new one.
class RefreshGuard
{
public:
    static constexpr std::chrono::seconds staleAfter { 60 };

    explicit RefreshGuard(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    { }

    // A new token, or 0 while a fresh one is active.
    qint64 tryAcquire();
    // Ends the token when it is the active one; false otherwise (nothing changes).
    bool release(qint64 token);
    qint64 activeToken() const { return m_active; }

private:
    std::shared_ptr<Clock> m_clock;
    qint64 m_sequence = 0;
    qint64 m_active = 0;
    std::optional<DateTime> m_takenAt;
};

// The guard of every stock screen and tab of one container (one in the program).
extern const Provider<std::shared_ptr<RefreshGuard>> materialsRefreshGuardProvider;

// The material list from the server: one request serves both tabs and the material picker.
// Each load keeps it in memory for two minutes even when nobody watches it. It is loaded again
// for another organisation: the REST client outlives a sign-out.
inline constexpr std::chrono::seconds materialsKeepAlive { 120 };
extern const FutureProvider<MaterialsListResult> materialsPageProvider;

// The stock levels read from the material list; a document that cannot be read is skipped,
// counted and logged.
StockLoadResult readStockDocuments(const QList<Json> &documents);
extern const FutureProvider<StockLoadResult> stockProvider;

// The material documents, for the materials tab.
extern const FutureProvider<MaterialsListResult> materialsProvider;

// True when the session names no organisation.
extern const Provider<bool> tenantIdMissingProvider;

// Offline only when the latest known link report lists links and every one of them is none;
// while it loads, has failed or is empty the machine does not count as offline.
bool isConnectivityOffline(ProviderContainer &container);

// A material's "unitCost": missing or null 0, a number as it is, anything else read as a
// finite decimal with a point (a comma, "inf" or "nan" gives 0).
double materialUnitCost(const Json &document);

// Why a tab has nothing to show; muted texts are shown in grey.
struct EmptyExplanation
{
    QString text;
    bool muted = false;
};
// The stock tab's: a missing organisation first, then offline, then whether documents were
// skipped.
EmptyExplanation stockEmptyExplanation(bool tenantMissing, bool offline, int skipped);
// The materials tab's: a missing organisation first, then offline.
EmptyExplanation materialsEmptyExplanation(bool tenantMissing, bool offline);

} // namespace lapidor
