#include "core/network/reply_reader.h"

#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "core/network/reply_failure.h"
#include "core/utils/errors.h"

#include <QNetworkReply>
#include <QPointer>

namespace lapidor {

namespace {

struct Deadline
{
    QPointer<QNetworkReply> reply;
    bool passed = false;
};

[[noreturn]] void tooLarge(QNetworkReply *reply, qint64 maxBodyBytes)
{
    reply->abort();
    throw FormatException(
        QStringLiteral("Reply body is larger than the limit of %1 bytes").arg(maxBodyBytes));
}

} // namespace

// Resumes after the reply's next headers, data or end.
QCoro::Task<void> nextReplyEvent(QNetworkReply *reply)
{
    Completer<void> signalled;
    const auto wake = [signalled]() mutable {
        if (!signalled.isCompleted())
            signalled.complete();
    };
    const QMetaObject::Connection onHeaders
        = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake);
    const QMetaObject::Connection onData
        = QObject::connect(reply, &QNetworkReply::readyRead, reply, wake);
    const QMetaObject::Connection onEnd
        = QObject::connect(reply, &QNetworkReply::finished, reply, wake);
    co_await signalled.future();
    QObject::disconnect(onHeaders);
    QObject::disconnect(onData);
    QObject::disconnect(onEnd);
}

QCoro::Task<HttpAnswer> receiveAnswer(
    QNetworkReply *reply, std::shared_ptr<Clock> clock, Milliseconds timeout, qint64 maxBodyBytes)
{
    auto deadline = std::make_shared<Deadline>();
    deadline->reply = reply;
    const TimerHandle timer = clock->singleShot(timeout, [deadline] {
        deadline->passed = true;
        if (deadline->reply && !deadline->reply->isFinished())
            deadline->reply->abort();
    });

    QByteArray body;
    bool lengthChecked = false;
    for (;;) {
        if (deadline->passed)
            throw NetworkException(NetworkException::Kind::Timeout,
                QStringLiteral("No complete answer within %1 ms").arg(timeout.count()));
        if (!lengthChecked) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) {
                lengthChecked = true;
                if (length.toLongLong() > maxBodyBytes)
                    tooLarge(reply, maxBodyBytes);
            }
        }
        const qint64 available = reply->bytesAvailable();
        if (available > 0) {
            if (body.size() + available > maxBodyBytes)
                tooLarge(reply, maxBodyBytes);
            body += reply->read(available);
            continue;
        }
        if (reply->isFinished())
            break;
        co_await nextReplyEvent(reply);
    }
    if (!replyHasHttpAnswer(*reply))
        throw networkFailureOf(*reply);
    co_return HttpAnswer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        std::move(body), reply->rawHeader("Content-Type") };
}

} // namespace lapidor
