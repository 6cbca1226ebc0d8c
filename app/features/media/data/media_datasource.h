#pragma once

#include "core/async/clock.h"
#include "core/platform/picked_file.h"
#include "core/utils/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace lapidor {

struct MediaUploadOptions
{
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<QString> stage;
    Milliseconds timeout = std::chrono::seconds(60);
    // The upload's Idempotency-Key, the same for a retry of the same file; empty: one for the call.
    QString idempotencyKey;
};

// Files that records carry (photos, voice notes) live in the server's media service.
// Failures are MediaUploadException and MediaDeleteException with the cause inside.
class MediaDatasource
{
public:
    virtual ~MediaDatasource() = default;

    // POST /media/upload with type "PHOTO"; the server's JSON object ("id", "url", ...).
    virtual QCoro::Task<Json> uploadPhoto(
        PickedFile file, QString object, QString objectId, MediaUploadOptions options = {})
        = 0;
    // DELETE /media/<mediaId>.
    virtual QCoro::Task<void> deleteMedia(QString mediaId) = 0;
};

} // namespace lapidor
