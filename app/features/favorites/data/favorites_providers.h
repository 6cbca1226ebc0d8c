#pragma once

// TEMPORARY stand-in until the favourites data lands on this branch.

#include "core/state/providers.h"

#include <QString>

namespace lapidor {

extern const ProviderFamily<FutureProvider<bool>, QString> isFavoriteProvider;

} // namespace lapidor
