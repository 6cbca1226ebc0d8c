#include "core/platform/desktop_file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <coroutine>
#include <optional>

namespace lapidor {

namespace {

// Resumes when the dialog finishes, or when it is destroyed before that (which counts as a
// cancel), so the waiting task never stays suspended for good.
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

QFileDialog *makeDialog(
    const QString &title, const QStringList &nameFilters, QFileDialog::FileMode mode)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setFileMode(mode);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    return dialog;
}

// Shows the dialog and gives the chosen files; empty when cancelled.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog)
{
    dialog->open();
    const std::optional<int> result = co_await DialogDone(dialog);
    if (!result)
        co_return QStringList();
    QStringList files;
    if (*result == QDialog::Accepted)
        files = dialog->selectedFiles();
    dialog->deleteLater();
    co_return files;
}

std::optional<QString> first(const QStringList &files)
{
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace

QCoro::Task<std::optional<QString>> DesktopFilePicker::openFile(
    QString title, QStringList nameFilters)
{
    co_return first(co_await runDialog(makeDialog(title, nameFilters, QFileDialog::ExistingFile)));
}

QCoro::Task<QStringList> DesktopFilePicker::openFiles(QString title, QStringList nameFilters)
{
    co_return co_await runDialog(makeDialog(title, nameFilters, QFileDialog::ExistingFiles));
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::saveFileName(
    QString title, QString suggestedName, QStringList nameFilters)
{
    QFileDialog *dialog = makeDialog(title, nameFilters, QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    co_return first(co_await runDialog(dialog));
}

} // namespace lapidor
