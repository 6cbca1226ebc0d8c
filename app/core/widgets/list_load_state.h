#pragma once

#include "core/state/async_value.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"

#include <QStackedWidget>

#include <exception>
#include <functional>
#include <optional>

namespace lapidor {

// Where a list page tells how its load goes: the stack with the list and its state pages
// (loading and failed may be one StateView; a loading page of another kind shows as it is), the
// banner above the list, the failure's title
// ("Список не загрузился") and, where a page words its retry button its own way ("Смены не
// загрузились · Повторить"), that wording; the failure page then shows no title of its own.
struct ListLoadView
{
    QStackedWidget *body = nullptr;
    QWidget *loading = nullptr;
    StateView *failed = nullptr;
    ReloadFailureBanner *banner = nullptr;
    QString failure;
    QString retryLabel = {};
    // Where a page tells its first failure its own way ("Лента не загрузилась: …") on `failed`.
    std::function<void(const std::exception_ptr &)> firstFailure = {};
};

// A list's first load, or its failure, shows on the state page; a reload keeps the list on
// screen, and so does a failed reload: the rows are left as they are (not made anew) and the
// banner above them tells why and offers a retry; it stays while the retry runs and goes once
// a list comes. A first failure shows the fixed text, and why when the server could not be
// reached (StateView::showLoadFailure). Answers whether a list came to be shown: only then does
// the caller take it and make its rows. shown: a list is on screen.
bool listLoadReady(
    const ListLoadView &view, bool loading, const std::exception_ptr &failure, bool shown);

// The same for a provider's value; `loaded` holds the list on screen.
template <typename T>
bool listValueReady(
    const ListLoadView &view, const AsyncValue<T> &value, const std::optional<T> &loaded)
{
    return listLoadReady(view, value.isLoading(),
        !value.isLoading() && value.hasError() ? value.error() : std::exception_ptr(),
        loaded.has_value());
}

template <typename T>
bool listValueReady(const AsyncValue<T> &value, std::optional<T> &loaded, StateView *state,
    QStackedWidget *body, const QString &failure, ReloadFailureBanner *banner)
{
    return listValueReady(ListLoadView { body, state, state, banner, failure }, value, loaded);
}

} // namespace lapidor
