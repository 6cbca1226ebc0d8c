#pragma once

#include "core/network/network_exception.h"

#include <QNetworkReply>

namespace lapidor {

// True when the reply carries an HTTP answer (possibly a non-2xx one) that the caller must read;
// false when the server was not reached or the transfer broke.
bool replyHasHttpAnswer(const QNetworkReply &reply);

// The transport failure of a reply without an HTTP answer, by kind.
NetworkException networkFailureOf(const QNetworkReply &reply);

} // namespace lapidor
