/*
 * Turns session changes into page reactions by comparing the previous state with the next, so only
 * a transition acts and a repeated state does nothing.
 */
#include "features/auth/presentation/session_listener.h"

#include "core/auth/auth_providers.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/snack_bar.h"

#include <QPointer>
#include <QWidget>

namespace lapidor {

void followSessionOnSignInPage(QWidget *page, ProviderContainer &container, AppRouter &router)
{
    // The router may be gone when a later change arrives, so it is held weakly and tested before
    // use.
    QPointer<AppRouter> routerGuard(&router);
    std::shared_ptr<Clock> clock = container.read(clockProvider);
    observe(
        page, container, authProvider,
        [page, routerGuard, clock](const AuthState *previous, const AuthState &next) {
            // Pages held for this sign-in are the router's to show or drop.
            if (next.authenticated && (!previous || !previous->authenticated) && routerGuard
                && !routerGuard->holdsPages()) {
                // After the notification: pages are not built inside a provider's update.
                QMetaObject::invokeMethod(
                    page,
                    [routerGuard] {
                        // Tested again because the router can be destroyed while the call is
                        // queued; if the page is destroyed, Qt drops the call.
                        if (routerGuard)
                            routerGuard->go(AppRouter::signedInLocation);
                    },
                    Qt::QueuedConnection);
            }
            // With no previous state, an error counts as new.
            if (next.error && (!previous || previous->error != next.error) && !next.accessExpired) {
                SnackBar::show(page, *next.error, *clock);
            }
        },
        false);
}

} // namespace lapidor
