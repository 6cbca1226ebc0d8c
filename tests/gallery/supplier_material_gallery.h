/*
 * Produces the gallery entries of the supplier pages: a picture name paired with a builder that
 * makes a fresh host, puts the page into it and returns the host as a plain widget. Clock, link
 * opener and clipboard are swapped for fakes when the host is made, and the page takes the host's
 * container by reference, so the host has to exist first. The builders process pending events
 * before they return, which is when the page gets its content.
 */
#pragma once

#include "core/platform/clipboard_service_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/widgets/expansion_card.h"
#include "features/catalog/presentation/supplier_products_screen.h"
#include "features/catalog/presentation/supplier_visual_configurations_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clipboard.h"
#include "support/fake_url_launcher.h"

#include <QCoreApplication>

namespace lapidor::test {

// The supplier pages over the shipped packages, loaded; the sketches with the first card open.
inline std::unique_ptr<GalleryHost> supplierGalleryHost()
{
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(std::make_shared<FakeUrlLauncher>())),
        clipboardServiceProvider.overrideWithValue(std::shared_ptr<ClipboardService>(std::make_shared<FakeClipboard>())),
    });
}

inline QList<GalleryScreen> supplierMaterialGalleryScreens()
{
    // Returns a builder, not a widget; pickMode is captured by value because the builder runs
    // after this function has returned.
    const auto products = [](bool pickMode) {
        return [pickMode]() -> std::unique_ptr<QWidget> {
            auto host = supplierGalleryHost();
            host->hold(new SupplierProductsScreen(*host->container, pickMode));
            QCoreApplication::processEvents(); // the package is read after the first paint
            return host;
        };
    };
    return {
        { QStringLiteral("supplier-products"), products(false) },
        { QStringLiteral("supplier-products-pick"), products(true) },
        { QStringLiteral("supplier-visual-configurations"),
            []() -> std::unique_ptr<QWidget> {
                auto host = supplierGalleryHost();
                host->hold(new SupplierVisualConfigurationsScreen(*host->container));
                QCoreApplication::processEvents();
                // The lookup comes after the event pass because the cards depend on the loaded
                // package. With no card found the page is returned unopened.
                if (auto *card = host->findChild<ExpansionCard *>())
                    card->setExpanded(true);
                return host;
            } },
    };
}

} // namespace lapidor::test
