/*
 * Holds back leaving a form with unsaved input until the user confirms. The guard registers itself
 * with the router under the page's key. An attempt to leave ends in mayGo(), which either allows
 * it or refuses at once and opens a dialog; if the user confirms there, the guard starts the same
 * navigation again itself, and this time lets it pass.
 */
#include "core/widgets/form_leave_guard.h"

#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/widgets/in_window_dialog.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace lapidor {

FormLeaveGuard::FormLeaveGuard(
    QWidget *form, AppRouter &router, QString pageKey, QString fallback, QString name)
    : QObject(form)
    , m_form(form)
    , m_router(&router)
    , m_pageKey(std::move(pageKey))
    , m_fallback(std::move(fallback))
    , m_name(std::move(name))
{
    form->installEventFilter(this);
    if (!m_pageKey.isEmpty())
        router.setLeaveGuard(m_pageKey, this);
}

FormLeaveGuard::~FormLeaveGuard()
{
    // Takes the registration back, so the router is not left with a pointer to a deleted guard.
    if (m_router && !m_pageKey.isEmpty())
        m_router->setLeaveGuard(m_pageKey, nullptr);
}

bool FormLeaveGuard::holdsUnsavedInput() const
{
    return !m_confirmed && m_unsaved && m_unsaved();
}

bool FormLeaveGuard::mayLeave()
{
    // An empty destination stands for going back.
    return mayGo(QString());
}

bool FormLeaveGuard::mayLeaveTo(const QString &location)
{
    return mayGo(location);
}

bool FormLeaveGuard::mayGo(const QString &destination)
{
    // A save in progress does not hold the user, even though the input still counts as unsaved.
    if (!holdsUnsavedInput() || (m_saving && m_saving()))
        return true;
    // While a dialog is open, further attempts are refused without a second one, and the first
    // destination stands. A name such as "client-form" labels the task "client form leave".
    if (!m_asking)
        launchDetached(confirmLeave(destination),
            QString(m_name).replace(QLatin1Char('-'), QLatin1Char(' ')) + QStringLiteral(" leave"));
    return false;
}

// The destination is taken by value because the coroutine runs on after the caller's reference may
// have gone.
QCoro::Task<void> FormLeaveGuard::confirmLeave(QString destination)
{
    m_asking = true;
    QPointer<FormLeaveGuard> self(this);
    auto *dialog = new InWindowDialog(m_form);
    dialog->setObjectName(m_name + QStringLiteral("-leave-dialog"));
    dialog->setTitle(m_title ? m_title() : QStringLiteral("Выйти без сохранения?"));
    if (m_question)
        dialog->setText(m_question());
    QPushButton *stay = dialog->addAction(m_stayLabel ? m_stayLabel() : QStringLiteral("Остаться"),
        InWindowDialog::ActionRole::Cancel);
    stay->setObjectName(m_name + QStringLiteral("-leave-stay"));
    // Leaving throws the input away: never what Enter does.
    dialog
        ->addAction(m_leaveLabel ? m_leaveLabel() : QStringLiteral("Выйти без сохранения"),
            InWindowDialog::ActionRole::Destructive)
        ->setObjectName(m_name + QStringLiteral("-leave-confirm"));
    dialog->setDefaultAction(stay);
    const bool confirmed = co_await showInWindow(dialog);
    // The form, and the guard with it, may be destroyed during a wait. Members must not be touched
    // after a co_await before this check.
    if (!self)
        co_return;
    // Cleared on either answer, so that after staying the next attempt asks again.
    m_asking = false;
    if (!confirmed)
        co_return;
    if (m_discard) {
        co_await m_discard();
        if (!self)
            co_return;
    }
    // Must be set before navigating: otherwise input that still reports itself unsaved would bring
    // the question up again.
    m_confirmed = true;
    if (destination.isEmpty())
        leave();
    else if (m_router)
        m_router->go(destination);
}

void FormLeaveGuard::leave()
{
    if (m_router)
        m_router->back(m_fallback);
}

bool FormLeaveGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Escape is a back attempt, like the back button.
    if (watched == m_form && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        leave();
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lapidor
