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

// What the user reads when the folder of a saved copy did not open.
QString folderNotOpenedText(const QString &savedPath)
{
    return QStringLiteral("Файл сохранён: %1. Открыть папку не удалось.")
        .arg(QDir::toNativeSeparators(savedPath));
}

} // namespace

DesktopShareService::DesktopShareService(
    std::shared_ptr<FilePicker> filePicker, std::shared_ptr<UrlLauncher> urlLauncher, Notice notify)
    : m_filePicker(std::move(filePicker))
    , m_urlLauncher(std::move(urlLauncher))
    , m_notify(std::move(notify))
{ }

QCoro::Task<bool> DesktopShareService::shareFile(QString filePath)
{
    const QFileInfo source(filePath);
    if (!source.isFile())
        throw PlatformError(QStringLiteral("Nothing to share: %1 is not a file").arg(filePath));

    const QString suggested = QDir(startingSaveFolder()).filePath(source.fileName());
    const std::optional<QString> target
        = co_await m_filePicker->saveFileName(QString(), suggested, QStringList());
    if (!target)
        co_return false;

    const QFileInfo targetInfo(*target);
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

    rememberSaveFolder(targetInfo.absolutePath());

    // The copy is made; a folder that does not open is no failure of the share, but the user
    // is told where the file went.
    const QUrl folder = QUrl::fromLocalFile(targetInfo.absolutePath());
    bool opened = false;
    try {
        opened = co_await m_urlLauncher->launch(folder);
        if (!opened)
            qCWarning(lcShare) << "The system did not open the folder" << folder;
    } catch (const std::exception &e) {
        qCWarning(lcShare) << "Opening the folder failed:" << e.what();
    }
    if (!opened && m_notify)
        m_notify(folderNotOpenedText(targetInfo.absoluteFilePath()));
    co_return true;
}

} // namespace lapidor
