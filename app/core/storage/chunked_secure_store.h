#pragma once

#include "core/async/async_mutex.h"
#include "core/platform/secure_store.h"

#include <QHash>

#include <memory>

namespace lapidor {

// Keeps values of any length in a store whose entries are small (the Windows credential store
// takes about 2.5 KB per entry). Each key has one main entry: either the value itself, or a
// header naming the chunks that hold it. Chunks live under derived keys in one of two slots,
// "a" and "b"; a write fills the slot the current header does not use and writes the header
// last, so a write cut short leaves the old value readable and never a mix of the two.
// Chunks no header names any more are removed after each write and on removal.
//
// Each entry operation is a round trip to the platform store, so the store remembers, per key,
// the layout this run read or wrote (no chunks, or which slot holds how many). A write then
// needs no read of the old header, and once a key is known to hold nothing but what its layout
// names, a write or removal deletes exactly the chunks it replaces instead of probing for them.
// Chunks an interrupted write left behind (in an earlier run, or a failed operation in this
// one, after which the key's layout counts as unknown again) are not named by any layout: the
// first write or removal of the key after that probes both slots for them, as it always did.
class ChunkedSecureStore : public SecureStore
{
public:
    // Largest entry written, in UTF-8 bytes.
    static constexpr int maxEntryBytes = 2000;

    explicit ChunkedSecureStore(std::shared_ptr<SecureStore> entries);
    ~ChunkedSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // The store of the single entries, and where chunk `index` of `key` in `slot` ('a' or 'b')
    // lives in it: for checking what is stored.
    const std::shared_ptr<SecureStore> &entries() const { return m_entries; }
    static QString chunkKey(const QString &key, QChar slot, int index);

private:
    QCoro::Task<std::optional<QString>> readUnlocked(QString key);
    QCoro::Task<void> writeUnlocked(QString key, QString value);
    QCoro::Task<void> removeUnlocked(QString key);
    // Removes the chunks of slot from index `from` on, as long as they exist.
    QCoro::Task<void> purgeSlot(QString key, QChar slot, int from);
    // Removes chunks [from, to) of slot, known to exist.
    QCoro::Task<void> removeChunks(QString key, QChar slot, int from, int to);
    // Probes both slots at once for chunks from index 0 on and removes them.
    QCoro::Task<void> purgeBothSlots(QString key);

    // Where a key's value lives: its chunks (count 0 for an inline value or none).
    struct Layout
    {
        QChar slot = u'a';
        int count = 0;
        // No chunk exists but those named here (this run wrote or removed the key).
        bool clean = false;
    };
    QCoro::Task<void> writeKnown(QString key, QString value, Layout old);

    std::shared_ptr<SecureStore> m_entries;
    // Operations on one key take several entry operations: run them one at a time. Keys do not
    // share entries, so operations on different keys (the session's reads at start) go on at
    // once.
    AsyncMutex &mutexOf(const QString &key);
    QHash<QString, std::shared_ptr<AsyncMutex>> m_mutexes;
    QHash<QString, Layout> m_layouts;
};

} // namespace lapidor
