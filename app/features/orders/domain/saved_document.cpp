/*
 * Reads a server document leniently and gives display texts for documents and their failures.
 * SavedDocument::fromJson fetches members through helpers that accept a missing or mistyped value,
 * and displayTitle then picks the best text left. DocumentException puts its cause's text into
 * what() through documentFailureText, which in turn reads a nested DocumentException, so a chain
 * of causes ends up in one message.
 */
#include "features/orders/domain/saved_document.h"

#include "core/utils/shown_text.h"

#include "core/network/backend_api_exception.h"
#include "core/utils/date_fields.h"

#include <QHashFunctions>

namespace lapidor {

namespace {

// None gives the empty text, a text is kept, anything else gives its JSON text.
QString savedDocumentText(const Json *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return asString(*value);
    // A number such as 42 gives "42"; a value that cannot be written out counts as empty instead
    // of failing the whole document.
    try {
        return jsonDumpString(*value);
    } catch (...) {
        return QString();
    }
}

std::optional<QString> savedDocumentOptionalText(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return asString(*value);
    try {
        return jsonDumpString(*value);
    } catch (...) {
        return std::nullopt;
    }
}

// The pointer refers into json and is valid only while that value lives unchanged. A value that is
// not an object simply has no members.
const Json *savedDocumentMember(const Json &json, const char *key)
{
    if (!json.is_object())
        return nullptr;
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

} // namespace

SavedDocument SavedDocument::fromJson(const Json &json)
{
    SavedDocument document;
    // The raw code is kept beside the parsed type so that displayTitle has something to show for
    // an unknown kind.
    document.rawType = savedDocumentText(savedDocumentMember(json, "type"));
    document.type = documentTypeFromApiValue(document.rawType);
    document.title
        = shownMember("title", savedDocumentOptionalText(savedDocumentMember(json, "title")));
    if (const Json *created = savedDocumentMember(json, "createdAt"))
        document.createdAt = DateFields::toDateOrNull(*created);
    return document;
}

QString SavedDocument::displayTitle() const
{
    if (title) {
        const QString trimmed = title->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (type)
        return documentTypeLabel(*type);
    return rawType;
}

QString documentFailureText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        // The handler for std::exception must stay below DocumentException, which derives from it
        // and would otherwise be caught there.
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        return e.toString();
    } catch (const DocumentException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The base is built first, so the cause is read for the text before it is moved into its field.
// Both placeholders are filled in one call, so a "%2" inside the message stays as it is.
DocumentException::DocumentException(const QString &message, std::exception_ptr cause)
    : std::runtime_error(QStringLiteral("DocumentException: %1 (%2)")
              .arg(message, documentFailureText(cause))
              .toStdString())
    , m_message(message)
    , m_cause(std::move(cause))
{
}

QString DocumentException::toString() const
{
    return QString::fromUtf8(what());
}

DocNumberUnavailable::DocNumberUnavailable(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

size_t qHash(const DocumentPreviewRequest &request, size_t seed)
{
    return qHashMulti(seed, request.orderId, static_cast<int>(request.type));
}

} // namespace lapidor
