#pragma once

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

    // Jobs of every DatabaseThread whose caller has not resumed yet. Lets shutdown (and tests)
    // run the event loop until no caller is left waiting on SQLite.
    static int unfinishedJobs();

private:
    class Job
    {
    public:
        virtual ~Job() = default;
        // db is null when opening failed; openError then holds why.
        virtual void execute(SQLite::Database *db, std::exception_ptr openError) noexcept = 0;
    };

    template <class R> struct Outcome
    {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    template <class R, class F> class TypedJob;
    template <class R, class F> class Awaiter;

    void submit(std::unique_ptr<Job> job);
    void work();
    static void resumeOnAppThread(std::coroutine_handle<> waiter);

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
        if (openError) {
            m_outcome->error = openError;
        } else {
            try {
                if constexpr (std::is_void_v<R>) {
                    m_job(*db);
                    m_outcome->value.emplace(true);
                } else {
                    m_outcome->value.emplace(m_job(*db));
                }
            } catch (...) {
                m_outcome->error = std::current_exception();
            }
        }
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
    R await_resume()
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_outcome->value);
    }

private:
    DatabaseThread &m_thread;
    F m_job;
    std::shared_ptr<Outcome<R>> m_outcome;
};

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
