#pragma once

#include <QString>

#include <functional>

namespace lapidor {

// Whether this process may run: true when it now holds the exclusive lock on lapidor.lock in
// the per-user application-support folder (made when missing), or when the lock could not be
// tried at all; false only when another process holds it. The lock stays with the process
// until it ends; a second call returns true at once. Needs the QApplication, whose names
// decide the folder.
bool acquireSingleInstanceLock();

// An exclusive, non-waiting operating-system lock on <folder>/lapidor.lock (flock on Linux,
// LockFileEx on Windows). Locks of two objects exclude each other even in one process.
class SingleInstanceLock
{
public:
    static constexpr const char *fileName = "lapidor.lock";

    // folder is asked for on the first attempt; an empty text means there is none.
    explicit SingleInstanceLock(std::function<QString()> folder);
    // Releases the lock. The process-wide lock is never destroyed.
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // As acquireSingleInstanceLock: false only when another holder has the lock.
    bool acquire();
    bool isHeld() const;

    // The platform's per-user application data folder of this program.
    static QString applicationSupportFolder();

private:
    std::function<QString()> m_folder;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace lapidor
