/*
 * Reads, issues and removes the user's Telegram link, with one request per method through the
 * shared BackendApiClient. Failures of the client pass on to the caller as exceptions.
 */
#include "features/telegram/data/telegram_link_api.h"

#include "core/network/backend_api_client.h"
#include "core/utils/errors.h"
#include "core/utils/json.h"

namespace lapidor {

namespace {
// Shared by the state check (GET) and the removal (DELETE).
const QString linkPath = QStringLiteral("/telegram/link");
}

TelegramLinkApi::TelegramLinkApi(std::shared_ptr<BackendApiClient> api)
    : m_api(std::move(api))
{ }

QCoro::Task<bool> TelegramLinkApi::isConnected()
{
    // The copy lives in the coroutine, so the client survives the wait even if this object is
    // destroyed meanwhile; the other methods do the same.
    auto api = m_api;
    const Json answer = co_await api->getJson(linkPath);
    const auto it = answer.find("connected");
    // A missing field or one that is not a boolean, such as the text "true", counts as not
    // connected and does not throw.
    co_return it != answer.end() && it->is_boolean() && it->get<bool>();
}

QCoro::Task<QUrl> TelegramLinkApi::issueLink()
{
    auto api = m_api;
    const Json answer = co_await api->postJson(QStringLiteral("/telegram/link-code"));
    const std::optional<QString> link = jsonNonEmptyText(answer, "link");
    if (!link)
        throw StateError(QStringLiteral("Сервер не вернул ссылку привязки"));
    co_return QUrl(*link);
}

QCoro::Task<void> TelegramLinkApi::unlink()
{
    auto api = m_api;
    co_await api->deleteResource(linkPath);
}

} // namespace lapidor
