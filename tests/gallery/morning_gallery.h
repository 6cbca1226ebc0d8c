/*
 * Shows the morning summary of 12 March 2026 at 12:20, the same with the resolve dialog over it,
 * and the stuck-lead card alone. The summary's container gets leads, tasks, today's marks and rows
 * left from earlier days from fixed sources, and these refer to one another by lead id and
 * assignee name. Renaming a lead or crew in one source therefore breaks its link to the marks or
 * old rows. The base leads and the page class come from the leads gallery, so a change there shows
 * here as well.
 */
#pragma once

#include "core/async/detached.h"
#include "features/leads/data/morning_review_providers.h"
#include "features/leads/presentation/lead_stuck_card.h"
#include "features/leads/presentation/morning_resolve_dialog.h"
#include "features/leads/presentation/morning_summary_providers.h"
#include "features/leads/presentation/morning_summary_screen.h"
#include "gallery/leads_gallery.h"

#include <QVBoxLayout>

namespace lapidor::test {

// Today's marks of the gallery's morning: the first overdue lead and one crew are resolved.
class GalleryReviewStore final : public MorningReviewStore
{
public:
    QCoro::Task<ReviewMarks> forDay(QString day) override
    {
        // Whatever day is asked for gets the same two marks: the day goes into each mark and so
        // into what key() works from, while the time of marking stays 9:05 on 12 March.
        ReviewMarks marks;
        const auto mark
            = [&](ReviewKind kind, const QString &ref, ReviewAction action, const QString &note) {
                  const ReviewMark made { day, kind, ref, action, note, QStringLiteral("u-1"),
                      QStringLiteral("Анна Петрова"), DateTime::local(2026, 3, 12, 9, 5) };
                  marks.insert(made.key(), made);
              };
        mark(ReviewKind::unanswered, QStringLiteral("L1"), ReviewAction::take, QString());
        // The reference is made by stagesRef() from the crew name, which must be the assignee of
        // t1 and t2 for the mark to meet their row. The lead mark above uses the bare id.
        mark(ReviewKind::stages, stagesRef(QStringLiteral("Бригада 1/2")), ReviewAction::falseAlarm,
            QStringLiteral("плиты ждут поставщика, срок перенесён с заказчиком"));
        co_return marks;
    }
    // Nothing is stored, so forDay() gives the same two marks after a row is resolved.
    QCoro::Task<void> resolve(ReviewMark) override { co_return; }
};

// Rows left from earlier mornings: three of the last two weeks and two stale ones.
class GalleryReviewDebtStore final : public MorningReviewDebtStore
{
public:
    QCoro::Task<void> snapshot(QString, QStringList) override { co_return; }
    QCoro::Task<QMap<QString, QStringList>> snapshotsSince(QString) override
    {
        // The start day is ignored, so the February rows are returned whatever it is. Row keys
        // read day, kind, reference: 2026-03-09_unanswered_L3 points at lead L3, and the stages
        // row of that day at the assignee of t3, while "gone", "a" and "b" match no lead of the
        // gallery. Seen from 12 March, the rows of 9 and 11 March are 3 and 1 days old and those
        // of 20 February are 20 days old.
        co_return QMap<QString, QStringList> {
            { QStringLiteral("2026-03-09"),
                { QStringLiteral("2026-03-09_unanswered_L3"),
                    QStringLiteral("2026-03-09_stages_Иван Мельник") } },
            { QStringLiteral("2026-03-11"), { QStringLiteral("2026-03-11_deferred_gone") } },
            { QStringLiteral("2026-02-20"),
                { QStringLiteral("2026-02-20_unanswered_a"),
                    QStringLiteral("2026-02-20_unanswered_b") } },
        };
    }
    // An empty set means none of the five old rows is reported as resolved.
    QCoro::Task<QSet<QString>> resolvedSince(QString) override { co_return QSet<QString> {}; }
};

// The gallery's leads with a morning's worth more: yesterday's leads, more waiting past their
// deadline and deferred leads due today.
inline QList<Lead> galleryMorningLeads()
{
    QList<Lead> leads = galleryLeads();
    const auto make = [](const char *id, const QString &name, LeadStage stage,
                          const DateTime &received, const char *owner) {
        Lead lead;
        lead.id = QString::fromLatin1(id);
        lead.contactName = name;
        lead.stage = stage;
        lead.receivedAt = received;
        // A null owner leaves the lead without one, as for M2.
        if (owner) {
            lead.ownerId = QStringLiteral("u-2");
            lead.ownerName = QString::fromUtf8(owner);
        }
        return lead;
    };
    leads.append(make("M1", QStringLiteral("Галина Сергеевна Бондаренко-Вишневская"),
        LeadStage::inquiry, DateTime::local(2026, 3, 11, 16, 40), "Ольга Сидоренко"));
    leads.append(make("M2", QStringLiteral("Николай Петрович"), LeadStage::inquiry,
        DateTime::local(2026, 3, 12, 9, 2), nullptr));
    Lead won = make("M3", QStringLiteral("Светлана Ким"), LeadStage::won,
        DateTime::local(2026, 3, 11, 10, 0), "Пётр Иванов");
    won.firstTouchAt = DateTime::local(2026, 3, 11, 10, 5);
    // M3 went from DESIGN to WON at 15:00 on 11 March, the day before the gallery's today, so both
    // its receipt and its win belong to yesterday.
    won.history = { LeadLogEntry { LeadLogKind::stage, DateTime::local(2026, 3, 11, 15, 0),
        QStringLiteral("DESIGN"), QStringLiteral("WON"), std::nullopt, std::nullopt,
        QStringLiteral("u-2"), QStringLiteral("Пётр Иванов") } };
    leads.append(won);
    Lead due = make("M4", QStringLiteral("Алла Руденко"), LeadStage::deferred,
        DateTime::local(2026, 2, 2, 10, 0), "Пётр Иванов");
    due.deferredUntil = DateTime::local(2026, 3, 12);
    // Set by hand, because the loop in galleryLeads() that fills missing first touches ran before
    // the M leads were added.
    due.firstTouchAt = due.receivedAt;
    leads.append(due);
    return leads;
}

inline QList<Task> galleryMorningTasks()
{
    QList<Task> tasks;
    // Appends to the captured list, so the calls below need no result. Planned for 5, 9 and 10
    // March, the tasks are 7, 3 and 2 days past their date; two fall to one crew and one to
    // another assignee.
    const auto open = [&](const char *id, const QString &assignee, int day) {
        Task task;
        task.id = QString::fromLatin1(id);
        task.orderId = QStringLiteral("o-1");
        task.status = QStringLiteral("PENDING");
        task.stage = QStringLiteral("PENDING");
        task.assigneeName = assignee;
        task.plannedDate = DateTime::local(2026, 3, day, 10, 0);
        tasks.append(task);
    };
    open("t1", QStringLiteral("Бригада 1/2"), 5);
    open("t2", QStringLiteral("Бригада 1/2"), 9);
    open("t3", QStringLiteral("Иван Мельник"), 10);
    return tasks;
}

// The morning summary as the head sees it at 12:20; then runs what opens over it.
inline std::unique_ptr<QWidget> galleryMorningSummary(
    std::function<void(MorningSummaryScreen *)> then = {})
{
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12, 20));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        leadsStoreProvider.overrideWithValue(std::shared_ptr<LeadsStore>(
            std::make_shared<GalleryStatsLeadsStore>(galleryMorningLeads()))),
        leadSlaSettingsProvider.overrideWithValue(LeadSlaSettings {}),
        morningTasksProvider.overrideWithValue(std::optional<QList<Task>>(galleryMorningTasks())),
        morningReviewStoreProvider.overrideWithValue(
            std::shared_ptr<MorningReviewStore>(std::make_shared<GalleryReviewStore>())),
        morningReviewDebtStoreProvider.overrideWithValue(
            std::shared_ptr<MorningReviewDebtStore>(std::make_shared<GalleryReviewDebtStore>())),
    });
    auto *page = new LeadsGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new MorningSummaryScreen(*host->container, page);
    layout->addWidget(screen);
    host->hold(page);
    // Queued until the events are processed below, when the page is already held by the host; an
    // empty callback must be skipped, as calling it would throw.
    if (then)
        QMetaObject::invokeMethod(
            screen, [screen, then] { then(screen); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return host;
}

// The stuck-lead card alone, as the rotation screen shows it to the head.
inline std::unique_ptr<QWidget> galleryLeadStuckCard()
{
    auto host = std::make_unique<GalleryHost>();
    QList<Lead> stuck;
    // Picks one lead with an owner, L1, and one without, M2. The card takes the leads as an
    // argument, so this host needs no store of its own.
    for (const Lead &lead : galleryMorningLeads())
        if (lead.id == u"L1" || lead.id == u"M2")
            stuck.append(lead);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new LeadStuckCard(*host->container, stuck, page));
    layout->addStretch(1);
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> morningGalleryScreens()
{
    // galleryMorningSummary is wrapped in a lambda because a function pointer does not carry its
    // default argument; galleryLeadStuckCard takes none and is passed as it is.
    return {
        { QStringLiteral("morning-summary"), [] { return galleryMorningSummary(); } },
        { QStringLiteral("morning-resolve-dialog"),
            [] {
                // The dialog is opened directly with M2's contact name, not through a row of the
                // summary.
                return galleryMorningSummary([](MorningSummaryScreen *screen) {
                    launchDetached(
                        showReviewResolveDialog(screen, QStringLiteral("Николай Петрович")),
                        QStringLiteral("gallery resolve"));
                });
            } },
        { QStringLiteral("rotation-stuck-card"), galleryLeadStuckCard },
    };
}

} // namespace lapidor::test
