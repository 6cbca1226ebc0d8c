#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace lapidor {

// A retried upload found its route stop busy with another action.
class RoutePointBusyException : public std::runtime_error
{
public:
    RoutePointBusyException();
    ~RoutePointBusyException() override;
    // "RoutePointBusyException: route point is busy"
    QString toString() const { return QString::fromUtf8(what()); }
};

// Whether a failed upload of a stop's photo or voice note may be tried again with the same
// file: a time-out, a dropped connection, a server failure other than a refusal of the request
// (400, 401, 403, 404, 413, 415, 422) and a busy stop are; a cancelled upload and anything
// else are not. A media upload error with another code goes by its cause.
bool isRetryableUploadError(const std::exception_ptr &failure);

// "voice_" + task id + "_" + milliseconds + ".m4a"; the id keeps only A–Z a–z 0–9 _ -, every
// other character becomes "_", so that an id from the server cannot choose the path.
QString voiceNoteFileName(const QString &taskId, qint64 epochMs);

// Minutes within the hour and seconds, each two digits: 75 s give "01:15", 61 min "01:00".
QString recordingElapsedText(qint64 elapsedMs);

} // namespace lapidor
