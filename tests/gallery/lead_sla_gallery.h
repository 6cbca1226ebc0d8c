/*
 * Draws the tile for the lead answer settings with five lead rows under it, once plain and once
 * with the tile's dialog opened. The tile works through the host's container, where the clock, the
 * signed-in user and the settings store are fixed, while the badges get their settings and moment
 * straight as arguments. The same settings and the same 16:20 are therefore written in two places
 * and have to be changed together.
 */
#pragma once

#include "core/widgets/page_header.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_sla_mark.h"
#include "features/leads/presentation/lead_sla_settings_tile.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

#include <QVBoxLayout>

namespace lapidor::test {

class GalleryLeadSlaStore final : public LeadSlaStore
{
public:
    QCoro::Task<LeadSlaSettings> load() override { co_return LeadSlaSettings { 20, 9, 19 }; }
    // Accepts the settings and drops them, so load() still gives 20, 9, 19 after a save.
    QCoro::Task<void> save(LeadSlaSettings) override { co_return; }
};

// The owner's tile with the badges it governs under it: due later today, due tomorrow
// morning, overdue by minutes and by hours, and a lead already answered (no badge).
inline std::unique_ptr<GalleryHost> galleryLeadSlaHost(bool openDialog)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(
            std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 16, 20)))),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        leadSlaStoreProvider.overrideWithValue(
            std::shared_ptr<LeadSlaStore>(std::make_shared<GalleryLeadSlaStore>())),
    });
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *tile = new LeadSlaSettingsTile(*host->container, page);
    column->addWidget(tile);
    const LeadSlaSettings settings { 20, 9, 19 };
    const DateTime now = DateTime::local(2026, 3, 12, 16, 20);
    const auto lead = [](const char *id, const DateTime &received) {
        Lead made;
        made.id = QString::fromLatin1(id);
        made.contactName = QStringLiteral("Ирина Ковалёва");
        made.receivedAt = received;
        return made;
    };
    Lead answered = lead("L5", DateTime::local(2026, 3, 12, 16, 0));
    // Set before the loop, because the braced list below copies the lead.
    answered.firstTouchAt = DateTime::local(2026, 3, 12, 16, 5);
    for (const Lead &shown : { lead("L1", DateTime::local(2026, 3, 12, 16, 10)),
             lead("L2", DateTime::local(2026, 3, 12, 19, 5)),
             lead("L3", DateTime::local(2026, 3, 12, 15, 50)),
             lead("L4", DateTime::local(2026, 3, 11, 11, 0)), answered }) {
        auto *row = new QHBoxLayout;
        row->addWidget(new ThemedLabel(shown.id + QStringLiteral(" · ") + shown.contactName,
            &ColorScheme::onSurface, 14, page));
        row->addStretch(1);
        // L2 is received at 19:05, later than the page's 16:20, so its badge is worked out for
        // 19:10, five minutes after receipt; the other four use now.
        const DateTime at
            = shown.id == QStringLiteral("L2") ? DateTime::local(2026, 3, 12, 19, 10) : now;
        row->addWidget(new LeadSlaMark(shown, at, settings, page));
        column->addLayout(row);
    }
    column->addStretch(1);
    host->hold(page);
    // Queued, so the click runs from the event loop once the page is complete; with the tile as
    // context, the call is dropped if the tile is destroyed first.
    if (openDialog)
        QMetaObject::invokeMethod(
            tile, [tile] { tile->click(); }, Qt::QueuedConnection);
    return host;
}

inline QList<GalleryScreen> leadSlaGalleryScreens()
{
    return {
        { QStringLiteral("lead-sla-tile"), [] { return galleryLeadSlaHost(false); } },
        { QStringLiteral("lead-sla-dialog"), [] { return galleryLeadSlaHost(true); } },
    };
}

} // namespace lapidor::test
