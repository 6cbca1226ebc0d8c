#pragma once

#include "core/async/job_outcome.h"

#include <QString>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace lapidor {

// One SQLite connection on a background thread of its own. Jobs run there one at a time in
// the order they were issued; the coroutine that issued a job resumes on the application's
// thread with the job's result or its exception, so nothing on the UI thread ever waits for
// SQLite.
//
// The thread starts and the connection is opened (by the opener, on the database thread) with
// the first job. When opening fails, that job fails with the opener's exception and the next
// job tries again.
//
// Destroying the object lets the queued jobs finish, closes the connection and joins the
// thread. Results of those jobs still reach their callers through the event loop.
class DatabaseThread
{
public:
    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

    // Must be created on the application's (UI) thread, where the results are delivered.
    // filePath names the file the opener opens (empty when it is not a file of its own); it
    // lets work that must not run twice over one file find the other connections to it.
    explicit DatabaseThread(Opener opener, QString filePath = {});
    ~DatabaseThread();
    DatabaseThread(const DatabaseThread &) = delete;
    DatabaseThread &operator=(const DatabaseThread &) = delete;

    const QString &filePath() const { return m_filePath; }

    // Runs job(SQLite::Database &) on the database thread; the task gives back what it returns
    // or rethrows what it throws. The job is queued at the call, so jobs run in call order.
    // Whatever the job captures is destroyed on the database thread.
    template <class F> QCoro::Task<std::invoke_result_t<F &, SQLite::Database &>> run(F job);

    // A job started at the call whose result the caller collects later, by awaiting it once.
    // Nothing reaches the application's thread unless the caller waits before the job is done:
    // for work that runs while the caller does something else (a replay's marks), one wake-up
    // of the UI thread fewer per job.
    template <class R> class Started;
    template <class F> Started<std::invoke_result_t<F &, SQLite::Database &>> start(F job);

    // Jobs of every DatabaseThread whose caller has not resumed yet (a started job: not done,
    // or done and awaited by a caller that has not resumed). Lets shutdown (and tests) run the
    // event loop until no caller is left waiting on SQLite.
    static int unfinishedJobs();

private:
    class Job
    {
    public:
        virtual ~Job() = default;
        // db is null when opening failed; openError then holds why.
        virtual void execute(SQLite::Database *db, std::exception_ptr openError) noexcept = 0;
    };

    template <class R> struct Outcome : JobOutcome<R>
    {
        std::coroutine_handle<> waiter;
    };

    template <class R, class F> class TypedJob;
    template <class R, class F> class Awaiter;
    template <class R> struct StartedState;
    template <class R, class F> class StartedJob;

    void submit(std::unique_ptr<Job> job);
    void work();
    static void resumeOnAppThread(std::coroutine_handle<> waiter);
    // For a started job done before anyone waited.
    static void countDone();

    Opener m_opener;
    QString m_filePath;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Job>> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread; // started by the first job
    std::unique_ptr<SQLite::Database> m_database; // used on the database thread only
};

// A statement of a job on a DatabaseThread, prepared once per connection and kept while the
// connection is open: the reads a screen repeats (a list page) skip SQLite's parse and
// planning. Reset and unbound when the handle goes, so it holds no read transaction between
// jobs. A handle to a text already held, or made on any other connection, gets a statement of
// its own.
class CachedStatement
{
public:
    CachedStatement(SQLite::Database &db, const std::string &sql);
    ~CachedStatement();
    CachedStatement(const CachedStatement &) = delete;
    CachedStatement &operator=(const CachedStatement &) = delete;

    SQLite::Statement &operator*() const { return *m_statement; }
    SQLite::Statement *operator->() const { return m_statement; }

private:
    std::unique_ptr<SQLite::Statement> m_own;
    SQLite::Statement *m_statement = nullptr;
    bool *m_held = nullptr;
};

template <class R, class F> class DatabaseThread::TypedJob final : public Job
{
public:
    TypedJob(F job, std::shared_ptr<Outcome<R>> outcome)
        : m_job(std::move(job))
        , m_outcome(std::move(outcome))
    { }

    void execute(SQLite::Database *db, std::exception_ptr openError) noexcept override
    {
        if (openError)
            m_outcome->error = openError;
        else
            m_outcome->run(m_job, *db);
        resumeOnAppThread(m_outcome->waiter);
    }

private:
    F m_job;
    std::shared_ptr<Outcome<R>> m_outcome;
};

template <class R, class F> class DatabaseThread::Awaiter
{
public:
    Awaiter(DatabaseThread &thread, F job)
        : m_thread(thread)
        , m_job(std::move(job))
        , m_outcome(std::make_shared<Outcome<R>>())
    { }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_outcome->waiter = waiter;
        m_thread.submit(std::make_unique<TypedJob<R, F>>(std::move(m_job), m_outcome));
    }
    R await_resume() { return m_outcome->take(); }

private:
    DatabaseThread &m_thread;
    F m_job;
    std::shared_ptr<Outcome<R>> m_outcome;
};

template <class R> struct DatabaseThread::StartedState
{
    std::mutex mutex;
    bool done = false;
    JobOutcome<R> outcome;
    std::coroutine_handle<> waiter;
};

template <class R, class F> class DatabaseThread::StartedJob final : public Job
{
public:
    StartedJob(F job, std::shared_ptr<StartedState<R>> state)
        : m_job(std::move(job))
        , m_state(std::move(state))
    { }

    void execute(SQLite::Database *db, std::exception_ptr openError) noexcept override
    {
        JobOutcome<R> outcome;
        if (openError)
            outcome.error = openError;
        else
            outcome.run(m_job, *db);
        std::coroutine_handle<> waiter;
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->outcome = std::move(outcome);
            m_state->done = true;
            waiter = m_state->waiter;
        }
        if (waiter)
            resumeOnAppThread(waiter);
        else
            countDone();
    }

private:
    F m_job;
    std::shared_ptr<StartedState<R>> m_state;
};

template <class R> class DatabaseThread::Started
{
public:
    explicit Started(std::shared_ptr<StartedState<R>> state)
        : m_state(std::move(state))
    { }

    bool await_ready() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }
    // Done meanwhile: goes on at once.
    bool await_suspend(std::coroutine_handle<> waiter)
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->done)
            return false;
        m_state->waiter = waiter;
        return true;
    }
    R await_resume() { return m_state->outcome.take(); }

private:
    std::shared_ptr<StartedState<R>> m_state;
};

template <class F>
DatabaseThread::Started<std::invoke_result_t<F &, SQLite::Database &>> DatabaseThread::start(F job)
{
    using R = std::invoke_result_t<F &, SQLite::Database &>;
    auto state = std::make_shared<StartedState<R>>();
    submit(std::make_unique<StartedJob<R, F>>(std::move(job), state));
    return Started<R>(std::move(state));
}

template <class F>
QCoro::Task<std::invoke_result_t<F &, SQLite::Database &>> DatabaseThread::run(F job)
{
    using R = std::invoke_result_t<F &, SQLite::Database &>;
    if constexpr (std::is_void_v<R>)
        co_await Awaiter<R, F>(*this, std::move(job));
    else
        co_return co_await Awaiter<R, F>(*this, std::move(job));
}

} // namespace lapidor
