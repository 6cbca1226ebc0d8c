#pragma once

class QString;

namespace lapidor {

class ProviderContainer;
class ScreenRegistry;

// Features plug in at the application level (app/composition/): core calls these hooks and
// never includes a feature itself.

// Registers every screen the application has with its route.
void registerAppScreens(ScreenRegistry &registry);

// A navigation section was chosen, also when it is already shown: its feature may reset the
// state that keeps its place (the catalogue returns to its top).
void sectionChosen(ProviderContainer &container, const QString &route);

} // namespace lapidor
