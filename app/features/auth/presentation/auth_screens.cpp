/*
 * Binds two route names to factories that build a new screen on each call from the page context.
 * Registration also receives the invite code carried in the route's arguments, which sign-in does
 * not use.
 */
#include "features/auth/presentation/auth_screens.h"

#include "core/router/screen_registry.h"
#include "features/auth/presentation/invite_registration_screen.h"
#include "features/auth/presentation/login_screen.h"

namespace lapidor {

void registerAuthScreens(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("login"), [](const PageContext &context) {
        return new LoginScreen(context.container, context.router);
    });
    registry.registerScreen(QStringLiteral("register"), [](const PageContext &context) {
        return new InviteRegistrationScreen(
            context.container, context.router, context.match.arguments.inviteCode);
    });
}

} // namespace lapidor
