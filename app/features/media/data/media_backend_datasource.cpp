/*
 * Sends photos and voice notes to the backend as multipart forms, deletes media by id and takes
 * pictures through the image picker. The upload methods gather their arguments into one form and
 * share a single coroutine, which reads the file, sends it under a time limit and sorts failures
 * into read, timeout, network and backend codes. Deletion sorts its failures the same way, without
 * the read step. The coroutines take shared pointers and values, so they do not depend on the
 * datasource while they run.
 */
#include "features/media/data/media_backend_datasource.h"

#include "core/network/path_encoding.h"
#include "core/offline/providers/time_limit.h"
#include "core/platform/platform_error.h"
#include "core/state/async_value.h"
#include "core/utils/numbers.h"
#include "features/media/data/media_delete_exception.h"
#include "features/media/data/media_upload_exception.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcMedia, "lapidor.media.MediaBackendDatasource", QtWarningMsg)

const QString uploadPath = QStringLiteral("/media/upload");

enum class MediaType { Photo, Voice };

// What the server is told about the file. Unset optionals are left out of the form, and the
// idempotency key travels as a header, not as a field.
struct UploadForm
{
    QString object;
    QString objectId;
    MediaType type = MediaType::Photo;
    std::optional<QString> stage;
    std::optional<double> lat;
    std::optional<double> lng;
    QString idempotencyKey;
};

FormFields formFields(const UploadForm &form)
{
    FormFields fields {
        { QStringLiteral("object"), form.object },
        { QStringLiteral("objectId"), form.objectId },
        { QStringLiteral("type"),
            form.type == MediaType::Photo ? QStringLiteral("PHOTO") : QStringLiteral("VOICE") },
    };
    if (form.stage)
        fields.append({ QStringLiteral("stage"), *form.stage });
    if (form.lat)
        fields.append({ QStringLiteral("latitude"), formatDouble(*form.lat) });
    if (form.lng)
        fields.append({ QStringLiteral("longitude"), formatDouble(*form.lng) });
    return fields;
}

// Bytes already in memory win over the path, even when they are empty. Otherwise the whole file is
// read into memory; the error is checked after readAll because that call returns what it got
// without telling a failed read from a complete one.
QByteArray readBytes(const PickedFile &file)
{
    if (file.bytes)
        return *file.bytes;
    QFile disk(file.path);
    if (!disk.open(QIODevice::ReadOnly))
        throw PlatformError(
            QStringLiteral("Cannot open %1: %2").arg(file.path, disk.errorString()));
    QByteArray bytes = disk.readAll();
    if (disk.error() != QFileDevice::NoError)
        throw PlatformError(
            QStringLiteral("Cannot read %1: %2").arg(file.path, disk.errorString()));
    return bytes;
}

// An exception_ptr can be examined only by throwing it again. The pointer must not be null; the
// callers pass one taken from current_exception.
bool isSocketFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        return e.kind() == NetworkException::Kind::Socket;
    } catch (...) {
        return false;
    }
}

bool isBackendAnswer(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Free of the datasource, which may be dropped while the upload waits.
QCoro::Task<Json> upload(std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock,
    PickedFile file, UploadForm form, Milliseconds timeout)
{
    // Settled before the read, because the read failure already has to name the file.
    const QString fileName = mediaUploadFileName(file);
    QByteArray bytes;
    try {
        bytes = readBytes(file);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcMedia) << "uploadPhoto readAsBytes failed" << describeError(error);
        throw MediaUploadException(MediaUploadException::readFailed, fileName, error);
    }

    std::exception_ptr failure;
    try {
        const QString mimeType = mediaUploadMimeType(file);
        // Running out of time comes back as an empty answer, not as an exception. It is turned
        // into a timeout NetworkException inside the try, so it takes the same path below as other
        // failures.
        std::optional<Json> answer = co_await awaitWithin(clock, timeout,
            client->uploadMultipart(
                uploadPath, std::move(bytes), fileName, mimeType, formFields(form),
                idempotencyKeyHeader(form.idempotencyKey)));
        if (!answer)
            throw NetworkException(NetworkException::Kind::Timeout,
                QStringLiteral("Upload did not complete within %1 ms").arg(timeout.count()));
        co_return std::move(*answer);
    } catch (...) {
        failure = std::current_exception();
    }

    if (isNetworkTimeout(failure)) {
        qCWarning(lcMedia) << "uploadPhoto backend timeout" << describeError(failure);
        throw MediaUploadException(MediaUploadException::timeout, fileName, failure);
    }
    if (isSocketFailure(failure)) {
        qCWarning(lcMedia) << "uploadPhoto backend network failed" << describeError(failure);
        throw MediaUploadException(MediaUploadException::networkFailed, fileName, failure);
    }
    // Whatever is neither a timeout nor a socket failure ends here, so this code does not prove
    // that the server answered.
    qCWarning(lcMedia) << "uploadPhoto backend failed" << describeError(failure);
    throw MediaUploadException(MediaUploadException::backendFailed, fileName, failure);
}

QCoro::Task<void> remove(std::shared_ptr<BackendApiClient> client, QString mediaId)
{
    std::exception_ptr failure;
    try {
        // The id is encoded as one path segment, so a slash inside it cannot change the path.
        co_await client->deleteResource(QStringLiteral("/media/") + encodePathSegment(mediaId));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // The backend code is the default for unrecognised failures as well. An answer from the
    // backend keeps that code and changes just the logged message, so the log tells the two apart.
    QString code = MediaDeleteException::backendFailed;
    const char *message = "deleteMedia failed";
    if (isNetworkTimeout(failure)) {
        code = MediaDeleteException::timeout;
        message = "deleteMedia backend timeout";
    } else if (isSocketFailure(failure)) {
        code = MediaDeleteException::networkFailed;
        message = "deleteMedia backend network failed";
    } else if (isBackendAnswer(failure)) {
        message = "deleteMedia backend failed";
    }
    qCWarning(lcMedia) << message << describeError(failure);
    throw MediaDeleteException(code, mediaId, failure);
}

} // namespace

// Keeps the last path component and drops quotes and line breaks, which would break the quoted
// file name in a multipart header: /tmp/my"cat".PNG becomes mycat.PNG. The path is used when the
// file has no name, and the result can be empty.
QString mediaUploadFileName(const PickedFile &file)
{
    QString name = QFileInfo(file.name.isEmpty() ? file.path : file.name).fileName();
    name.remove(QLatin1Char('"'));
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return name;
}

// A type given with the file wins if it is not empty. Otherwise the ending decides, without regard
// to case: Note.M4A gives audio/mp4. An ending not in the table, or none, gives image/jpeg.
QString mediaUploadMimeType(const PickedFile &file)
{
    if (file.mimeType && !file.mimeType->isEmpty())
        return *file.mimeType;
    static const std::pair<QLatin1StringView, QLatin1StringView> byEnding[] {
        { QLatin1StringView(".png"), QLatin1StringView("image/png") },
        { QLatin1StringView(".webp"), QLatin1StringView("image/webp") },
        { QLatin1StringView(".gif"), QLatin1StringView("image/gif") },
        { QLatin1StringView(".m4a"), QLatin1StringView("audio/mp4") },
        { QLatin1StringView(".mp3"), QLatin1StringView("audio/mpeg") },
        { QLatin1StringView(".wav"), QLatin1StringView("audio/wav") },
        { QLatin1StringView(".aac"), QLatin1StringView("audio/aac") },
        { QLatin1StringView(".ogg"), QLatin1StringView("audio/ogg") },
    };
    const QString name = mediaUploadFileName(file).toLower();
    for (const auto &[ending, type] : byEnding) {
        if (name.endsWith(ending))
            return type;
    }
    return QStringLiteral("image/jpeg");
}

MediaBackendDatasource::MediaBackendDatasource(std::shared_ptr<BackendApiClient> client,
    std::shared_ptr<Clock> clock, std::shared_ptr<ImagePicker> imagePicker)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
    , m_imagePicker(std::move(imagePicker))
{ }

QCoro::Task<Json> MediaBackendDatasource::uploadPhoto(
    PickedFile file, QString object, QString objectId, MediaUploadOptions options)
{
    // Not a coroutine itself: it hands copies of the shared pointers to upload and returns that
    // task, so nothing here refers back to this object.
    return upload(m_client, m_clock, std::move(file),
        UploadForm { std::move(object), std::move(objectId), MediaType::Photo,
            std::move(options.stage), options.lat, options.lng, std::move(options.idempotencyKey) },
        options.timeout);
}

QCoro::Task<Json> MediaBackendDatasource::uploadPhotoForTask(PickedFile file,
    std::optional<double> lat, std::optional<double> lng, QString taskId, QString idempotencyKey)
{
    return uploadPhoto(std::move(file), QStringLiteral("task"), std::move(taskId),
        { .lat = lat,
            .lng = lng,
            .stage = QStringLiteral("PROGRESS"),
            .timeout = taskUploadTimeout,
            .idempotencyKey = std::move(idempotencyKey) });
}

QCoro::Task<Json> MediaBackendDatasource::uploadVoiceNoteForTask(PickedFile file,
    std::optional<double> lat, std::optional<double> lng, QString taskId, QString idempotencyKey)
{
    return upload(m_client, m_clock, std::move(file),
        UploadForm { QStringLiteral("task"), std::move(taskId), MediaType::Voice, std::nullopt,
            lat, lng, std::move(idempotencyKey) },
        taskUploadTimeout);
}

QCoro::Task<void> MediaBackendDatasource::deleteMedia(QString mediaId)
{
    return remove(m_client, std::move(mediaId));
}

QCoro::Task<std::optional<PickedFile>> MediaBackendDatasource::pickImage()
{
    return m_imagePicker->pickImage(ImageSource::Camera, photoMaxSize, photoQuality);
}

} // namespace lapidor
