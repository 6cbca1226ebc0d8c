/*
 * Maps document kinds to their wire codes, labels and icons and back, all from one table. Lookups
 * by kind use the enum value as the row index, while the lookup by code scans the rows, so table
 * and enum have to change together.
 */
#include "features/orders/domain/document_type.h"

namespace lapidor {

namespace {

struct DocumentTypeInfo
{
    DocumentType type;
    const char *apiValue;
    const char *label;
    const char *icon;
};

// Row order must equal the order of DocumentType: act has the value 3 and reads the fourth row. A
// kind added to the enum needs its row at the same position.
const DocumentTypeInfo documentTypeInfos[] = {
    { DocumentType::contract, "contract", "Договор", "description" },
    { DocumentType::quote, "quote", "Смета", "request_quote" },
    { DocumentType::invoice, "invoice", "Счёт", "receipt_long" },
    { DocumentType::act, "act", "Акт", "task" },
    { DocumentType::contractJur, "contract_jur", "Договор юрлица", "business" },
    { DocumentType::consent, "consent", "Согласие на ПД", "verified_user" },
    { DocumentType::invoiceOnly, "invoice_only", "Счёт-спецификация", "receipt" },
};

const DocumentTypeInfo &infoOf(DocumentType type)
{
    return documentTypeInfos[static_cast<int>(type)];
}

} // namespace

QList<DocumentType> allDocumentTypes()
{
    QList<DocumentType> types;
    for (const DocumentTypeInfo &info : documentTypeInfos)
        types.append(info.type);
    return types;
}

QString documentTypeApiValue(DocumentType type)
{
    return QString::fromLatin1(infoOf(type).apiValue);
}

QString documentTypeLabel(DocumentType type)
{
    return QString::fromUtf8(infoOf(type).label);
}

QString documentTypeIcon(DocumentType type)
{
    return QString::fromLatin1(infoOf(type).icon);
}

std::optional<DocumentType> documentTypeFromApiValue(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    // The table's codes are lower case, so folding the input is enough: "Contract_Jur" finds
    // contractJur.
    const QString code = value->toLower();
    for (const DocumentTypeInfo &info : documentTypeInfos) {
        if (code == QLatin1String(info.apiValue))
            return info.type;
    }
    return std::nullopt;
}

} // namespace lapidor
