#pragma once

// The visit photos the server does not have although they were handed to it: what the
// pending-photo journal holds for a visit, compared with the visit's record when it is opened.

#include "core/state/providers.h"
#include "features/site_visits/data/pending_visit_photos.h"

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor::site_visits {

struct LostVisitPhoto
{
    VisitPhoto photo;
    QString reason;
    QString visitId;

    friend bool operator==(const LostVisitPhoto &, const LostVisitPhoto &) = default;
};

// The photo ids the server holds on a visit; none when it could not be asked.
using ConfirmedPhotoIds = std::function<QCoro::Task<std::optional<QSet<QString>>>(QString visitId)>;

// The lost photos of every visit opened in this run, each photo once, until the user dismisses
// it. Journal failures are logged, never raised.
class LostVisitPhotos : public Notifier<QList<LostVisitPhoto>>
{
public:
    // Why a photo still waiting in the journal is not on the visit's record.
    static const QString closedAppReason;

    QList<LostVisitPhoto> build(Ref &ref) override;

    // Shows the visit's rejected photos; then, when some still wait, asks the server which
    // it holds: those leave the journal, the others are shown and marked rejected.
    QCoro::Task<void> reconcile(QString visitId, ConfirmedPhotoIds confirmedIds);
    // Shows the visit's rejected photos only; the journal stays as it is.
    QCoro::Task<void> restore(QString visitId);
    // Takes the photo off the list at once and out of the journal in the background.
    void dismiss(const QString &photoId);

private:
    void show(const PendingVisitPhoto &entry, const QString &reason);

    std::shared_ptr<PendingVisitPhotosJournal> m_journal;
};

// For the whole run: a sign-out does not reset it.
extern const NotifierProvider<LostVisitPhotos> lostVisitPhotosProvider;

} // namespace lapidor::site_visits
