#pragma once

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/platform/image_picker.h"
#include "features/media/data/media_datasource.h"

#include <memory>

namespace lapidor {

// The name a file is uploaded under: the picked file's name without any folder, its quotes
// and line breaks removed.
QString mediaUploadFileName(const PickedFile &file);
// The picker's own type when it gave one; otherwise by the name's ending, JPEG by default.
QString mediaUploadMimeType(const PickedFile &file);

// Media over the REST client. Time-outs run on the clock and cover the whole call, a token
// refresh included; the request on the wire is not withdrawn when they expire.
class MediaBackendDatasource : public MediaDatasource
{
public:
    static constexpr QSize photoMaxSize { 1920, 1920 };
    static constexpr int photoQuality = 85;
    static constexpr Milliseconds taskUploadTimeout = std::chrono::seconds(120);

    MediaBackendDatasource(std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock,
        std::shared_ptr<ImagePicker> imagePicker);

    QCoro::Task<Json> uploadPhoto(PickedFile file, QString object, QString objectId,
        MediaUploadOptions options = {}) override;
    // A progress photo of a task (stage "PROGRESS"), 120 seconds. A retry of the same file
    // passes the same idempotencyKey.
    QCoro::Task<Json> uploadPhotoForTask(PickedFile file, std::optional<double> lat,
        std::optional<double> lng, QString taskId, QString idempotencyKey);
    // A voice note of a task (type "VOICE", no stage), 120 seconds.
    QCoro::Task<Json> uploadVoiceNoteForTask(PickedFile file, std::optional<double> lat,
        std::optional<double> lng, QString taskId, QString idempotencyKey);
    QCoro::Task<void> deleteMedia(QString mediaId) override;

    // A photo from the camera, scaled to fit 1920 × 1920 and encoded at quality 85; none when
    // the user cancels.
    QCoro::Task<std::optional<PickedFile>> pickImage();

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ImagePicker> m_imagePicker;
};

} // namespace lapidor
