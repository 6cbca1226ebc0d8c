#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The system's file dialogs. Name filters use Qt's form, e.g. "PDF (*.pdf)"; an empty list
// shows every file. A cancelled dialog gives none (or an empty list).
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QStringList nameFilters)
        = 0;
    virtual QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) = 0;
    // suggestedName may be a bare file name or a full path (which also picks the folder).
    virtual QCoro::Task<std::optional<QString>> saveFileName(
        QString title, QString suggestedName, QStringList nameFilters)
        = 0;
    // A folder, the dialog starting in start; none when cancelled or where there is no such
    // dialog.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString start)
    {
        Q_UNUSED(title);
        Q_UNUSED(start);
        co_return std::nullopt;
    }
};

} // namespace lapidor
