#pragma once

#include "core/async/clock.h"
#include "features/leads/data/morning_review_stores.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace lapidor {

// Called once a resolution that outran its time limit has ended: with its failure, or with
// none when the server took the mark after all.
using LateResolution = std::function<void(std::exception_ptr failure)>;

// Resolves the mark, waiting for it at most limit on the clock. True when the server took it
// in time; a failure within the limit is rethrown. False when the time ran out first: the
// request is not cancelled, and settled learns how it ended, so that a late failure is not
// taken for a saved mark. The request belongs to the task owner current at the call.
QCoro::Task<bool> resolveReviewMarkWithin(std::shared_ptr<MorningReviewStore> store,
    ReviewMark mark, std::shared_ptr<Clock> clock, Milliseconds limit, LateResolution settled);

} // namespace lapidor
