#include "core/offline/database/database_connection.h"
#include "core/offline/database/database_move.h"
#include "core/offline/database/database_thread.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <sys/stat.h>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_database_connection {

namespace {

// The permission bits of a file, as stat gives them; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void addMark(SQLite::Database &db, const char *entityType)
{
    SQLite::Statement insert(
        db, R"(INSERT INTO "sync_metadata" ("entity_type", "last_synced_at") VALUES (?, ?))");
    insert.bind(1, entityType);
    insert.bind(2, 1);
    insert.exec();
}

int marks(SQLite::Database &db)
{
    return db.execAndGet(R"(SELECT COUNT(*) FROM "sync_metadata")").getInt();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A database as a crash leaves it: `count` marks written through a connection that is still
// open, so they are only in the write-ahead log, and the files copied as they are then.
[[nodiscard]] bool leaveCrashedDatabase(const QString &scratch, const QString &path, int count)
{
    auto db = openAppDatabaseFile(scratch);
    for (int i = 0; i < count; ++i)
        addMark(*db, ("type" + std::to_string(i)).c_str());
    for (const char *suffix : { "", "-wal", "-shm" }) {
        if (!QFile::copy(scratch + QLatin1String(suffix), path + QLatin1String(suffix)))
            return false;
    }
    return QFileInfo(path + u"-wal"_s).size() > 0;
}

// The file a connection opened and the marks it reads there.
std::pair<QString, int> openedFileAndMarks(const std::shared_ptr<DatabaseThread> &connection)
{
    return lapidor::test::runTask(connection->run([](SQLite::Database &db) {
        return std::pair(QString::fromStdString(db.getFilename()), marks(db));
    }));
}

// Sets the process's umask for one scope.
class Umask
{
public:
    explicit Umask(mode_t mask)
        : m_previous(::umask(mask))
    { }
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class TestDatabaseConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path() const { return m_dir->filePath(u"lapidor.db"_s); }
    // Where earlier versions kept the file, and where it goes now (a folder not made yet).
    QString oldPath() const { return m_dir->filePath(u"Documents/lapidor.db"_s); }
    QString newPath() const { return m_dir->filePath(u"share/lapidor/lapidor.db"_s); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkdir(u"Documents"_s));
    }

    void newFileAndItsLogAreOwnerOnly()
    {
        // Even a process that lets everyone read what it creates.
        const Umask everyoneMayRead(0);
        auto db = openAppDatabaseFile(path());
        QCOMPARE(modeOf(path()), 0600);

        SQLite::Transaction transaction(*db);
        addMark(*db, "catalog");
        // The write-ahead log and its index get the file's mode.
        QCOMPARE(modeOf(path() + u"-wal"_s), 0600);
        QCOMPARE(modeOf(path() + u"-shm"_s), 0600);
        transaction.commit();
    }

    void existingFileIsTightenedOnOpen()
    {
        openAppDatabaseFile(path()).reset();
        QVERIFY(QFile::setPermissions(
            path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(modeOf(path()), 0644);

        auto db = openAppDatabaseFile(path());
        QCOMPARE(modeOf(path()), 0600);
        QCOMPARE(db->execAndGet("PRAGMA user_version").getInt(), appDatabaseSchemaVersion);
    }

    void secondConnectionWaitsForAWriteToFinish()
    {
        openAppDatabaseFile(path()).reset();
        std::promise<void> locked;
        std::thread writer([&] {
            auto first = openAppDatabaseFile(path());
            SQLite::Transaction transaction(*first);
            addMark(*first, "first");
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            transaction.commit();
        });
        locked.get_future().wait();

        auto second = openAppDatabaseFile(path());
        try {
            addMark(*second, "second");
        } catch (const std::exception &error) {
            writer.join();
            QFAIL(error.what());
        }
        writer.join();
        QCOMPARE(marks(*second), 2);
    }

    void keptStatementIsResetAndUnboundBetweenJobs()
    {
        const auto connection = createDatabaseConnection(path());
        const std::string sql = R"(SELECT ? IS NULL, (SELECT count(*) FROM "sync_metadata"))";
        const auto [kept, secondDiffers]
            = lapidor::test::runTask(connection->run([&sql](SQLite::Database &db) {
                  const CachedStatement statement(db, sql);
                  statement->bind(1, 7);
                  statement->executeStep(); // left on its row
                  const CachedStatement again(db, sql);
                  return std::pair(&*statement, &*again != &*statement);
              }));
        QVERIFY(secondDiffers); // a text already held gets a statement of its own

        addMark(*openAppDatabaseFile(path()), "catalog");
        const auto [statement, unbound, marksSeen]
            = lapidor::test::runTask(connection->run([&sql](SQLite::Database &db) {
                  const CachedStatement statement(db, sql);
                  statement->executeStep();
                  return std::tuple(&*statement, statement->getColumn(0).getInt(),
                      statement->getColumn(1).getInt());
              }));
        QCOMPARE(statement, kept);
        QCOMPARE(unbound, 1);
        // No read was left open by the first job: the other connection's write is seen.
        QCOMPARE(marksSeen, 1);
    }

    // A started job done before anyone waits gives its result with no event delivered; one
    // awaited first resumes its caller; a failure reaches the caller.
    void startedJobIsCollectedLater()
    {
        const auto connection = createDatabaseConnection(path());
        const auto collect
            = [](DatabaseThread::Started<int> job, bool *resumed) -> QCoro::Task<int> {
            const int value = co_await job;
            *resumed = true;
            co_return value;
        };
        auto early = connection->start([](SQLite::Database &) { return 7; });
        while (DatabaseThread::unfinishedJobs() > 0) // no event loop runs meanwhile
            std::this_thread::yield();
        bool resumed = false;
        auto collected = collect(early, &resumed);
        QVERIFY(resumed);
        QCOMPARE(lapidor::test::runTask(std::move(collected)), 7);

        std::atomic<bool> open { false };
        auto late = connection->start([&open](SQLite::Database &) {
            while (!open)
                std::this_thread::yield();
            return 8;
        });
        resumed = false;
        auto waiting = collect(late, &resumed);
        QVERIFY(!resumed);
        open = true;
        QCOMPARE(lapidor::test::runTask(std::move(waiting)), 8);

        auto failing = connection->start(
            [](SQLite::Database &) -> int { throw std::runtime_error("disk I/O error"); });
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, lapidor::test::runTask(collect(failing, &resumed)));
        QCOMPARE(DatabaseThread::unfinishedJobs(), 0);
    }

    void moveTakesTheLiveLogAndTheOwnerAlong()
    {
        const Umask everyoneMayRead(0);
        QVERIFY(leaveCrashedDatabase(path(), oldPath(), 3));
        QVERIFY(writeAll(oldPath() + u".owner"_s, "tenant/user"));

        QCOMPARE(moveDatabaseFile(oldPath(), newPath()), DatabaseMoveOutcome::Moved);

        for (const char *suffix : { "", "-wal", "-shm", ".owner" })
            QVERIFY2(!QFileInfo::exists(oldPath() + QLatin1String(suffix)), suffix);
        QVERIFY(!QFileInfo::exists(databaseMoveTemporary(newPath())));
        QCOMPARE(modeOf(QFileInfo(newPath()).absolutePath()), 0700);
        QCOMPARE(modeOf(newPath()), 0600);
        QCOMPARE(modeOf(newPath() + u".owner"_s), 0600);
        QCOMPARE(readAll(newPath() + u".owner"_s), QByteArray("tenant/user"));
        auto db = openAppDatabaseFile(newPath());
        QCOMPARE(marks(*db), 3);
        // Nothing left to move on the next start.
        db.reset();
        QCOMPARE(moveDatabaseFile(oldPath(), newPath()), DatabaseMoveOutcome::NothingToMove);
    }

    // A crash between the copy and the rename: the old file is still the database, and the
    // next start moves it again over the half-written copy.
    void halfDoneMoveIsMadeAgain()
    {
        QVERIFY(leaveCrashedDatabase(path(), oldPath(), 2));
        QVERIFY(QDir().mkpath(QFileInfo(newPath()).absolutePath()));
        const QString temporary = databaseMoveTemporary(newPath());
        QVERIFY(writeAll(temporary, readAll(oldPath()).left(1024)));
        // Left by an earlier run; the old file has no owner, so neither has the moved one.
        QVERIFY(writeAll(newPath() + u".owner"_s, "someone/else"));

        const auto connection = createDatabaseConnection(newPath(), oldPath());
        QCOMPARE(openedFileAndMarks(connection), std::pair(newPath(), 2));
        QVERIFY(!QFileInfo::exists(temporary));
        QVERIFY(!QFileInfo::exists(newPath() + u".owner"_s));
        QVERIFY(!QFileInfo::exists(oldPath()));
    }

    void existingDatabaseIsNeverOverwritten()
    {
        QVERIFY(leaveCrashedDatabase(path(), oldPath(), 3));
        QVERIFY(QDir().mkpath(QFileInfo(newPath()).absolutePath()));
        addMark(*openAppDatabaseFile(newPath()), "newer");

        QCOMPARE(moveDatabaseFile(oldPath(), newPath()), DatabaseMoveOutcome::KeptBoth);

        QCOMPARE(marks(*openAppDatabaseFile(newPath())), 1);
        QCOMPARE(marks(*openAppDatabaseFile(oldPath())), 3);
    }

    // A move that cannot be made (here the new folder's name is taken by a file) never opens
    // an empty database beside the old one: the old file stays in use.
    void failedMoveKeepsTheOldFileInUse()
    {
        QVERIFY(leaveCrashedDatabase(path(), oldPath(), 2));
        QVERIFY(QDir().mkpath(m_dir->filePath(u"share"_s)));
        QVERIFY(writeAll(QFileInfo(newPath()).absolutePath(), "not a folder"));

        const auto connection = createDatabaseConnection(newPath(), oldPath());
        QCOMPARE(openedFileAndMarks(connection), std::pair(oldPath(), 2));
        QVERIFY(QFileInfo::exists(oldPath()));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestDatabaseConnection)
} // namespace tst_database_connection
#include "tst_database_connection.moc"
