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

} // namespace lapidor
