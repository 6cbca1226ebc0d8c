#pragma once

namespace lapidor {

class ScreenRegistry;

// Registers every screen the application has with its route.
void registerAppScreens(ScreenRegistry &registry);

} // namespace lapidor
