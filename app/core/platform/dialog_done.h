#pragma once

#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <optional>

namespace lapidor {

// Awaits a dialog opened with open(): resumes when it finishes, or when it is destroyed before
// that (which counts as a cancel), so the waiting task never stays suspended for good.
class DialogDone
{
public:
    explicit DialogDone(QDialog *dialog)
        : m_dialog(dialog)
    { }

    bool await_ready() const noexcept { return !m_dialog; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_finished = QObject::connect(m_dialog, &QDialog::finished, [this, waiter](int result) {
            disconnectAll();
            m_result = result;
            waiter.resume();
        });
        m_destroyed = QObject::connect(m_dialog, &QObject::destroyed, [this, waiter] {
            disconnectAll();
            m_result.reset();
            waiter.resume();
        });
    }
    // The dialog's result code; none when the dialog is gone.
    std::optional<int> await_resume() const noexcept { return m_result; }

private:
    void disconnectAll()
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
    }

    QPointer<QDialog> m_dialog;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    std::optional<int> m_result;
};

} // namespace lapidor
