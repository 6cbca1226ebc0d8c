/*
 * Shows the lead rotation screen for a fixed team and six leads, seen by an owner or by a plain
 * member. Leads are assembled as JSON with their hand-off history and parsed, then members, leads,
 * settings and shift shares replace the providers in a GalleryHost. The clock stands at noon, and
 * the pauses and waiting times are chosen around that moment. The host is returned only after a
 * wait for a member's row and some further event processing.
 */
#pragma once

#include "features/leads/data/leads_providers.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/data/rotation_shares_providers.h"
#include "features/leads/presentation/lead_rotation_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

namespace lapidor::test {

// Without an owner the lead has no ownerId and its history holds just the arrival. With one,
// ownerName must be given too, and an automatic assignment is added at the time of arrival. Extra
// entries are appended as they come, without sorting, so they must be later than received and in
// order: L4 gets 09:20, 09:20, then 09:40.
inline Lead galleryRotationLead(const char *id, const char *name, const char *received,
    const char *owner = nullptr, const char *ownerName = nullptr, Json extraHistory = Json::array())
{
    Json history
        = Json::array({ Json { { "kind", "STAGE" }, { "at", received }, { "from", nullptr },
            { "to", "INQUIRY" }, { "by", "u-1" }, { "byName", "Анна Петрова" } } });
    Json document { { "id", id }, { "contactName", name }, { "stage", "INQUIRY" },
        { "receivedAt", received } };
    if (owner) {
        document["ownerId"] = owner;
        document["ownerName"] = ownerName;
        history.push_back(Json { { "kind", "OWNER" }, { "at", received }, { "from", nullptr },
            { "to", owner }, { "toName", ownerName }, { "reason", "auto" } });
    }
    for (const Json &entry : extraHistory)
        history.push_back(entry);
    document["history"] = history;
    // The id is plain ASCII, so Latin-1 is enough for it; the Cyrillic names travel inside the
    // JSON instead.
    return *Lead::fromMap(QString::fromLatin1(id), document);
}

// A hand-off away from uid after a missed first answer.
inline Json galleryRotationMiss(const char *at, const char *uid)
{
    return Json { { "kind", "OWNER" }, { "at", at }, { "from", uid }, { "to", "u-1" },
        { "toName", "Анна Петрова" }, { "reason", "sla" } };
}

// The rotation of a small salon at 12:00 on 12 March: Anna (u-1) takes leads, Пётр is away
// until 15:00, Ольга works two thirds of the day at weight 1.5 and paused herself, Дмитрий
// missed two leads in a row and is out. Anna's own overdue leads have nobody to go to, one lead
// was handed on twice already, one waits without an owner.
inline std::unique_ptr<QWidget> galleryLeadRotation(const QString &role)
{
    RotationMember anna { QStringLiteral("u-1"), QStringLiteral("Анна Петрова") };
    RotationMember petr { QStringLiteral("u-2"), QStringLiteral("Пётр Иванов") };
    // A pause counts against the fake clock, so it has to end after 12:00 to be still running:
    // this one has three hours left, Ольга's an hour and a half.
    petr.pausedUntil = DateTime::local(2026, 3, 12, 15);
    petr.pauseReason = QStringLiteral("Выезд на кладбище с клиентом");
    RotationMember olga { QStringLiteral("u-3"), QStringLiteral("Ольга Вишневецкая-Залесская") };
    olga.weight = 1.5;
    olga.pausedUntil = DateTime::local(2026, 3, 12, 13, 30);
    RotationMember dmitry { QStringLiteral("u-4"), QStringLiteral("Дмитрий") };
    dmitry.weight = 2;
    // Being out is set by hand here, not worked out from the leads. The misses by u-4 in L4 and L5
    // supply the matching history, so the two should be kept in agreement.
    dmitry.active = false;
    const QList<RotationMember> members { anna, dmitry, olga, petr };
    // L1 is the lead without an owner. L2 has been with Anna since 10:05, nearly two hours at
    // noon. L6 carries two misses, by u-2 and then u-3, and is the one handed on twice.
    const QList<Lead> leads {
        galleryRotationLead("L1", "Ирина Ковалёва", "2026-03-12T11:40:00"),
        galleryRotationLead("L2", "Сергей", "2026-03-12T10:05:00", "u-1", "Анна Петрова"),
        galleryRotationLead(
            "L3", "Валентина Степановна", "2026-03-12T09:15:00", "u-2", "Пётр Иванов"),
        galleryRotationLead("L4", "Николай", "2026-03-12T09:20:00", "u-1", "Анна Петрова",
            Json::array({ galleryRotationMiss("2026-03-12T09:40:00", "u-4") })),
        galleryRotationLead("L5", "Галина", "2026-03-12T10:30:00", "u-1", "Анна Петрова",
            Json::array({ galleryRotationMiss("2026-03-12T10:50:00", "u-4") })),
        galleryRotationLead("L6", "Тамара Викторовна", "2026-03-12T09:00:00", "u-1", "Анна Петрова",
            Json::array({ galleryRotationMiss("2026-03-12T09:30:00", "u-2"),
                galleryRotationMiss("2026-03-12T09:50:00", "u-3") })),
    };
    // Only u-3 is listed; the other members have no entry in the shares at all.
    const ShiftShares shares { { QStringLiteral("u-3"), 0.667 } };
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith([role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
        leadRotationProvider.overrideWithValue(members),
        leadsProvider.overrideWithValue(leads),
        leadSlaSettingsProvider.overrideWithValue(LeadSlaSettings {}),
        rotationSharesProvider.overrideWithValue(RotationSharesFunction(
            [shares](QList<RotationMember>, DateTime, LeadSlaSettings) -> QCoro::Task<ShiftShares> {
                co_return shares;
            })),
    });
    auto *screen = new LeadRotationScreen(*host->container);
    host->hold(screen);
    // The row of u-4 appears only once the screen has built its member list, so its object name
    // serves as the sign that the list is there. Changing that member's id means changing this
    // name.
    waitUntil(
        [screen] { return screen->findChild<QWidget *>(QStringLiteral("rotation-u-4")); });
    // The row may exist before everything else has settled, so a few more passes let work that was
    // queued meanwhile run.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> leadRotationGalleryScreens()
{
    return {
        { QStringLiteral("lead-rotation-owner"),
            [] { return galleryLeadRotation(QStringLiteral("ADMIN")); } },
        { QStringLiteral("lead-rotation-member"),
            [] { return galleryLeadRotation(QStringLiteral("MANAGER")); } },
    };
}

} // namespace lapidor::test
