#pragma once

#include "core/async/clock.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

// The flow of a settings entry kept on the server: load it afresh (a colleague may have changed
// it), edit it in a dialog that saves it, and tell the outcome in a notice on the entry's window.
// `dialog(tile, loaded, save)` runs save on its confirming action and, while that fails, stays
// open with what was typed and the reason; it answers the saved settings or none when
// cancelled. `saved(edited)` gives the notice after a save. A failed load shows
// `failurePrefix` and the error.
template <typename Settings, typename Store, typename Dialog, typename Saved>
QCoro::Task<void> editStoredSettings(QWidget *tile, std::shared_ptr<Store> store,
    std::shared_ptr<Clock> clock, Dialog dialog, Saved saved, QString failurePrefix)
{
    if (!store || !clock)
        co_return;
    QPointer<QWidget> self(tile);
    QPointer<QWidget> host = tile->window();
    QString notice;
    try {
        const Settings loaded = co_await store->load();
        if (!self)
            co_return;
        const std::optional<Settings> edited = co_await dialog(tile, loaded,
            [store](Settings settings) -> QCoro::Task<void> { return store->save(std::move(settings)); });
        if (!edited)
            co_return;
        notice = saved(*edited);
    } catch (...) {
        notice = failurePrefix + userErrorText(std::current_exception());
    }
    if (host)
        SnackBar::show(host, notice, *clock);
}

} // namespace lapidor
