#include "core/network/reply_reader.h"

#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "core/network/reply_failure.h"
#include "core/utils/errors.h"
#include "core/utils/json.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace lapidor {

namespace {

// What one turn of the event loop reads of a body (or inflates, with what it reads), so that a
// large answer that arrived at once does not hold the UI thread for a frame: the first touch
// of the body's fresh memory makes a copy many times slower than a copy alone.
constexpr qint64 sliceBytes = 256 * 1024;
// The compressed bytes fed to the inflater at once.
constexpr qint64 gzipPieceBytes = 64 * 1024;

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
    static constexpr qsizetype inflateStep = 256 * 1024;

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
        while (m_stream.avail_in > 0 && !m_ended) {
            // Inflated straight into the body's room, without a buffer between.
            const qsizetype at = body.size();
            const qsizetype room = qsizetype(std::min<qint64>(inflateStep, maxBodyBytes - at + 1));
            body.resize(at + room);
            m_stream.next_out = reinterpret_cast<Bytef *>(body.data() + at);
            m_stream.avail_out = uInt(room);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype produced = room - qsizetype(m_stream.avail_out);
            body.resize(at + produced);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return Fed::Broken;
            m_ended = result == Z_STREAM_END;
            if (body.size() > maxBodyBytes)
                return Fed::TooLarge;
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

// Whether the body comes as it is, its length the one Content-Length gives.
bool sentAsIs(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return encoding.isEmpty() || encoding == "identity";
}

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

    // Resumes on a later turn of the event loop, after what is queued now.
    QCoro::Task<void> nextTurn()
    {
        Completer<void> turn;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [turn]() mutable { turn.complete(); },
            Qt::QueuedConnection);
        co_await turn.future();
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
                // Room for the whole body at once: it is read straight into it, without a
                // body that grows (and is copied again) piece by piece; and the room after it
                // that lets the JSON reader read it where it is.
                if (sentAsIs(*reply) && length.toLongLong() > 0)
                    body.reserve(qsizetype(length.toLongLong()) + jsonReadRoom + 1);
            }
        }
        if (reply->bytesAvailable() > 0) {
            if (!gzip)
                gzip = gzipBodyOf(reply);
            // At most a slice a turn: what piled up while the thread was busy is read over
            // several turns of the event loop, so that none of them holds it for a frame.
            qint64 taken = 0;
            while (taken < sliceBytes && reply->bytesAvailable() > 0) {
                if (*gzip) {
                    const QByteArray piece = reply->read(std::min<qint64>(
                        reply->bytesAvailable(), gzipPieceBytes));
                    taken += piece.size();
                    const qsizetype before = body.size();
                    switch ((*gzip)->feed(piece, body, maxBodyBytes)) {
                    case GzipBody::Fed::Kept:
                        break;
                    case GzipBody::Fed::TooLarge:
                        tooLarge(reply, maxBodyBytes);
                    case GzipBody::Fed::Broken:
                        unreadable(reply, QStringLiteral("Reply body is not valid gzip"));
                    }
                    taken += body.size() - before;
                    continue;
                }
                const qint64 available = std::min(reply->bytesAvailable(), sliceBytes - taken);
                if (body.size() + available > maxBodyBytes)
                    tooLarge(reply, maxBodyBytes);
                const qsizetype at = body.size();
                body.resize(at + qsizetype(available));
                const qint64 read = reply->read(body.data() + at, available);
                body.resize(at + qsizetype(std::max<qint64>(read, 0)));
                if (read <= 0)
                    break;
                taken += read;
            }
            if (reply->bytesAvailable() > 0)
                co_await events.nextTurn();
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
