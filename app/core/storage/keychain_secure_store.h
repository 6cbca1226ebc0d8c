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

    // Starts, on a thread of its own, what the platform store's first job would otherwise
    // begin with: on Linux, the connection to the session bus and a session with the Secret
    // Service (about 20 ms). Needs no application object; the jobs that follow find both
    // ready. Does nothing elsewhere, or when the Secret Service's library is missing.
    static void warmUpPlatformStore();
};

} // namespace lapidor
