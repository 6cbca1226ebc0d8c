/*
 * Loads an order's saved documents and PDF previews and asks the server to generate documents.
 * Both reads run under a time limit on the given clock and report failures through
 * rethrowDocumentFailure, which lets a time-out keep its type and wraps the rest in
 * DocumentException. Generation has no such limit and wraps a time-out like any other failure.
 * Each method copies the shared pointers it needs before its first wait, so the repository itself
 * may go away meanwhile.
 */
#include "features/orders/data/documents_repository.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"

#include <QLoggingCategory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcDocumentsRepository, "lapidor.documents_repository", QtWarningMsg)

namespace {

// Owns its client and path, because after a time-out this task goes on without the caller.
QCoro::Task<Json> requestSavedDocuments(std::shared_ptr<BackendApiClient> client, QString path)
{
    co_return co_await client->getJsonList(std::move(path));
}

QCoro::Task<QByteArray> requestPreview(
    std::shared_ptr<BackendApiClient> client, QString path, QString type)
{
    co_return co_await client->getBytes(std::move(path), QByteArrayLiteral("application/pdf"),
        { { QStringLiteral("type"), type }, { QStringLiteral("lang"), QStringLiteral("ru") } });
}

// A time-out is logged and passed on; anything else is logged and wrapped.
[[noreturn]] void rethrowDocumentFailure(
    std::exception_ptr error, const char *operation, const QString &message)
{
    // Callers can tell a slow server from a refusal only because the time-out is rethrown
    // unchanged.
    if (isNetworkTimeout(error)) {
        qCWarning(lcDocumentsRepository).noquote()
            << QStringLiteral("%1 timed out: %2").arg(QLatin1String(operation), documentFailureText(error));
        std::rethrow_exception(error);
    }
    qCWarning(lcDocumentsRepository).noquote()
        << QStringLiteral("%1 failed: %2").arg(QLatin1String(operation), documentFailureText(error));
    // The original error travels inside the new one, so the cause is not lost behind the user's
    // text.
    throw DocumentException(message, error);
}

} // namespace

DocumentsRepository::DocumentsRepository(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{
}

QCoro::Task<QList<SavedDocument>> DocumentsRepository::fetchSavedDocuments(QString orderId)
{
    const auto client = m_client;
    const auto clock = m_clock;
    std::exception_ptr failure;
    Json answer;
    try {
        // Built inside the try, so an id that encodePathSegment refuses is reported like a failed
        // request.
        const QString path = QStringLiteral("/orders/") + encodePathSegment(orderId)
            + QStringLiteral("/documents");
        // The text states 30 s by hand, here and in fetchPreview; a change of requestLimit must
        // change both.
        answer = co_await withDocumentTimeLimit(requestSavedDocuments(client, path), clock,
            requestLimit, QStringLiteral("Saved documents request timed out after 30 s"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The helper never returns, so below this point the answer is the server's.
    if (failure)
        rethrowDocumentFailure(
            failure, "fetchSavedDocuments", QStringLiteral("Не удалось загрузить список документов"));
    QList<SavedDocument> documents;
    // Documents keep the server's order, and an empty list gives an empty result. An answer of one
    // object, a null and a number gives one document.
    for (const Json &entry : answer) {
        if (entry.is_object())
            documents.append(SavedDocument::fromJson(entry));
    }
    co_return documents;
}

QCoro::Task<QByteArray> DocumentsRepository::fetchPreview(QString orderId, DocumentType type)
{
    const auto client = m_client;
    const auto clock = m_clock;
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        const QString path = QStringLiteral("/pdf/preview/") + encodePathSegment(orderId);
        // The API name of the type is worked out here and goes as a query value; the language is
        // fixed to Russian in requestPreview.
        bytes = co_await withDocumentTimeLimit(
            requestPreview(client, path, documentTypeApiValue(type)), clock, requestLimit,
            QStringLiteral("Document preview request timed out after 30 s"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        rethrowDocumentFailure(
            failure, "fetchPreview", QStringLiteral("Не удалось загрузить предпросмотр документа"));
    co_return bytes;
}

// Nothing of the answer is returned, so a caller who wants the new document has to load the saved
// list again.
QCoro::Task<void> DocumentsRepository::generateDocument(QString orderId, DocumentType type)
{
    const auto client = m_client;
    std::exception_ptr failure;
    try {
        const QString path = QStringLiteral("/pdf/generate/") + encodePathSegment(orderId);
        // postJson already refuses an answer that is not an object.
        co_await client->postJson(path, Json::object(),
            { { QStringLiteral("type"), documentTypeApiValue(type) } });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcDocumentsRepository).noquote()
            << QStringLiteral("generateDocument failed: %1").arg(documentFailureText(failure));
        // Unlike in the two reads, a time-out arrives here as a DocumentException too.
        throw DocumentException(QStringLiteral("Не удалось сгенерировать документ"), failure);
    }
}

} // namespace lapidor
