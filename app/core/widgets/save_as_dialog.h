#pragma once

#include "core/platform/file_picker.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lapidor {

// Picks a folder, starting in the given one; none when cancelled.
using FolderChooser = std::function<QCoro::Task<std::optional<QString>>(QString start)>;

class InWindowDialog;

// The question of askSavePathInWindow, not yet open; once accepted, chosen holds the path.
struct SaveAsDialog
{
    InWindowDialog *dialog = nullptr;
    std::shared_ptr<std::optional<QString>> chosen;
};
SaveAsDialog makeSaveAsDialog(
    QWidget *anchor, const QString &suggestedPath, FolderChooser chooseFolder);

// "Сохранить как…" inside the window over anchor: a file name field prefilled with the
// suggested name, the folder's path with "Выбрать папку…", and "Сохранить". A name keeps the
// suggested extension (".pdf" is added when typed without it); an existing file is replaced
// only after a second press on "Заменить". The full path chosen, or none when cancelled.
// suggestedPath: a bare file name (in the folder a save starts in, startingSaveFolder) or a
// path.
QCoro::Task<std::optional<QString>> askSavePathInWindow(
    QWidget *anchor, QString suggestedPath, FolderChooser chooseFolder);

// The system's dialogs for opening files and picking a folder; saving asks in the window.
class InWindowSavePicker : public FilePicker
{
public:
    // anchor: the widget whose window shows the question; by default the active window.
    explicit InWindowSavePicker(
        std::shared_ptr<FilePicker> system, std::function<QWidget *()> anchor = {});

    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters) override;
    QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> saveFileName(
        QString title, QString suggestedName, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString start) override;

private:
    std::shared_ptr<FilePicker> m_system;
    std::function<QWidget *()> m_anchor;
};

} // namespace lapidor
