#include "core/platform/desktop_file_picker.h"

#include "core/platform/dialog_done.h"

#include <QApplication>
#include <QFileDialog>

#include <optional>

namespace lapidor {

namespace {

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
