#include "core/offline/database/database_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <map>
#include <stdexcept>

namespace lapidor {

namespace {

std::atomic<int> unfinished { 0 };

// The statements kept for the connection of the database thread running on this thread.
struct StatementCache
{
    struct Entry
    {
        std::unique_ptr<SQLite::Statement> statement;
        bool held = false;
    };
    SQLite::Database *db = nullptr;
    std::map<std::string, Entry, std::less<>> entries;
};

thread_local StatementCache *currentStatements = nullptr;

} // namespace

CachedStatement::CachedStatement(SQLite::Database &db, const std::string &sql)
{
    StatementCache *cache = currentStatements;
    if (cache && cache->db == &db) {
        auto it = cache->entries.find(sql);
        if (it == cache->entries.end())
            it = cache->entries
                     .emplace(sql,
                         StatementCache::Entry { std::make_unique<SQLite::Statement>(db, sql) })
                     .first;
        if (!it->second.held) {
            it->second.held = true;
            m_held = &it->second.held;
            m_statement = it->second.statement.get();
            return;
        }
    }
    m_own = std::make_unique<SQLite::Statement>(db, sql);
    m_statement = m_own.get();
}

CachedStatement::~CachedStatement()
{
    if (!m_held)
        return;
    m_statement->tryReset();
    // Values bound without a copy point into the job's memory.
    try {
        m_statement->clearBindings();
        *m_held = false;
    } catch (const std::exception &) {
        // Stays held: later handles prepare their own rather than see stale values.
    }
}

int DatabaseThread::unfinishedJobs()
{
    return unfinished.load();
}

DatabaseThread::DatabaseThread(Opener opener, QString filePath)
    : m_opener(std::move(opener))
    , m_filePath(std::move(filePath))
{
    auto *app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        throw std::logic_error("DatabaseThread must be created on the application's thread");
}

DatabaseThread::~DatabaseThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread)
        m_thread->wait();
}

void DatabaseThread::submit(std::unique_ptr<Job> job)
{
    ++unfinished;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    if (!m_thread) {
        m_thread.reset(QThread::create([this] { work(); }));
        m_thread->setObjectName(QStringLiteral("lapidor-database"));
        m_thread->start();
    }
    m_wake.notify_one();
}

void DatabaseThread::work()
{
    StatementCache statements;
    currentStatements = &statements;
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                break; // stopping, and every queued job has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::exception_ptr openError;
        if (!m_database) {
            try {
                m_database = m_opener();
            } catch (...) {
                openError = std::current_exception();
            }
            if (!m_database && !openError)
                openError = std::make_exception_ptr(
                    std::runtime_error("the database opener gave no connection"));
        }
        statements.db = m_database.get();
        job->execute(m_database.get(), openError);
    }
    // Finalised before their connection closes.
    currentStatements = nullptr;
    statements.entries.clear();
    m_database.reset(); // closed on the thread that used it
}

void DatabaseThread::countDone()
{
    --unfinished;
}

void DatabaseThread::resumeOnAppThread(std::coroutine_handle<> waiter)
{
    // The application object lives as long as the event loop that delivers the results, so a
    // result reaches its caller even when this DatabaseThread is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiter] {
            // Counted down after the resume, so a caller that chains another job never lets
            // the count touch zero in between.
            waiter.resume();
            --unfinished;
        },
        Qt::QueuedConnection);
}

} // namespace lapidor
