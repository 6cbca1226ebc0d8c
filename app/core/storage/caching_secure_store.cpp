/*
 * Answers reads from memory and asks the wrapped store only for keys without a kept answer. A
 * version number per key ties reads and changes together: change() raises it before and after its
 * store call, and fetch() keeps its result only if the number it began with still stands. The maps
 * sit in a shared state that fetch() holds weakly, so a read may finish after the cache is gone.
 */
#include "core/storage/caching_secure_store.h"

#include <exception>

namespace lapidor {

CachingSecureStore::CachingSecureStore(std::shared_ptr<SecureStore> store)
    : m_store(std::move(store))
{ }

CachingSecureStore::~CachingSecureStore() = default;

QCoro::Task<std::optional<QString>> CachingSecureStore::read(QString key)
{
    const std::shared_ptr<State> state = m_state;
    // The kept value is itself optional: a stored nullopt is a hit that says the key is absent.
    if (const auto it = state->values.constFind(key); it != state->values.cend())
        co_return std::optional<QString>(*it);
    const quint64 version = state->versions.value(key);
    auto running = state->reads.constFind(key);
    // A read begun before a change carries an older version, so it is not joined; the new read
    // takes its place in the map.
    if (running == state->reads.cend() || running->version != version) {
        const auto future
            = SharedFuture<std::optional<QString>>::fromTask(fetch(m_store, state, key, version));
        // fetch() has already run its clean-up here, so an entry inserted now would never be
        // erased by it.
        if (future.isDone()) // the store answered without waiting
            co_return co_await future;
        running = state->reads.insert(key, Running { version, future });
    }
    // Copied out because fetch() may erase the map entry while this caller waits.
    const SharedFuture<std::optional<QString>> future = running->value;
    co_return co_await future;
}

const std::optional<QString> *CachingSecureStore::known(const QString &key) const
{
    const auto it = m_state->values.constFind(key);
    // Null means not known yet; a pointer to nullopt means known to be absent. It points into the
    // hash, so use it before the next change.
    return it == m_state->values.cend() ? nullptr : &*it;
}

QCoro::Task<std::optional<QString>> CachingSecureStore::fetch(
    std::shared_ptr<SecureStore> store, std::weak_ptr<State> weak, QString key, quint64 version)
{
    const auto finish = [&](const std::optional<QString> *value) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        // The version check spares the entry of a newer read that replaced this one.
        if (const auto it = state->reads.constFind(key);
            it != state->reads.cend() && it->version == version)
            state->reads.erase(it);
        // A failed read keeps nothing: the next one asks the store again.
        if (value && state->versions.value(key) == version)
            state->values.insert(key, *value);
    };
    std::optional<QString> value;
    try {
        value = co_await store->read(key);
    } catch (...) {
        finish(nullptr);
        throw;
    }
    finish(&value);
    co_return value;
}

QCoro::Task<void> CachingSecureStore::write(QString key, QString value)
{
    co_await change(std::move(key), std::move(value));
}

QCoro::Task<void> CachingSecureStore::remove(QString key)
{
    co_await change(std::move(key), std::nullopt);
}

QCoro::Task<void> CachingSecureStore::change(QString key, std::optional<QString> value)
{
    const std::shared_ptr<State> state = m_state;
    const std::shared_ptr<SecureStore> store = m_store;
    // A read running meanwhile may see the old or the new value: whichever, it is not kept.
    ++state->versions[key];
    std::exception_ptr failure;
    try {
        if (value)
            co_await store->write(key, *value);
        else
            co_await store->remove(key);
    } catch (...) {
        failure = std::current_exception();
    }
    // From version 0, the first raise gives 1; a read begun during the store call carries 1, and
    // this raise to 2 makes fetch() drop its answer. It runs on failure too, which is why the
    // exception is held back until after it.
    ++state->versions[key];
    if (failure) {
        state->values.remove(key);
        std::rethrow_exception(failure);
    }
    state->values.insert(key, value);
}

} // namespace lapidor
