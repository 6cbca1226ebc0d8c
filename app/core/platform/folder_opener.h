#pragma once

#include "core/state/providers.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

// Shows a saved file in the desktop's file manager, never in another program that happens to
// take folders (a web browser).
class FolderOpener
{
public:
    virtual ~FolderOpener() = default;

    // True when a file manager took the request: it shows the folder of filePath, with the file
    // selected where it can. False when there is none to ask.
    virtual QCoro::Task<bool> showInFolder(QString filePath) = 0;
};

// Windows: Explorer with the file selected. macOS: the Finder. Elsewhere: the file manager of
// the session bus (org.freedesktop.FileManager1.ShowItems), else the folder opened by the
// desktop's handler for folders when that handler is a file manager.
class DesktopFolderOpener : public FolderOpener
{
public:
    QCoro::Task<bool> showInFolder(QString filePath) override;
};

// Whether a desktop entry's Categories name a file manager and no web browser.
bool desktopEntryIsFileManager(const QByteArray &entry);

extern const Provider<std::shared_ptr<FolderOpener>> folderOpenerProvider;

} // namespace lapidor
