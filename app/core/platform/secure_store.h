#pragma once

#include "core/platform/platform_error.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

class SecureStorageError : public PlatformError
{
public:
    using PlatformError::PlatformError;
    ~SecureStorageError() override;
};

// The system's secure store cannot be used at all (no Secret Service answering, no keyring, a
// locked store that cannot be unlocked): nothing can be kept, whatever the key.
class SecureStoreUnavailable : public SecureStorageError
{
public:
    using SecureStorageError::SecureStorageError;
    ~SecureStoreUnavailable() override;
};

// The platform's encrypted store of small texts, one per key. It is never listed; every access
// names its key. Every operation may fail with SecureStorageError.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // The text stored under key, or none when the key is absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // What read(key) would give at once, when the store knows it without waiting (its value,
    // or none for an absent key); nullptr when only read() can tell. Valid until the next
    // call on the store.
    virtual const std::optional<QString> *known(const QString &key) const
    {
        Q_UNUSED(key);
        return nullptr;
    }
};

} // namespace lapidor
