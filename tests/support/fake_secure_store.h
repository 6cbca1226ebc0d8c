#pragma once

#include "core/platform/secure_store.h"

#include <QHash>
#include <QList>
#include <QMap>

namespace lapidor::test {

// SecureStore in memory. It records every operation and can be told to fail the next
// operations of one kind on one key, as the system keychain may.
class FakeSecureStore : public SecureStore
{
public:
    enum class Op { Read, Write, Remove };

    struct Operation
    {
        Op op;
        QString key;
        std::optional<QString> value; // the value written
        bool failed = false;
        bool operator==(const Operation &) const = default;
    };

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // The next `times` operations `op` on key fail with SecureStorageError and change nothing.
    void failNext(Op op, const QString &key, int times = 1);
    // From now on every operation of these kinds, on any key, fails as the system keychain
    // does when no Secret Service answers: SecureStoreUnavailable with the D-Bus error's text.
    void setUnavailable(QList<Op> ops);
    void clearFailures();

    // Direct access for arranging and checking; not recorded.
    void set(const QString &key, const QString &value);
    std::optional<QString> value(const QString &key) const;
    QMap<QString, QString> values() const { return m_values; }

    QList<Operation> operations() const { return m_operations; }
    void clearOperations() { m_operations.clear(); }

private:
    // Records the operation; throws when a failure was asked for.
    void begin(Op op, const QString &key, const std::optional<QString> &value);

    QMap<QString, QString> m_values;
    QList<Operation> m_operations;
    QHash<QPair<int, QString>, int> m_failures;
    QList<Op> m_unavailable;
};

} // namespace lapidor::test
