/*
 * Fixes the text of a failed deletion at construction and keeps its parts for callers.
 */
#include "features/media/data/media_delete_exception.h"

#include "core/state/async_value.h"

namespace lapidor {

// The base is initialised before the members, so the text is built before the arguments are moved.
MediaDeleteException::MediaDeleteException(QString code, QString mediaId, std::exception_ptr cause)
    : std::runtime_error(
        (QStringLiteral("MediaDeleteException(") + code + QStringLiteral(", mediaId=") + mediaId
            + QStringLiteral(", cause=") + describeError(cause) + QLatin1Char(')'))
            .toStdString())
    , m_code(std::move(code))
    , m_mediaId(std::move(mediaId))
    , m_cause(std::move(cause))
{ }

MediaDeleteException::~MediaDeleteException() = default;

} // namespace lapidor
