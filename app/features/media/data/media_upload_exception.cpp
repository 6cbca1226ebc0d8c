/*
 * Fixes the text of a failed upload at construction and keeps its parts for callers.
 */
#include "features/media/data/media_upload_exception.h"

#include "core/state/async_value.h"

namespace lapidor {

// The base comes first in initialisation order, so the text still sees unmoved arguments.
MediaUploadException::MediaUploadException(QString code, QString file, std::exception_ptr cause)
    : std::runtime_error((QStringLiteral("MediaUploadException(") + code + QStringLiteral(", file=")
        + file + QStringLiteral(", cause=") + describeError(cause) + QLatin1Char(')'))
                             .toStdString())
    , m_code(std::move(code))
    , m_file(std::move(file))
    , m_cause(std::move(cause))
{ }

MediaUploadException::~MediaUploadException() = default;

} // namespace lapidor
