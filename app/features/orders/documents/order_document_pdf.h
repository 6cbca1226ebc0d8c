#pragma once

#include "features/orders/domain/document_type.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace lapidor {

struct OrderDocData;

// The order document of the kind as PDF bytes, set in the given PT Sans faces (DejaVu Sans
// from the data folder for the glyphs they lack). A total that disagrees with the lines is
// replaced by their sum, logged and noted on the document. Fails (std::runtime_error) when a
// font, the logo or the PDF writer fails; nothing is retried. Runs on the GUI thread.
QCoro::Task<QByteArray> buildOrderDocumentPdf(
    DocumentType kind, OrderDocData data, QByteArray boldFont, QByteArray regularFont);

// The same, at once.
QByteArray renderOrderDocumentPdf(DocumentType kind, const OrderDocData &data,
    const QByteArray &boldFont, const QByteArray &regularFont);

} // namespace lapidor
