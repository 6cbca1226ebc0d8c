/*
 * Shows the leads screen at 12:20 on 12 March 2026 as a list, as a board, and with a sheet or
 * dialog over it. galleryLeadsScreen() builds the host, places the screen on a LeadsGalleryPage,
 * queues the caller's callback, which switches the view or opens something, and then runs the
 * event loop. The entries look their leads up by id in a fresh galleryLeads() list with the same
 * content as the store's, so the ids used in both places have to agree. The board alone waits
 * longer, until galleryBoardMade() finds its cards built.
 */
#pragma once

#include "core/async/detached.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_dialogs.h"
#include "features/leads/presentation/leads_screen.h"
#include "features/staff/data/staff_providers.h"
#include "gallery/gallery_screens.h"
#include "gallery/lead_stats_gallery.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

namespace lapidor::test {

// A page that takes the sheets and dialogs it opened over its window with it.
class LeadsGalleryPage : public QWidget
{
public:
    ~LeadsGalleryPage() override
    {
        // Dialogs and sheets are searched for in the whole window, since they need not be children
        // of the page. This has to happen in the destructor body, while the page is still in its
        // window and the screen below it is alive; QWidget's own destructor deletes the children
        // only afterwards. The second search starts after the first deletions, so a sheet inside a
        // deleted dialog is not deleted twice.
        qDeleteAll(window()->findChildren<InWindowDialog *>());
        qDeleteAll(window()->findChildren<BottomSheet *>());
    }
};

class GalleryStaffDirectory final : public StaffDirectory
{
public:
    QCoro::Task<QList<StaffEntry>> list() override
    {
        co_return QList<StaffEntry> { { QStringLiteral("u-2"), QStringLiteral("Пётр Иванов") },
            { QStringLiteral("u-3"), QStringLiteral("Ольга Сидоренко") },
            { QStringLiteral("u-4"), QString() } };
    }
};

// The leads of a working day at 12:20 on Thursday 12 March 2026: one overdue, one still due, the
// open stages, a deferred, a won and two lost leads.
inline QList<Lead> galleryLeads()
{
    const auto make
        = [](const char *id, const QString &name, LeadStage stage, const DateTime &received) {
              Lead lead;
              lead.id = QString::fromLatin1(id);
              lead.contactName = name;
              lead.stage = stage;
              lead.receivedAt = received;
              lead.phone = QStringLiteral("+375 29 111-22-33");
              return lead;
          };
    QList<Lead> leads;
    // Against the 12:20 clock L1 has waited 50 minutes and L2 only 10. Moving the clock, these
    // times or the default LeadSlaSettings can change which of them counts as overdue.
    Lead overdue = make("L1", QStringLiteral("Ирина Ковалёва"), LeadStage::inquiry,
        DateTime::local(2026, 3, 12, 11, 30));
    overdue.interest = QStringLiteral("двойной памятник, карельский гранит");
    overdue.source = LeadSource::site;
    // Entries are filled by position. The owner entry's fourth value, u-2, is the new owner and
    // has to match the ownerId set below; the history dialog is opened on this lead.
    overdue.history = { LeadLogEntry { LeadLogKind::stage, DateTime::local(2026, 3, 12, 11, 30),
                            std::nullopt, QStringLiteral("INQUIRY"), std::nullopt, std::nullopt,
                            QStringLiteral("u-1"), QStringLiteral("Анна Петрова") },
        LeadLogEntry { LeadLogKind::owner, DateTime::local(2026, 3, 12, 11, 31), std::nullopt,
            QStringLiteral("u-2"), std::nullopt, QStringLiteral("Пётр Иванов"),
            QStringLiteral("u-1"), QStringLiteral("Анна Петрова"), QStringLiteral("auto") } };
    overdue.ownerId = QStringLiteral("u-2");
    overdue.ownerName = QStringLiteral("Пётр Иванов");
    leads.append(overdue);
    Lead due = make("L2", QStringLiteral("Сергей Вишневецкий-Залесский, сын и дочь покойной"),
        LeadStage::inquiry, DateTime::local(2026, 3, 12, 12, 10));
    due.source = LeadSource::messenger;
    leads.append(due);
    Lead contacted = make("L3", QStringLiteral("Татьяна Орлова"), LeadStage::contacted,
        DateTime::local(2026, 3, 10, 9, 0));
    contacted.interest = QStringLiteral("одиночный");
    contacted.firstTouchAt = DateTime::local(2026, 3, 10, 9, 10);
    leads.append(contacted);
    leads.append(make("L4", QStringLiteral("Виктор Лис"), LeadStage::siteSurvey,
        DateTime::local(2026, 3, 5, 9, 0)));
    leads.append(make("L5", QStringLiteral("Мария Гончар"), LeadStage::design,
        DateTime::local(2026, 3, 4, 9, 0)));
    Lead deferred = make("L6", QStringLiteral("Олег Ткачук"), LeadStage::deferred,
        DateTime::local(2026, 2, 20, 9, 0));
    // Twenty days after the gallery's today, so L6 is not yet due, unlike M4 in the morning
    // gallery.
    deferred.deferredUntil = DateTime::local(2026, 4, 1);
    leads.append(deferred);
    Lead won = make(
        "L7", QStringLiteral("Елена Жук"), LeadStage::won, DateTime::local(2026, 2, 10, 9, 0));
    won.orderId = QStringLiteral("o-1");
    leads.append(won);
    Lead lost = make(
        "L8", QStringLiteral("Павел Кот"), LeadStage::lost, DateTime::local(2026, 2, 1, 9, 0));
    lost.lostReason = LostReason::competitor;
    leads.append(lost);
    // Leads past the inquiry stage count as answered, so L4 to L8 get their receipt time as first
    // touch. L3 keeps its own 9:10, and the inquiries L1 and L2 stay untouched, which leaves them
    // waiting for an answer.
    for (Lead &lead : leads) {
        if (lead.stage != LeadStage::inquiry && !lead.firstTouchAt)
            lead.firstTouchAt = lead.receivedAt;
    }
    return leads;
}

// The leads screen as the head sees it; then runs what opens over it.
inline std::unique_ptr<QWidget> galleryLeadsScreen(
    std::function<void(LeadsScreen *, ProviderContainer &)> then = {},
    std::vector<Override> more = {})
{
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 12, 12, 20));
    auto store = std::make_shared<GalleryStatsLeadsStore>(galleryLeads());
    std::vector<Override> overrides {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        leadsStoreProvider.overrideWithValue(std::shared_ptr<LeadsStore>(store)),
        leadSlaSettingsProvider.overrideWithValue(LeadSlaSettings {}),
        staffDirectoryProvider.overrideWithValue(
            std::shared_ptr<StaffDirectory>(std::make_shared<GalleryStaffDirectory>())),
    };
    for (Override &each : more)
        overrides.push_back(std::move(each));
    auto host = std::make_unique<GalleryHost>(std::move(overrides));
    auto *page = new LeadsGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new LeadsScreen(*host->container, page);
    layout->addWidget(screen);
    host->hold(page);
    // The test is needed because calling an empty std::function throws. The call is queued with
    // the screen as context, so it runs only when events are processed and is dropped if the
    // screen goes first. The container is captured as a bare pointer and stays owned by the host.
    if (then) {
        ProviderContainer *container = host->container.get();
        QMetaObject::invokeMethod(
            screen, [screen, container, then] { then(screen, *container); }, Qt::QueuedConnection);
    }
    // The first pass delivers the queued callback; the second gives a turn to work that was still
    // pending after it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return host;
}

// Whether the board under root has made the cards of all its columns, which it makes over
// the turns after it is shown (the gallery's columns are short).
inline bool galleryBoardMade(const QWidget *root)
{
    // Columns are recognised by the object name prefix kanban-cards-, so renaming them on the
    // board would leave this list empty and the answer false.
    const QList<LazyColumn *> columns
        = root->findChildren<LazyColumn *>(QRegularExpression(QStringLiteral("^kanban-cards-")));
    for (const LazyColumn *column : columns) {
        // A column with 3 items and 2 built cards is unfinished, while an empty one passes, as 0
        // is not less than 0.
        if (column->builtCount() < column->itemCount())
            return false;
    }
    // With no columns found the loop has nothing to reject, so a board that does not exist yet
    // must be told apart here.
    return !columns.isEmpty();
}

inline QList<GalleryScreen> leadsGalleryScreens()
{
    // Builds the whole list again for each lookup and returns a copy. An unknown id yields an
    // empty Lead instead of an error, so a mistyped id would open a blank lead. The entries
    // capture this lambda by value because they outlive the function.
    const auto lead = [](const char *id) {
        for (const Lead &each : galleryLeads())
            if (each.id == QLatin1String(id))
                return each;
        return Lead {};
    };
    return {
        { QStringLiteral("leads-list"), [] { return galleryLeadsScreen(); } },
        { QStringLiteral("leads-board"),
            [] {
                std::unique_ptr<QWidget> host = galleryLeadsScreen(
                    [](LeadsScreen *screen, ProviderContainer &) { screen->setBoardMode(true); });
                // The cards are made over a few turns; the picture waits for them.
                (void)QTest::qWaitFor([&host] { return galleryBoardMade(host.get()); }, 30000);
                // Also reached when the 30 seconds run out, since the result of the wait is
                // discarded; the picture then shows the cards built so far.
                return host;
            } },
        { QStringLiteral("leads-sheet"),
            [lead] {
                return galleryLeadsScreen([lead](LeadsScreen *screen, ProviderContainer &) {
                    screen->openLead(lead("L1"));
                });
            } },
        { QStringLiteral("leads-sheet-closed"),
            [lead] {
                return galleryLeadsScreen([lead](LeadsScreen *screen, ProviderContainer &) {
                    screen->openLead(lead("L7"));
                });
            } },
        { QStringLiteral("leads-new-lead-dialog"),
            [] {
                return galleryLeadsScreen([](LeadsScreen *screen, ProviderContainer &) {
                    screen->newLeadButton()->click();
                });
            } },
        { QStringLiteral("leads-lost-dialog"),
            [lead] {
                return galleryLeadsScreen([lead](LeadsScreen *screen, ProviderContainer &) {
                    screen->moveLead(lead("L3"), LeadStage::lost);
                });
            } },
        { QStringLiteral("leads-history-dialog"),
            [lead] {
                return galleryLeadsScreen([lead](LeadsScreen *screen, ProviderContainer &) {
                    // The callback is an ordinary function and cannot await the dialog's task, so
                    // the task is launched on its own and the dialog stays open.
                    launchDetached(showLeadHistoryDialog(screen, lead("L1")),
                        QStringLiteral("gallery history"));
                });
            } },
        { QStringLiteral("leads-colleague-dialog"),
            [lead] {
                return galleryLeadsScreen(
                    [lead](LeadsScreen *screen, ProviderContainer &container) {
                        // The one entry here that uses the callback's container, in which
                        // GalleryStaffDirectory stands in for the staff list.
                        launchDetached(pickLeadColleague(screen, container, lead("L1")),
                            QStringLiteral("gallery colleague"));
                    });
            } },
    };
}

} // namespace lapidor::test
