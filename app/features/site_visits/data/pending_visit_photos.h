#pragma once

// Visit photos handed to the server but not yet seen on the visit's record, kept in a small
// file of the device so that such a photo comes back as lost instead of vanishing.

#include "core/state/providers.h"
#include "core/utils/json.h"
#include "features/site_visits/domain/visit_photo.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor::site_visits {

// One photo of the journal: waiting for the visit's record while `rejected` is none, else the
// reason why the server does not have it.
struct PendingVisitPhoto
{
    QString visitId; // not empty
    VisitPhoto photo;
    std::optional<QString> rejected;

    PendingVisitPhoto rejectedWith(const QString &reason) const;

    // {"visitId", "photo" (its map form, "takenAt" as ISO-8601 text), "rejected" when present}.
    Json toJson() const;
    // None unless "visitId" is a non-empty text and "photo" reads as a photo; a photo map
    // with a mistyped "chunks" or "bytes" is a TypeError.
    static std::optional<PendingVisitPhoto> fromJson(const Json &value);

    friend bool operator==(const PendingVisitPhoto &, const PendingVisitPhoto &) = default;
};

class PendingVisitPhotosJournal
{
public:
    virtual ~PendingVisitPhotosJournal();

    // Every readable entry in file order.
    virtual QCoro::Task<QList<PendingVisitPhoto>> all() = 0;
    // Stores the entry at the end, in place of every entry of the same photo id.
    virtual QCoro::Task<void> put(PendingVisitPhoto entry) = 0;
    // Drops every entry of the photo id.
    virtual QCoro::Task<void> remove(QString photoId) = 0;
};

// The journal in the file pending_visit_photos.json: a compact JSON array of entries. Its
// operations run one after another in the order they were started, a failed one blocking none
// of the next. A file that is not JSON reads as empty (logged); it is moved aside before a put
// replaces it, and so is one whose entries are mistyped (which fails a read). A write goes
// through a ".part" file renamed over the journal, so a failed write leaves the old journal.
class FilePendingVisitPhotosJournal final : public PendingVisitPhotosJournal
{
public:
    static constexpr const char *fileName = "pending_visit_photos.json";

    // Yields the journal's path.
    using Locator = std::function<QCoro::Task<QString>()>;

    explicit FilePendingVisitPhotosJournal(Locator locator = defaultLocator());
    ~FilePendingVisitPhotosJournal() override;

    // The file in the user's application-support folder (made when missing).
    static Locator defaultLocator();

    QCoro::Task<QList<PendingVisitPhoto>> all() override;
    QCoro::Task<void> put(PendingVisitPhoto entry) override;
    QCoro::Task<void> remove(QString photoId) override;

    struct Chain;

private:
    std::shared_ptr<Chain> m_chain;
};

// Runs a journal action to its end; its failure is logged and goes no further.
QCoro::Task<void> runJournalSafely(QCoro::Task<void> action);

// One file journal for the whole run.
extern const Provider<std::shared_ptr<PendingVisitPhotosJournal>> pendingVisitPhotosJournalProvider;

} // namespace lapidor::site_visits
