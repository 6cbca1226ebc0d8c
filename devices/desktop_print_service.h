#pragma once

#include "core/platform/print_service.h"

class QPdfDocument;
class QPrinter;

namespace lapidor {

// Prints through Qt's print dialog: the pages of the PDF are rendered at the printer's
// resolution and scaled to fit the paper the user chose, so the document is never rebuilt.
class DesktopPrintService : public PrintService
{
public:
    bool canPrint() const override;
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override;
};

// Renders pages from..to (1-based, inclusive) of document onto printer, which the caller has
// set up. PlatformError when the printer cannot be started or takes no further page.
void printPdfPages(QPdfDocument &document, QPrinter &printer, int from, int to);

// Hands pages from..to of pdf (loaded as document) to the printer the dialog set up. Printed to
// a PDF file, the whole document is written as it is, so its lines and text stay vectors; a
// part of it is rendered like any printer's pages. The file is the user's alone (0600) either
// way. PlatformError when the printer fails, std::runtime_error when the file cannot be written.
void printPdfTo(const QByteArray &pdf, QPdfDocument &document, QPrinter &printer, int from, int to);

} // namespace lapidor
