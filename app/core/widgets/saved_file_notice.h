#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace lapidor {

class Clock;
class FolderOpener;
class SnackBar;

// Confirms a save: "Файл сохранён: <name>" (after lead, when given) with "Открыть папку". The
// folder opens only on that request, in the file manager; when it cannot, a notice says so
// and names the folder.
SnackBar *showSavedFileNotice(QWidget *host, const QString &savedPath,
    std::shared_ptr<Clock> clock, std::shared_ptr<FolderOpener> opener,
    const QString &lead = QString());

// The notice's text.
QString savedFileNoticeText(const QString &savedPath, const QString &lead = QString());

} // namespace lapidor
