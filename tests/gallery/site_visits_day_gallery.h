/*
 * Builds the pictures of the surveyors' day page and of the schedule page, both set on 16 March
 * 2026. The overrides fix the clock, the signed-in role and the visits store; a page is then built
 * in a host over that container. What has to open on top is queued and runs once the page is in
 * its host. The picture of a failed reload is built apart, because it must first load the day and
 * only then switch its store offline.
 */
#pragma once

#include "core/async/detached.h"
#include "core/widgets/lazy_column.h"
#include "features/site_visits/presentation/site_visits_screen.h"
#include "features/site_visits/presentation/surveyor_schedule_screen.h"
#include "gallery/site_visit_dialogs_gallery.h"

#include <QLineEdit>

namespace lapidor::test {

// The surveyors' visits of 16 March 2026 in the gallery.
inline QList<site_visits::SiteVisit> galleryDayVisits()
{
    using site_visits::VisitStatus;
    // The three visits run 10:00–12:00, 13:30–16:30 and 16:00–18:00. The last two overlap by half
    // an hour, which is why the third has another surveyor.
    site_visits::SiteVisit first = galleryLeadVisit(VisitStatus::planned);
    first.clientPresent = true;
    first.address = QStringLiteral("Северное, участок 12, ряд 3, место 7");
    site_visits::SiteVisit second = galleryLeadVisit(VisitStatus::enroute);
    // The first visit keeps "V1" from the base, so the copies need ids of their own.
    second.id = QStringLiteral("V2");
    second.contactName = QStringLiteral("Ольга Кравец");
    second.plannedAt = DateTime::local(2026, 3, 16, 13, 30);
    second.durationMin = 180;
    // Duration, phone and burial stay those of the base visit: 120 minutes from 16:00.
    site_visits::SiteVisit third = galleryLeadVisit(VisitStatus::done);
    third.id = QStringLiteral("V3");
    third.contactName = QStringLiteral("Павел Жук");
    third.surveyor = QStringLiteral("Андрей Мороз");
    third.plannedAt = DateTime::local(2026, 3, 16, 16, 0);
    // The order matters to the sheet entries below: they take first() as the planned visit and
    // last() as the finished one.
    return { first, second, third };
}

// The gallery's morning of 16 March 2026, signed in, over the store.
inline std::vector<Override> galleryVisitsOverrides(
    std::shared_ptr<site_visits::SiteVisitsStore> store)
{
    // At 8:40 the first visit, at 10:00, is still ahead.
    return {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(
            std::make_shared<FakeClock>(DateTime::local(2026, 3, 16, 8, 40)))),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        site_visits::siteVisitsStoreProvider.overrideWithValue(std::move(store)),
    };
}

// The day page or the schedule over the gallery's store; then runs what opens over it.
template <typename Screen>
std::unique_ptr<QWidget> galleryVisitsPage(QList<site_visits::SiteVisit> visits,
    std::function<Screen *(
        ProviderContainer &, std::shared_ptr<site_visits::SiteVisitsStore>, QWidget *)>
        make,
    std::function<void(Screen *)> then = {})
{
    // The container's override and `make` share this one store, so a screen that gets it directly
    // sees the same visits as one that reads the provider.
    auto store = std::make_shared<GallerySiteVisitsStore>(std::move(visits));
    auto host = std::make_unique<GalleryHost>(galleryVisitsOverrides(store));
    auto *page = new LeadsGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page is the screen's parent, and the container stays owned by the host, so the host has
    // to outlive the screen that refers to it.
    Screen *screen = make(*host->container, store, page);
    layout->addWidget(screen);
    host->hold(page);
    // Queued so that `then` runs from the event loop, after the page has been given to the host.
    // The screen is the context object: if it is destroyed first, Qt drops the call.
    if (then)
        QMetaObject::invokeMethod(
            screen, [screen, then] { then(screen); }, Qt::QueuedConnection);
    // The first pass delivers the queued `then`; the second gives a turn to events still pending
    // after it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return host;
}

// The day on screen, then read again offline: the visits stay under the failure banner.
inline std::unique_ptr<QWidget> galleryVisitsDayReloadFailed()
{
    // Kept under its concrete type, because `offline` is not part of the store's interface and is
    // switched below.
    auto store = std::make_shared<GallerySiteVisitsStore>(galleryDayVisits());
    auto host = std::make_unique<GalleryHost>(galleryVisitsOverrides(store));
    auto *page = new LeadsGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new site_visits::SiteVisitsScreen(*host->container, QDate(2026, 3, 16), page);
    layout->addWidget(screen);
    host->hold(page);
    // The day has to be on screen before the store goes offline. Otherwise the very first read
    // could fail, and there would be no visits to keep under the banner.
    waitUntil(
        [screen] {
            // Looked up on each check, as the list may not exist yet when waiting starts.
            auto *list = screen->findChild<LazyColumn *>(QStringLiteral("visits-list"));
            return list && list->itemCount() > 0;
        },
        2000);
    // Set before the invalidation, so that the new read is the one that fails.
    store->offline = true;
    // The key is the day the screen was opened on; invalidating another day would not read this
    // one again.
    host->container->invalidate(site_visits::siteVisitsOfDayProvider(DateTime::local(2026, 3, 16)));
    waitUntil(
        [screen] {
            // isHidden() tells whether the banner itself was hidden, whereas isVisible() would
            // also depend on its parents being shown.
            auto *banner = screen->findChild<QWidget *>(QStringLiteral("visits-reload-failed"));
            return banner && !banner->isHidden();
        },
        2000);
    return host;
}

inline QList<GalleryScreen> siteVisitsDayGalleryScreens()
{
    using site_visits::SiteVisitsScreen;
    using site_visits::SurveyorScheduleScreen;
    // The store argument is left unused: this screen is given only the container, where the store
    // is overridden. The parameter keeps the signature that galleryVisitsPage() expects.
    const auto day = [](ProviderContainer &container, std::shared_ptr<site_visits::SiteVisitsStore>,
                         QWidget *parent) {
        return new SiteVisitsScreen(container, QDate(2026, 3, 16), parent);
    };
    const auto schedule = [](ProviderContainer &container,
                              std::shared_ptr<site_visits::SiteVisitsStore> store,
                              QWidget *parent) {
        // The schedule screen takes the store directly, besides the container.
        return new SurveyorScheduleScreen(container, std::move(store), QDate(2026, 3, 16), parent);
    };
    return {
        { QStringLiteral("site-visits-day"),
            [day] { return galleryVisitsPage<SiteVisitsScreen>(galleryDayVisits(), day); } },
        { QStringLiteral("site-visits-day-reload-failed"), galleryVisitsDayReloadFailed },
        { QStringLiteral("site-visits-day-empty"),
            [day] { return galleryVisitsPage<SiteVisitsScreen>({}, day); } },
        { QStringLiteral("site-visits-day-sheet"),
            [day] {
                // The visit opened is built afresh by galleryDayVisits(), equal in content to the
                // one in the store, with the same id "V1".
                return galleryVisitsPage<SiteVisitsScreen>(
                    galleryDayVisits(), day, [](SiteVisitsScreen *screen) {
                        launchDetached(screen->openVisit(galleryDayVisits().first()),
                            QStringLiteral("gallery visit sheet"));
                    });
            } },
        { QStringLiteral("site-visits-day-sheet-done"),
            [day] {
                return galleryVisitsPage<SiteVisitsScreen>(
                    galleryDayVisits(), day, [](SiteVisitsScreen *screen) {
                        launchDetached(screen->openVisit(galleryDayVisits().last()),
                            QStringLiteral("gallery visit sheet"));
                    });
            } },
        { QStringLiteral("surveyor-schedule"),
            [schedule] {
                // No visits are needed here, since the store answers availability with the default
                // week. The empty entry below passes no callback, so there no name is entered and
                // load() is not called from here.
                return galleryVisitsPage<SurveyorScheduleScreen>(
                    {}, schedule, [](SurveyorScheduleScreen *screen) {
                        // The name goes in before load() is called, so that the load finds the
                        // surveyor already entered. The field must exist under this object name.
                        screen->findChild<QLineEdit *>(QStringLiteral("schedule-surveyor"))
                            ->setText(QStringLiteral("Олег Сидоренко"));
                        launchDetached(screen->load(), QStringLiteral("gallery schedule"));
                    });
            } },
        { QStringLiteral("surveyor-schedule-empty"),
            [schedule] { return galleryVisitsPage<SurveyorScheduleScreen>({}, schedule); } },
    };
}

} // namespace lapidor::test
