/*
 * Keeps the current calculation and supplies the services it can be built from. Edits derive a new
 * state from the published one and hand it to setState(). The user's edits also record the time
 * through touch(), while the sync methods do not, so a refresh of catalogue data cannot prolong an
 * old calculation. clearIfStale() later weighs that time against the same clock.
 */
#include "features/services/presentation/calculator_providers.h"

#include "features/services/data/service_providers.h"
#include "features/services/domain/service_quantity.h"

#include <QHash>

namespace lapidor {

CalculatorState CalculatorNotifier::build(Ref &)
{
    // A rebuilt state starts empty, so the time of the earlier calculation must not stay with it.
    m_lastChange.reset();
    return {};
}

void CalculatorNotifier::touch()
{
    m_lastChange = ref().read(clockProvider)->now();
}

void CalculatorNotifier::selectProduct(const CatalogItem &item)
{
    setState(state().copyWith([item] { return std::optional<CatalogItem>(item); }));
    touch();
}

void CalculatorNotifier::clearProduct()
{
    // The product is passed as a function so that clearing it, by returning an empty optional,
    // differs from leaving it alone, the {} used for service changes.
    setState(state().copyWith([] { return std::optional<CatalogItem>(); }));
    touch();
}

void CalculatorNotifier::toggleService(const CatalogService &service)
{
    // The list is copied, edited and handed back; the published state is not changed in place.
    QList<SelectedService> services = state().selectedServices;
    if (state().isServiceSelected(service.id))
        services.removeIf(
            [&](const SelectedService &entry) { return entry.service.id == service.id; });
    else
        services.append(SelectedService { service, 1 });
    setState(state().copyWith({}, std::move(services)));
    touch();
}

void CalculatorNotifier::setServiceQuantity(const QString &serviceId, double quantity)
{
    const double normalised = normalizeServiceQuantity(quantity);
    QList<SelectedService> services = state().selectedServices;
    for (SelectedService &entry : services) {
        if (entry.service.id == serviceId)
            entry.quantity = normalised;
    }
    setState(state().copyWith({}, std::move(services)));
    // The time is recorded even when no entry had this id.
    touch();
}

void CalculatorNotifier::syncWithProduct(const CatalogItem &fresh)
{
    const CalculatorState &current = state();
    // Presence is tested first, as the other two conditions dereference the product. An equal
    // product is skipped so that watchers are not notified for nothing.
    if (!current.selectedProduct || current.selectedProduct->id != fresh.id
        || *current.selectedProduct == fresh)
        return;
    setState(current.copyWith([fresh] { return std::optional<CatalogItem>(fresh); }));
}

void CalculatorNotifier::syncWithServices(const QList<CatalogService> &fresh)
{
    const CalculatorState &current = state();
    if (current.selectedServices.isEmpty() || fresh.isEmpty())
        return;
    // The pointers refer to elements of fresh and are valid only during this call.
    QHash<QString, const CatalogService *> byId;
    for (const CatalogService &service : fresh)
        byId.insert(service.id, &service); // a later duplicate wins
    QList<SelectedService> services = current.selectedServices;
    bool replaced = false;
    for (SelectedService &entry : services) {
        const CatalogService *match = byId.value(entry.service.id);
        // A service gone from the list keeps its entry.
        if (!match || *match == entry.service)
            continue;
        // Replaced in place, so the entries keep their order.
        entry = entry.copyWith(std::nullopt, *match);
        replaced = true;
    }
    if (replaced)
        setState(current.copyWith({}, std::move(services)));
}

bool CalculatorNotifier::clearIfStale()
{
    if (!state().hasContent())
        return false;
    // Content without a recorded time counts as stale and is cleared.
    if (m_lastChange) {
        const qint64 elapsed
            = ref().read(clockProvider)->now().differenceMilliseconds(*m_lastChange);
        // The limit is 15 * 60 * 1000 = 900000 ms: 899999 keeps the calculation, 900000 clears it.
        // A negative span, after the clock was set back, clears it as well.
        if (elapsed >= 0 && elapsed < calculatorStaleAfterSeconds * 1000)
            return false;
    }
    reset();
    return true;
}

void CalculatorNotifier::reset()
{
    setState({});
    m_lastChange.reset();
}

namespace {

// Keeps the repository alive while its listing runs.
QCoro::Task<QList<CatalogService>> activeServices(std::shared_ptr<ServiceRepository> repository)
{
    co_return co_await repository->getServices({ .active = true });
}

} // namespace

const NotifierProvider<CalculatorNotifier> calculatorProvider {
    [] { return std::make_shared<CalculatorNotifier>(); }, "calculatorProvider"
};

// The repository is watched, not just read, so a replaced one runs the listing again.
const FutureProvider<QList<CatalogService>> calculatorServicesProvider {
    [](Ref &ref) { return activeServices(ref.watch(serviceRepositoryProvider)); }, autoDisposeTag,
    "calculatorServicesProvider"
};

} // namespace lapidor
