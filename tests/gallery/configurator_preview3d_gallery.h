/*
 * Stacks three captioned preview boxes on one page to compare their states. The first runs on the
 * host's container with a fake web service that works, the second on a container of its own whose
 * service fails to create a view, and the third is only told to show its hint. The first two are
 * given the same design and pushed through a first frame, because their 3D view is not made on
 * construction.
 */
#pragma once

#include "core/platform/web_view_provider.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/preview_box.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fake_web_view.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The configurator's preview box three ways: with the 3D view (a stand-in page), with the
// notice of a machine without the web engine, and with the monument switched off.
inline std::unique_ptr<QWidget> galleryConfiguratorPreview3d()
{
    auto web = std::make_shared<FakeWebViewService>();
    auto missing = std::make_shared<FakeWebViewService>();
    missing->setFailCreate(true);
    auto clock = std::make_shared<FakeClock>();
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(web)) });
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // Built from a default state and shared by two boxes, so the difference between them comes
    // from the web service and not from the design.
    const Monument3DConfig config = buildMonument3DConfig(ConfiguratorState {});

    auto caption = [column, page](const QString &text) {
        column->addWidget(new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 12, page));
    };
    // A box makes its 3D view on the second turn after its first frame: one rendering brings it.
    auto firstFrame = [](PreviewBox *box) {
        // grab() renders the box without its being on screen, which gives it the first frame it
        // waits for.
        box->grab();
        // Delivers only the events posted to this box, without running the rest of the event loop.
        QCoreApplication::sendPostedEvents(box);
        QCoreApplication::sendPostedEvents(box);
    };
    caption(QStringLiteral("3D-превью"));
    auto *live = new PreviewBox(*host->container, page);
    live->showDesign(config);
    live->fitTo(600);
    firstFrame(live);
    column->addWidget(live);
    // The fake view has nothing of its own to show, so it is given a grey background; if no view
    // was made, the step is skipped. Auto-fill is needed because a child widget otherwise leaves
    // the Window colour unpainted.
    if (QWidget *stand = live->findChild<QWidget *>(QStringLiteral("monument-3d-web"))) {
        stand->setAutoFillBackground(true);
        QPalette palette = stand->palette();
        palette.setColor(QPalette::Window, QColor(0x6b, 0x72, 0x80));
        stand->setPalette(palette);
    }

    caption(QStringLiteral("Без веб-движка"));
    // The host's container is already bound to the working service, so the failing one needs a
    // container of its own; the clock is shared.
    auto noEngineHost = std::make_shared<ProviderContainer>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        webViewServiceProvider.overrideWithValue(std::shared_ptr<WebViewService>(missing)) });
    auto *notice = new PreviewBox(*noEngineHost, page);
    notice->showDesign(config);
    notice->fitTo(0);
    // Needed here as well: creation can fail, and the notice appear, only once the box tries to
    // make its view.
    firstFrame(notice);
    column->addWidget(notice);
    // The container lives as long as the page.
    QObject::connect(page, &QObject::destroyed, [noEngineHost] {});

    caption(QStringLiteral("Памятник выключен"));
    auto *off = new PreviewBox(*host->container, page);
    off->showHint();
    off->fitTo(0);
    column->addWidget(off);
    column->addStretch(1);
    host->hold(page);
    FakeWebViewService::settle();
    return host;
}

inline QList<GalleryScreen> configuratorPreview3dGalleryScreens()
{
    return { { QStringLiteral("configurator-preview-3d"), galleryConfiguratorPreview3d } };
}

} // namespace lapidor::test
