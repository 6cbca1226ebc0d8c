/*
 * Stores the photos whose place on the server is still unsettled in a JSON file, as one array.
 * Every operation runs under the journal's own lock, because put and remove read the whole file,
 * change the list and write it back; two of them overlapping would lose an entry. A damaged file
 * reads as empty and is set aside by the next put. Operations may throw, and runJournalSafely is
 * the wrapper for callers whose own work must go on.
 */
#include "features/site_visits/data/pending_visit_photos.h"

#include "core/async/async_mutex.h"
#include "core/startup/single_instance_lock.h"
#include "core/state/async_value.h"
#include "core/utils/atomic_file.h"
#include "core/utils/private_file.h"
#include "features/site_visits/data/visits_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace lapidor::site_visits {

// Shared by the journal and its running operations, so the lock and the locator last until the
// final operation ends, even if the journal object is gone by then.
struct FilePendingVisitPhotosJournal::Chain
{
    Locator locator;
    AsyncMutex lock;
};

namespace {

using Chain = FilePendingVisitPhotosJournal::Chain;

// When damage is set, the list is empty.
struct JournalRead
{
    QList<PendingVisitPhoto> entries;
    std::optional<QString> damage; // why the file is not JSON
};

// The entries of the file at path; no file gives none. A file that cannot be read, and an
// entry whose photo counts are mistyped, fail the read.
JournalRead readJournal(const QString &path)
{
    JournalRead read;
    const QFileInfo info(path);
    // QFileInfo::exists is false for a link whose target is missing. Such a link goes on to the
    // open below and fails there, instead of passing for a journal that was never written.
    if (!info.exists() && !info.isSymLink())
        return read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // readAll can return part of the data when it fails. Without this check a half-read file would
    // look like broken JSON and be treated as damaged.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    Json value;
    try {
        value = jsonParse(bytes);
    } catch (const FormatException &e) {
        read.damage = e.message();
        return read;
    }
    if (!value.is_array())
        return read;
    for (const Json &element : value) {
        if (std::optional<PendingVisitPhoto> entry = PendingVisitPhoto::fromJson(element))
            read.entries.append(std::move(*entry));
    }
    return read;
}

JournalRead readLogged(const QString &path)
{
    JournalRead read = readJournal(path);
    if (read.damage)
        qCWarning(lcVisits).noquote()
            << QStringLiteral("pending visit photos corrupted: ") + *read.damage;
    return read;
}

void writeJournal(const QString &path, const QList<PendingVisitPhoto> &entries)
{
    Json list = Json::array();
    for (const PendingVisitPhoto &entry : entries)
        list.push_back(entry.toJson());
    writeFileAtomic(path, jsonDump(list));
}

// Keeps a damaged journal for a look by hand instead of writing over it.
void moveAside(const QString &path)
{
    // The first free name is taken: if ".damaged-1000" exists, ".damaged-1001" is tried next.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString aside;
    do {
        aside = path + QStringLiteral(".damaged-") + QString::number(stamp++);
    } while (QFileInfo::exists(aside));
    // Throwing here ends the put before it writes, so the damaged file is still in place under its
    // old name.
    if (!QFile::rename(path, aside))
        throw std::runtime_error(
            QStringLiteral("cannot move the damaged %1 aside").arg(path).toStdString());
    qCWarning(lcVisits).noquote() << QStringLiteral("pending visit photos moved aside: ") + aside;
}

QCoro::Task<QList<PendingVisitPhoto>> allChained(std::shared_ptr<Chain> chain)
{
    const QString path = co_await chain->locator();
    // A mistyped entry makes this throw; only put recovers from that.
    co_return readLogged(path).entries;
}

QCoro::Task<void> putChained(std::shared_ptr<Chain> chain, PendingVisitPhoto entry)
{
    const QString path = co_await chain->locator();
    JournalRead read;
    try {
        read = readLogged(path);
    } catch (const TypeError &error) {
        // Entries that never read would block the journal for good: keep them aside.
        qCWarning(lcVisits).noquote()
            << QStringLiteral("pending visit photos unreadable: ") + error.message();
        // Treated like broken JSON from here on. The failed read left the list empty, so the new
        // file will hold just the entry being put. An error in reading the file itself is not
        // caught and leaves the file where it is.
        read.damage = error.message();
    }
    if (read.damage)
        moveAside(path);
    QList<PendingVisitPhoto> entries;
    for (PendingVisitPhoto &kept : read.entries) {
        // An entry for the same photo is replaced and moves to the end: with a, b and c stored,
        // putting b gives a, c, b. This is how a pending photo becomes a rejected one.
        if (kept.photo.id != entry.photo.id)
            entries.append(std::move(kept));
    }
    entries.append(std::move(entry));
    writeJournal(path, entries);
}

QCoro::Task<void> removeChained(std::shared_ptr<Chain> chain, QString photoId)
{
    const QString path = co_await chain->locator();
    const JournalRead read = readLogged(path);
    QList<PendingVisitPhoto> entries;
    for (const PendingVisitPhoto &kept : read.entries) {
        if (kept.photo.id != photoId)
            entries.append(kept);
    }
    // No match means no write. A damaged file also ends here, with zero entries on both sides, and
    // so is not overwritten by a removal.
    if (entries.size() == read.entries.size())
        co_return;
    writeJournal(path, entries);
}

QCoro::Task<QString> supportFolderJournal()
{
    const QString folder = SingleInstanceLock::applicationSupportFolder();
    // The folder has to exist before a first put can create the file in it.
    makePrivateFolder(folder);
    co_return folder + QLatin1Char('/') + QLatin1String(FilePendingVisitPhotosJournal::fileName);
}

} // namespace

PendingVisitPhoto PendingVisitPhoto::rejectedWith(const QString &reason) const
{
    PendingVisitPhoto copy = *this;
    copy.rejected = reason;
    return copy;
}

Json PendingVisitPhoto::toJson() const
{
    Json json = Json::object();
    json["visitId"] = visitId;
    json["photo"] = photo.toMap();
    // The key is written only for a rejected photo. When read back, a missing or non-text value
    // means the photo is still pending.
    if (rejected)
        json["rejected"] = *rejected;
    return json;
}

std::optional<PendingVisitPhoto> PendingVisitPhoto::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // Both the visit id and a readable photo are required, since reconcile selects entries by the
    // one and compares ids through the other.
    const std::optional<QString> visitId = jsonNonEmptyText(value, "visitId");
    if (!visitId)
        return std::nullopt;
    const auto photoJson = value.find("photo");
    if (photoJson == value.end())
        return std::nullopt;
    std::optional<VisitPhoto> photo = VisitPhoto::fromMap(*photoJson);
    if (!photo)
        return std::nullopt;
    PendingVisitPhoto entry { *visitId, std::move(*photo), std::nullopt };
    const auto rejected = value.find("rejected");
    if (rejected != value.end() && rejected->is_string())
        entry.rejected = asString(*rejected);
    return entry;
}

PendingVisitPhotosJournal::~PendingVisitPhotosJournal() = default;

QCoro::Task<void> runJournalSafely(QCoro::Task<void> action)
{
    // The failure is logged and not passed on, so the caller cannot tell that it happened. The
    // photo store depends on this: a disk problem must not stop an upload from being recorded on
    // the visit.
    try {
        co_await std::move(action);
    } catch (...) {
        qCWarning(lcVisits).noquote() << QStringLiteral("pending visit photos journal: ")
                + describeError(std::current_exception());
    }
}

FilePendingVisitPhotosJournal::FilePendingVisitPhotosJournal(Locator locator)
    : m_chain(std::make_shared<Chain>())
{
    m_chain->locator = std::move(locator);
}

FilePendingVisitPhotosJournal::~FilePendingVisitPhotosJournal() = default;

FilePendingVisitPhotosJournal::Locator FilePendingVisitPhotosJournal::defaultLocator()
{
    return &supportFolderJournal;
}

QCoro::Task<QList<PendingVisitPhoto>> FilePendingVisitPhotosJournal::all()
{
    return m_chain->lock.withLock([chain = m_chain] { return allChained(chain); });
}

QCoro::Task<void> FilePendingVisitPhotosJournal::put(PendingVisitPhoto entry)
{
    // The operation may have to wait for the lock, so the lambda owns the entry and a share of the
    // chain instead of referring to the caller's objects.
    return m_chain->lock.withLock(
        [chain = m_chain, entry = std::move(entry)] { return putChained(chain, entry); });
}

QCoro::Task<void> FilePendingVisitPhotosJournal::remove(QString photoId)
{
    return m_chain->lock.withLock(
        [chain = m_chain, photoId = std::move(photoId)] { return removeChained(chain, photoId); });
}

const Provider<std::shared_ptr<PendingVisitPhotosJournal>> pendingVisitPhotosJournalProvider {
    [](Ref &) -> std::shared_ptr<PendingVisitPhotosJournal> {
        // The lock belongs to the journal object, so users of the file need to share this
        // instance; a second journal on the same path would not wait for the first.
        return std::make_shared<FilePendingVisitPhotosJournal>();
    },
    "pendingVisitPhotosJournalProvider"
};

} // namespace lapidor::site_visits
