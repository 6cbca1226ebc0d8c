/*
 * Holds the rules that the media flow of a route stop applies: which upload failures deserve
 * another try, how a voice note's file is named and how recording time is shown. The functions
 * keep no state and depend on their arguments alone.
 */
#include "features/tasks/presentation/route_media_rules.h"

#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "features/media/data/media_upload_exception.h"

namespace lapidor {

RoutePointBusyException::RoutePointBusyException()
    : std::runtime_error("RoutePointBusyException: route point is busy")
{ }

RoutePointBusyException::~RoutePointBusyException() = default;

bool isRetryableUploadError(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        // Rethrowing gives access to the type behind the pointer; the handlers below then sort it.
        std::rethrow_exception(failure);
    } catch (const MediaUploadException &e) {
        if (e.code() == QLatin1String("media.upload.canceled"))
            return false;
        // A voice note taken on site must survive a dropped connection as well as a time-out.
        if (e.code() == MediaUploadException::timeout
            || e.code() == MediaUploadException::networkFailed)
            return true;
        // Unwraps one level at a time. A wrapper without a cause arrives as a null pointer and
        // ends in the check at the top as not retryable.
        return isRetryableUploadError(e.cause());
    } catch (const BackendApiException &e) {
        switch (e.statusCode()) {
        case 400:
        case 401:
        case 403:
        case 404:
        case 413:
        case 415:
        case 422:
            return false;
        // A status outside the list, such as 409 or 500, counts as temporary.
        default:
            return true;
        }
    } catch (const NetworkException &e) {
        // The time limit of the upload, or the connection dropped; not a closed client.
        return e.kind() != NetworkException::Kind::Client;
    } catch (const RoutePointBusyException &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString voiceNoteFileName(const QString &taskId, qint64 epochMs)
{
    QString safe;
    safe.reserve(taskId.size());
    for (const QChar c : taskId) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')
            || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        // Each UTF-16 unit gives exactly one character, so "a/b" becomes "a_b" and the reserved
        // length suffices.
        safe.append(kept ? c : QChar(u'_'));
    }
    return QStringLiteral("voice_") + safe + QLatin1Char('_') + QString::number(epochMs)
        + QStringLiteral(".m4a");
}

QString recordingElapsedText(qint64 elapsedMs)
{
    // A negative time, as after the clock was set back, shows as 00:00. 3725000 ms give 3725 s,
    // then 62 % 60 = 2 minutes and 5 seconds: "02:05".
    const qint64 seconds = std::max<qint64>(0, elapsedMs / 1000);
    const qint64 minutes = (seconds / 60) % 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace lapidor
