/*
 * Shows the viewer of an order's PDF, alone and with the save dialog over it. The document is
 * painted in memory while the page is built and handed to the screen as bytes, so no file has to
 * exist. Printing and sharing go to fakes. The second entry builds the first page and opens the
 * dialog on top of it.
 */
#pragma once

#include "core/platform/print_service_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/save_as_dialog.h"
#include "features/orders/presentation/order_pdf_view_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_print_service.h"
#include "support/fake_share_service.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace lapidor::test {

// Two A4 pages that look like an order document: a heading, a table of lines, a total.
inline QByteArray galleryOrderPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots to the inch a unit is one point, so the coordinates below are points on a sheet
    // of 595 by 842.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QFont body(QStringLiteral("DejaVu Sans"), 10);
    for (int page = 1; page <= 2; ++page) {
        // The painter starts on the first page, so a new one is begun only from the second on;
        // otherwise the document would open with a blank page.
        if (page > 1)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold));
        painter.drawText(QPointF(50, 70), QStringLiteral("Смета № 12/2025"));
        painter.setFont(body);
        painter.drawText(QPointF(50, 92), QStringLiteral("Заказчик: Иванов Иван Иванович"));
        for (int row = 0; row < 22; ++row) {
            // 22 rows of 24 from 120 down end at 648, which leaves room for the total at 690 and
            // the page number at 800.
            const qreal y = 120 + row * 24;
            painter.drawRect(QRectF(50, y, 495, 24));
            // The first number runs on over the pages, the second starts anew: the top row of page
            // two is 23, position 1.
            painter.drawText(QPointF(58, y + 16),
                QStringLiteral("%1. Памятник из гранита, позиция %2").arg(row + 1 + (page - 1) * 22).arg(row + 1));
            painter.drawText(QPointF(470, y + 16), QStringLiteral("%1,00 руб.").arg(150 + row * 10));
        }
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::Bold));
        painter.drawText(QPointF(50, 690), QStringLiteral("Итого к оплате: 7 480,00 руб."));
        painter.setFont(body);
        painter.drawText(QPointF(280, 800), QStringLiteral("Страница %1 из 2").arg(page));
    }
    // Finishes the document, so the buffer holds the whole PDF before the bytes are returned.
    painter.end();
    return bytes;
}

inline std::unique_ptr<QWidget> galleryOrderPdfView()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        printServiceProvider.overrideWithValue(
            std::shared_ptr<PrintService>(std::make_shared<FakePrintService>())),
        shareServiceProvider.overrideWithValue(
            std::shared_ptr<ShareService>(std::make_shared<FakeShareService>())),
    });
    host->hold(new OrderPdfViewScreen(
        *host->container, QStringLiteral("Смета № 12/2025"), galleryOrderPdf()));
    return host;
}

// The document's "Сохранить как…" over its view, with a folder path long enough to wrap.
inline std::unique_ptr<QWidget> galleryOrderPdfSaveAs()
{
    std::unique_ptr<QWidget> view = galleryOrderPdfView();
    // The save callback answers with no path and writes nothing, so confirming leaves no file
    // behind.
    const SaveAsDialog saveAs = makeSaveAsDialog(view.get(),
        QStringLiteral("/home/manager/Документы/Заказы 2025/Северное кладбище/Смета № 12_2025.pdf"),
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    // Unlike exec, open returns at once, so the view is handed back with the dialog up.
    saveAs.dialog->open();
    return view;
}

inline QList<GalleryScreen> orderPdfViewGalleryScreens()
{
    return { { QStringLiteral("order-pdf-view"), galleryOrderPdfView },
        { QStringLiteral("order-pdf-save-as"), galleryOrderPdfSaveAs } };
}

} // namespace lapidor::test
