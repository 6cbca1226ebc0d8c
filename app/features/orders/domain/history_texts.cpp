/*
 * Formats money and document titles for display in the history.
 */
#include "features/orders/domain/history_texts.h"

#include "features/orders/domain/document_type.h"

namespace lapidor {

QString kopecksMoneyText(qint64 kopecks, const QString &currency)
{
    // The magnitude as unsigned, so that the smallest qint64 has one too.
    const quint64 magnitude = kopecks < 0 ? quint64(0) - quint64(kopecks) : quint64(kopecks);
    const QString roubles = QString::number(magnitude / 100);
    QString grouped;
    for (qsizetype i = 0; i < roubles.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three: 1234567
        // becomes 1 234 567.
        if (i > 0 && (roubles.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += roubles.at(i);
    }
    // The remainder is padded to two digits, so 5 kopecks give "0,05" before the currency.
    return (kopecks < 0 ? QStringLiteral("\u2212") : QString()) + grouped + u','
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')) + u' ' + currency;
}

QString versionDocumentTitle(const std::optional<QString> &docType)
{
    if (const auto type = documentTypeFromApiValue(docType))
        return documentTypeLabel(*type);
    // A missing or unknown type is titled as a quote.
    return documentTypeLabel(DocumentType::quote);
}

} // namespace lapidor
