/*
 * Obtains document numbers from the backend through one path, where a POST issues a number and a
 * GET only looks one up. The two calls treat failure differently. A failed assign throws
 * DocNumberUnavailable with a text chosen by the HTTP status, while a failed issued logs a warning
 * and returns none.
 */
#include "features/orders/data/doc_numbers_store.h"

#include "core/network/backend_api_client.h"
#include "core/state/async_value.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/saved_document.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcDocNumbers, "lapidor.orders.doc_numbers", QtWarningMsg)

const QString docNumberPath = QStringLiteral("/documents/doc-number");

QString docNumberOfflineText()
{
    return QStringLiteral("Номер документа выдаётся только при связи с сервером. Смету можно "
                          "сформировать и сейчас.");
}

QString docNumberRefusalText(const std::exception_ptr &error)
{
    // Rethrowing is the way to get the type back out of an exception_ptr. Other statuses, such as
    // 500, and other exception types fall through to the offline text.
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        if (e.statusCode() == 401 || e.statusCode() == 403)
            return QStringLiteral("Номер договора выдаёт руководитель или администратор.");
        if (e.statusCode() == 404)
            return QStringLiteral("Заказ не найден");
    } catch (...) {
    }
    return docNumberOfflineText();
}

} // namespace

BackendDocNumbersStore::BackendDocNumbersStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<QString> BackendDocNumbersStore::assign(QString orderId, DocumentType kind)
{
    // The copy keeps the client alive if the store is destroyed while the request waits; nothing
    // after the wait touches the store.
    const auto client = m_client;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await client->postJson(docNumberPath,
            Json { { "orderId", orderId }, { "docType", documentTypeApiValue(kind) } });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw DocNumberUnavailable(docNumberRefusalText(failure));
    const std::optional<QString> number = jsonNonEmptyText(answer, "number");
    // An answer without a usable number gets the same text as a lost connection.
    if (!number)
        throw DocNumberUnavailable(docNumberOfflineText());
    co_return *number;
}

QCoro::Task<std::optional<QString>> BackendDocNumbersStore::issued(
    QString orderId, DocumentType kind)
{
    const auto client = m_client;
    try {
        const Json answer = co_await client->getJson(docNumberPath,
            { { QStringLiteral("orderId"), orderId },
                { QStringLiteral("docType"), documentTypeApiValue(kind) } });
        // An answer without a number returns none with no warning, so only the log tells it from a
        // failed read.
        co_return jsonNonEmptyText(answer, "number");
    } catch (...) {
        // The caller prints a blank line to fill by hand.
        qCWarning(lcDocNumbers).noquote()
            << "Issued document number not read:" << describeError(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace lapidor
