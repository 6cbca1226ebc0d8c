/*
 * Translates Qt's reachability and transport medium into a list holding a single link kind. Both
 * change signals lead to reportIfChanged(), which recomputes the list and emits linksChanged()
 * only when it differs from the last one reported; checkConnectivity() computes it afresh on
 * demand and leaves that record alone.
 */
#include "core/platform/desktop_connectivity_service.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {
Q_LOGGING_CATEGORY(lcConnectivity, "lapidor.platform.connectivity", QtWarningMsg)
}

DesktopConnectivityService::DesktopConnectivityService(QObject *parent)
    : ConnectivityService(parent)
{
    if (QNetworkInformation::loadDefaultBackend()) {
        QNetworkInformation *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this,
            &DesktopConnectivityService::reportIfChanged);
        connect(info, &QNetworkInformation::transportMediumChanged, this,
            &DesktopConnectivityService::reportIfChanged);
    } else {
        qCWarning(lcConnectivity) << "No network information backend could be loaded";
    }
    // The starting state counts as already reported, so the first signal goes out only for a real
    // change from it.
    m_lastReported = currentLinks();
}

QCoro::Task<QList<LinkKind>> DesktopConnectivityService::checkConnectivity()
{
    co_return currentLinks();
}

QList<LinkKind> DesktopConnectivityService::linksFor(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
{
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    // Disconnected wins over the medium: Disconnected with WiFi gives [None], while any other
    // reachability, Unknown included, gives [Wifi] for the same medium.
    if (reachability == Reachability::Disconnected)
        return { LinkKind::None };
    switch (medium) {
    case Medium::Ethernet:
        return { LinkKind::Ethernet };
    case Medium::WiFi:
        return { LinkKind::Wifi };
    case Medium::Cellular:
        return { LinkKind::Mobile };
    case Medium::Bluetooth:
        return { LinkKind::Bluetooth };
    case Medium::Unknown:
        break;
    }
    return { LinkKind::Other };
}

QList<LinkKind> DesktopConnectivityService::currentLinks() const
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return { LinkKind::Other };
    return linksFor(info->reachability(), info->transportMedium());
}

// A switch of network changes both the medium and the reachability; listeners hear of it once.
void DesktopConnectivityService::reportIfChanged()
{
    QList<LinkKind> links = currentLinks();
    if (links == m_lastReported)
        return;
    // Stored before the emit, so a check triggered from within a listener compares with the new
    // links.
    m_lastReported = links;
    Q_EMIT linksChanged(links);
}

} // namespace lapidor
