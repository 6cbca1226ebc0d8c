#pragma once

#include "core/storage/chunked_secure_store.h"

#include <QString>

namespace lapidor {

// The production secure store: the platform's credential store through QtKeychain (the Secret
// Service on Linux, the Credential Manager on Windows, the Keychain on macOS). Never a plain
// file: QtKeychain's unencrypted fallback is switched off, so without a platform store every
// operation fails with SecureStorageError. Long values are split into chunks (see
// ChunkedSecureStore). The platform store's jobs run on a thread of their own, kept until the
// application ends; the operations are asked for and answered on the application's thread.
class KeychainSecureStore final : public ChunkedSecureStore
{
public:
    // Entries are filed under `service` (the keychain's service or target name).
    explicit KeychainSecureStore(const QString &service = QStringLiteral("Lapidor"));
    ~KeychainSecureStore() override;
};

} // namespace lapidor
