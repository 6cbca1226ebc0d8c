#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "features/services/domain/calculator_state.h"

#include <QList>

#include <optional>

namespace lapidor {

// A calculation older than this is cleared when the calculator opens.
inline constexpr qint64 calculatorStaleAfterSeconds = 15 * 60;

// Holds the calculation and the time of the user's last change of it (on the clock).
class CalculatorNotifier : public Notifier<CalculatorState>
{
public:
    CalculatorState build(Ref &ref) override;

    // The user's changes; each sets the last-change time.
    void selectProduct(const CatalogItem &item);
    void clearProduct();
    // Removes every entry of the service when it is chosen, else appends it with quantity 1.
    void toggleService(const CatalogService &service);
    // The normalised quantity for every entry of the service; an unknown id changes nothing.
    void setServiceQuantity(const QString &serviceId, double quantity);

    // Reconciliation with fresh catalogue data; the last-change time stays.
    void syncWithProduct(const CatalogItem &fresh);
    void syncWithServices(const QList<CatalogService> &fresh);

    // Resets a calculation with content whose last change is not from the last 15 minutes
    // (or lies ahead of the clock); true when it did.
    bool clearIfStale();
    void reset();

    std::optional<DateTime> lastChange() const { return m_lastChange; }

private:
    void touch();

    std::optional<DateTime> m_lastChange;
};

// Lives as long as the container; the session's tenant reset discards it.
extern const NotifierProvider<CalculatorNotifier> calculatorProvider;

// The active services, in the repository's order; disposed when no screen watches it.
extern const FutureProvider<QList<CatalogService>> calculatorServicesProvider;

} // namespace lapidor
