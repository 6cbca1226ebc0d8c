#include "core/network/reply_reader.h"

#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "core/network/reply_failure.h"
#include "core/utils/errors.h"

#include <QNetworkReply>
#include <QPointer>

#include <zlib.h>

#include <memory>
#include <optional>

namespace lapidor {

namespace {

struct Deadline
{
    QPointer<QNetworkReply> reply;
    bool passed = false;
};

// A body that cannot be read as sent: the reply ends here.
[[noreturn]] void unreadable(QNetworkReply *reply, const QString &why)
{
    reply->abort();
    throw FormatException(why);
}

[[noreturn]] void tooLarge(QNetworkReply *reply, qint64 maxBodyBytes)
{
    unreadable(reply,
        QStringLiteral("Reply body is larger than the limit of %1 bytes").arg(maxBodyBytes));
}

// Inflates a gzip body as it arrives, never holding more than the limit.
class GzipBody
{
public:
    enum class Fed { Kept, TooLarge, Broken };

    GzipBody() { m_ready = inflateInit2(&m_stream, MAX_WBITS + 16) == Z_OK; } // 16: gzip
    ~GzipBody()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    GzipBody(const GzipBody &) = delete;
    GzipBody &operator=(const GzipBody &) = delete;

    bool ended() const { return m_ended; }

    // Appends what bytes inflate to, as long as the body stays within maxBodyBytes.
    Fed feed(QByteArrayView bytes, QByteArray &body, qint64 maxBodyBytes)
    {
        if (!m_ready)
            return Fed::Broken;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        m_stream.avail_in = uInt(bytes.size());
        char out[64 * 1024];
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(out);
            m_stream.avail_out = sizeof out;
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return Fed::Broken;
            m_ended = result == Z_STREAM_END;
            const qsizetype produced = qsizetype(sizeof out - m_stream.avail_out);
            if (body.size() + produced > maxBodyBytes)
                return Fed::TooLarge;
            body.append(out, produced);
            if (result == Z_BUF_ERROR && produced == 0)
                return Fed::Broken; // input left that leads nowhere
        }
        return Fed::Kept;
    }

private:
    z_stream m_stream {};
    bool m_ready = false;
    bool m_ended = false;
};

// The inflater of the reply's body when it comes gzip-compressed at the request's own asking;
// none when it comes as it is, or Qt asked for the encoding and has inflated it already.
std::unique_ptr<GzipBody> gzipBodyOf(QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity"
        || !reply->request().hasRawHeader("Accept-Encoding"))
        return nullptr;
    if (encoding != "gzip" && encoding != "x-gzip")
        unreadable(reply,
            QStringLiteral("Reply body in an encoding not asked for: %1")
                .arg(QString::fromLatin1(encoding.left(40))));
    return std::make_unique<GzipBody>();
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

void acceptGzip(QNetworkRequest &request)
{
    request.setRawHeader("Accept-Encoding", "gzip");
}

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
    std::optional<std::unique_ptr<GzipBody>> gzip; // known once the body starts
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
            if (!gzip)
                gzip = gzipBodyOf(reply);
            if (*gzip) {
                switch ((*gzip)->feed(reply->read(available), body, maxBodyBytes)) {
                case GzipBody::Fed::Kept:
                    break;
                case GzipBody::Fed::TooLarge:
                    tooLarge(reply, maxBodyBytes);
                case GzipBody::Fed::Broken:
                    unreadable(reply, QStringLiteral("Reply body is not valid gzip"));
                }
                continue;
            }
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
    if (gzip && *gzip && !(*gzip)->ended())
        throw FormatException(QStringLiteral("Reply body ends inside its gzip stream"));
    co_return HttpAnswer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        std::move(body), reply->rawHeader("Content-Type") };
}

} // namespace lapidor
