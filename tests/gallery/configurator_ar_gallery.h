/*
 * Offers two configurator screens: the AR sharing dialog and the full-screen 3D page. Both build a
 * host with a fake clock and hand it a widget; the dialog is opened later by a queued call, while
 * the 3D page is made at once with a default configuration and a fake web view service.
 */
#pragma once

#include "core/platform/web_view_provider.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/presentation/widgets/ar_share.h"
#include "features/configurator/presentation/widgets/monument_3d_fullscreen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fake_web_view.h"

namespace lapidor::test {

// The AR dialog of a published design over a bare page.
inline std::unique_ptr<QWidget> galleryArShareDialog()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
    });
    auto *page = new QWidget;
    QWidget *anchor = page;
    // A plain pointer to the container itself, so it stays valid when the unique_ptr to the host
    // is moved to the caller.
    ProviderContainer *container = host->container.get();
    // Queued so that the dialog opens from the event loop, after the page has been given to the
    // host. The page is also the context object, so the call is dropped if the page goes first.
    QMetaObject::invokeMethod(
        page,
        [anchor, container] {
            (new ArShareDialog(anchor, *container,
                 u"https://crm.lapidor.by/ar/3f9c2b1e-7d4a-4e6b-9a51-c0d8e2f71a44"_qs,
                 u"https://crm.lapidor.by"_qs))
                ->open();
        },
        Qt::QueuedConnection);
    host->hold(page);
    return host;
}

// The full-screen 3D page; the scripted web view stands in for the scene.
inline std::unique_ptr<QWidget> galleryMonument3DFullscreen()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        webViewServiceProvider.overrideWithValue(
            std::shared_ptr<WebViewService>(std::make_shared<FakeWebViewService>())),
    });
    host->hold(new Monument3DFullscreen(*host->container, Monument3DConfig {}));
    return host;
}

inline QList<GalleryScreen> configuratorArGalleryScreens()
{
    return {
        { QStringLiteral("configurator-ar-dialog"), galleryArShareDialog },
        { QStringLiteral("configurator-3d-fullscreen"), galleryMonument3DFullscreen },
    };
}

} // namespace lapidor::test
