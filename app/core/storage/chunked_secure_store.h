#pragma once

#include "core/async/async_mutex.h"
#include "core/platform/secure_store.h"

#include <memory>

namespace lapidor {

// Keeps values of any length in a store whose entries are small (the Windows credential store
// takes about 2.5 KB per entry). Each key has one main entry: either the value itself, or a
// header naming the chunks that hold it. Chunks live under derived keys in one of two slots,
// "a" and "b"; a write fills the slot the current header does not use and writes the header
// last, so a write cut short leaves the old value readable and never a mix of the two.
// Chunks no header names any more are removed after each write and on removal.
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

    std::shared_ptr<SecureStore> m_entries;
    // Operations on one key take several entry operations: run them one at a time.
    AsyncMutex m_mutex;
};

} // namespace lapidor
