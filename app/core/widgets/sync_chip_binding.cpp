#include "core/widgets/sync_chip_binding.h"

#include "core/async/detached.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/state/consumer.h"
#include "core/widgets/pending_sync_chip.h"

#include <QPointer>

#include <memory>

namespace lapidor {

namespace {

// Runs the chip's synchronisation; whatever goes wrong is the sync's own business.
QCoro::Task<void> runChipSync(std::shared_ptr<SyncService> service)
{
    try {
        co_await service->fullSync();
    } catch (...) { }
}

struct ChipState
{
    int count = 0;
    bool offline = false;
};

} // namespace

void followSyncState(PendingSyncChip *chip, ProviderContainer &container, bool offlineOnly,
    std::function<void()> placed)
{
    auto state = std::make_shared<ChipState>();
    const QPointer<PendingSyncChip> guard(chip);
    auto apply = [guard, state, offlineOnly, placed] {
        if (!guard)
            return;
        guard->setCount(state->count);
        guard->setOffline(state->offline);
        guard->setVisible(state->offline || (!offlineOnly && state->count >= 1));
        if (placed)
            placed();
    };
    observe(chip, container, pendingSyncCountProvider, [state, apply](const AsyncValue<int> &count) {
        // Loading or failed: nothing known to wait.
        const int *value = count.hasError() ? nullptr : count.valueOrNull();
        state->count = value ? *value : 0;
        apply();
    });
    // The last answer stays while a new one is worked out; a failed check is no news of
    // the server being away.
    observe(chip, container, isOnlineProvider, [state, apply](const AsyncValue<bool> &online) {
        const bool *value = online.hasError() ? nullptr : online.valueOrNull();
        state->offline = value && !*value;
        apply();
    });
    ProviderContainer *owner = &container;
    QObject::connect(chip, &QAbstractButton::clicked, chip, [owner] {
        std::shared_ptr<SyncService> service;
        try {
            service = owner->read(syncServiceProvider);
        } catch (...) {
            return;
        }
        if (service)
            launchDetached(runChipSync(std::move(service)), QStringLiteral("pending chip sync"));
    });
}

} // namespace lapidor
