/*
 * Builds the pictures of a lead's sheet with its visit and of the two visit dialogs, opened over
 * the leads screen. An in-memory store is put in through a provider override, so the visits on
 * screen follow from the list handed to that store. The entries are lambdas: store and screen are
 * made when an entry is run, not when the list is built. A callback given to the leads screen then
 * opens the sheet or the dialog. The gallery of the day page reuses the same store and sample
 * visit.
 */
#pragma once

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/presentation/plan_visit_dialog.h"
#include "features/site_visits/presentation/visit_fail_dialog.h"
#include "gallery/gallery_screens.h"
#include "gallery/leads_gallery.h"

namespace lapidor::test {

// Visits of the gallery's leads held in memory; the surveyors keep the default week.
class GallerySiteVisitsStore final : public site_visits::SiteVisitsStore
{
public:
    explicit GallerySiteVisitsStore(QList<site_visits::SiteVisit> visits)
        : m_visits(std::move(visits))
    { }

    // From then on every read of a day fails as offline.
    bool offline = false;

    // The range is half-open: a visit planned exactly at `from` is found, one exactly at `to` is
    // not, so a visit at midnight belongs to one day only. Matches keep the order of the list
    // given to the constructor.
    QCoro::Task<QList<site_visits::SiteVisit>> between(DateTime from, DateTime to) override
    {
        // The flag is looked at on each call, so it can be flipped between two reads. A throw in a
        // coroutine is kept in its task and comes out where the task is awaited, as a failed
        // request would.
        if (offline)
            throw NetworkException(
                NetworkException::Kind::Socket, QStringLiteral("Connection refused"));
        QList<site_visits::SiteVisit> found;
        for (const site_visits::SiteVisit &visit : m_visits)
            if (visit.plannedAt >= from && visit.plannedAt < to)
                found.append(visit);
        co_return found;
    }
    // Ignores the lead's id and returns the whole list, so the sample visits need no link to a
    // lead. `offline` has no effect here.
    QCoro::Task<QList<site_visits::SiteVisit>> ofLead(QString) override
    {
        co_return QList<site_visits::SiteVisit>(m_visits);
    }
    // Writes finish at once and leave m_visits as it was: a read after create() does not contain
    // the new visit, and the id is "G1" on each call.
    QCoro::Task<QString> create(Json, QString) override { co_return QStringLiteral("G1"); }
    QCoro::Task<void> move(QString, site_visits::VisitStatus, std::optional<QString>,
        std::optional<site_visits::VisitFailReason>) override
    {
        co_return;
    }
    QCoro::Task<void> saveChecklist(QString, site_visits::VisitChecklist) override { co_return; }
    // Gives the same defaults for whatever surveyor is asked, also after setWeekly() or
    // setException().
    QCoro::Task<site_visits::SurveyorAvailability> availability(QString) override
    {
        co_return site_visits::SurveyorAvailability::defaults();
    }
    QCoro::Task<void> setWeekly(QString, QMap<int, site_visits::DayWindow>) override { co_return; }
    QCoro::Task<void> setException(
        QString, DateTime, std::optional<site_visits::DayWindow>) override
    {
        co_return;
    }
    QCoro::Task<void> clearException(QString, DateTime) override { co_return; }

private:
    QList<site_visits::SiteVisit> m_visits;
};

// Виктор Лис's visit (the gallery's lead in "Выезд / замер") in the status given.
inline site_visits::SiteVisit galleryLeadVisit(site_visits::VisitStatus status)
{
    // Serves as the base for other samples too: a caller that needs several visits at once has to
    // give the copies their own ids.
    site_visits::SiteVisit visit;
    visit.id = QStringLiteral("V1");
    visit.contactName = QStringLiteral("Виктор Лис");
    visit.phone = QStringLiteral("+375 29 111-22-33");
    visit.burial.cemetery = QStringLiteral("Северное");
    visit.burial.section = QStringLiteral("12");
    visit.surveyor = QStringLiteral("Олег Сидоренко");
    visit.plannedAt = DateTime::local(2026, 3, 16, 10, 0);
    // Starting at 10:00, the visit takes until 12:00.
    visit.durationMin = 120;
    visit.status = status;
    return visit;
}

// The leads screen with the visits of its lead in the store; then runs what opens over it.
inline std::unique_ptr<QWidget> galleryVisitLeadsScreen(QList<site_visits::SiteVisit> visits,
    std::function<void(LeadsScreen *, ProviderContainer &)> then)
{
    auto store = std::make_shared<GallerySiteVisitsStore>(std::move(visits));
    // The pointer is converted to the interface type here, while the store itself lives on through
    // shared ownership after this function returns.
    return galleryLeadsScreen(std::move(then),
        { site_visits::siteVisitsStoreProvider.overrideWithValue(
            std::shared_ptr<site_visits::SiteVisitsStore>(store)) });
}

inline QList<GalleryScreen> siteVisitDialogsGalleryScreens()
{
    // Picks the first lead at the survey stage instead of naming an id. With no such lead in the
    // gallery, a default Lead comes back and the sheet opens on that.
    const auto surveyLead = [] {
        for (const Lead &each : galleryLeads())
            if (each.stage == LeadStage::siteSurvey)
                return each;
        return Lead {};
    };
    // Lambdas are captured by value here and below, since the callbacks run after this function
    // has returned.
    const auto sheetWith = [surveyLead](QList<site_visits::SiteVisit> visits) {
        return galleryVisitLeadsScreen(
            std::move(visits), [surveyLead](LeadsScreen *screen, ProviderContainer &) {
                screen->openLead(surveyLead());
            });
    };
    // The first three entries open the same sheet and differ only in the store: no visit, a
    // confirmed one, and one with the surveyor on the way.
    return {
        { QStringLiteral("leads-sheet-visit-plan"), [sheetWith] { return sheetWith({}); } },
        { QStringLiteral("leads-sheet-visit-reschedule"),
            [sheetWith] {
                return sheetWith({ galleryLeadVisit(site_visits::VisitStatus::confirmed) });
            } },
        { QStringLiteral("leads-sheet-visit-current"),
            [sheetWith] {
                return sheetWith({ galleryLeadVisit(site_visits::VisitStatus::enroute) });
            } },
        { QStringLiteral("site-visit-plan-dialog"),
            [] {
                return galleryVisitLeadsScreen(
                    {}, [](LeadsScreen *screen, ProviderContainer &container) {
                        site_visits::PlanVisitOptions options;
                        options.contactName = QStringLiteral("Виктор Лис");
                        options.phone = QStringLiteral("+375 29 111-22-33");
                        options.surveyor = QStringLiteral("Олег Сидоренко");
                        options.address = QStringLiteral("Северное, участок 12, ряд 3, место 7");
                        // This callback is not a coroutine and cannot await the dialog, so the
                        // task is detached. QCoro starts a task at once, which lets the next
                        // statement look for the form already.
                        launchDetached(
                            site_visits::showPlanVisitDialog(screen, DateTime::local(2026, 3, 16),
                                DateTime::local(2026, 3, 12, 12, 20),
                                container.read(site_visits::siteVisitsStoreProvider), options),
                            QStringLiteral("gallery plan visit"));
                        if (site_visits::PlanVisitForm *form
                            = site_visits::openPlanVisitForm(screen->window())) {
                            // The store's coroutines finish without suspending, so the result of
                            // the search can be read right after the call.
                            form->search();
                            // Chooses the third start, index 2. The size check has to come first:
                            // with two starts or fewer nothing is chosen.
                            if (form->starts() && form->starts()->size() > 2)
                                form->chooseStart(form->starts()->at(2));
                        }
                    });
            } },
        { QStringLiteral("site-visit-fail-dialog"),
            [] {
                return galleryVisitLeadsScreen({}, [](LeadsScreen *screen, ProviderContainer &) {
                    launchDetached(
                        site_visits::showVisitFailDialog(screen), QStringLiteral("gallery fail"));
                });
            } },
    };
}

} // namespace lapidor::test
