#pragma once

namespace lapidor {

class ScreenRegistry;

// Registers every screen the application has with its route, and the section hooks.
void registerAppScreens(ScreenRegistry &registry);

} // namespace lapidor
