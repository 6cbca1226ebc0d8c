/*
 * Builds a page from a header and a single notice, and picks the notice once, in the constructor,
 * from the points passed in. The points are not kept, so another route needs a new screen. A back
 * press leaves as the screen's own signal, and the notice can be read back as plain text.
 */
#include "features/tasks/presentation/routes_map_screen.h"

#include "core/providers/locale_provider.h"
#include "core/state/container.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "features/tasks/presentation/installation_routes_rules.h"
#include "l10n/s.h"

#include <QVBoxLayout>

namespace lapidor {

RoutesMapScreen::RoutesMapScreen(
    ProviderContainer &container, QList<RoutePoint> points, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("routes-map-screen"));
    // The texts are picked here and handed over as finished strings, so nothing in this class
    // renews them if the language changes while the page is open.
    const S &s = *container.read(sProvider);
    auto *header = new PageHeader(s.pick(QStringLiteral("Карта маршрута"),
                                      QStringLiteral("Routekaart"), QStringLiteral("Route map")),
        true, this);
    connect(header, &PageHeader::backRequested, this, &RoutesMapScreen::backRequested);

    m_state = new StateView(this);
    m_state->setObjectName(QStringLiteral("routes-map-state"));
    if (routesHaveUsableCoordinates(points)) {
        m_state->showEmpty(
            s.pick(QStringLiteral("Ключ карт не настроен. Обратитесь к администратору"),
                QStringLiteral("De API-sleutel voor kaarten is niet ingesteld. Neem "
                               "contact op met de beheerder"),
                QStringLiteral("The maps API key is not configured. Contact the "
                               "administrator")),
            QString(), QStringLiteral("key_off"));
    } else {
        m_state->showEmpty(
            s.pick(QStringLiteral("Нет точек с координатами для отображения на карте"),
                QStringLiteral("Geen punten met coördinaten om op de kaart weer te "
                               "geven"),
                QStringLiteral("No points with coordinates to show on the map")),
            QString(), QStringLiteral("location_off"));
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    // The stretch of 1 gives the notice all the height the header leaves.
    column->addWidget(m_state, 1);
}

QString RoutesMapScreen::notice() const
{
    // The wording is not stored apart: the state view's title is the one copy of it.
    return m_state->title();
}

} // namespace lapidor
