#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "core/widgets/in_window_dialog.h"
#include "features/notifications/domain/staff_notifications_list.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// The signed-in user's notices, with mark one read, mark all read and delete all. A page
// that the home screen pushes; it has no route. Texts are Russian only.
//
// Object names: "notice-<id>" for the rows, "notifications-back", "notifications-read-all",
// "notifications-delete-all", "notifications-retry", "notifications-reload-failed",
// "notifications-loading", "notifications-empty", "notifications-progress".
class NotificationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~NotificationsScreen() override;

    bool isBusy() const { return m_busy; }
    // The delete-all confirmation while it is open.
    InWindowDialog *confirmation() const { return m_confirmation; }

Q_SIGNALS:
    // The back button: whoever pushed the page closes it.
    void backRequested();

private:
    enum class Action { MarkRead, MarkAllRead, DeleteAll };

    void showList(const AsyncValue<StaffNotificationsList> &value);
    void showRows(const QList<StaffNotice> &items);
    void updateActions();
    void setBusy(bool busy);
    void confirmDeleteAll();
    void start(Action action, const QString &id = QString());
    QCoro::Task<void> run(Action action, QString id);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    bool m_busy = false;
    // The list as last loaded; none before the first answer and after a failure.
    std::optional<StaffNotificationsList> m_list; // on screen: a failed reload keeps it
    ReloadFailureBanner *m_reloadFailed = nullptr;
    // The rows on screen belong to this list.
    std::optional<QList<StaffNotice>> m_shownItems;

    QToolButton *m_readAll = nullptr;
    QToolButton *m_deleteAll = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QPushButton *m_retry = nullptr;
    StateView *m_errorView = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_rowsHost = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPointer<InWindowDialog> m_confirmation;
};

} // namespace lapidor
