#pragma once

namespace lapidor {

class ScreenRegistry;

// The sign-in pages by route name: "login" and "register".
void registerAuthScreens(ScreenRegistry &registry);

} // namespace lapidor
