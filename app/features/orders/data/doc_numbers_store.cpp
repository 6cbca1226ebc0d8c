#include "features/orders/data/doc_numbers_store.h"

#include "core/network/backend_api_client.h"
#include "features/orders/domain/saved_document.h"

namespace lapidor {

namespace {

QString docNumberOfflineText()
{
    return QStringLiteral("Номер документа выдаётся только при связи с сервером. Смету можно "
                          "сформировать и сейчас.");
}

QString docNumberRefusalText(const std::exception_ptr &error)
{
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

QCoro::Task<QString> BackendDocNumbersStore::assign(QString orderId)
{
    const auto client = m_client;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await client->postJson(
            QStringLiteral("/documents/doc-number"), Json { { "orderId", orderId } });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw DocNumberUnavailable(docNumberRefusalText(failure));
    const std::optional<QString> number = jsonNonEmptyText(answer, "number");
    if (!number)
        throw DocNumberUnavailable(docNumberOfflineText());
    co_return *number;
}

} // namespace lapidor
