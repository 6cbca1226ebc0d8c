#pragma once

#include "core/state/async_value.h"
#include "core/widgets/state_view.h"

#include <QStackedWidget>

#include <optional>

namespace lapidor {

// A list's first load, or its failure, shows on the state page; a reload keeps the list on
// screen. A failure shows the fixed text, and why when the server could not be reached
// (StateView::showLoadFailure). Answers whether the value is there to show (the caller then
// takes it into `loaded`).
template <typename T>
bool listValueReady(const AsyncValue<T> &value, std::optional<T> &loaded, StateView *state,
    QStackedWidget *body, const QString &failure)
{
    if (value.isLoading()) {
        if (!loaded) {
            state->showLoading(QString());
            body->setCurrentWidget(state);
        }
        return false;
    }
    if (value.hasError()) {
        loaded.reset();
        state->showLoadFailure(failure, value.error());
        body->setCurrentWidget(state);
        return false;
    }
    return true;
}

} // namespace lapidor
