/*
 * Builds the lead statistics screen over twelve fixed leads and returns it to the gallery after
 * waiting for its manager rows. galleryStatsLeads() makes the leads, GalleryStatsLeadsStore
 * answers with them, and the statistics clock stands at noon on 20 March 2026, later than every
 * event in the data. The store ignores dates and drops writes, so any narrowing by period has to
 * happen above it. The leads and morning galleries fill the same store class with their own lists,
 * so a change to it reaches them too.
 */
#pragma once

#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_stats_providers.h"
#include "features/leads/presentation/lead_stats_screen.h"
#include "gallery/gallery_screens.h"

#include <stdexcept>

namespace lapidor::test {

// The leads of the statistics, answered at once; nothing else is asked of it.
class GalleryStatsLeadsStore final : public LeadsStore
{
public:
    explicit GalleryStatsLeadsStore(QList<Lead> leads)
        : m_leads(std::move(leads))
    { }

    // The date is ignored and the full list is handed out as a copy, which is cheap because QList
    // shares its data until one side changes it.
    QCoro::Task<QList<Lead>> touchedSince(DateTime) override { co_return QList<Lead>(m_leads); }
    QCoro::Task<QList<Lead>> recent() override { co_return QList<Lead>(m_leads); }
    QCoro::Task<std::optional<Lead>> byId(QString) override { co_return std::nullopt; }
    QCoro::Task<QList<Lead>> ofCustomer(QString) override { co_return QList<Lead> {}; }
    // There is no co_ keyword in the body, so this is a plain function: the exception leaves the
    // call itself instead of being kept in the task until it is awaited.
    QCoro::Task<QString> create(Json, QString) override { throw std::logic_error("not in the gallery"); }
    QCoro::Task<void> move(QString, LeadTransition) override { co_return; }
    QCoro::Task<void> link(QString, std::optional<QString>, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<void> assignOwner(QString, std::optional<QString>, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<void> assignOwnerAs(
        QString, std::optional<QString>, std::optional<QString>, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<bool> assignOwnerIfStill(QString, std::optional<QString>, std::optional<QString>,
        std::optional<QString>, std::optional<QString>) override
    {
        co_return false;
    }
    QCoro::Task<LeadCohortFunnel> cohortFunnel(DateTime, DateTime) override
    {
        co_return LeadCohortFunnel {};
    }

private:
    QList<Lead> m_leads;
};

// Three managers and an unowned lead over March 2026: qualified, won and lost leads, touches in
// and out of time, one lead left without an answer.
inline QList<Lead> galleryStatsLeads()
{
    const auto at = [](int day, int hour, int minute = 0) {
        return DateTime::local(2026, 3, day, hour, minute);
    };
    const auto make
        = [](const QString &id, const DateTime &received, const char *owner, const char *name) {
              Lead lead;
              lead.id = id;
              lead.contactName = QStringLiteral("Клиент");
              lead.receivedAt = received;
              // A null owner, as for n0, leaves both owner fields unset. The name is Cyrillic and
              // needs fromUtf8; the id is plain ASCII.
              if (owner) {
                  lead.ownerId = QString::fromLatin1(owner);
                  lead.ownerName = QString::fromUtf8(name);
              }
              return lead;
          };
    const auto stage = [](const DateTime &when, const char *to, const char *reason = nullptr) {
        LeadLogEntry entry;
        entry.kind = LeadLogKind::stage;
        entry.at = when;
        entry.to = QString::fromLatin1(to);
        if (reason)
            entry.reason = QString::fromLatin1(reason);
        return entry;
    };
    QList<Lead> leads;
    for (int i = 0; i < 6; ++i) {
        Lead lead = make(QStringLiteral("a%1").arg(i), at(2 + i, 10), "u1", "Анна Петрова");
        // The first touches of a0 to a5 come 7, 16, 25, 34, 43 and 52 minutes after receipt.
        lead.firstTouchAt = lead.receivedAt.addSeconds(60 * (7 + 9 * i));
        if (i < 4)
            lead.history.append(stage(at(3 + i, 12), "QUALIFIED"));
        // a0 and a1 carry QUALIFIED and then WON, appended in time order: a0 on 3 and 9 March, a1
        // on 4 and 10 March. a4 gets no log entry.
        if (i < 2)
            lead.history.append(stage(at(9 + i, 12), "WON"));
        if (i == 5)
            lead.history.append(stage(at(12, 12), "LOST", "PRICE"));
        leads.append(lead);
    }
    for (int i = 0; i < 4; ++i) {
        Lead lead = make(QStringLiteral("b%1").arg(i), at(4 + i, 19, 30), "u2",
            "Борис Константинопольский-Старший");
        // Received at 19:30 and touched 100, 130 and 160 minutes later, so b0 is answered at
        // 21:10; b3 gets no first touch.
        if (i < 3)
            lead.firstTouchAt = lead.receivedAt.addSeconds(60 * (100 + 30 * i));
        // b0 and b1 are lost, each with its own reason; b2 and b3 pass nullptr, for which stage()
        // sets no reason.
        lead.history.append(stage(at(10 + i, 12), i < 2 ? "LOST" : "QUALIFIED",
            i == 0       ? "COMPETITOR"
                : i == 1 ? "NO_RESPONSE"
                         : nullptr));
        leads.append(lead);
    }
    leads.append(make(QStringLiteral("c0"), at(18, 9), "u3", "Вера"));
    leads.append(make(QStringLiteral("n0"), at(19, 20), nullptr, nullptr));
    return leads;
}

inline std::unique_ptr<QWidget> galleryLeadStats()
{
    auto store = std::make_shared<GalleryStatsLeadsStore>(galleryStatsLeads());
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        leadStatsClockProvider.overrideWithValue(
            std::function<DateTime()>([] { return DateTime::local(2026, 3, 20, 12); })),
        leadsStoreProvider.overrideWithValue(std::shared_ptr<LeadsStore>(store)),
        leadSlaSettingsProvider.overrideWithValue(LeadSlaSettings {}),
    });
    auto *screen = new LeadStatsScreen(*host->container);
    host->hold(screen);
    // The leads arrive through coroutines, so a manager row found on the screen is the sign that
    // they were loaded and grouped.
    waitUntil(
        [screen] {
            return !screen->findChildren<QWidget *>(QStringLiteral("lead-stats-manager")).isEmpty();
        },
        2000);
    return host;
}

inline QList<GalleryScreen> leadStatsGalleryScreens()
{
    return { { QStringLiteral("lead-stats"), galleryLeadStats } };
}

} // namespace lapidor::test
