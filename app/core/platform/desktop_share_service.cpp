#include "core/platform/desktop_share_service.h"

#include "core/platform/platform_error.h"
#include "core/utils/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace lapidor {

namespace {
Q_LOGGING_CATEGORY(lcShare, "lapidor.platform.share", QtWarningMsg)
}

DesktopShareService::DesktopShareService(
    std::shared_ptr<FilePicker> filePicker, std::shared_ptr<UrlLauncher> urlLauncher)
    : m_filePicker(std::move(filePicker))
    , m_urlLauncher(std::move(urlLauncher))
{ }

QCoro::Task<bool> DesktopShareService::shareFile(QString filePath)
{
    const QFileInfo source(filePath);
    if (!source.isFile())
        throw PlatformError(QStringLiteral("Nothing to share: %1 is not a file").arg(filePath));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested
        = documents.isEmpty() ? source.fileName() : QDir(documents).filePath(source.fileName());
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

    // The copy is made; a folder that does not open is no reason to report a failure.
    const QUrl folder = QUrl::fromLocalFile(targetInfo.absolutePath());
    try {
        if (!co_await m_urlLauncher->launch(folder))
            qCWarning(lcShare) << "The system did not open the folder" << folder;
    } catch (const std::exception &e) {
        qCWarning(lcShare) << "Opening the folder failed:" << e.what();
    }
    co_return true;
}

} // namespace lapidor
