#pragma once

#include "core/auth/auth_state.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"
#include "features/leads/domain/rotation_member.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class LeadDistributor;
class PageHeader;
class ProviderContainer;
class ReloadFailureBanner;
struct ListLoadView;
class StateView;

// Who receives new leads and who comes next. Every staff user joins, pauses or leaves the
// rotation himself; the head changes weights, lifts pauses, hands off overdue leads and gives
// out leads without an owner. The screen keeps no state of its own: each rebuild reads the
// members, leads, settings, viewer and today's shares anew and takes the time then. A page
// without a route; Russian texts only.
//
// Object names: "lead-rotation-screen", "rotation-loading", "rotation-retry",
// "rotation-reload-failed" (above a kept list whose reload failed), "rotation-list",
// "rotation-next" (the header row), "rotation-stuck" (the stuck-leads card),
// "rotation-nohandoff" with its rows "rotation-nohandoff-<lead id>", "rotation-join",
// "rotation-assign-unowned", "rotation-hand-off", "rotation-empty", the member rows
// "rotation-<uid>" with their menu buttons "rotation-menu-<uid>"; the member menu
// "rotation-member-menu" with "rotation-member-menu-<action>" (pause3h, pauseDay, resume,
// weight, toggleActive); the input dialog "rotation-ask" with its field "rotation-input".
class LeadRotationScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LeadRotationScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~LeadRotationScreen() override;

    // Today at the end of the working hours while they last, else the next day's start.
    static DateTime endOfDay(const DateTime &now, const LeadSlaSettings &settings);
    // A weight as a member's row shows it: whole without decimals, else one decimal after a
    // point ("2", "1.5").
    static QString weightText(double weight);

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

private:
    // What a member's row and menu need, taken once per rebuild.
    struct Measures
    {
        int assigned = 0;
        int pending = 0;
        bool paused = false; // a manual pause now
        std::optional<DateTime> autoPausedUntil; // only while it lasts
    };

    enum class MemberAction { pause3h, pauseDay, resume, weight, toggleActive };

    void rebuild();
    ListLoadView loadView() const;
    void followSharesOf(const QString &day);
    void fillList(const DateTime &now);
    QWidget *headerRow(const DateTime &now, const DateTime &periodStart);
    QWidget *nohandoffCard(const QList<Lead> &leads);
    QWidget *bulkRow(int unowned, int overdue);
    QWidget *memberRow(const RotationMember &member, const Measures &measures);
    QString memberSubtitle(const RotationMember &member, const Measures &measures) const;
    void openMemberMenu(QWidget *anchor, const RotationMember &member, const Measures &measures);
    void start(QCoro::Task<void> task, QString what);

    QCoro::Task<void> runAction(MemberAction action, RotationMember member);
    QCoro::Task<void> pause(RotationMember member, bool untilEndOfDay);
    QCoro::Task<void> changeWeight(RotationMember member);
    QCoro::Task<void> save(QString uid, Json fields, QString message);
    // A dialog saved a member's change: the list reads again and the notice says what changed.
    void saved(const QString &message);
    // A run of the distributor and what it tells the user.
    using BulkRun = QCoro::Task<QString> (*)(std::shared_ptr<LeadDistributor>);
    // Runs it unless one runs already, then reads the leads again and shows its text.
    QCoro::Task<void> runBulk(BulkRun run);

    ProviderContainer &m_container;
    // The members last read: a reload, failed or not, keeps them on screen.
    std::optional<QList<RotationMember>> m_loaded;
    QList<Lead> m_leads;
    LeadSlaSettings m_settings;
    std::optional<User> m_viewer;
    bool m_owner = false;
    ShiftShares m_shares;
    QString m_sharesDay;
    // The last read of the members failed: shares worked out meanwhile are not of them.
    bool m_membersFailed = false;
    ProviderSubscription m_sharesSubscription;
    bool m_ready = false;
    bool m_building = false;
    bool m_bulkRunning = false;

    PageHeader *m_header;
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_failed;
    ReloadFailureBanner *m_reloadFailed;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
};

} // namespace lapidor
