#pragma once

#include "core/state/async_value.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"

#include <QStackedWidget>

#include <optional>

namespace lapidor {

// A list's first load, or its failure, shows on the state page; a reload keeps the list on
// screen. A failure shows only the fixed text; the reason goes to the log. Answers whether the
// value is there to show (the caller then takes it into `loaded`).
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
        userErrorText(value.error());
        state->showError(failure);
        body->setCurrentWidget(state);
        return false;
    }
    return true;
}

} // namespace lapidor
