/*
 * Tests a load's state in a fixed order, loading, then failure, then list, and sets the stack and
 * the banner to match.
 */
#include "core/widgets/list_load_state.h"

namespace lapidor {

bool listLoadReady(
    const ListLoadView &view, bool loading, const std::exception_ptr &failure, bool shown)
{
    if (loading) {
        if (!shown) {
            view.banner->hide();
            if (auto *state = qobject_cast<StateView *>(view.loading))
                state->showLoading(QString());
            view.body->setCurrentWidget(view.loading);
        }
        return false;
    }
    // Reached only once loading is over, so a failure passed along with loading changes nothing.
    if (failure) {
        if (shown) {
            view.banner->showFailure(view.failure, failure);
            return false;
        }
        view.banner->hide();
        if (view.firstFailure)
            view.firstFailure(failure);
        else if (view.retryLabel.isEmpty())
            view.failed->showLoadFailure(view.failure, failure);
        else
            view.failed->showLoadFailure(QString(), failure, view.retryLabel);
        view.body->setCurrentWidget(view.failed);
        return false;
    }
    // The stack keeps its page here: bringing the list forward is left to the caller.
    view.banner->hide();
    return true;
}

} // namespace lapidor
