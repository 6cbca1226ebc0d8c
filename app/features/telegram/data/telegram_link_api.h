#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// The signed-in user's link to the organisation's Telegram bot.
class TelegramLinkApi
{
public:
    explicit TelegramLinkApi(std::shared_ptr<BackendApiClient> api);

    // True exactly when the server answers "connected": true.
    QCoro::Task<bool> isConnected();
    // A one-time deep link into the bot; StateError when the server gave none.
    QCoro::Task<QUrl> issueLink();
    QCoro::Task<void> unlink();

private:
    std::shared_ptr<BackendApiClient> m_api;
};

} // namespace lapidor
