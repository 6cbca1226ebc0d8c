#pragma once

// The photos of a visit on the server: the picture as a media file and its record in the
// visit's "photos", kept in step.

#include "core/state/providers.h"
#include "features/site_visits/domain/site_visit.h"
#include "features/site_visits/domain/visit_photo.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {
class BackendApiClient;
class Clock;
} // namespace lapidor

namespace lapidor::site_visits {

class PendingVisitPhotosJournal;

struct VisitPhotoAdded
{
    VisitPhoto photo;
    bool queued = false; // every photo is uploaded at once
    std::function<QCoro::Task<void>()> sync; // none: nothing is left to send
};

class VisitPhotosStore
{
public:
    virtual ~VisitPhotosStore();

    // Uploads the JPEG picture and adds its record to the visit. `visit` is the caller's copy,
    // judged when the server's document makes no visit.
    virtual QCoro::Task<VisitPhotoAdded> add(
        QString visitId, VisitPhotoAngle angle, QByteArray jpeg, SiteVisit visit)
        = 0;
    // Takes the record off the visit, then deletes the picture.
    virtual QCoro::Task<void> remove(QString visitId, QString photoId) = 0;
    // The picture's bytes by its file key.
    virtual QCoro::Task<QByteArray> load(VisitPhoto photo) = 0;
    // The photo ids on the visit's record; none when the server could not tell.
    virtual QCoro::Task<std::optional<QSet<QString>>> confirmedPhotoIds(QString visitId) = 0;
};

// Over the REST client. An upload is recorded in the pending-photo journal until the visit's
// record has it or the server refused the record (the picture is then deleted); when the
// record's write got no answer, the entry stays for the next reconcile and the picture stays.
// Journal failures are logged only.
class BackendVisitPhotosStore final : public VisitPhotosStore
{
public:
    BackendVisitPhotosStore(std::shared_ptr<BackendApiClient> client, QString userId,
        std::shared_ptr<Clock> clock, std::function<QString()> newId,
        std::shared_ptr<PendingVisitPhotosJournal> journal);

    QCoro::Task<VisitPhotoAdded> add(
        QString visitId, VisitPhotoAngle angle, QByteArray jpeg, SiteVisit visit) override;
    QCoro::Task<void> remove(QString visitId, QString photoId) override;
    QCoro::Task<QByteArray> load(VisitPhoto photo) override;
    QCoro::Task<std::optional<QSet<QString>>> confirmedPhotoIds(QString visitId) override;

    struct Context;

private:
    std::shared_ptr<Context> m_context;
};

// The store of the signed-in user, none while nobody is signed in; rebuilt when the user's id
// or the client changes.
extern const Provider<std::shared_ptr<VisitPhotosStore>> visitPhotosStoreProvider;

} // namespace lapidor::site_visits
