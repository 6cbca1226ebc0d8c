/*
 * Puts two buttons into the header of the configurator screen, one for a full-screen 3D page and
 * one for sharing the design in AR, and keeps their look in step with the model. Presses read the
 * screen's state at that moment. The AR share is a coroutine whose running mark is the arBusy flag
 * in the model's state, so the flag both guards against a second share and drives the button's
 * busy look through refresh.
 */
#include "features/configurator/presentation/monument_3d_actions.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/ar_share.h"
#include "features/configurator/presentation/widgets/monument_3d_fullscreen.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"

#include <QPointer>
#include <QToolButton>

namespace lapidor {

// The object is a child of the screen, which keeps the m_screen reference valid for its life.
Monument3DActions::Monument3DActions(CatalogConfiguratorScreen &screen, ProviderContainer &container)
    : QObject(&screen)
    , m_screen(screen)
    , m_container(container)
{
    setObjectName(QStringLiteral("configurator-3d-actions"));
    // Looks among the screen's direct children only, so a header nested deeper is not taken by
    // mistake. The header has to exist before the actions are installed.
    auto *header = screen.findChild<PageHeader *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(header);
    m_fullscreen = iconButton(QStringLiteral("fullscreen"), QStringLiteral("Полноэкранный 3D"),
        QStringLiteral("configurator-fullscreen-3d"), header);
    connect(m_fullscreen, &QToolButton::clicked, this, [this] { openFullscreen3d(); });
    header->addAction(m_fullscreen);
    m_ar = new ArButton(QStringLiteral("configurator-ar"), header);
    connect(m_ar, &QPushButton::clicked, this,
        [this] { launchDetached(showArQr(), QStringLiteral("share the design in AR")); });
    header->addAction(m_ar);
    connect(screen.model(), &ConfiguratorModel::changed, this, [this] { refresh(); });
    refresh();
}

void Monument3DActions::refresh()
{
    const ConfiguratorState &s = m_screen.model()->state();
    m_fullscreen->setVisible(s.sections.monumentOn);
    m_ar->setVisible(s.sections.monumentOn);
    m_ar->setBusy(s.output.arBusy);
}

void Monument3DActions::openFullscreen3d()
{
    openPageOver(&m_screen, new Monument3DFullscreen(m_container, m_screen.buildConfig()));
}

QCoro::Task<void> Monument3DActions::showArQr()
{
    ConfiguratorModel *model = m_screen.model();
    if (model->state().output.arBusy)
        co_return;
    // Held by the coroutine itself, since it is needed again after the share, when the failure is
    // shown.
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    if (!m_screen.preview3d()) {
        SnackBar::show(m_screen.window(), QStringLiteral("3D-модель ещё не готова"), *clock);
        co_return;
    }
    // Remembered to tell later whether the design shared is still the one on the screen. Nothing
    // suspends between the busy check above and setting the flag, so two presses cannot both get
    // through.
    const int generation = model->state().sections.modelGeneration;
    model->update([](ConfiguratorState &s) { s.output.arBusy = true; });
    QPointer<CatalogConfiguratorScreen> screen(&m_screen);
    QPointer<Monument3DActions> self(this);
    std::exception_ptr failure;
    try {
        // The scene is exported when shareArQr asks for it, so the screen, the view and its state
        // are looked up anew then and not taken from the check above.
        co_await shareArQr(screen, m_container, [screen]() -> QCoro::Task<QByteArray> {
            if (!screen)
                throw ArUnavailable(QStringLiteral("AR отменён: экран закрыт"));
            Monument3DView *view = screen->preview3d();
            Monument3DViewState *state = view ? view->state() : nullptr;
            if (!state)
                throw ArUnavailable(QStringLiteral("3D-модель ещё не готова"));
            co_return co_await state->exportGlb();
        });
    } catch (...) {
        // Kept for later so that the checks below come first: a failure of a share that started at
        // generation 4 is not shown once generation 5 is on the screen.
        failure = std::current_exception();
    }
    // Another model applied meanwhile owns the flag now, and a closed screen hears nothing.
    if (!screen || !self || screen->model()->state().sections.modelGeneration != generation)
        co_return;
    if (failure && screen->isVisible()) {
        showArFailure(screen, *clock, failure, true, [self] {
            if (self)
                launchDetached(self->showArQr(), QStringLiteral("share the design in AR"));
        });
    }
    // Reached after success and failure alike, so the button can be pressed again.
    screen->model()->update([](ConfiguratorState &s) { s.output.arBusy = false; });
}

Monument3DActions *installMonument3DActions(CatalogConfiguratorScreen &screen, ProviderContainer &container)
{
    return new Monument3DActions(screen, container);
}

} // namespace lapidor
