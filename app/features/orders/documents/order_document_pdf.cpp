/*
 * Turns order data into the bytes of a PDF document. The total is first checked against the sum of
 * the lines; the block builder then lays out the data for the given kind, and the renderer draws
 * the blocks with the caller's fonts plus a fallback face.
 */
#include "features/orders/documents/order_document_pdf.h"

#include "core/pdf/pdf_blocks.h"
#include "core/utils/app_assets.h"
#include "features/orders/documents/order_doc_data.h"
#include "features/orders/documents/order_documents.h"
#include "features/orders/domain/document_type.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderDocPdf, "lapidor.orders.doc", QtWarningMsg)

// The face for the glyphs PT Sans lacks (the check boxes of the consent), read once.
const QByteArray &orderDocFallbackFont()
{
    static const QByteArray bytes = readAppAsset(QStringLiteral("assets/fonts/DejaVuSans.ttf"));
    return bytes;
}

} // namespace

QByteArray renderOrderDocumentPdf(DocumentType kind, const OrderDocData &data,
    const QByteArray &boldFont, const QByteArray &regularFont)
{
    const std::optional<double> sum = recalculatedDocTotal(data);
    if (sum) {
        qCWarning(lcOrderDocPdf).noquote()
            << QStringLiteral("order doc: total mismatch (order %1: total %2, rows %3) — printing "
                              "rows sum")
                   .arg(data.number, QString::number(data.total, 'g', QLocale::FloatingPointShortest),
                       QString::number(*sum, 'g', QLocale::FloatingPointShortest));
    }
    // Lines of 108 and 50 against a total of 160 print 158, with the flag telling the builder; a
    // total of 158.01 stays as it is.
    const OrderDocData printed = sum ? data.withTotal(*sum) : data;
    pdf::PageSetup page;
    page.title = documentTypeLabel(kind) + QStringLiteral(" № ") + printed.number;
    // FontBytes takes regular before bold, the reverse of this function's parameters.
    return pdf::renderPdf(orderDocumentBlocks(kind, printed, sum.has_value()),
        pdf::FontBytes { regularFont, boldFont, { orderDocFallbackFont() } }, page);
}

// Nothing is awaited, so the rendering occupies the thread it runs on until it is done.
QCoro::Task<QByteArray> buildOrderDocumentPdf(
    DocumentType kind, OrderDocData data, QByteArray boldFont, QByteArray regularFont)
{
    co_return renderOrderDocumentPdf(kind, data, boldFont, regularFont);
}

} // namespace lapidor
