#pragma once

#include "core/platform/secure_store.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lapidor {

// The values of a signed-in session as they are kept in the secure store.
struct StoredSession
{
    QString accessToken;
    QString refreshToken;
    QString tenantSlug; // empty when none is known
    QString tenantId;
};

// Tells whether the caller still acts for the current session (its generation is the
// current one). Asked inside the lock, right before anything is changed.
using SessionCheck = std::function<bool()>;

// Writes the session under withAuthStorageLock, all or nothing for the next start: the
// "write incomplete" marker is set first and removed last; when a key cannot be written the
// four session keys are removed again, the marker stays, and the failure is passed on.
// Does nothing when isCurrent() says the caller's generation is no longer current.
QCoro::Task<void> writeStoredSession(
    std::shared_ptr<SecureStore> store, StoredSession session, SessionCheck isCurrent);

// Removes the four session keys under withAuthStorageLock (slug, id, access token, refresh
// token); a failing removal ends it with that failure. With isCurrent given, does nothing when
// it says the caller's generation is no longer current. The markers are left alone.
QCoro::Task<void> clearStoredSession(
    std::shared_ptr<SecureStore> store, SessionCheck isCurrent = {});

// Start-up checks, read without the lock: the write marker counts as set with any value, even
// an empty one; the sign-out marker only when it is not empty.
QCoro::Task<bool> sessionWriteMarked(std::shared_ptr<SecureStore> store);
QCoro::Task<bool> logoutMarked(std::shared_ptr<SecureStore> store);

// Starts at once every read the restore of a stored session makes (both markers and the
// session's keys), so that a store that keeps what it read (CachingSecureStore) answers the
// restore from memory or from reads already under way, instead of in two rounds begun once
// the event loop runs. Failures are left for the restore's own reads to meet.
void prefetchStoredSession(const std::shared_ptr<SecureStore> &store);

} // namespace lapidor
