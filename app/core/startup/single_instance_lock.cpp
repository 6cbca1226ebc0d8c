#include "core/startup/single_instance_lock.h"

#include "core/utils/private_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace lapidor {

bool acquireSingleInstanceLock()
{
    // Never destroyed: the operating system releases the lock when the process ends.
    static auto *const lock = new SingleInstanceLock(&SingleInstanceLock::applicationSupportFolder);
    return lock->acquire();
}

SingleInstanceLock::SingleInstanceLock(std::function<QString()> folder)
    : m_folder(std::move(folder))
{ }

SingleInstanceLock::~SingleInstanceLock()
{
#ifdef Q_OS_WIN
    if (m_handle)
        CloseHandle(m_handle);
#else
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

QString SingleInstanceLock::applicationSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool SingleInstanceLock::isHeld() const
{
#ifdef Q_OS_WIN
    return m_handle != nullptr;
#else
    return m_fd >= 0;
#endif
}

// Every failure but "another holder has the lock" lets the program start without the lock:
// a missing lock must never keep the user out.
bool SingleInstanceLock::acquire()
{
    if (isHeld())
        return true;

    QString folder;
    try {
        folder = m_folder ? m_folder() : QString();
    } catch (...) {
        return true;
    }
    if (folder.isEmpty() || !makePrivateFolder(folder))
        return true;
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));

#ifdef Q_OS_WIN
    const std::wstring nativePath = QDir::toNativeSeparators(path).toStdWString();
    // Opened without truncating: emptying a file whose range another process has locked can
    // fail, which would read as "cannot try" and let a second copy run.
    HANDLE handle = CreateFileW(nativePath.c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    OVERLAPPED whole = {};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
            MAXDWORD, &whole)) {
        SetEndOfFile(handle); // emptied once ours; its content is never used
        m_handle = handle;
        return true;
    }
    const DWORD error = GetLastError();
    if (!CloseHandle(handle))
        return true;
    return error != ERROR_LOCK_VIOLATION;
#else
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return true;
    }
    const int error = errno;
    if (::close(fd) != 0)
        return true;
    return error != EWOULDBLOCK;
#endif
}

} // namespace lapidor
