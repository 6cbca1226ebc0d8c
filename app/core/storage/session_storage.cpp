/*
 * Writes, clears and reads ahead the stored session, one key at a time through a SecureStore. The
 * two changing paths run inside withAuthStorageLock and ask isCurrent there, so a caller whose
 * session was replaced while it waited changes nothing. The marker reads and the prefetch take no
 * lock.
 */
#include "core/storage/session_storage.h"

#include "core/async/detached.h"
#include "core/storage/auth_storage_lock.h"
#include "core/storage/secure_storage_keys.h"

#include <exception>

namespace lapidor {

namespace {

QCoro::Task<void> writeSessionLocked(
    SecureStore &store, const StoredSession &session, const SessionCheck &isCurrent)
{
    if (isCurrent && !isCurrent())
        co_return;
    // Outside the try on purpose: if even the marker cannot be written, the failure goes straight
    // to the caller and the stored session keys are still untouched.
    co_await store.write(storagekeys::authSessionWriteIncomplete, QStringLiteral("1"));

    const QString keys[] = { storagekeys::backendAccessToken, storagekeys::backendRefreshToken,
        storagekeys::authTenantSlug, storagekeys::authTenantId };
    // A coroutine may not co_await inside a catch handler, so the failure is kept here and the
    // cleanup runs after the handler has ended.
    std::exception_ptr failure;
    try {
        co_await store.write(keys[0], session.accessToken);
        co_await store.write(keys[1], session.refreshToken);
        co_await store.write(keys[2], session.tenantSlug);
        co_await store.write(keys[3], session.tenantId);
        co_await store.remove(storagekeys::authSessionWriteIncomplete);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Leave no half-written session behind; the marker stays so the next start knows.
    for (const QString &key : keys) {
        // Each removal has its own try, so one key that cannot be removed does not keep the others
        // in the store.
        try {
            co_await store.remove(key);
        } catch (...) { }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> clearSessionLocked(SecureStore &store, const SessionCheck &isCurrent)
{
    if (isCurrent && !isCurrent())
        co_return;
    co_await store.remove(storagekeys::authTenantSlug);
    co_await store.remove(storagekeys::authTenantId);
    co_await store.remove(storagekeys::backendAccessToken);
    co_await store.remove(storagekeys::backendRefreshToken);
}

// Both parameters are taken by value: the task runs detached and can outlive the loop that started
// it.
QCoro::Task<void> readIgnoringFailure(std::shared_ptr<SecureStore> store, QString key)
{
    try {
        co_await store->read(key);
    } catch (...) { }
}

} // namespace

QCoro::Task<void> writeStoredSession(
    std::shared_ptr<SecureStore> store, StoredSession session, SessionCheck isCurrent)
{
    // The lambda's references stay valid because the parameters live in this coroutine's frame
    // until the awaited work ends.
    co_await withAuthStorageLock([&] { return writeSessionLocked(*store, session, isCurrent); });
}

QCoro::Task<void> clearStoredSession(std::shared_ptr<SecureStore> store, SessionCheck isCurrent)
{
    co_await withAuthStorageLock([&] { return clearSessionLocked(*store, isCurrent); });
}

QCoro::Task<bool> sessionWriteMarked(std::shared_ptr<SecureStore> store)
{
    const auto value = co_await store->read(storagekeys::authSessionWriteIncomplete);
    co_return value.has_value();
}

QCoro::Task<bool> logoutMarked(std::shared_ptr<SecureStore> store)
{
    const auto value = co_await store->read(storagekeys::authLogoutIncomplete);
    co_return value.has_value() && !value->isEmpty();
}

void prefetchStoredSession(const std::shared_ptr<SecureStore> &store)
{
    // The keychain answers one read at a time: the refresh token first, whose presence starts
    // the preparation of the refresh.
    for (const QString &key : { storagekeys::backendRefreshToken,
             storagekeys::authLogoutIncomplete, storagekeys::authSessionWriteIncomplete,
             storagekeys::backendAccessToken, storagekeys::authTenantSlug })
        launchDetached(readIgnoringFailure(store, key), QStringLiteral("session prefetch"));
}

} // namespace lapidor
