#include "core/platform/desktop_file_picker.h"

#include "core/platform/dialog_done.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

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

QString comparablePath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The folder that holds the program's own files, the local database among them. A dialog that
// lists a folder reads and closes the files in it, and closing any descriptor of the database
// drops the program's locks on it.
bool insideDataFolder(const QString &folder)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return false;
    const QString dataPath = comparablePath(data);
    const QString path = comparablePath(folder);
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
#endif
    return path.compare(dataPath, caseSensitivity) == 0
        || path.startsWith(dataPath + QLatin1Char('/'), caseSensitivity);
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Shows the dialog and gives the chosen files; empty when cancelled. A dialog that would start
// in the data folder (the folder Qt remembers, or the working folder) starts in the documents.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog)
{
    if (insideDataFolder(dialog->directory().absolutePath()))
        dialog->setDirectory(documentsFolder());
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

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFolder(QString title, QString start)
{
    QFileDialog *dialog = makeDialog(title, QStringList(), QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!start.isEmpty())
        dialog->setDirectory(start);
    co_return first(co_await runDialog(dialog));
}

} // namespace lapidor
