#include "features/site_visits/presentation/visit_photos_screen.h"

namespace lapidor::site_visits {

VisitPhotosScreen::VisitPhotosScreen(
    ProviderContainer &container, const SiteVisit &visit, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_visit(visit)
    , m_photos(visit.photos)
{ }

VisitPhotosScreen::~VisitPhotosScreen() = default;

} // namespace lapidor::site_visits
