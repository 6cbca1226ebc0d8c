#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/orders/domain/document_type.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace lapidor {

// A document the server keeps for an order.
struct SavedDocument
{
    // None for a code this program does not know.
    std::optional<DocumentType> type;
    QString rawType;
    std::optional<QString> title;
    std::optional<DateTime> createdAt;

    // Lenient: any value of "type" and "title" is taken as text, an unreadable date is none.
    static SavedDocument fromJson(const Json &json);

    // The trimmed title when not empty, else the kind's label, else the raw code.
    QString displayTitle() const;

    friend bool operator==(const SavedDocument &, const SavedDocument &) = default;
};

// A documents request failed: a Russian message and the failure that caused it.
class DocumentException : public std::runtime_error
{
public:
    DocumentException(const QString &message, std::exception_ptr cause);

    QString message() const { return m_message; }
    std::exception_ptr cause() const { return m_cause; }
    // "DocumentException: <message> (<cause>)"
    QString toString() const;

private:
    QString m_message;
    std::exception_ptr m_cause;
};

// Why no document number was issued; the message is shown to the user as it is.
class DocNumberUnavailable : public std::runtime_error
{
public:
    explicit DocNumberUnavailable(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The key of one server preview: an order and a document kind.
struct DocumentPreviewRequest
{
    QString orderId;
    DocumentType type = DocumentType::contract;

    friend bool operator==(const DocumentPreviewRequest &, const DocumentPreviewRequest &) = default;
    friend bool operator<(const DocumentPreviewRequest &a, const DocumentPreviewRequest &b)
    {
        if (a.orderId != b.orderId)
            return a.orderId < b.orderId;
        return a.type < b.type;
    }
};

size_t qHash(const DocumentPreviewRequest &request, size_t seed = 0);

// The text form of a failure for logs and messages: an exception's own text form where it has
// one, what() otherwise.
QString documentFailureText(const std::exception_ptr &error);

} // namespace lapidor
