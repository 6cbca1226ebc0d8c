#pragma once

#include "core/platform/platform_error.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

namespace lapidor {

// The kinds of network link the platform can report. A report lists the links currently up.
enum class LinkKind { Bluetooth, Wifi, Ethernet, Mobile, None, Vpn, Other };

class ConnectivityError : public PlatformError
{
public:
    using PlatformError::PlatformError;
    ~ConnectivityError() override;
};

// Reports the network links as the platform sees them. It does not decide what counts as
// online; that is the application's rule.
class ConnectivityService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The links up now. May fail with ConnectivityError.
    virtual QCoro::Task<QList<LinkKind>> checkConnectivity() = 0;

Q_SIGNALS:
    // Emitted with the new report whenever the links change.
    void linksChanged(QList<lapidor::LinkKind> links);
};

} // namespace lapidor
