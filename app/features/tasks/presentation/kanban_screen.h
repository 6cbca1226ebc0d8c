#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/tasks/data/kanban_board_view.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class AppRouter;
class Banner;
class KanbanBoardPanel;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
struct Task;

// The production board ("/tasks/kanban"): every task as a card in the column of its status.
// A card's sheet opens its order, edits or deletes the task, and moves it to another status;
// completing a production task then writes the order's materials off and says how that went.
// One operation runs per task at a time: its card stays locked while it runs and for
// lockTail after a success, while the board reloads. Writes wait at most writeLimit.
//
// Object names: "kanban-screen", "kanban-refresh", "kanban-refreshing" (the strip under the
// bar), "kanban-truncated" (the banner), "kanban-state" (first load and failure),
// "kanban-board", "kanban-create", "kanban-actions" (the sheet) with "kanban-action-order",
// "kanban-action-edit", "kanban-action-delete" and "kanban-action-status-<STATUS>".
class KanbanScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds lockTail { 300 };
    static constexpr Milliseconds writeLimit { 15000 };

    KanbanScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~KanbanScreen() override;

    bool isBusy(const QString &taskId) const { return m_busyTaskIds.contains(taskId); }
    bool isRefreshing() const { return m_refreshing; }

    // The handlers the cards' sheets call; public for the board's tests.
    void changeStatus(const QString &taskId, const QString &status);
    void deleteTask(const QString &taskId, const QString &orderId);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using ConsumptionStep = std::function<QCoro::Task<QString>()>;

    void showValue(const AsyncValue<KanbanBoardView> &value);
    void showBoard(const KanbanBoardView &view);
    void showFailure(const std::exception_ptr &error);
    void showActionSheet(const Task &task);
    void pickStatus(const Task &task, const QString &status);
    QCoro::Task<void> confirmDeletion(Task task);
    QCoro::Task<void> runStatusChange(QString taskId, QString status);
    QCoro::Task<void> runDeletion(QString taskId, QString orderId);
    std::optional<ConsumptionStep> stageConsumer(
        const KanbanBoard &buckets, const QString &taskId, const QString &newStatus);
    void lock(const QString &taskId);
    void scheduleLockRelease(const QString &taskId);
    void releaseLock(const QString &taskId);
    void refresh();
    QCoro::Task<void> runRefresh();
    void setRefreshing(bool refreshing);
    void notify(const QString &text);
    void placeCreateButton();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    QSet<QString> m_busyTaskIds;
    std::map<QString, TimerHandle> m_lockReleaseTimers;
    bool m_refreshing = false;
    std::optional<KanbanBoardView> m_shown; // the board on screen, if it shows one
    bool m_showsFailure = false;

    QToolButton *m_refresh;
    QProgressBar *m_refreshStrip;
    Banner *m_banner;
    QPushButton *m_bannerRefresh;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QStackedWidget *m_body;
    KanbanBoardPanel *m_board;
    QPushButton *m_create;
};

} // namespace lapidor
