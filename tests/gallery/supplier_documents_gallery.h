/*
 * Builds the pictures of the supplier drawings page, with and without a failed reload, and of the
 * catalog preview. The drawings come from the shipped preview data, wrapped as a server page. A
 * read counter shared between reads lets the first one succeed and, if asked, makes the next one
 * fail after the provider is invalidated.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/network_exception.h"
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
    // The shipped list must not be empty, since the cursor below is taken from its last drawing.
    page.drawings = loadSupplierCatalogPreview().drawings;
    // A cursor that is set means another page follows.
    page.nextCursor = page.drawings.last().sourceId;
    return page;
}

// The page, read once; `reloadFails`: a read after that finds no server.
inline QCoro::Task<SupplierDocumentsPage> gallerySupplierDocumentsRead(
    SupplierDocumentsPage page, std::shared_ptr<int> reads, bool reloadFails)
{
    // The count goes up on each read, whether or not a failure is wanted. The first read sees 0
    // and passes; the second sees 1 and throws if `reloadFails` is set.
    if ((*reads)++ > 0 && reloadFails)
        throw NetworkException(NetworkException::Kind::Socket, QStringLiteral("refused"));
    co_return page;
}

// reloadFails: the page is read again without the server, and stays under the banner.
inline std::unique_ptr<QWidget> gallerySupplierDocuments(bool reloadFails = false)
{
    const SupplierDocumentsPage page = gallerySupplierDocumentsPage();
    // Shared, so the count survives when the provider runs again; a plain copy in the lambda would
    // not carry it over.
    auto reads = std::make_shared<int>(0);
    // The outer lambda ignores its cursor, so whatever page is asked for, the same drawings come
    // back.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("MANAGER"))); }),
        supplierDocumentsPageProvider.overrideWith(
            [page, reads, reloadFails](const std::optional<QString> &) {
                return [page, reads, reloadFails](Ref &) {
                    return gallerySupplierDocumentsRead(page, reads, reloadFails);
                };
            }),
    });
    auto *screen = new SupplierDocumentsScreen(*host->container);
    host->hold(screen);
    // The first read has to be on screen before a card can be opened or the reload tried.
    waitUntil([screen] { return screen->findChild<SupplierDrawingCard *>() != nullptr; });
    if (auto *first = screen->findChild<SupplierDrawingCard *>())
        first->setExpanded(true);
    if (reloadFails) {
        // No cursor means the first page, the one on screen. Reading it again is the second read,
        // which throws.
        host->container->invalidate(supplierDocumentsPageProvider(std::nullopt));
        waitUntil([screen] {
            auto *banner
                = screen->findChild<QWidget *>(QStringLiteral("supplier-documents-reload-failed"));
            return banner && !banner->isHidden();
        });
    }
    return host;
}

inline std::unique_ptr<QWidget> gallerySupplierPreview()
{
    // No overrides are needed, as the preview gets its drawings without a server page.
    auto host = std::make_unique<GalleryHost>();
    auto *screen = new SupplierCatalogPreviewScreen(*host->container);
    host->hold(screen);
    waitUntil([screen] { return screen->findChild<SupplierDrawingCard *>() != nullptr; });
    return host;
}

inline QList<GalleryScreen> supplierDocumentsGalleryScreens()
{
    return {
        { QStringLiteral("supplier-documents"), [] { return gallerySupplierDocuments(); } },
        { QStringLiteral("supplier-documents-reload-failed"),
            [] { return gallerySupplierDocuments(true); } },
        { QStringLiteral("supplier-preview"), gallerySupplierPreview },
    };
}

} // namespace lapidor::test
