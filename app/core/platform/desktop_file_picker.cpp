#include "core/platform/desktop_file_picker.h"

#include "core/platform/dialog_done.h"
#include "core/platform/save_folder.h"
#include "core/utils/date_time.h"
#include "core/utils/display_time.h"
#include "core/utils/unit_labels.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace lapidor {

namespace {

// Qt's own file dialog takes its icons from the style of the moment (which draws them from the
// icon font), not from the system's icon theme, which may be missing.
class StyleFileIcons : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override
    {
        QStyle::StandardPixmap standard = QStyle::SP_FileIcon;
        switch (type) {
        case Computer:
            standard = QStyle::SP_ComputerIcon;
            break;
        case Desktop:
            standard = QStyle::SP_DesktopIcon;
            break;
        case Trashcan:
            standard = QStyle::SP_TrashIcon;
            break;
        case Network:
            standard = QStyle::SP_DriveNetIcon;
            break;
        case Drive:
            standard = QStyle::SP_DriveHDIcon;
            break;
        case Folder:
            standard = QStyle::SP_DirIcon;
            break;
        case File:
            break;
        }
        return QApplication::style()->standardIcon(standard);
    }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    // The type column in Russian: Qt's own words ("Folder", "pdf File") come untranslated.
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("Диск");
        if (info.isDir())
            return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        if (suffix.isEmpty())
            return QStringLiteral("Файл");
        return QStringLiteral("Файл ") + suffix.toUpper();
    }
};

// Qt writes a size in the system locale's words ("0 bytes", "1.50 KiB").
QString fileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(std::max<qint64>(bytes, 0)) + QStringLiteral(" байт");
    static const std::array<QString, 4> units { QStringLiteral("КБ"), QStringLiteral("МБ"),
        QStringLiteral("ГБ"), QStringLiteral("ТБ") };
    double value = double(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    QString text = value < 10.0 ? displayDecimal(value, 1) : QString::number(std::llround(value));
    if (text.endsWith(QStringLiteral(",0")))
        text.chop(2);
    return text + u' ' + units[unit];
}

// Qt's own file dialog writes a file's size and date in the system locale's words and short
// form; ours read "1,5 КБ" and dd.MM.yyyy HH:mm everywhere.
class FileDatesModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files
            || (index.column() != dateColumn && index.column() != sizeColumn))
            return QIdentityProxyModel::data(index, role);
        if (index.column() == sizeColumn) {
            const QModelIndex source = mapToSource(index);
            return files->isDir(source) ? QString() : fileSizeText(files->size(source));
        }
        const QDateTime modified = files->lastModified(mapToSource(index));
        if (!modified.isValid())
            return QString();
        return displayStamp(
            DateTime::fromMillisecondsSinceEpoch(modified.toMSecsSinceEpoch(), true));
    }
};

void fitFileColumns(QTreeView *details)
{
    QHeaderView *header = details->header();
    const QFontMetrics metrics = details->fontMetrics();
    const int padding = 24;
    // A column no narrower than its heading either.
    const auto fit = [&](int column, const QString &longest) {
        const QString heading
            = details->model() ? details->model()->headerData(column, Qt::Horizontal).toString()
                               : QString();
        header->resizeSection(column,
            std::max(metrics.horizontalAdvance(longest),
                header->fontMetrics().horizontalAdvance(heading))
                + padding);
    };
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Size and type are Qt's words, the date ours: each column as wide as its longest text.
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    fit(FileDatesModel::sizeColumn, QStringLiteral("1023 байт"));
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    fit(2, QStringLiteral("Файл XLSX"));
    header->setSectionResizeMode(FileDatesModel::dateColumn, QHeaderView::Fixed);
    fit(FileDatesModel::dateColumn, QStringLiteral("00.00.0000 00:00"));
}

QFileDialog *makeDialog(
    const QString &title, const QStringList &nameFilters, QFileDialog::FileMode mode)
{
    static StyleFileIcons icons;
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
    // Wide enough for the places, a name and the three columns beside it.
    if (const QWidget *owner = dialog->parentWidget())
        dialog->resize(std::max(dialog->width(), std::min(900, owner->width() - 48)),
            std::max(dialog->height(), std::min(560, owner->height() - 48)));
    dialog->open();
    // Qt sizes the date column for its own short form ("10/29/81 02:02PM"); ours is wider, and
    // the name column takes what is left, so no date is ever cut.
    if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
        fitFileColumns(details);
    // Room for the places beside the files, whose names Qt's narrow default cuts.
    if (auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
        splitter && splitter->count() == 2) {
        constexpr int places = 200;
        splitter->setSizes({ places, std::max(splitter->width() - places, places) });
    }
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
