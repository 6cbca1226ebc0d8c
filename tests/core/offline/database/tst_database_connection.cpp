#include "core/offline/database/database_connection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <future>
#include <thread>

#include <sys/stat.h>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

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

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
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
};

QTEST_GUILESS_MAIN(TestDatabaseConnection)
#include "tst_database_connection.moc"
