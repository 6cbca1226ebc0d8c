#include "core/platform/desktop_file_picker.h"

#include "core/platform/dialog_done.h"
#include "core/platform/save_folder.h"
#include "core/theme/material_icons.h"
#include "core/utils/date_time.h"
#include "core/utils/display_time.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

#include <optional>

namespace lapidor {

namespace {

// The icons of Qt's own file dialog from the icon font: the platform's icon theme may be
// missing, and then the dialog shows none.
class MaterialFileIcons : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Computer:
            return materialIcon(QStringLiteral("computer"));
        case Desktop:
            return materialIcon(QStringLiteral("desktop_windows"));
        case Trashcan:
            return materialIcon(QStringLiteral("delete"));
        case Network:
            return materialIcon(QStringLiteral("lan"));
        case Drive:
            return materialIcon(QStringLiteral("storage"));
        case Folder:
            return materialIcon(QStringLiteral("folder"));
        case File:
            break;
        }
        return materialIcon(QStringLiteral("insert_drive_file"));
    }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        if (info.isDir())
            return icon(Folder);
        return icon(File);
    }
};

// Qt's own file dialog writes a file's date in the system locale's short form; ours read
// dd.MM.yyyy HH:mm everywhere.
class FileDatesModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    static constexpr int dateColumn = 3;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || index.column() != dateColumn || !files)
            return QIdentityProxyModel::data(index, role);
        const QDateTime modified = files->lastModified(mapToSource(index));
        if (!modified.isValid())
            return QString();
        return displayStamp(
            DateTime::fromMillisecondsSinceEpoch(modified.toMSecsSinceEpoch(), true));
    }
};

QFileDialog *makeDialog(
    const QString &title, const QStringList &nameFilters, QFileDialog::FileMode mode)
{
    static MaterialFileIcons icons;
    auto *dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setFileMode(mode);
    // Ignored by a dialog of the system's own.
    dialog->setIconProvider(&icons);
    dialog->setProxyModel(new FileDatesModel(dialog));
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    return dialog;
}

// Shows the dialog and gives the chosen files; empty when cancelled. A dialog that would start
// in the working folder (Qt's default, which means nothing to the user) or in the data folder
// starts where a save would.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog)
{
    const QString start = dialog->directory().absolutePath();
    if (insideDataFolder(start) || QDir(start) == QDir(QDir::currentPath()))
        dialog->setDirectory(startingSaveFolder());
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
    // A folder that is gone would leave the dialog in the working folder.
    dialog->setDirectory(QFileInfo(start).isDir() ? start : startingSaveFolder());
    co_return first(co_await runDialog(dialog));
}

} // namespace lapidor
