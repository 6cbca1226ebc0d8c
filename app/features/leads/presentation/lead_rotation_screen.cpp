#include "features/leads/presentation/lead_rotation_screen.h"

namespace lapidor {

LeadRotationScreen::LeadRotationScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("lead-rotation-screen"));
}

LeadRotationScreen::~LeadRotationScreen() = default;

} // namespace lapidor
