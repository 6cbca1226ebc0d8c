#pragma once

// The device file of stela forms drawn in the form editor and not yet taken by the server.
// Every write replaces the file whole by a rename; a file that cannot be decoded is set aside
// as a backup instead of being overwritten.

#include "core/utils/errors.h"
#include "core/utils/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace lapidor {

// A save that met a damaged store file: its edit went to a recovery file (when that could be
// written) and the file was not written. Its text is meant for the user.
class StelaFormStoreRecoveryException : public StateError
{
public:
    StelaFormStoreRecoveryException(
        QString code, std::optional<QString> recoveryPath, std::optional<QString> backupPath);
    ~StelaFormStoreRecoveryException() override;

    const QString &code() const { return m_code; }
    const std::optional<QString> &recoveryPath() const { return m_recoveryPath; }
    const std::optional<QString> &backupPath() const { return m_backupPath; }

private:
    QString m_code;
    std::optional<QString> m_recoveryPath;
    std::optional<QString> m_backupPath;
};

// The store file exists but cannot be read (an input or output error): saves and removals
// fail with it rather than replace a file whose entries they do not know.
class StelaFormStoreReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file stela_forms_overrides.json in the application-support folder: a JSON object of model
// code → form entry. One store per process; saves and removals run one at a time.
class StelaFormStore
{
public:
    static constexpr const char *fileName = "stela_forms_overrides.json";

    // All stored forms in file order (a JSON object, never null). Never fails: an absent,
    // blank, unreadable or damaged file gives an empty object.
    static QCoro::Task<Json> load();
    // Adds or replaces the entry of code. Fails with StelaFormStoreRecoveryException after
    // meeting a damaged file, with StelaFormStoreReadError when the file cannot be read, or
    // with the file system's error when the write fails.
    static QCoro::Task<void> save(QString code, Json entry);
    // Removes the entry of code; writes only when there was one. With onlyIf, only while the
    // stored entry still equals it (a form saved again meanwhile stays).
    static QCoro::Task<void> remove(QString code, std::optional<Json> onlyIf = std::nullopt);

    // The folder of the file: the application-support folder unless set (tests set their own).
    static void setFolder(std::function<QString()> folder);
    static QString filePath();

    static bool lastLoadCorrupted();
    static std::optional<QString> lastBackupPath();

    // The object members of the backup at path; none when there is no path or file, or it is
    // blank, unreadable or not a JSON object.
    static std::optional<Json> salvageFromBackup(const std::optional<QString> &backupPath);

    // Writes text to path + ".part", flushed, and renames it over path; the ".part" file does
    // not remain after a failure, which is thrown.
    static void writeAtomic(const QString &path, const QByteArray &text);
};

} // namespace lapidor
