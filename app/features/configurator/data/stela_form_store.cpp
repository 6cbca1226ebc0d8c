/*
 * Keeps form entries by code in one JSON file on the device. Saves and removals run one at a time
 * under a process-wide lock, each reading the whole file, changing one entry and writing the whole
 * file back. A plain load takes the lock only when it finds damaged content, which is copied to a
 * side file before the store file is deleted. A save that meets damage merges what the backup
 * yields, or else puts its entry in a separate recovery file and throws. The lock, the damage
 * flag, the last backup path and the folder are shared by all callers through storeState().
 */
#include "features/configurator/data/stela_form_store.h"

#include "core/async/async_mutex.h"
#include "core/startup/single_instance_lock.h"
#include "core/utils/atomic_file.h"
#include "core/utils/utf8.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <variant>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcStelaFormStore, "lapidor.configurator.stela_form_store", QtInfoMsg)

struct StoreState
{
    // Held over the whole read-change-write of a save or removal; without it two saves could read
    // the same content and the later write would drop the earlier entry.
    AsyncMutex lock;
    // Set when damaged content is backed up; cleared by a load that finds no file, a blank one or
    // an object, and by writeAtomic. A load that cannot read the file leaves it as it was.
    bool lastLoadCorrupted = false;
    // Replaced at each backup attempt, with none if the copy failed. A later good load does not
    // clear it, so it may describe older damage.
    std::optional<QString> lastBackupPath;
    std::function<QString()> folder = &SingleInstanceLock::applicationSupportFolder;
};

// A function-local static gives the process one state, built on first use.
StoreState &storeState()
{
    static StoreState state;
    return state;
}

QString orNone(const std::optional<QString> &path, const QString &none)
{
    return path ? *path : none;
}

// The bytes of the store file; none when there is no file. Throws StelaFormStoreReadError when
// it exists but cannot be read (a folder in its place, an input or output error).
std::optional<QByteArray> readStoreBytes(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link to a missing target looks absent. The isSymLink test sends
    // it on to open(), where it ends as a read error and not as an empty store.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StelaFormStoreReadError(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and may return only part of the file. Without this
    // test a cut-off read would be taken for damaged content and backed up.
    if (file.error() != QFileDevice::NoError)
        throw StelaFormStoreReadError(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return bytes;
}

// A file's content as read: blank, an object, or damaged (not UTF-8, not JSON, not an object).
struct Damaged
{
    qsizetype length; // characters of the text (bytes when it is not UTF-8)
    QString error;
};
// An empty file or one with nothing but white space; it loads as an empty object and is not
// treated as damage.
struct Blank
{
};
using Decoded = std::variant<Blank, Json, Damaged>;

// Sorts the bytes without throwing for bad content: "{}" gives an object, a lone line break gives
// Blank, and "[]" gives Damaged with length 2.
Decoded decodeStoreBytes(const QByteArray &bytes)
{
    QString text;
    try {
        text = decodeUtf8Strict(bytes, QStringLiteral("the stela form store"));
    } catch (const FormatException &e) {
        return Damaged { bytes.size(), e.message() };
    }
    if (text.trimmed().isEmpty())
        return Blank {};
    try {
        Json document = jsonParse(bytes);
        if (document.is_object())
            return document;
        return Damaged { text.size(), QStringLiteral("the top level is not an object") };
    } catch (const FormatException &e) {
        return Damaged { text.size(), e.message() };
    }
}

// Writes bytes to a new file named prefix + milliseconds + suffix, never over an existing
// one: a taken name moves on to the next millisecond. The path written.
QString writeSideFile(const QString &prefix, const QString &suffix, const QByteArray &bytes)
{
    // If the name for stamp 5000 is taken, 5001 is tried next, up to 1000 names in all.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        const QString path = prefix + QString::number(stamp) + suffix;
        QFile file(path);
        // NewOnly makes open() fail on an existing file, so the test for a free name and the
        // creation are one step.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another try; other failures, such as a folder that cannot
            // be written, are reported at once.
            if (QFileInfo::exists(path))
                continue;
            throw std::runtime_error(
                QStringLiteral("cannot create %1: %2").arg(path, file.errorString()).toStdString());
        }
        // A short write removes the partial file, so that it cannot be mistaken later for a
        // complete backup.
        if (file.write(bytes) != bytes.size()) {
            const QString reason = file.errorString();
            file.close();
            file.remove();
            throw std::runtime_error(
                QStringLiteral("cannot write %1: %2").arg(path, reason).toStdString());
        }
        try {
            // The path is returned only after this succeeds, because backupCorrupted goes on to
            // delete the original.
            flushToDisk(file);
        } catch (...) {
            file.close();
            file.remove();
            throw;
        }
        return path;
    }
    throw std::runtime_error("no free name for a side file of the stela form store");
}

// The lock is held. Backs the damaged bytes up and deletes the store file while it still holds
// them; errors are logged and swallowed. The backup's path, or none.
std::optional<QString> backupCorrupted(const QByteArray &raw)
{
    StoreState &state = storeState();
    // Set before anything can fail, so a save learns of the damage even when no backup could be
    // made.
    state.lastLoadCorrupted = true;
    const QString path = StelaFormStore::filePath();
    std::optional<QString> backup;
    try {
        // The copy comes before the deletion. If it throws, the deletion is skipped and the
        // damaged file stays in place.
        backup = writeSideFile(path + QStringLiteral(".corrupt-"), QString(), raw);
        std::optional<QByteArray> now;
        try {
            now = readStoreBytes(path);
        } catch (const StelaFormStoreReadError &) {
        }
        // Content that has changed or can no longer be read is left alone. A failed deletion is
        // logged below, but the backup path is still kept and returned.
        if (now && *now == raw && !QFile::remove(path))
            throw std::runtime_error(QStringLiteral("cannot delete %1").arg(path).toStdString());
    } catch (const std::exception &e) {
        qCCritical(lcStelaFormStore).noquote()
            << "stela_form_store.backup_failed:" << QString::fromUtf8(e.what());
    }
    state.lastBackupPath = backup;
    return backup;
}

// The load of the Part. With lockHeld the caller (a save or removal) holds the lock and an
// unreadable file fails it; otherwise the backup step takes the lock itself and an unreadable
// file gives an empty object.
QCoro::Task<Json> loadStore(bool lockHeld)
{
    StoreState &state = storeState();
    const QString path = StelaFormStore::filePath();
    // Repeats only when the file changed between the first read and getting the lock; the other
    // paths return or throw.
    for (;;) {
        std::optional<QByteArray> bytes;
        try {
            bytes = readStoreBytes(path);
        } catch (const StelaFormStoreReadError &e) {
            // A save that carried on with an empty object would overwrite entries it had merely
            // failed to read, so here the error has to stop it.
            if (lockHeld)
                throw;
            qCWarning(lcStelaFormStore).noquote()
                << "stela_form_store.load.read_failed:" << QString::fromUtf8(e.what());
            co_return Json::object();
        }
        if (!bytes) {
            state.lastLoadCorrupted = false;
            co_return Json::object();
        }
        Decoded decoded = decodeStoreBytes(*bytes);
        if (std::holds_alternative<Blank>(decoded)) {
            state.lastLoadCorrupted = false;
            co_return Json::object();
        }
        if (Json *object = std::get_if<Json>(&decoded)) {
            state.lastLoadCorrupted = false;
            co_return std::move(*object);
        }
        const Damaged damaged = std::get<Damaged>(decoded);
        std::optional<QString> backup;
        if (lockHeld) {
            backup = backupCorrupted(*bytes);
        } else {
            // Waiting for the lock may let a save finish in between, so the bytes read earlier are
            // compared with the file again before it is backed up and deleted.
            co_await state.lock.lock();
            std::optional<QByteArray> now;
            try {
                now = readStoreBytes(path);
            } catch (const StelaFormStoreReadError &) {
            }
            const bool unchanged = now && *now == *bytes;
            if (unchanged)
                backup = backupCorrupted(*bytes);
            // Reached with or without a backup, since backupCorrupted swallows its own errors; the
            // lock must be free before the loop starts again.
            state.lock.unlock();
            if (!unchanged)
                continue; // a save or another load dealt with it meanwhile: read again
        }
        qCCritical(lcStelaFormStore).noquote()
            << QStringLiteral("stela_form_store.load.decode_failed (len=%1, backup=%2)")
                   .arg(damaged.length)
                   .arg(orNone(backup, QStringLiteral("не создан")))
            << damaged.error;
        // Damage and an empty store give the same result here; lastLoadCorrupted tells them apart.
        co_return Json::object();
    }
}

// None means the backup is absent, unreadable, blank or damaged by the same test as the store
// file. An empty object means it was readable but held no usable entry, and a save treats the two
// differently.
std::optional<Json> salvageBackup(const std::optional<QString> &backupPath)
{
    if (!backupPath)
        return std::nullopt;
    try {
        const std::optional<QByteArray> bytes = readStoreBytes(*backupPath);
        if (!bytes)
            return std::nullopt;
        Decoded decoded = decodeStoreBytes(*bytes);
        const Json *object = std::get_if<Json>(&decoded);
        if (!object)
            return std::nullopt;
        Json salvaged = Json::object();
        for (auto it = object->begin(); it != object->end(); ++it) {
            // Entries that are not objects are left out: {"A":{},"B":5} yields {"A":{}}.
            if (it.value().is_object())
                salvaged[it.key()] = it.value();
        }
        return salvaged;
    } catch (const std::exception &e) {
        qCWarning(lcStelaFormStore).noquote()
            << "stela_form_store.salvage_failed:" << QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// Writes the one entry in the store's own layout, code to entry, beside the store file. A failure
// is logged and gives none, so the caller can still throw its own exception.
std::optional<QString> writeRecoveryFile(const QString &code, const Json &entry)
{
    Json edit = Json::object();
    edit[code.toStdString()] = entry;
    try {
        return writeSideFile(StelaFormStore::filePath() + QStringLiteral(".recovered-"),
            QStringLiteral(".json"), jsonDump(edit));
    } catch (const std::exception &e) {
        qCCritical(lcStelaFormStore).noquote()
            << "stela_form_store.recovery_failed:" << QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// The caller must hold the lock, which covers everything from the read to the write.
QCoro::Task<void> saveLocked(QString code, Json entry)
{
    StoreState &state = storeState();
    Json forms = co_await loadStore(true);
    // loadStore has just set or cleared the flag, so it speaks of this very load.
    if (state.lastLoadCorrupted) {
        const std::optional<QString> backup = state.lastBackupPath;
        const std::optional<Json> salvaged = salvageBackup(backup);
        // Writing now would leave a store with this entry alone, as if the others had never
        // existed. The entry goes to a side file instead and the exception carries both paths.
        if (!salvaged) {
            const std::optional<QString> recovery = writeRecoveryFile(code, entry);
            qCCritical(lcStelaFormStore).noquote()
                << QStringLiteral("stela_form_store.save.after_corrupted_load: прежние правки не "
                                  "прочитаны и не восстановлены, общий файл НЕ перезаписан; "
                                  "правка \"%1\" отложена в %2; бэкап=%3")
                       .arg(code, orNone(recovery, QStringLiteral("никуда")),
                           orNone(backup, QStringLiteral("не создан")));
            throw StelaFormStoreRecoveryException(code, recovery, backup);
        }
        for (auto it = salvaged->begin(); it != salvaged->end(); ++it) {
            // An entry that was loaded keeps its value over a salvaged one of the same code.
            if (!forms.contains(it.key()))
                forms[it.key()] = it.value();
        }
        qCCritical(lcStelaFormStore).noquote()
            << QStringLiteral("stela_form_store.save.after_corrupted_load: из бэкапа %1 "
                              "восстановлено %2 правок, дописываем \"%3\"")
                   .arg(orNone(backup, QStringLiteral("не создан")))
                   .arg(salvaged->size())
                   .arg(code);
    }
    // Set after the merge, so the new entry replaces a salvaged one of the same code.
    forms[code.toStdString()] = std::move(entry);
    StelaFormStore::writeAtomic(StelaFormStore::filePath(), jsonDump(forms));
}

QCoro::Task<void> removeLocked(QString code, std::optional<Json> onlyIf)
{
    Json forms = co_await loadStore(true);
    const std::string key = code.toStdString();
    const auto found = forms.find(key);
    // An unknown code ends here without a write, so removing twice is harmless.
    if (found == forms.end())
        co_return;
    // If version 1 was sent to the server and version 2 saved meanwhile, a removal with version 1
    // as onlyIf leaves version 2 in place.
    if (onlyIf && *found != *onlyIf)
        co_return;
    forms.erase(found);
    StelaFormStore::writeAtomic(StelaFormStore::filePath(), jsonDump(forms));
}

} // namespace

// The base class is initialised before the members, so the message is built from the arguments
// before they are moved away.
StelaFormStoreRecoveryException::StelaFormStoreRecoveryException(
    QString code, std::optional<QString> recoveryPath, std::optional<QString> backupPath)
    : StateError(QStringLiteral("файл правок форм повреждён, остальные контуры не затёрты; "
                                "правка \"%1\" сохранена отдельно: %2; бэкап: %3")
                     .arg(code, orNone(recoveryPath, QStringLiteral("не удалось записать")),
                         orNone(backupPath, QStringLiteral("не создан"))))
    , m_code(std::move(code))
    , m_recoveryPath(std::move(recoveryPath))
    , m_backupPath(std::move(backupPath))
{
}

StelaFormStoreRecoveryException::~StelaFormStoreRecoveryException() = default;

// Does not wait for a running save or removal unless the content turns out damaged.
QCoro::Task<Json> StelaFormStore::load()
{
    return loadStore(false);
}

QCoro::Task<void> StelaFormStore::save(QString code, Json entry)
{
    // withLock gets a function and not a started task: a QCoro task begins running when called,
    // which would put the read ahead of the lock.
    return storeState().lock.withLock(
        [code = std::move(code), entry = std::move(entry)]() mutable {
            return saveLocked(std::move(code), std::move(entry));
        });
}

QCoro::Task<void> StelaFormStore::remove(QString code, std::optional<Json> onlyIf)
{
    return storeState().lock.withLock(
        [code = std::move(code), onlyIf = std::move(onlyIf)]() mutable {
            return removeLocked(std::move(code), std::move(onlyIf));
        });
}

// Operations ask for the path more than once, so a change while one is running could make it read
// in one folder and write in another. An empty function makes the next filePath() throw.
void StelaFormStore::setFolder(std::function<QString()> folder)
{
    storeState().folder = std::move(folder);
}

QString StelaFormStore::filePath()
{
    return storeState().folder() + QLatin1Char('/') + QLatin1String(fileName);
}

bool StelaFormStore::lastLoadCorrupted()
{
    return storeState().lastLoadCorrupted;
}

std::optional<QString> StelaFormStore::lastBackupPath()
{
    return storeState().lastBackupPath;
}

std::optional<Json> StelaFormStore::salvageFromBackup(const std::optional<QString> &backupPath)
{
    return salvageBackup(backupPath);
}

void StelaFormStore::writeAtomic(const QString &path, const QByteArray &text)
{
    // The flag is cleared only after the write has succeeded; an exception leaves it as it was.
    writeFileAtomic(path, text);
    storeState().lastLoadCorrupted = false;
}

} // namespace lapidor
