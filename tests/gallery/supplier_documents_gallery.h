#pragma once

#include "core/auth/auth_providers.h"
#include "features/catalog/data/supplier_documents_providers.h"
#include "features/catalog/presentation/supplier_catalog_preview_screen.h"
#include "features/catalog/presentation/supplier_documents_screen.h"
#include "features/catalog/presentation/supplier_drawing_card.h"
#include "gallery/gallery_screens.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

namespace lapidor::test {

// A page of the server's drawings: the shipped ones, with one more page after it.
inline SupplierDocumentsPage gallerySupplierDocumentsPage()
{
    SupplierDocumentsPage page;
    page.drawings = loadSupplierCatalogPreview().drawings;
    page.nextCursor = page.drawings.last().sourceId;
    return page;
}

inline std::unique_ptr<QWidget> gallerySupplierDocuments()
{
    const SupplierDocumentsPage page = gallerySupplierDocumentsPage();
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("MANAGER"))); }),
        supplierDocumentsPageProvider.overrideWith([page](const std::optional<QString> &) {
            return [page](Ref &) -> QCoro::Task<SupplierDocumentsPage> { co_return page; };
        }),
    });
    auto *screen = new SupplierDocumentsScreen(*host->container);
    host->hold(screen);
    waitUntil([screen] { return screen->findChild<SupplierDrawingCard *>() != nullptr; });
    if (auto *first = screen->findChild<SupplierDrawingCard *>())
        first->setExpanded(true);
    return host;
}

inline std::unique_ptr<QWidget> gallerySupplierPreview()
{
    auto host = std::make_unique<GalleryHost>();
    auto *screen = new SupplierCatalogPreviewScreen(*host->container);
    host->hold(screen);
    waitUntil([screen] { return screen->findChild<SupplierDrawingCard *>() != nullptr; });
    return host;
}

inline QList<GalleryScreen> supplierDocumentsGalleryScreens()
{
    return {
        { QStringLiteral("supplier-documents"), gallerySupplierDocuments },
        { QStringLiteral("supplier-preview"), gallerySupplierPreview },
    };
}

} // namespace lapidor::test
