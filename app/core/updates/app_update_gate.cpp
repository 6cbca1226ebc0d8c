/*
 * Shows the child in a layout without margins and starts update checks from three triggers: the
 * first show, a periodic timer and the application becoming active. Each ends in runGateCheck(),
 * which gives up when there is no foreground or no navigator to prompt over, and otherwise
 * launches the check without waiting for it.
 */
#include "core/updates/app_update_gate.h"

#include "core/async/detached.h"
#include "core/updates/update_providers.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace lapidor {

AppUpdateGate::AppUpdateGate(
    ProviderContainer &container, QWidget *rootNavigator, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_rootNavigator(rootNavigator)
    , m_child(child ? child : new QWidget)
{
    setObjectName(QStringLiteral("app-update-gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_child);

    m_lifecycle = m_container.read(appLifecycleProvider);
    connect(
        m_lifecycle.get(), &AppLifecycle::stateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                runGateCheck();
        });
    m_timer = m_container.read(clockProvider)->periodic(automaticUpdateCheckInterval, [this] {
        runGateCheck();
    });
}

AppUpdateGate::~AppUpdateGate() = default;

void AppUpdateGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameAsked)
        return;
    // Set for good, so hiding and showing the gate again asks for no extra check.
    m_firstFrameAsked = true;
    // Queued behind the paint that showing the window has asked for.
    QMetaObject::invokeMethod(this, &AppUpdateGate::runGateCheck, Qt::QueuedConnection);
}

void AppUpdateGate::runGateCheck()
{
    // An unknown state passes: the platform may not have reported one by the first show.
    if (m_lifecycle->isKnownNotForeground())
        return;
    // Null once the navigator has been destroyed.
    QWidget *place = m_rootNavigator.data();
    if (!place)
        return;
    std::shared_ptr<AppUpdates> updates = m_container.read(appUpdatesProvider);
    launchDetached(updates->checkAndPrompt(place, false), QStringLiteral("automatic update check"));
}

} // namespace lapidor
