#pragma once

#include "core/router/leave_guard.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace lapidor {

class AppRouter;

// The leave handling of a form page. It guards the page under its router key, takes Escape on
// the form and the form's back button (leave()) as back attempts, and while leaving, back or to
// another destination, would lose input asks "Выйти без сохранения?" ("Остаться" / "Выйти без
// сохранения") first. "Остаться" is the default: the dialog opens on it and Enter keeps the form.
//
// Object names: "<name>-leave-dialog" with "<name>-leave-stay" and "<name>-leave-confirm".
class FormLeaveGuard : public QObject, public LeaveGuard
{
    Q_OBJECT

public:
    // form: the page, also the parent. pageKey: its router key (empty: no guard). fallback:
    // where back goes when nothing lies below. name: the prefix of the dialog's object names.
    FormLeaveGuard(
        QWidget *form, AppRouter &router, QString pageKey, QString fallback, QString name);
    ~FormLeaveGuard() override;

    // Whether the form holds input that leaving would lose; unset, nothing.
    void setUnsaved(std::function<bool()> unsaved) { m_unsaved = std::move(unsaved); }
    // Whether a save runs: it still lands, so leaving does not ask meanwhile.
    void setSaving(std::function<bool()> saving) { m_saving = std::move(saving); }
    // The dialog's text, read each time it opens.
    void setQuestion(std::function<QString()> question) { m_question = std::move(question); }
    // The dialog's title and leave button, read each time it opens; unset, "Выйти без
    // сохранения?" and "Выйти без сохранения".
    void setTitle(std::function<QString()> title) { m_title = std::move(title); }
    void setLeaveLabel(std::function<QString()> label) { m_leaveLabel = std::move(label); }
    // The stay button, read each time the dialog opens; unset, "Остаться".
    void setStayLabel(std::function<QString()> label) { m_stayLabel = std::move(label); }
    // Awaited once the user chose to leave, before the page goes.
    void setOnDiscard(std::function<QCoro::Task<void>()> discard)
    {
        m_discard = std::move(discard);
    }

    bool mayLeave() override;
    bool mayLeaveTo(const QString &location) override;
    bool holdsUnsavedInput() const override;
    // A back attempt: it passes this guard.
    void leave();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the page may go now; else asks (once at a time) and, once the user agrees, goes
    // back (an empty destination) or to the destination.
    bool mayGo(const QString &destination);
    QCoro::Task<void> confirmLeave(QString destination);

    QWidget *m_form;
    QPointer<AppRouter> m_router;
    QString m_pageKey;
    QString m_fallback;
    QString m_name;
    std::function<bool()> m_unsaved;
    std::function<bool()> m_saving;
    std::function<QString()> m_question;
    std::function<QString()> m_title;
    std::function<QString()> m_leaveLabel;
    std::function<QString()> m_stayLabel;
    std::function<QCoro::Task<void>()> m_discard;
    bool m_asking = false;
    bool m_confirmed = false;
};

} // namespace lapidor
