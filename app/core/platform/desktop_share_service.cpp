/*
 * Shares a file on the desktop by saving a copy where the user chooses. shareFile() wraps
 * shareFileQuietly() and adds the m_saved callback with the path of the copy; the quiet call does
 * the work: check the source, ask for a target, copy, remember the folder. Cancelling the dialog
 * yields false or no path, whereas a source that is not a file or a failed copy throws
 * PlatformError.
 */
#include "core/platform/desktop_share_service.h"

#include "core/platform/platform_error.h"
#include "core/platform/save_folder.h"
#include "core/utils/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcShare, "lapidor.platform.share", QtWarningMsg)

} // namespace

DesktopShareService::DesktopShareService(std::shared_ptr<FilePicker> filePicker, Saved saved)
    : m_filePicker(std::move(filePicker))
    , m_saved(std::move(saved))
{ }

QCoro::Task<bool> DesktopShareService::shareFile(QString filePath)
{
    const std::optional<QString> saved = co_await shareFileQuietly(filePath);
    if (!saved)
        co_return false;
    if (m_saved)
        m_saved(*saved);
    co_return true;
}

QCoro::Task<std::optional<QString>> DesktopShareService::shareFileQuietly(QString filePath)
{
    const QFileInfo source(filePath);
    if (!source.isFile())
        throw PlatformError(QStringLiteral("Nothing to share: %1 is not a file").arg(filePath));

    const QString suggested = QDir(startingSaveFolder()).filePath(source.fileName());
    const std::optional<QString> target
        = co_await m_filePicker->saveFileName(QString(), suggested, QStringList());
    if (!target)
        co_return std::nullopt;

    const QFileInfo targetInfo(*target);
    // Choosing the source itself as the target skips the copy but still counts as a save: the
    // folder is remembered and the path returned.
    if (targetInfo.absoluteFilePath() != source.absoluteFilePath()) {
        // The save dialog has already asked whether to replace an existing file. The copy may
        // hold personal data: it is the user's alone (0600).
        QFile in(source.absoluteFilePath());
        if (!in.open(QIODevice::ReadOnly))
            throw PlatformError(QStringLiteral("Could not read %1").arg(filePath));
        try {
            writePrivateFile(*target, in.readAll());
        } catch (const std::exception &e) {
            throw PlatformError(QStringLiteral("Could not save a copy to %1: %2")
                                    .arg(*target, QString::fromUtf8(e.what())));
        }
    }

    // Comes after the copy, so the folder of a cancelled or failed save is not remembered.
    rememberSaveFolder(targetInfo.absolutePath());
    qCDebug(lcShare) << "Saved a copy to" << targetInfo.absoluteFilePath();
    co_return targetInfo.absoluteFilePath();
}

} // namespace lapidor
