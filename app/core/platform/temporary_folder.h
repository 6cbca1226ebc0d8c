#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace lapidor {

// A folder of the program's own for files that live only while it runs (a voice note or a
// photo before its upload): made on first use, owner-only, and removed with what is left in it
// when the program ends.
class TemporaryFolder
{
public:
    virtual ~TemporaryFolder() = default;
    // The folder's path; PlatformError when it cannot be made.
    virtual QString path() = 0;
    // Whether path names a file inside the folder (the folder itself is not).
    bool contains(const QString &path);
};

// A fresh folder in the system's temporary folder (or in parent), removed when this goes.
class DesktopTemporaryFolder : public TemporaryFolder
{
public:
    explicit DesktopTemporaryFolder(QString parent = QString());
    ~DesktopTemporaryFolder() override;
    QString path() override;

private:
    QString m_parent;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace lapidor
