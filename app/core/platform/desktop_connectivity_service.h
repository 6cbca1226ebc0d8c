#pragma once

#include "core/platform/connectivity_service.h"

#include <QNetworkInformation>

namespace lapidor {

// Connectivity from QNetworkInformation. When no backend can be loaded the links are reported
// as [Other]: the platform cannot tell, and the report says so rather than guessing.
class DesktopConnectivityService : public ConnectivityService
{
    Q_OBJECT

public:
    explicit DesktopConnectivityService(QObject *parent = nullptr);

    QCoro::Task<QList<LinkKind>> checkConnectivity() override;

    // The report for one state of QNetworkInformation.
    static QList<LinkKind> linksFor(QNetworkInformation::Reachability reachability,
        QNetworkInformation::TransportMedium medium);

private:
    QList<LinkKind> currentLinks() const;
    void reportIfChanged();

    QList<LinkKind> m_lastReported;
};

} // namespace lapidor
