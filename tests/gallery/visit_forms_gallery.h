/*
 * Builds two site-visit pages with fixed data for the gallery: the checklist and the photos page.
 * Both show the visit made by galleryFieldVisit. The photos page also needs a journal file,
 * written first, and two provider overrides, handed to the GalleryHost before the screen takes its
 * container. The returned list pairs names with builder functions, so a page is built when its
 * function is called.
 */
#pragma once

#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/pending_visit_photos.h"
#include "features/site_visits/data/visit_photos_store.h"
#include "features/site_visits/presentation/visit_checklist_screen.h"
#include "features/site_visits/presentation/visit_photos_screen.h"
#include "gallery/gallery_screens.h"
#include "support/widget_helpers.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace lapidor::test {

// Photos held in memory: every call answers at once.
class GalleryVisitPhotosStore final : public site_visits::VisitPhotosStore
{
public:
    // Answers with the given angle and the size of the JPEG under a fixed id, so two added photos
    // would share "G-new".
    QCoro::Task<site_visits::VisitPhotoAdded> add(QString, site_visits::VisitPhotoAngle angle,
        QByteArray jpeg, site_visits::SiteVisit) override
    {
        site_visits::VisitPhotoAdded added;
        added.photo.id = QStringLiteral("G-new");
        added.photo.angle = angle;
        added.photo.bytes = jpeg.size();
        co_return added;
    }
    QCoro::Task<void> remove(QString, QString) override { co_return; }
    QCoro::Task<QByteArray> load(site_visits::VisitPhoto) override { co_return QByteArray(); }
    QCoro::Task<std::optional<QSet<QString>>> confirmedPhotoIds(QString) override
    {
        // The optional holds an empty set: an answer that confirms no photo, which is not the same
        // as std::nullopt.
        co_return QSet<QString> {};
    }
};

inline site_visits::SiteVisit galleryFieldVisit()
{
    using namespace site_visits;
    SiteVisit visit;
    visit.id = QStringLiteral("GV1");
    visit.contactName = QStringLiteral("Анна Руденко");
    visit.surveyor = QStringLiteral("Пётр Гайдук");
    visit.plannedAt = DateTime::local(2026, 5, 14, 10, 0, 0);
    visit.durationMin = 120;
    visit.status = VisitStatus::onsite;
    VisitChecklist &c = visit.checklist;
    c.cemeteryType = CemeteryType::lawn;
    c.plotLengthCm = 210;
    // The diagonals differ by 6 cm; in a true rectangle they would be equal.
    c.diagonal1Cm = 230;
    c.diagonal2Cm = 236;
    c.slopePercent = 3.5;
    c.fenceExists = true;
    c.fenceInnerLengthCm = 200;
    c.existingItems = QList<ExistingItem> { ExistingItem::tempCross, ExistingItem::flowerbed };
    c.demolition = DemolitionScope::partial;
    c.groundwaterHigh = true;
    c.foundation = FoundationProposal::strip;
    c.vehicleAccess = VehicleAccess::toPath;
    c.carryDistanceM = 40;
    c.surveyorNote = QStringLiteral("Проход между оградами узкий");
    // The file key follows from the id, "p1" giving "media/p1.jpg", and minute counts from 10:00,
    // the planned start.
    const auto photo = [](const QString &id, VisitPhotoAngle angle, qint64 bytes, int minute) {
        VisitPhoto made;
        made.id = id;
        made.angle = angle;
        made.bytes = bytes;
        made.takenAt = DateTime::local(2026, 5, 14, 10, minute, 0);
        made.fileKey = QStringLiteral("media/") + id + QStringLiteral(".jpg");
        return made;
    };
    // p4 must stay last: galleryVisitPhotos takes last() as the lost photo and waits for a widget
    // named after p4. It was taken at 10:15, before p3 at 10:20, so the list is not in order of
    // time.
    visit.photos = { photo(QStringLiteral("p1"), VisitPhotoAngle::overall, 412300, 12),
        photo(QStringLiteral("p2"), VisitPhotoAngle::overall, 389100, 13),
        photo(QStringLiteral("p3"), VisitPhotoAngle::access, 250000, 20),
        photo(QStringLiteral("p4"), VisitPhotoAngle::fromFoot, 301000, 15) };
    return visit;
}

inline std::unique_ptr<QWidget> galleryVisitChecklist()
{
    auto host = std::make_unique<GalleryHost>();
    host->hold(new site_visits::VisitChecklistScreen(*host->container, galleryFieldVisit()));
    return host;
}

// The photos page with one photo the server lost (from a journal of its own).
inline std::unique_ptr<QWidget> galleryVisitPhotos()
{
    using namespace site_visits;
    // Shared with the journal's path callback below, which outlives this function. The folder is
    // deleted with its last owner, so a plain local would take the journal file away on return.
    auto dir = std::make_shared<QTemporaryDir>();
    const QString path = dir->filePath(QStringLiteral("journal.json"));
    const SiteVisit visit = galleryFieldVisit();
    PendingVisitPhoto lost { visit.id, visit.photos.last(),
        QStringLiteral("сервер не принял файл") };
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(Json::array({ lost.toJson() }).dump()));
    // Closing flushes the buffered JSON to disk; the journal reads the file by its path while this
    // object is still in scope.
    file.close();
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        site_visits::visitPhotosStoreProvider.overrideWithValue(
            std::shared_ptr<VisitPhotosStore>(std::make_shared<GalleryVisitPhotosStore>())),
        pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(
                std::make_shared<FilePendingVisitPhotosJournal>(
                    [dir, path]() -> QCoro::Task<QString> { co_return path; }))),
    });
    auto *screen = new VisitPhotosScreen(*host->container, visit);
    host->hold(screen);
    // The journal's path comes from a coroutine, so the lost photo may appear only after the
    // screen's constructor has returned.
    waitUntil(
        [screen] { return screen->findChild<QWidget *>(QStringLiteral("vp-lost-p4")); });
    return host;
}

inline QList<GalleryScreen> visitFormsGalleryScreens()
{
    return {
        { QStringLiteral("visit-checklist"), galleryVisitChecklist },
        { QStringLiteral("visit-photos"), galleryVisitPhotos },
    };
}

} // namespace lapidor::test
