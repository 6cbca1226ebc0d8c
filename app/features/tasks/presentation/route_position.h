#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "core/platform/location_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// The device's position as the routes screen shares it: a fix younger than reuseFor is used
// again, and callers that come while a fix is under way wait for that one. A failed attempt
// leaves a worded reason (error()) and gives none; a fix clears it.
class RoutePositionResolver : public QObject
{
    Q_OBJECT

public:
    static constexpr Milliseconds reuseFor { 60000 };
    static constexpr Milliseconds fixLimit { 20000 };

    RoutePositionResolver(std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock,
        QObject *parent = nullptr);

    QCoro::Task<std::optional<GeoPosition>> resolve();

    // The last fix, however old.
    std::optional<GeoPosition> position() const { return m_position; }
    // Why the last attempt gave no position; empty when there is no such reason.
    QString error() const { return m_error; }

Q_SIGNALS:
    // The position or the error changed.
    void changed();

private:
    using Fix = std::optional<GeoPosition>;

    static QCoro::Task<Fix> fetch(QPointer<RoutePositionResolver> self,
        std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock);
    void setError(const QString &error);

    std::shared_ptr<LocationService> m_service;
    std::shared_ptr<Clock> m_clock;
    std::optional<GeoPosition> m_position;
    DateTime m_takenAt;
    std::optional<SharedFuture<Fix>> m_running;
    int m_requestNumber = 0;
    QString m_error;
};

} // namespace lapidor
