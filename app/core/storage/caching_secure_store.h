#pragma once

#include "core/async/shared_future.h"
#include "core/platform/secure_store.h"

#include <QHash>

#include <memory>
#include <optional>

namespace lapidor {

// Keeps what a slower store (the platform's credential store, about a millisecond per call)
// holds in memory for the run: each key is read from it once, its absence too, and every
// request that sends the access token costs no round trip. Writes and removals still go to the
// store first; the memory takes the new value only once the store took it, and forgets the key
// when the store failed (its state is then unknown: the next read asks it again). Concurrent
// first reads of one key share one read of the store.
class CachingSecureStore final : public SecureStore
{
public:
    explicit CachingSecureStore(std::shared_ptr<SecureStore> store);
    ~CachingSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // The kept answer, with no coroutine: every request asks for the token.
    const std::optional<QString> *known(const QString &key) const override;

    const std::shared_ptr<SecureStore> &store() const { return m_store; }

private:
    struct Running
    {
        quint64 version = 0;
        SharedFuture<std::optional<QString>> value;
    };
    struct State
    {
        QHash<QString, std::optional<QString>> values;
        QHash<QString, Running> reads;
        // Raised by every change of a key: a read begun before it is not kept.
        QHash<QString, quint64> versions;
    };

    // Reads the store and keeps the answer unless the key changed meanwhile.
    static QCoro::Task<std::optional<QString>> fetch(std::shared_ptr<SecureStore> store,
        std::weak_ptr<State> state, QString key, quint64 version);
    QCoro::Task<void> change(QString key, std::optional<QString> value);

    std::shared_ptr<SecureStore> m_store;
    // Shared with running reads, which may outlive this object.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace lapidor
