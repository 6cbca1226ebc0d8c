#pragma once

#include "core/async/clock.h"

#include <QByteArray>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkReply;
class QNetworkRequest;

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

// Asks for the answer gzip-compressed; receiveAnswer inflates it and counts the inflated bytes
// against its limit. (Qt's own inflation stops a gzip bomb with a failure that reaches the
// caller as a good answer with a broken body.)
void acceptGzip(QNetworkRequest &request);

// Waits for the whole answer of reply, at most `timeout` on the clock and never holding more
// than maxBodyBytes of body (checked against Content-Length as soon as the headers arrive, and
// as the body arrives; a body its request asked for with acceptGzip counts inflated). When
// either is exceeded the reply is aborted: the deadline fails with a NetworkException of kind
// Timeout, the size with a FormatException. A compressed body that does not inflate, or in an
// encoding not asked for, is a FormatException. A reply that ends without an HTTP answer fails
// with its NetworkException. The caller keeps owning the reply.
QCoro::Task<HttpAnswer> receiveAnswer(
    QNetworkReply *reply, std::shared_ptr<Clock> clock, Milliseconds timeout, qint64 maxBodyBytes);

} // namespace lapidor
