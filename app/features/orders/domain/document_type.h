#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace lapidor {

// The seven order documents, in this order.
enum class DocumentType {
    contract,
    quote,
    invoice,
    act,
    contractJur,
    consent,
    invoiceOnly,
};

QList<DocumentType> allDocumentTypes();

// The wire code: "contract", "quote", "invoice", "act", "contract_jur", "consent", "invoice_only".
QString documentTypeApiValue(DocumentType type);
// The Russian label, the same in every interface language ("Договор" … "Счёт-спецификация").
QString documentTypeLabel(DocumentType type);
// The Material icon name shown for the kind.
QString documentTypeIcon(DocumentType type);
// The kind whose code equals the text lower-cased (not trimmed); none for none or an unknown code.
std::optional<DocumentType> documentTypeFromApiValue(const std::optional<QString> &value);

} // namespace lapidor

// Carried in QVariant.
Q_DECLARE_METATYPE(lapidor::DocumentType)
