#pragma once

#include <functional>

namespace lapidor {

class PendingSyncChip;
class ProviderContainer;

// Keeps chip on the offline queue and the server's reachability for as long as it lives: it
// shows while changes wait (unless offlineOnly) and while the server cannot be reached, and
// says so then; a click starts a full synchronisation. placed runs after each change, so the
// owner can place the chip again.
void followSyncState(PendingSyncChip *chip, ProviderContainer &container, bool offlineOnly,
    std::function<void()> placed);

} // namespace lapidor
