#pragma once

#include "core/async/clock.h"
#include "core/offline/sync/sync_result.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace lapidor {

// The Russian label of a role code (compared exactly); "Роль не определена" for any other.
QString homeRoleLabel(const std::optional<QString> &role);

// Whether a finished synchronisation reports anything that went wrong.
bool syncResultHasErrors(const SyncResult &result);

// The strip under the home screen's title: who is signed in, in which role, and a button for
// a manual synchronisation with a one-line status of the last run. The status lives only as
// long as the bar; the home screen makes a new bar for another user or organisation.
class HomeAccountBar : public QWidget
{
    Q_OBJECT

public:
    using SyncAction = std::function<QCoro::Task<SyncResult>()>;

    // noticeHost: the page the snack bar of a run with errors is shown on.
    HomeAccountBar(QString displayName, std::optional<QString> role, SyncAction syncAction,
        std::shared_ptr<Clock> clock, QWidget *noticeHost, QWidget *parent = nullptr);
    ~HomeAccountBar() override;

    void setIdentity(const QString &displayName, const std::optional<QString> &role);

    bool isSyncing() const { return m_syncing; }
    bool hasErrorMark() const { return m_errorMark; }
    QString statusText() const { return m_statusText; }

    // Starts a run unless one is going.
    void startSync();

private:
    QCoro::Task<void> sync();
    void showStatus();

    SyncAction m_syncAction;
    std::shared_ptr<Clock> m_clock;
    QPointer<QWidget> m_noticeHost;
    QString m_displayName;
    std::optional<QString> m_role;

    bool m_syncing = false;
    bool m_errorMark = false;
    QString m_statusText;

    QWidget *m_column;
    QLabel *m_name;
    QLabel *m_roleLabel;
    QLabel *m_status;
    QWidget *m_buttonFrame;
    QToolButton *m_button;
    QWidget *m_ring;
};

} // namespace lapidor
