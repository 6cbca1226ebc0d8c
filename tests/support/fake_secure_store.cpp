/*
 * Keeps secrets in a map and lets tests script failures. Read, write and remove first pass through
 * begin(), which records the operation and may throw, so a failed one never touches the map. set()
 * and value() bypass it.
 */
#include "support/fake_secure_store.h"

namespace lapidor::test {

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    begin(Op::Read, key, std::nullopt);
    co_return value(key);
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value)
{
    begin(Op::Write, key, value);
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> FakeSecureStore::remove(QString key)
{
    begin(Op::Remove, key, std::nullopt);
    m_values.remove(key);
    co_return;
}

void FakeSecureStore::failNext(Op op, const QString &key, int times)
{
    // Replaces any count left for the same operation and key rather than adding to it.
    m_failures.insert({ int(op), key }, times);
}

void FakeSecureStore::setUnavailable(QList<Op> ops)
{
    m_unavailable = std::move(ops);
}

void FakeSecureStore::clearFailures()
{
    // Only the counted failures go; kinds set as unavailable stay so until setUnavailable gets
    // another list.
    m_failures.clear();
}

void FakeSecureStore::set(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

std::optional<QString> FakeSecureStore::value(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void FakeSecureStore::begin(Op op, const QString &key, const std::optional<QString> &value)
{
    // Tested before the counted failures, so an unavailable operation does not use up one of
    // those.
    if (m_unavailable.contains(op)) {
        m_operations.append({ op, key, value, true });
        throw SecureStoreUnavailable(QStringLiteral(
            "Secure storage could not use %1: Cannot autolaunch D-Bus without X11 $DISPLAY")
                                         .arg(key));
    }
    const auto failure = m_failures.find({ int(op), key });
    const bool fail = failure != m_failures.end() && *failure > 0;
    m_operations.append({ op, key, value, fail });
    if (!fail)
        return;
    // With times = 2 the count goes 2, 1, 0 and the entry is erased; the third operation succeeds.
    if (--*failure == 0)
        m_failures.erase(failure);
    throw SecureStorageError(QStringLiteral("Secure storage refused the operation on %1").arg(key));
}

} // namespace lapidor::test
