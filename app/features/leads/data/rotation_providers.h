#pragma once

#include "core/state/providers.h"
#include "features/leads/data/lead_rotation_store.h"

#include <memory>

namespace lapidor {

// The rotation store while a user is signed in; none otherwise.
extern const Provider<std::shared_ptr<LeadRotationStore>> leadRotationStoreProvider;

// The members; empty without a store. Disposed when unwatched.
extern const FutureProvider<QList<RotationMember>> leadRotationProvider;

} // namespace lapidor
