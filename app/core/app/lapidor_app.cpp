/*
 * Builds the root widget by putting a router view inside the update gate and letting the gate fill
 * the window. The router is read from the container once, during construction.
 */
#include "core/app/lapidor_app.h"

#include "core/router/app_router_provider.h"
#include "core/router/router_view.h"
#include "core/state/providers.h"
#include "core/updates/app_update_gate.h"

#include <QVBoxLayout>

namespace lapidor {

LapidorApp::LapidorApp(ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lapidorApp"));
    setWindowTitle(QStringLiteral("Lapidor"));
    auto *routerView = new RouterView(container.read(appRouterProvider));
    auto *gate = new AppUpdateGate(container, routerView, routerView, this);
    auto *layout = new QVBoxLayout(this);
    // Without margins the pages reach the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate);
}

} // namespace lapidor
