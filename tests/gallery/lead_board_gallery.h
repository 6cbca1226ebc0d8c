/*
 * Puts the lead forecast card and the lead cohort card on one scrolling page over fixed data.
 * Leads with budgets laid over them go into a store override, while the cohort funnel is replaced
 * outright; both overrides are in the host before the cards are built from its container. Events
 * are then processed so that asynchronous results can arrive before the host is returned.
 */
#pragma once

#include "core/widgets/widget_helpers.h"
#include "features/leads/data/lead_forecast_providers.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_cohort_card.h"
#include "features/leads/presentation/lead_forecast_card.h"
#include "gallery/gallery_screens.h"
#include "gallery/leads_gallery.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The head's two lead cards as the dashboard places them: budgets on most open leads, one
// without, and a cohort of 40 leads.
inline std::unique_ptr<QWidget> galleryDashboardLeadCards()
{
    QList<Lead> leads = galleryLeads();
    // Budgets are matched to leads by position, so the table must be at least as long as the list
    // from galleryLeads(). The 0 at index 1 leaves the second lead as it came instead of writing a
    // zero budget.
    const qint64 budgets[] = { 450000, 0, 1234567, 380000, 720000, 250000, 900000, 300000 };
    for (qsizetype i = 0; i < leads.size(); ++i)
        if (budgets[i] > 0)
            leads[i].budgetKopecks = budgets[i];
    auto store = std::make_shared<GalleryStatsLeadsStore>(leads);
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12, 20));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        leadsStoreProvider.overrideWithValue(std::shared_ptr<LeadsStore>(store)),
        leadCohortFunnelProvider.overrideWith([](const std::pair<DateTime, DateTime> &) {
            return FutureProvider<LeadCohortFunnel>::Builder(
                [](Ref &) -> QCoro::Task<LeadCohortFunnel> {
                    // Each percentage is the count over that of the stage before: 31 of 40 is
                    // 77.5, 18 of 31 is 58.1. The first stage has no predecessor, hence nullopt. A
                    // changed count alters its own percentage and the next one.
                    co_return LeadCohortFunnel { 40,
                        { { LeadStage::inquiry, 40, std::nullopt },
                            { LeadStage::contacted, 31, 77.5 }, { LeadStage::qualified, 18, 58.1 },
                            { LeadStage::siteSurvey, 9, 50.0 }, { LeadStage::design, 7, 77.8 },
                            { LeadStage::won, 5, 71.4 } },
                        12 };
                });
        }),
    });
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(new LeadForecastCard(*host->container, page));
    // Built without a parent: addWidget makes the page its parent, because the layout is already
    // installed there.
    column->addWidget(new LeadCohortCard(*host->container));
    column->addStretch(1);
    host->hold(pageScrollArea(page, QStringLiteral("lead-cards-scroll"), nullptr));
    // The second pass picks up work that was queued while the first one ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> leadBoardGalleryScreens()
{
    return {
        { QStringLiteral("dashboard-lead-cards"), [] { return galleryDashboardLeadCards(); } },
    };
}

} // namespace lapidor::test
