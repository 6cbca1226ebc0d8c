/*
 * Makes a private temporary folder on demand and tests whether a path lies under it. The first
 * path() call creates the directory, later calls return the same one, and the owned QTemporaryDir
 * removes it when the object goes.
 */
#include "core/platform/temporary_folder.h"

#include "core/platform/platform_error.h"

#include <QDir>
#include <QFileInfo>

namespace lapidor {

// Compares cleaned absolute paths as text, so the file need not exist and symbolic links are not
// resolved. It calls path(), which may create the folder and so may throw.
bool TemporaryFolder::contains(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(QFileInfo(this->path()).absoluteFilePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps out siblings: for /tmp/a, the path /tmp/a/x matches, but /tmp/ab/x and
    // /tmp/a do not.
    return file.startsWith(folder + QLatin1Char('/'));
}

DesktopTemporaryFolder::DesktopTemporaryFolder(QString parent)
    : m_parent(std::move(parent))
{ }

DesktopTemporaryFolder::~DesktopTemporaryFolder() = default;

QString DesktopTemporaryFolder::path()
{
    if (!m_dir) {
        // mkdtemp: a fresh name that nobody else can have prepared, owner-only (0700).
        auto dir
            = std::make_unique<QTemporaryDir>(QDir(m_parent.isEmpty() ? QDir::tempPath() : m_parent)
                                                  .filePath(QStringLiteral("lapidor-XXXXXX")));
        if (!dir->isValid())
            throw PlatformError(
                QStringLiteral("Cannot make a temporary folder: ") + dir->errorString());
        // Stored only once valid: after a failure m_dir stays null and the next call tries again.
        m_dir = std::move(dir);
    }
    return m_dir->path();
}

} // namespace lapidor
