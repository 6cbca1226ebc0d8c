#include "desktop_print_service.h"

#include "core/platform/dialog_done.h"
#include "core/platform/platform_error.h"
#include "core/utils/private_file.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <memory>

namespace lapidor {

namespace {

// Rows rendered at a time: a whole A4 page at 1200 dpi would take half a gigabyte.
constexpr int printBandRows = 512;

constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

bool DesktopPrintService::canPrint() const
{
#ifdef Q_OS_WIN
    // Windows' own dialog prints only to installed printers (print to PDF is one of them).
    return !QPrinterInfo::availablePrinterNames().isEmpty();
#else
    // Qt's dialog on Linux and the macOS dialog always offer printing to a PDF file; asking
    // CUPS for its printers here could also block the interface.
    return true;
#endif
}

QCoro::Task<bool> DesktopPrintService::printPdf(QByteArray pdf, QString jobName)
{
    if (!looksLikePdf(pdf))
        throw PlatformError(QStringLiteral("The document to print is no PDF"));
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const int pages = document.pageCount();
    if (document.status() != QPdfDocument::Status::Ready || pages <= 0)
        throw PlatformError(QStringLiteral("The document to print cannot be read"));

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    // The document carries its own margins.
    printer->setFullPage(true);
    const QSizeF first = document.pagePointSize(0);
    printer->setPageSize(QPageSize(first, QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch));
    printer->setPageOrientation(
        first.width() > first.height() ? QPageLayout::Landscape : QPageLayout::Portrait);

    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    // The dialog refers to the printer until it is gone.
    QObject::connect(dialog, &QObject::destroyed, [printer] {});
    dialog->setMinMax(1, pages);
    dialog->open();
    const std::optional<int> result = co_await DialogDone(dialog);
    if (dialog)
        dialog->deleteLater();
    if (!result || *result != QDialog::Accepted)
        co_return false;

    int from = 1;
    int to = pages;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = std::clamp(printer->fromPage(), 1, pages);
        to = std::clamp(printer->toPage(), from, pages);
    }
    printPdfTo(pdf, document, *printer, from, to);
    co_return true;
}

void printPdfTo(const QByteArray &pdf, QPdfDocument &document, QPrinter &printer, int from, int to)
{
    const QString file
        = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (file.isEmpty()) {
        printPdfPages(document, printer, from, to);
        return;
    }
    if (from <= 1 && to >= document.pageCount()) {
        writePrivateFile(file, pdf);
        return;
    }
    // The printer keeps the modes of a file it truncates: made private before it writes.
    writePrivateFile(file, QByteArray());
    printPdfPages(document, printer, from, to);
    QFile::setPermissions(file, privateFile);
}

void printPdfPages(QPdfDocument &document, QPrinter &printer, int from, int to)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw PlatformError(QStringLiteral("The printer could not be started"));
    for (int page = from; page <= to; ++page) {
        if (page > from && !printer.newPage())
            throw PlatformError(QStringLiteral("The printer took no page %1").arg(page));
        const QSizeF points = document.pagePointSize(page - 1);
        const QRect area = painter.viewport();
        if (points.isEmpty() || area.isEmpty())
            continue;
        // The page at the printer's resolution, scaled to fit the paper and centred on it.
        const qreal scale
            = std::min(area.width() / points.width(), area.height() / points.height());
        const QSize target = (points * scale).toSize();
        const QPoint origin = area.topLeft()
                              + QPoint((area.width() - target.width()) / 2,
                                  (area.height() - target.height()) / 2);
        for (int top = 0; top < target.height(); top += printBandRows) {
            const int rows = std::min(printBandRows, target.height() - top);
            QPdfDocumentRenderOptions options;
            options.setScaledSize(target);
            options.setScaledClipRect(QRect(0, top, target.width(), rows));
            const QImage band = document.render(page - 1, QSize(target.width(), rows), options);
            if (band.isNull())
                throw PlatformError(QStringLiteral("Page %1 could not be rendered").arg(page));
            painter.drawImage(origin + QPoint(0, top), band);
        }
    }
    if (!painter.end())
        throw PlatformError(QStringLiteral("The printer did not finish the job"));
}

} // namespace lapidor
