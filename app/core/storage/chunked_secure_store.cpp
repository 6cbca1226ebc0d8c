/*
 * Spreads one value over several size-limited entries: short values sit inline in the main entry,
 * longer ones in chunks that a header there names. The public calls take the key's mutex and hand
 * over to the unlocked variants. The remembered layout passes from one call to the next what the
 * key is known to hold, and its clean flag decides whether old chunks are deleted by count or
 * probed for. A chunked write must go chunks first, then header, then removal of the old chunks.
 */
#include "core/storage/chunked_secure_store.h"

#include "core/async/shared_future.h"

#include <QStringList>

#include <exception>

namespace lapidor {

namespace {

// Main entry forms: "=" + value, or "#" + slot + ":" + chunk count + ":" + value length.
constexpr QChar inlineMark = u'=';
constexpr QChar headerMark = u'#';
// Bounds the count a header may claim and the length of a probe; with full chunks of 2000 bytes it
// allows about 2 MB per value.
constexpr int maxChunks = 1024;

struct Header
{
    QChar slot;
    int count = 0;
    qsizetype length = 0;
};

// Reads "#b:3:5200" as slot b, 3 chunks and 5200 UTF-16 units. The first character is dropped
// unchecked, so the caller must have tested for the header mark; a wrong number of fields, an
// unknown slot or a number out of range gives nullopt.
std::optional<Header> parseHeader(const QString &entry)
{
    const QStringList parts = entry.mid(1).split(u':');
    if (parts.size() != 3 || parts[0].size() != 1)
        return std::nullopt;
    Header header;
    header.slot = parts[0].front();
    bool countOk = false;
    bool lengthOk = false;
    header.count = parts[1].toInt(&countOk);
    header.length = parts[2].toLongLong(&lengthOk);
    if ((header.slot != u'a' && header.slot != u'b') || !countOk || !lengthOk || header.count < 1
        || header.count > maxChunks || header.length < 0)
        return std::nullopt;
    return header;
}

int utf8Size(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}

// Pieces of at most limit UTF-8 bytes each, never splitting a surrogate pair.
QStringList split(const QString &value, int limit)
{
    QStringList pieces;
    qsizetype start = 0;
    int bytes = 0;
    qsizetype i = 0;
    while (i < value.size()) {
        qsizetype width = 1;
        char32_t codePoint = value[i].unicode();
        // A surrogate without its partner is taken alone and counted as 3 bytes.
        if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(value[i], value[i + 1]);
            width = 2;
        }
        const int size = utf8Size(codePoint);
        // With a limit of 2000 and 1999 bytes gathered, a 2-byte character closes the piece and
        // opens the next. The limit must be at least 4, or a wide first character would produce an
        // empty piece.
        if (bytes + size > limit) {
            pieces.append(value.mid(start, i - start));
            start = i;
            bytes = 0;
        }
        bytes += size;
        i += width;
    }
    if (start < value.size())
        pieces.append(value.mid(start));
    return pieces;
}

QChar otherSlot(QChar slot)
{
    return slot == u'a' ? u'b' : u'a';
}

} // namespace

ChunkedSecureStore::ChunkedSecureStore(std::shared_ptr<SecureStore> entries)
    : m_entries(std::move(entries))
{ }

ChunkedSecureStore::~ChunkedSecureStore() = default;

QString ChunkedSecureStore::chunkKey(const QString &key, QChar slot, int index)
{
    return key + u'#' + slot + QString::number(index);
}

AsyncMutex &ChunkedSecureStore::mutexOf(const QString &key)
{
    // The map holds pointers, so a rehash moves those and not the mutexes, and a returned
    // reference stays good while other keys are added.
    std::shared_ptr<AsyncMutex> &mutex = m_mutexes[key];
    if (!mutex)
        mutex = std::make_shared<AsyncMutex>();
    return *mutex;
}

QCoro::Task<std::optional<QString>> ChunkedSecureStore::read(QString key)
{
    // Reads queue as well: a write running between the header read and the last chunk read could
    // delete the chunks being collected.
    co_return co_await mutexOf(key).withLock([this, key] { return readUnlocked(key); });
}

QCoro::Task<void> ChunkedSecureStore::write(QString key, QString value)
{
    co_await mutexOf(key).withLock([this, key, value] { return writeUnlocked(key, value); });
}

QCoro::Task<void> ChunkedSecureStore::remove(QString key)
{
    co_await mutexOf(key).withLock([this, key] { return removeUnlocked(key); });
}

QCoro::Task<std::optional<QString>> ChunkedSecureStore::readUnlocked(QString key)
{
    const std::optional<QString> entry = co_await m_entries->read(key);
    std::optional<Header> header;
    if (entry && entry->startsWith(headerMark)) {
        header = parseHeader(*entry);
        if (!header) {
            // With the layout forgotten, the next write starts from the default one, whose clean
            // flag is false, and so probes for chunks.
            m_layouts.remove(key);
            throw SecureStorageError(
                QStringLiteral("Secure storage entry %1 is unreadable").arg(key));
        }
    }
    // What the main entry names; whether other chunks linger is not known from a read.
    const Layout seen { header ? header->slot : QChar(u'a'), header ? header->count : 0, false };
    // A remembered layout that agrees with the entry is left alone, since replacing it would lose
    // a clean flag already earned. Slots are compared only when there are chunks; at count 0 the
    // slot means nothing.
    const auto known = m_layouts.constFind(key);
    if (known == m_layouts.cend() || known->count != seen.count
        || (seen.count > 0 && known->slot != seen.slot))
        m_layouts.insert(key, seen);

    if (!entry)
        co_return std::nullopt;
    if (entry->startsWith(inlineMark))
        co_return entry->mid(1);
    if (!header)
        co_return entry; // not written by this store: take it as it is

    QString value;
    for (int i = 0; i < header->count; ++i) {
        const std::optional<QString> chunk
            = co_await m_entries->read(chunkKey(key, header->slot, i));
        if (!chunk)
            throw SecureStorageError(
                QStringLiteral("Secure storage entry %1 misses a part").arg(key));
        value += *chunk;
    }
    // Catches chunks that are all present but do not add up to the header's value; both sides
    // count UTF-16 units, not bytes.
    if (value.size() != header->length)
        throw SecureStorageError(
            QStringLiteral("Secure storage entry %1 has parts of another value").arg(key));
    co_return value;
}

QCoro::Task<void> ChunkedSecureStore::writeUnlocked(QString key, QString value)
{
    // The default, no chunks and not clean, also stands for a missing entry, an inline value and a
    // header that does not parse.
    Layout old;
    if (const auto known = m_layouts.constFind(key); known != m_layouts.cend()) {
        old = *known;
    } else {
        const std::optional<QString> entry = co_await m_entries->read(key);
        if (entry && entry->startsWith(headerMark))
            if (const std::optional<Header> header = parseHeader(*entry))
                old = Layout { header->slot, header->count, false };
    }
    // Unknown until the write is through: a failure leaves it so, and the next write probes.
    m_layouts.remove(key);
    co_await writeKnown(key, value, old);
}

QCoro::Task<void> ChunkedSecureStore::writeKnown(QString key, QString value, Layout old)
{
    const QString inlineEntry = inlineMark + value;
    // The mark takes one byte, so a value of up to 1999 UTF-8 bytes stays inline.
    if (inlineEntry.toUtf8().size() <= maxEntryBytes) {
        // Overwriting the main entry comes before deleting chunks: once it is through, no header
        // names them, and a failure in between costs only leftovers.
        co_await m_entries->write(key, inlineEntry);
        if (old.clean)
            co_await removeChunks(key, old.slot, 0, old.count);
        else
            co_await purgeBothSlots(key);
        m_layouts.insert(key, Layout { u'a', 0, true });
        co_return;
    }

    const QStringList chunks = split(value, maxEntryBytes);
    // Thrown before any entry is written, so the stored value is untouched.
    if (chunks.size() > maxChunks)
        throw SecureStorageError(
            QStringLiteral("Value for secure storage entry %1 is too long").arg(key));
    const int count = int(chunks.size());
    // If the old value has 3 chunks in b, the new ones go to a, and the old header stays valid
    // while they are written. Without old chunks, slot a is used.
    const QChar slot = old.count > 0 ? otherSlot(old.slot) : QChar(u'a');
    for (int i = 0; i < count; ++i)
        co_await m_entries->write(chunkKey(key, slot, i), chunks[i]);
    // Parts left in this slot by an earlier write that did not finish.
    if (!old.clean)
        co_await purgeSlot(key, slot, count);
    // The header switches readers over to the new chunks in one step.
    co_await m_entries->write(key,
        QString(headerMark) + slot + u':' + QString::number(count) + u':'
            + QString::number(value.size()));
    // An old count of 0 makes this a loop of no steps, so a first long value on a clean key costs
    // no deletes.
    if (old.clean)
        co_await removeChunks(key, old.slot, 0, old.count);
    else
        co_await purgeSlot(key, otherSlot(slot), 0);
    // Reached only when every step above succeeded; after an exception the key has no layout, as
    // writeUnlocked() dropped it beforehand.
    m_layouts.insert(key, Layout { slot, count, true });
}

QCoro::Task<void> ChunkedSecureStore::removeUnlocked(QString key)
{
    // An unknown key yields the default layout, which is not clean, so both slots are probed. No
    // header read is needed to find out which slot was in use.
    const Layout old = m_layouts.value(key);
    m_layouts.remove(key);
    // The main entry first: from then on readers see no value, whatever is left to clean.
    co_await m_entries->remove(key);
    if (old.clean)
        co_await removeChunks(key, old.slot, 0, old.count);
    else
        co_await purgeBothSlots(key);
    m_layouts.insert(key, Layout { u'a', 0, true });
}

QCoro::Task<void> ChunkedSecureStore::purgeSlot(QString key, QChar slot, int from)
{
    // Chunks are written from index 0 upwards, so the first absent one ends the slot.
    for (int i = from; i < maxChunks; ++i) {
        // Each step reads before it removes, two round trips per chunk found and one for the
        // absent chunk that ends the probe.
        const QString chunk = chunkKey(key, slot, i);
        if (!(co_await m_entries->read(chunk)))
            co_return;
        co_await m_entries->remove(chunk);
    }
}

QCoro::Task<void> ChunkedSecureStore::removeChunks(QString key, QChar slot, int from, int to)
{
    // The range is half open: from 0 to 3 removes chunks 0, 1 and 2, with no reads in between.
    for (int i = from; i < to; ++i)
        co_await m_entries->remove(chunkKey(key, slot, i));
}

QCoro::Task<void> ChunkedSecureStore::purgeBothSlots(QString key)
{
    // The two probes are independent: one round trip's wait instead of two.
    const auto a = SharedFuture<void>::fromTask(purgeSlot(key, u'a', 0));
    const auto b = SharedFuture<void>::fromTask(purgeSlot(key, u'b', 0));
    std::exception_ptr failure;
    // Both probes are awaited even if the first fails, so neither is still deleting entries when
    // the caller moves on and the key's lock is released. If both fail, the failure from slot a is
    // the one passed on.
    for (const SharedFuture<void> &slot : { a, b }) {
        try {
            co_await slot;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lapidor
