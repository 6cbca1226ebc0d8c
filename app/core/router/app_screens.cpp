#include "core/router/app_screens.h"

#include "core/router/screen_registry.h"

namespace lapidor {

void registerAppScreens(ScreenRegistry &registry)
{
    // One line per screen as features land, e.g.
    //   registry.registerScreen(QStringLiteral("home"), [](const PageContext &c) { ... });
    Q_UNUSED(registry);
}

} // namespace lapidor
