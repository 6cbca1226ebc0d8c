#include "features/leads/presentation/leads_screen.h"

namespace lapidor {

LeadsScreen::LeadsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("leads-screen"));
}

LeadsScreen::~LeadsScreen() = default;

} // namespace lapidor
