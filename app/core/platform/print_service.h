#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// Prints finished PDF documents through the system's print dialog.
class PrintService
{
public:
    virtual ~PrintService() = default;

    // Whether this machine can print at all (a printer or a print-to-file target exists).
    virtual bool canPrint() const = 0;
    // True when the job was handed to the printer, false when the user cancelled the dialog.
    // The job is named jobName. Fails with PlatformError when the document cannot be printed.
    virtual QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) = 0;
};

// Whether bytes start like a PDF file: readers accept the header within the first kilobyte.
// (QtPdf keeps memory of every load that fails, so plain garbage is not handed to it.)
inline bool looksLikePdf(const QByteArray &bytes)
{
    return bytes.left(1024).contains("%PDF-");
}

} // namespace lapidor
