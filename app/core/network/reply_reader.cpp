#include "core/network/reply_reader.h"

#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "core/network/reply_failure.h"
#include "core/utils/errors.h"

#include <QNetworkReply>
#include <QPointer>

#include <optional>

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

// Wakes the reader of one answer after the reply's headers, data or end. Connected once for
// the whole answer, not once per wait; an event that comes while the reader is busy makes the
// next wait end at once, and the reader looks at the reply again.
class ReplyEvents
{
public:
    explicit ReplyEvents(QNetworkReply *reply)
        : m_state(std::make_shared<State>())
    {
        const auto wake = [state = m_state] {
            if (!state->waiting) {
                state->fired = true;
                return;
            }
            // Taken out first: the reader resumes inside complete() and may wait again.
            Completer<void> waiting = std::move(*state->waiting);
            state->waiting.reset();
            waiting.complete();
        };
        m_connections[0] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake);
        m_connections[1] = QObject::connect(reply, &QNetworkReply::readyRead, reply, wake);
        m_connections[2] = QObject::connect(reply, &QNetworkReply::finished, reply, wake);
    }
    ~ReplyEvents()
    {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }
    ReplyEvents(const ReplyEvents &) = delete;
    ReplyEvents &operator=(const ReplyEvents &) = delete;

    QCoro::Task<void> next()
    {
        const std::shared_ptr<State> state = m_state;
        if (state->fired) {
            state->fired = false;
            co_return;
        }
        Completer<void> waiting;
        state->waiting = waiting;
        co_await waiting.future();
    }

private:
    struct State
    {
        bool fired = false;
        std::optional<Completer<void>> waiting;
    };
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_connections[3];
};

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

    ReplyEvents events(reply);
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
        co_await events.next();
    }
    if (!replyHasHttpAnswer(*reply))
        throw networkFailureOf(*reply);
    co_return HttpAnswer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        std::move(body), reply->rawHeader("Content-Type") };
}

} // namespace lapidor
