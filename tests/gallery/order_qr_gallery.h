/*
 * Puts the QR dialog and the QR scanner on show as gallery screens. Both builders place their
 * widget in a host and return that host, which must outlive the widget because the scanner works
 * on the host's container and router. The dialog opens through a queued call, so it needs events
 * to be processed after its builder returns. The scanner's builder keeps a pointer to the same
 * fake source that the providers hand out, and feeds it a frame or a failure.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/platform/barcode_source_provider.h"
#include "core/utils/qr_code.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_qr_dialog.h"
#include "features/orders/presentation/qr_scanner_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_barcode_source.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"

#include <QPainter>

namespace lapidor::test {

// The order's QR code over a bare page.
inline std::unique_ptr<QWidget> galleryOrderQrDialog()
{
    auto host = std::make_unique<GalleryHost>();
    auto *page = new QWidget;
    QWidget *anchor = page;
    // Posted to page, so it runs after hold() below and is dropped if page is deleted first.
    QMetaObject::invokeMethod(
        page,
        [anchor] { openOrderQrDialog(anchor, u"7c1e2f4a-9b7d-4c55-8a61-0f3e2d9b1c77"_qs, u"ORD-2026-0141"_qs); },
        Qt::QueuedConnection);
    host->hold(page);
    return host;
}

// What a camera might see: a code on a sheet of paper on a desk.
inline QImage galleryCameraFrame()
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient desk(0, 0, 1280, 720);
    desk.setColorAt(0, QColor(0x5d, 0x4a, 0x3a));
    desk.setColorAt(1, QColor(0x2e, 0x24, 0x1c));
    painter.fillRect(frame.rect(), desk);
    // The sheet is centred: (1280 - 180) / 2 = 550 and (720 - 180) / 2 = 270. A 150-pixel code
    // drawn at 565, 285 leaves 15 pixels of paper on each side.
    painter.fillRect(QRect(550, 270, 180, 180), QColor(0xf2, 0xf0, 0xea));
    painter.drawImage(QPoint(565, 285), makeQrCodeImage(u"lapidor://order/ord_1"_qs, 150));
    return frame;
}

inline std::unique_ptr<QWidget> galleryQrScanner(std::optional<BarcodeSourceError> failure)
{
    auto source = std::make_shared<FakeBarcodeSource>();
    // Set before the screen exists, so even a start made while it is being built meets the
    // failure.
    source->failOnStart = failure;
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_qs)); }),
        ordersRepositoryProvider.overrideWithValue(
            std::shared_ptr<OrdersRepository>(std::make_shared<FakeOrdersRepository>())),
        barcodeSourceProvider.overrideWithValue(std::shared_ptr<BarcodeSource>(source)),
    });
    host->hold(new QrScannerScreen(*host->container, *host->router));
    if (!failure)
        source->view()->setFrame(galleryCameraFrame());
    return host;
}

inline QList<GalleryScreen> orderQrGalleryScreens()
{
    return {
        { QStringLiteral("order-qr-dialog"), galleryOrderQrDialog },
        { QStringLiteral("qr-scanner"), [] { return galleryQrScanner(std::nullopt); } },
        { QStringLiteral("qr-scanner-no-camera"),
            [] { return galleryQrScanner(BarcodeSourceError::NotSupported); } },
    };
}

} // namespace lapidor::test
