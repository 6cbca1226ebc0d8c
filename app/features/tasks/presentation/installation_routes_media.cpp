#include "features/tasks/presentation/installation_routes_screen.h"
#include "features/tasks/presentation/route_stop_card.h"

#include <QToolButton>

namespace lapidor {

// The photo and voice-note flows of a stop come in here. Until they do, the card does not
// offer buttons that would do nothing.
void InstallationRoutesScreen::connectMediaActions(RouteStopCard *card)
{
    card->photoButton()->hide();
    card->voiceButton()->hide();
}

} // namespace lapidor
