#pragma once

#include <QUrl>

namespace lapidor {

// Whether a link the server issued may be handed to the system: only https://t.me/ addresses
// and tg: links. Anything else could send the user to a page pretending to be the bot.
bool isOpenableTelegramLink(const QUrl &url);

} // namespace lapidor
