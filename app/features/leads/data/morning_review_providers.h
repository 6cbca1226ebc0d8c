#pragma once

#include "core/state/providers.h"
#include "features/leads/data/morning_review_stores.h"
#include "features/leads/domain/review_debt.h"

#include <memory>
#include <optional>

namespace lapidor {

// The marks store while a user is signed in, none otherwise.
extern const Provider<std::shared_ptr<MorningReviewStore>> morningReviewStoreProvider;

// The snapshots store while a user is signed in, none otherwise.
extern const Provider<std::shared_ptr<MorningReviewDebtStore>> morningReviewDebtStoreProvider;

// The marks of a day ("YYYY-MM-DD"); empty without a store; none (unknown) when they cannot be
// read. Disposed when unwatched; a resolution invalidates it.
extern const ProviderFamily<FutureProvider<std::optional<ReviewMarks>>, QString>
    morningReviewProvider;

// The review debt of today ("YYYY-MM-DD"); the empty debt without a store; none (unknown) when
// anything fails, an unreadable day included. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<std::optional<ReviewDebt>>, QString>
    morningReviewDebtProvider;

} // namespace lapidor
