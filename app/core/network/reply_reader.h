#pragma once

#include "core/async/clock.h"

#include <QByteArray>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkReply;

namespace lapidor {

// A complete HTTP answer.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Resumes after the reply's next headers, data or end.
QCoro::Task<void> nextReplyEvent(QNetworkReply *reply);

// Waits for the whole answer of reply, at most `timeout` on the clock and never holding more
// than maxBodyBytes of body (checked against Content-Length as soon as the headers arrive, and
// as the body arrives). When either is exceeded the reply is aborted: the deadline fails with
// a NetworkException of kind Timeout, the size with a FormatException. A reply that ends
// without an HTTP answer fails with its NetworkException. The caller keeps owning the reply.
QCoro::Task<HttpAnswer> receiveAnswer(
    QNetworkReply *reply, std::shared_ptr<Clock> clock, Milliseconds timeout, qint64 maxBodyBytes);

} // namespace lapidor
