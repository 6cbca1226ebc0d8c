/*
 * Finds photos that were noted in the pending journal but are missing from the server, and
 * publishes them as the notifier's list. A reconcile reads the journal, shows entries already
 * marked rejected and asks the server about the rest. Each of those is then either cleared from
 * the journal or shown and marked, so later runs need not ask about it again.
 */
#include "features/site_visits/data/lost_visit_photos.h"

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "features/site_visits/data/visits_log.h"

#include <algorithm>

namespace lapidor::site_visits {

namespace {

QCoro::Task<std::optional<QSet<QString>>> noConfirmedIds(QString)
{
    // Answering "not known" makes reconcile stop after the rejected photos, which is all that
    // restore needs.
    co_return std::nullopt;
}

} // namespace

const QString LostVisitPhotos::closedAppReason
    = QStringLiteral("сервер не принял фото, пока приложение было закрыто");

QList<LostVisitPhoto> LostVisitPhotos::build(Ref &ref)
{
    m_journal = ref.read(pendingVisitPhotosJournalProvider);
    return {};
}

void LostVisitPhotos::show(const PendingVisitPhoto &entry, const QString &reason)
{
    const QList<LostVisitPhoto> &lost = state();
    // One line per photo id: a second reconcile of the same visit adds nothing, and the reason
    // shown first stays.
    const bool shown = std::any_of(lost.begin(), lost.end(),
        [&](const LostVisitPhoto &record) { return record.photo.id == entry.photo.id; });
    if (shown)
        return;
    QList<LostVisitPhoto> next = lost;
    next.append(LostVisitPhoto { entry.photo, reason, entry.visitId });
    setState(std::move(next));
}

QCoro::Task<void> LostVisitPhotos::reconcile(QString visitId, ConfirmedPhotoIds confirmedIds)
{
    // Holds the notifier across the awaits below, during which its other owners may let go of it.
    const auto self = keepSelf(this);
    const std::shared_ptr<PendingVisitPhotosJournal> journal = m_journal;
    QList<PendingVisitPhoto> entries;
    try {
        entries = co_await journal->all();
    } catch (...) {
        qCWarning(lcVisits).noquote() << QStringLiteral("pending visit photos unread: ")
                + describeError(std::current_exception());
        co_return;
    }
    QList<PendingVisitPhoto> pending;
    for (const PendingVisitPhoto &entry : std::as_const(entries)) {
        if (entry.visitId != visitId)
            continue;
        if (entry.rejected)
            show(entry, *entry.rejected);
        else
            pending.append(entry);
    }
    if (pending.isEmpty())
        co_return;
    const std::optional<QSet<QString>> confirmed = co_await confirmedIds(visitId);
    // Without an answer nothing is decided, and the entries stay pending for a later reconcile.
    if (!confirmed)
        co_return;
    for (const PendingVisitPhoto &entry : std::as_const(pending)) {
        if (confirmed->contains(entry.photo.id)) {
            co_await runJournalSafely(journal->remove(entry.photo.id));
        } else {
            show(entry, closedAppReason);
            co_await runJournalSafely(journal->put(entry.rejectedWith(closedAppReason)));
        }
    }
}

QCoro::Task<void> LostVisitPhotos::restore(QString visitId)
{
    return reconcile(std::move(visitId), &noConfirmedIds);
}

void LostVisitPhotos::dismiss(const QString &photoId)
{
    // The list is rebuilt without the photo before the journal is touched, so the user does not
    // wait for the disk.
    QList<LostVisitPhoto> next;
    for (const LostVisitPhoto &record : state()) {
        if (record.photo.id != photoId)
            next.append(record);
    }
    setState(std::move(next));
    launchDetached(
        runJournalSafely(m_journal->remove(photoId)), QStringLiteral("lost visit photo dismissed"));
}

const NotifierProvider<LostVisitPhotos> lostVisitPhotosProvider {
    [] { return std::make_shared<LostVisitPhotos>(); }, "lostVisitPhotosProvider"
};

} // namespace lapidor::site_visits
