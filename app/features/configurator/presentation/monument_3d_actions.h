#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

class QToolButton;

namespace lapidor {

class ArButton;
class CatalogConfiguratorScreen;
class ProviderContainer;

// The configurator's ways out of its 3D preview, in its header while the monument is on:
// "Полноэкранный 3D" (object name "configurator-fullscreen-3d") and the tonal "AR"
// ("configurator-ar"), which shows its busy ring while a share of the design runs.
class Monument3DActions : public QObject
{
    Q_OBJECT

public:
    Monument3DActions(CatalogConfiguratorScreen &screen, ProviderContainer &container);

    // Opens the full-screen page over the screen with the design as it is now.
    void openFullscreen3d();
    // AR sharing of the preview's scene; a press while one runs does nothing.
    QCoro::Task<void> showArQr();

private:
    void refresh();

    CatalogConfiguratorScreen &m_screen;
    ProviderContainer &m_container;
    QToolButton *m_fullscreen;
    ArButton *m_ar;
};

// Adds the actions to the screen's header; they live as long as the screen.
Monument3DActions *installMonument3DActions(CatalogConfiguratorScreen &screen, ProviderContainer &container);

} // namespace lapidor
