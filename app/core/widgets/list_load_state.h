#pragma once

#include "core/state/async_value.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"

#include <QStackedWidget>

#include <optional>

namespace lapidor {

// A list's first load, or its failure, shows on the state page; a reload keeps the list on
// screen, and so does a failed reload: the banner above it tells why and offers a retry. A
// first failure shows the fixed text, and why when the server could not be reached
// (StateView::showLoadFailure). Answers whether the value is there to show (the caller then
// takes it into `loaded`).
template <typename T>
bool listValueReady(const AsyncValue<T> &value, std::optional<T> &loaded, StateView *state,
    QStackedWidget *body, const QString &failure, ReloadFailureBanner *banner)
{
    if (value.isLoading()) {
        if (!loaded) {
            state->showLoading(QString());
            body->setCurrentWidget(state);
        }
        return false;
    }
    if (value.hasError()) {
        if (loaded) {
            banner->showFailure(failure, value.error());
            return false;
        }
        banner->hide();
        state->showLoadFailure(failure, value.error());
        body->setCurrentWidget(state);
        return false;
    }
    banner->hide();
    return true;
}

} // namespace lapidor
