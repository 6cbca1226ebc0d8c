#pragma once

#include "core/platform/secure_store.h"

#include <QEventLoop>
#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// What the benches that drive the real services need around them: a task run to its end on a
// local event loop, and the session's token kept in memory.

// Runs the task on a local event loop; rethrows its failure.
inline void run(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    bool done = false;
    QEventLoop loop;
    const auto drive = [](QCoro::Task<void> task, std::exception_ptr *failure, bool *done,
                           QEventLoop *loop) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            *failure = std::current_exception();
        }
        *done = true;
        loop->quit();
    };
    QCoro::Task<void> driving = drive(std::move(task), &failure, &done, &loop);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

template <class T> T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    const auto keep = [](QCoro::Task<T> task, std::optional<T> *result) -> QCoro::Task<void> {
        result->emplace(co_await std::move(task));
    };
    run(keep(std::move(task), &result));
    return std::move(*result);
}

class MemoryStore final : public lapidor::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = m_values.constFind(key);
        co_return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};
