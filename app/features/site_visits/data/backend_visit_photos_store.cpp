/*
 * Adds, removes and fetches visit photos, each kept in two places: the picture as uploaded media
 * and a record in the "photos" array of the visit's document. Adding uploads the picture, notes it
 * in the journal, PUTs the document and then clears the note; removing PUTs the document first and
 * deletes the picture last. A note that survives an unclear outcome can later be compared with the
 * ids the server confirms. The coroutines share one context by shared_ptr, so they can finish
 * after the store is gone.
 */
#include "features/site_visits/data/visit_photos_store.h"

#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/path_encoding.h"
#include "core/state/async_value.h"
#include "core/utils/uuid.h"
#include "features/site_visits/data/backend_site_visits_store.h"
#include "features/site_visits/data/pending_visit_photos.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/data/visits_log.h"
#include "features/site_visits/domain/visit_photo_rules.h"

namespace lapidor::site_visits {

struct BackendVisitPhotosStore::Context
{
    std::shared_ptr<BackendApiClient> client;
    // None when the store was built with an empty id; a new photo's "by" is then left unset.
    std::optional<QString> userId;
    std::shared_ptr<Clock> clock;
    // Makes the unique part of the upload's file name, and the photo's id when the server names no
    // media id.
    std::function<QString()> newId;
    std::shared_ptr<PendingVisitPhotosJournal> journal;
};

namespace {

using Context = BackendVisitPhotosStore::Context;

const QString noFileKey = QStringLiteral("Сервер не вернул ключ файла — фото не сохранено.");

QString mediaPath(const QString &mediaId)
{
    return QStringLiteral("/media/") + encodePathSegment(mediaId);
}

// Deletes an uploaded picture; a failure only leaves it on the server.
QCoro::Task<void> deleteMedia(std::shared_ptr<BackendApiClient> client, QString mediaId)
{
    // Every failure ends here, so callers can clean up without losing the error they are about to
    // rethrow or turning a finished removal into a failure.
    try {
        co_await client->deleteResource(mediaPath(mediaId));
    } catch (...) {
        qCWarning(lcVisits).noquote() << QStringLiteral("visit photo media %1 not deleted: %2")
                                             .arg(mediaId, describeError(std::current_exception()));
    }
}

// The visit of the server's document: its own "id" when present (then it must be a text).
std::optional<SiteVisit> visitOfDocument(const QString &visitId, const Json &document)
{
    const std::optional<QString> ownId = jsonOptString(document, "id");
    return SiteVisit::fromMap(ownId ? *ownId : visitId, document);
}

Json photosOf(const Json &document)
{
    // Gives a copy, which leaves the caller free to change the array and put it back into the
    // document. Anything but an array counts as no photos.
    const auto photos = document.find("photos");
    return photos != document.end() && photos->is_array() ? *photos : Json::array();
}

QCoro::Task<VisitPhotoAdded> addPhoto(std::shared_ptr<Context> context, QString visitId,
    VisitPhotoAngle angle, QByteArray jpeg, SiteVisit callerCopy)
{
    Json document = co_await readVisitDocument(context->client, visitId);
    // The rules are applied to the server's current visit; the caller's copy serves only when the
    // document makes no visit. This comes before the upload, so a refusal leaves no picture
    // behind.
    const std::optional<SiteVisit> fresh = visitOfDocument(visitId, document);
    if (const std::optional<QString> refusal = photoAddError(fresh ? *fresh : callerCopy))
        throw StateError(*refusal);

    // For visit "17" and a new id "ab" the name is "visit_17_ab.jpg".
    const QString fileName = QStringLiteral("visit_") + visitId + QLatin1Char('_')
        + context->newId() + QStringLiteral(".jpg");
    const Json answer = co_await context->client->uploadMultipart(QStringLiteral("/media/upload"),
        jpeg, fileName, QStringLiteral("image/jpeg"),
        { { QStringLiteral("object"), QStringLiteral("site_visit") },
            { QStringLiteral("objectId"), visitId },
            { QStringLiteral("type"), QStringLiteral("PHOTO") } });
    const std::optional<QString> mediaId = jsonOptString(answer, "id");
    const std::optional<QString> fileKey = jsonOptString(answer, "fileKey");
    const std::optional<QString> url = jsonOptString(answer, "url");
    // A record without a key would be skipped by every later read while the screen said
    // "saved": the upload counts as failed.
    if (!fileKey || fileKey->isEmpty()) {
        // Without a media id there is nothing to address the uploaded picture by, so it can be
        // deleted only when the answer named one.
        if (mediaId)
            co_await deleteMedia(context->client, *mediaId);
        throw StateError(noFileKey);
    }

    VisitPhoto photo;
    // This id ties the steps together: the document's record, the journal entry and the later
    // comparison with the server's ids all use it, so it must not change after this point.
    photo.id = mediaId ? *mediaId : context->newId();
    photo.angle = angle;
    photo.chunks = 0;
    photo.bytes = jpeg.size();
    photo.takenAt = context->clock->now();
    photo.by = context->userId;
    photo.mediaId = mediaId;
    photo.fileKey = fileKey;
    photo.url = url;

    // The stored records go back as raw JSON with the new one appended, including those that this
    // program could not decode.
    Json photos = photosOf(document);
    photos.push_back(photo.toMap());
    document["photos"] = std::move(photos);

    // Between the upload and the record the photo lives only in the journal.
    co_await runJournalSafely(
        context->journal->put(PendingVisitPhoto { visitId, photo, std::nullopt }));
    std::exception_ptr refused;
    try {
        // The client is called directly because putVisitDocument passes its request through
        // rejectAsState, while the handler below has to see the BackendApiException itself.
        co_await context->client->putJsonUnread(
            siteVisitPath(visitId), Json { { "data", std::move(document) } });
    } catch (const BackendApiException &) {
        // A coroutine cannot co_await inside a catch handler, so the exception is kept and the
        // clean-up runs after the block.
        refused = std::current_exception();
    }
    if (refused) {
        // Refused: the record is not there, so neither may the picture be.
        if (mediaId)
            co_await deleteMedia(context->client, *mediaId);
        // The outcome is known, so the entry must go: if it stayed, the next reconcile would
        // report as lost a photo whose refusal the user has already been given.
        co_await runJournalSafely(context->journal->remove(photo.id));
        std::rethrow_exception(refused);
    }
    // Any other failure may have landed: the entry stays for the next reconcile.
    co_await runJournalSafely(context->journal->remove(photo.id));
    co_return VisitPhotoAdded { photo, false, {} };
}

QCoro::Task<void> removePhoto(std::shared_ptr<Context> context, QString visitId, QString photoId)
{
    Json document = co_await readVisitDocument(context->client, visitId);
    const std::optional<SiteVisit> visit = visitOfDocument(visitId, document);
    if (!visit)
        throw StateError(QStringLiteral("Выезд не найден"));
    if (const std::optional<QString> refusal = photoRemoveError(*visit, photoId))
        throw StateError(*refusal);
    // A record without a media id falls back to the photo's id, the same value addPhoto uses for
    // both when the server names one. A record with id "a" and media id "m" leads to deleting "m";
    // without the media id, "a" is tried.
    QString mediaId = photoId;
    for (const VisitPhoto &photo : visit->photos) {
        if (photo.id == photoId) {
            mediaId = photo.mediaId.value_or(photoId);
            break;
        }
    }
    Json kept = Json::array();
    // The filter works on the raw array rather than on the decoded photos, so records that did not
    // decode are sent back instead of vanishing with this write.
    for (const Json &element : photosOf(document)) {
        // Only a text id can match: a numeric 5 is not equal to the photo id "5", and that element
        // is kept.
        const bool named = element.is_object() && element.contains("id")
            && element["id"] == Json(photoId.toStdString());
        if (!named)
            kept.push_back(element);
    }
    document["photos"] = std::move(kept);
    // The record goes before the picture. If this PUT throws, the picture is not touched; in the
    // opposite order a failed PUT could leave a record that points to a deleted picture.
    co_await context->client->putJsonUnread(
        siteVisitPath(visitId), Json { { "data", std::move(document) } });
    co_await deleteMedia(context->client, mediaId);
}

QCoro::Task<QByteArray> loadPhoto(std::shared_ptr<Context> context, VisitPhoto photo)
{
    if (!photo.fileKey || photo.fileKey->isEmpty())
        throw StateError(QStringLiteral("Фото не в backend-хранилище (нет fileKey)"));
    // The file key is sent as unpadded base64url of its UTF-8 bytes, which keeps a slash within it
    // from splitting the path: "a/b" becomes "YS9i", and "ab" becomes "YWI" without the trailing
    // "=".
    const QByteArray key = photo.fileKey->toUtf8().toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    co_return co_await context->client->getBytes(
        QStringLiteral("/media/public/") + QString::fromLatin1(key), QByteArrayLiteral("image/*"));
}

QCoro::Task<std::optional<QSet<QString>>> photoIdsOnServer(
    std::shared_ptr<Context> context, QString visitId)
{
    // An empty set and none mean different things to the reconcile. An empty set says the server
    // answered and holds no photos, so waiting ones are marked lost; none says the question
    // failed, for whatever reason, and leaves them undecided.
    try {
        const Json document = co_await readVisitDocument(context->client, visitId);
        QSet<QString> ids;
        for (const VisitPhoto &photo : VisitPhoto::listFromMap(photosOf(document)))
            ids.insert(photo.id);
        co_return ids;
    } catch (...) {
        qCInfo(lcVisits).noquote() << QStringLiteral("visit %1 photos unconfirmed: %2")
                                          .arg(visitId, describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace

VisitPhotosStore::~VisitPhotosStore() = default;

BackendVisitPhotosStore::BackendVisitPhotosStore(std::shared_ptr<BackendApiClient> client,
    QString userId, std::shared_ptr<Clock> clock, std::function<QString()> newId,
    std::shared_ptr<PendingVisitPhotosJournal> journal)
    : m_context(std::make_shared<Context>(Context { std::move(client),
        userId.isEmpty() ? std::nullopt : std::optional<QString>(userId), std::move(clock),
        std::move(newId), std::move(journal) }))
{ }

QCoro::Task<VisitPhotoAdded> BackendVisitPhotosStore::add(
    QString visitId, VisitPhotoAngle angle, QByteArray jpeg, SiteVisit visit)
{
    return addPhoto(m_context, std::move(visitId), angle, std::move(jpeg), std::move(visit));
}

QCoro::Task<void> BackendVisitPhotosStore::remove(QString visitId, QString photoId)
{
    return removePhoto(m_context, std::move(visitId), std::move(photoId));
}

QCoro::Task<QByteArray> BackendVisitPhotosStore::load(VisitPhoto photo)
{
    return loadPhoto(m_context, std::move(photo));
}

QCoro::Task<std::optional<QSet<QString>>> BackendVisitPhotosStore::confirmedPhotoIds(
    QString visitId)
{
    return photoIdsOnServer(m_context, std::move(visitId));
}

const Provider<std::shared_ptr<VisitPhotosStore>> visitPhotosStoreProvider {
    [](Ref &ref) -> std::shared_ptr<VisitPhotosStore> {
        // Depends on the user id picked from the auth state rather than on the whole state.
        // Without a user the provider gives a null pointer, which its readers must check for
        // before calling the store.
        const std::optional<QString> userId = ref.watch(authProvider.select(&visitsUserId));
        if (!userId || userId->isEmpty())
            return nullptr;
        return std::make_shared<BackendVisitPhotosStore>(ref.watch(backendApiClientProvider),
            *userId, ref.watch(clockProvider), &uuidV4,
            ref.read(pendingVisitPhotosJournalProvider));
    },
    "visitPhotosStoreProvider"
};

} // namespace lapidor::site_visits
