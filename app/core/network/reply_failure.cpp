/*
 * Sorts a reply into an answer the caller reads or a transport failure it throws:
 * replyHasHttpAnswer is asked first, and networkFailureOf names the failure when it says no. Both
 * go by the reply's error code, since a status may be present although the transfer broke.
 */
#include "core/network/reply_failure.h"

namespace lapidor {

namespace {

// Errors QNetworkReply derives from an HTTP status: the answer itself is what counts.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // The ranges rely on the numeric order of Qt's enum; the codes for 400 and 407 lie outside
    // them and are named singly.
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied
            && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError
            && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
}

} // namespace

bool replyHasHttpAnswer(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 with ContentNotFoundError is an answer; a 200 cut off by RemoteHostClosedError is not.
    return status.isValid() && status.toInt() > 0 && isStatusError(reply.error());
}

NetworkException networkFailureOf(const QNetworkReply &reply)
{
    // Errors the cases below do not name stay Client, such as OperationCanceledError after
    // abort().
    NetworkException::Kind kind = NetworkException::Kind::Client;
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        kind = NetworkException::Kind::Timeout;
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        kind = NetworkException::Kind::Socket;
        break;
    default:
        break;
    }
    return NetworkException(kind, reply.errorString());
}

} // namespace lapidor
