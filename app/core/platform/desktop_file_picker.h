#pragma once

#include "core/platform/file_picker.h"

namespace lapidor {

// QFileDialog, shown window-modal over the active window without blocking the event loop. No
// dialog starts in the application's data folder: one that would starts in the documents.
class DesktopFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters) override;
    QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> saveFileName(
        QString title, QString suggestedName, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString start) override;
};

} // namespace lapidor
