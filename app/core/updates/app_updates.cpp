/*
 * Runs update checks and turns their outcome into dialogs over a widget's window, for automatic
 * and manual triggers alike. checkAndPrompt hands over to the static coroutine run, which holds
 * the object by shared_ptr and the widget by QPointer, so both stay usable or testable after each
 * suspension. Cheap refusals come first, then the check operation, then the dialog. m_checking,
 * m_lastCheck and m_offered carry state from one call to the next.
 */
#include "core/updates/app_updates.h"

#include "core/updates/update_dialog.h"
#include "core/widgets/in_window_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace lapidor {

namespace {

const QString noUpdatesText = QStringLiteral("Новых доступных обновлений нет.");
const QString noCheckText = QStringLiteral(
    "Обновления не проверялись: для этой системы проверка обновлений не выполняется.");
const QString checkFailedText
    = QStringLiteral("Не удалось проверить обновления. Проверьте интернет и попробуйте ещё раз.");

} // namespace

AppUpdates::AppUpdates(CheckOperation check, OpenOperation open, std::shared_ptr<Clock> clock,
    std::shared_ptr<AppLifecycle> lifecycle, bool checksRun)
    : m_check(std::move(check))
    , m_open(std::move(open))
    , m_clock(std::move(clock))
    , m_lifecycle(std::move(lifecycle))
    , m_checksRun(checksRun)
{ }

QCoro::Task<void> AppUpdates::checkAndPrompt(QWidget *place, bool manual)
{
    // The object must already be owned by a shared_ptr, otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return run(shared_from_this(), QPointer<QWidget>(place), manual);
}

QCoro::Task<void> AppUpdates::run(
    std::shared_ptr<AppUpdates> self, QPointer<QWidget> place, bool manual)
{
    if (self->m_checking || !place)
        co_return;
    if (!self->m_checksRun) {
        // Nothing was asked: saying "nothing new" would be a guess.
        if (manual)
            co_await showUpdateMessage(place, noCheckText);
        co_return;
    }
    const DateTime now = self->m_clock->now();
    // With a last check at 12:00:00, an automatic one at 12:29:59 stops here (1,799,000 ms is
    // below 1,800,000) and one at 12:30:00 goes on.
    if (!manual && self->m_lastCheck
        && now.differenceMilliseconds(*self->m_lastCheck)
            < std::chrono::milliseconds(automaticUpdateCheckInterval).count())
        co_return;

    self->m_checking = true;
    // A manual check also postpones the next automatic one.
    self->m_lastCheck = now;
    // Resets the flag on each way out, exceptions included. It lives until the coroutine ends, so
    // the flag also stays set while a dialog is open and no second dialog can be started
    // meanwhile.
    struct ClearChecking
    {
        AppUpdates &updates;
        ~ClearChecking() { updates.m_checking = false; }
    } clearChecking { *self };

    bool failed = false;
    try {
        const std::optional<UpdateRelease> release = co_await self->m_check();
        if (!place)
            co_return;
        if (!manual && self->m_lifecycle && self->m_lifecycle->isKnownNotForeground()) {
            // Nobody saw it: let the next trigger check again at once.
            self->m_lastCheck.reset();
            co_return;
        }
        if (release) {
            if (!manual && self->m_offered.contains(release->key()))
                co_return;
            co_await showInWindow(new UpdateDialog(*release, self->m_open, place));
            // Recorded only after the dialog is over: if showing it throws, the release can still
            // be offered by a later automatic check.
            self->m_offered.insert(release->key());
        } else if (manual) {
            co_await showUpdateMessage(place, noUpdatesText);
        }
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the failure is only noted here and
        // reported after the block.
        failed = true;
    }
    if (failed && manual && place)
        co_await showUpdateMessage(place, checkFailedText);
}

QCoro::Task<void> showUpdateMessage(QPointer<QWidget> place, QString message)
{
    if (!place)
        co_return;
    auto *box = new InWindowDialog(place);
    box->setObjectName(QStringLiteral("update-message"));
    box->setTitle(QStringLiteral("Обновление приложения"));
    box->setText(message);
    QPushButton *ok = box->addAction(QStringLiteral("Понятно"), InWindowDialog::ActionRole::Confirm);
    ok->setObjectName(QStringLiteral("update-message-ok"));
    co_await showInWindow(box);
}

} // namespace lapidor
