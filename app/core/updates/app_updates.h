#pragma once

#include "core/async/clock.h"
#include "core/updates/app_lifecycle.h"
#include "core/updates/update_release.h"
#include "core/utils/date_time.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace lapidor {

// Automatic checks run at most this often.
inline constexpr std::chrono::seconds automaticUpdateCheckInterval { 1800 };

// The update checks of one run: throttling, the once-per-run offers and the dialogs.
class AppUpdates : public std::enable_shared_from_this<AppUpdates>
{
public:
    // The release to offer, or none.
    using CheckOperation = std::function<QCoro::Task<std::optional<UpdateRelease>>()>;
    // Opens an address in the application the system chooses; true when it was taken.
    using OpenOperation = std::function<QCoro::Task<bool>(QUrl)>;

    // checksRun: false on a system the release feed never names; a manual check then says
    // that no check was made instead of finding nothing new.
    AppUpdates(CheckOperation check, OpenOperation open, std::shared_ptr<Clock> clock,
        std::shared_ptr<AppLifecycle> lifecycle, bool checksRun = true);

    // Checks and offers what it finds in a dialog over place's window; completes when the
    // check and any dialog are over. Returns at once while another check runs, or when place
    // is gone; automatic checks also when the last one started less than 30 minutes ago.
    // Automatic checks fail silently and offer each release once per run; a manual check
    // always checks, tells when there is nothing new or the check failed, and offers again.
    QCoro::Task<void> checkAndPrompt(QWidget *place, bool manual = false);

    bool isChecking() const { return m_checking; }
    bool checksRun() const { return m_checksRun; }
    std::optional<DateTime> lastCheckTime() const { return m_lastCheck; }
    QSet<QString> offeredKeys() const { return m_offered; }
    const OpenOperation &openOperation() const { return m_open; }

private:
    static QCoro::Task<void> run(
        std::shared_ptr<AppUpdates> self, QPointer<QWidget> place, bool manual);

    CheckOperation m_check;
    OpenOperation m_open;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    QSet<QString> m_offered;
    std::optional<DateTime> m_lastCheck;
    bool m_checking = false;
    bool m_checksRun = true;
};

// Shows the update messages' dialog (title "Обновление приложения", one button "Понятно")
// over place's window and completes when it closes.
QCoro::Task<void> showUpdateMessage(QPointer<QWidget> place, QString message);

} // namespace lapidor
