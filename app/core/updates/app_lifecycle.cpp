#include "core/updates/app_lifecycle.h"

#include <QGuiApplication>

namespace lapidor {

AppLifecycle::AppLifecycle(std::optional<Qt::ApplicationState> state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{ }

std::shared_ptr<AppLifecycle> AppLifecycle::followApplication()
{
    auto lifecycle = std::make_shared<AppLifecycle>();
    // Qt's state before its first report is a default, not an observation: left unknown.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, lifecycle.get(),
            &AppLifecycle::setState);
    }
    return lifecycle;
}

void AppLifecycle::setState(Qt::ApplicationState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace lapidor
