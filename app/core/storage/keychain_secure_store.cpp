#include "core/storage/keychain_secure_store.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

namespace lapidor {

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Every keychain job runs on one thread of its own, kept for the run. The first job's set-up
// (loading the platform's library, connecting to the session bus, opening a session with the
// Secret Service: tens of milliseconds) and each round trip then go on while the UI thread
// builds and paints, and queued jobs follow one another there without waiting for the UI
// thread's turns. QtKeychain runs its jobs one at a time through an object of the thread that
// ran its first job, so no job of this process ever runs on another thread. The thread ends
// with the application; a job asked for after that fails.
class KeychainThread
{
public:
    // The object whose thread runs the jobs, or null once the application has ended.
    static QObject *worker()
    {
        static KeychainThread *running = nullptr;
        if (!running && !s_stopped) {
            running = new KeychainThread;
            qAddPostRoutine([] {
                s_stopped = true;
                delete std::exchange(running, nullptr);
            });
        }
        return running ? running->m_worker : nullptr;
    }

private:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("keychain"));
        m_worker = new QObject;
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }

    ~KeychainThread()
    {
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
    }

    static inline bool s_stopped = false;
    QThread m_thread;
    QObject *m_worker = nullptr;
};

// Runs the job made by make() on the keychain's thread and waits for it there; the caller
// resumes on its own thread. The job deletes itself once finished.
QCoro::Task<JobOutcome> runJob(std::function<QKeychain::Job *()> make)
{
    struct Answer
    {
        JobOutcome outcome;
        bool given = false;
    };
    auto answer = std::make_shared<Answer>();
    auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> future = promise->future();
    promise->start();
    if (QObject *worker = KeychainThread::worker()) {
        QMetaObject::invokeMethod(
            worker,
            [make = std::move(make), answer, promise] {
                QKeychain::Job *job = make();
                job->setAutoDelete(true);
                job->setInsecureFallback(false);
                QObject::connect(
                    job, &QKeychain::Job::finished, job, [answer, promise](QKeychain::Job *done) {
                        answer->outcome.error = done->error();
                        answer->outcome.errorString = done->errorString();
                        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done);
                            read && answer->outcome.error == QKeychain::NoError)
                            answer->outcome.text = read->textData();
                        answer->given = true;
                        promise->finish();
                    });
                job->start();
            },
            Qt::QueuedConnection);
    } else {
        promise->finish();
    }
    co_await qCoro(future).waitForFinished();
    if (!answer->given)
        co_return JobOutcome { QKeychain::OtherError,
            QStringLiteral("the keychain's thread has ended"), {} };
    co_return std::move(answer->outcome);
}

// Every failure but a refused delete of one entry means the store itself cannot be used:
// without a Secret Service QtKeychain reports OtherError with the D-Bus error's text ("Cannot
// autolaunch D-Bus ...", "Object does not exist at path .../collection/login"), so the code
// alone does not tell it apart.
[[noreturn]] void fail(const char *what, const QString &key, const JobOutcome &outcome)
{
    const QString message = QStringLiteral("Secure storage could not %1 %2: %3")
                                .arg(QLatin1String(what), key, outcome.errorString);
    if (outcome.error == QKeychain::CouldNotDeleteEntry)
        throw SecureStorageError(message);
    throw SecureStoreUnavailable(message);
}

// Single entries of the platform store, each small.
class KeychainEntries final : public SecureStore
{
public:
    explicit KeychainEntries(QString service)
        : m_service(std::move(service))
    { }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const JobOutcome outcome = co_await runJob([service = m_service, key] {
            auto *job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        });
        if (outcome.error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (outcome.error != QKeychain::NoError)
            fail("read", key, outcome);
        co_return outcome.text;
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        const JobOutcome outcome = co_await runJob([service = m_service, key, value] {
            auto *job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setTextData(value);
            return job;
        });
        if (outcome.error != QKeychain::NoError)
            fail("write", key, outcome);
    }

    QCoro::Task<void> remove(QString key) override
    {
        const JobOutcome outcome = co_await runJob([service = m_service, key] {
            auto *job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        });
        if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
            fail("remove", key, outcome);
    }

private:
    QString m_service;
};

#if defined(Q_OS_LINUX)
// The Secret Service's C library, opened at run time as QtKeychain opens it. Its process-wide
// bus connection and service object are what QtKeychain's jobs then use.
namespace secret {

struct SchemaAttribute
{
    const char *name;
    int type; // 0: a string
};

struct Schema
{
    const char *name;
    int flags;
    SchemaAttribute attributes[32];
    int reserved;
    void *reserved1, *reserved2, *reserved3, *reserved4, *reserved5, *reserved6, *reserved7;
};

using LookupSync = char *(*)(const Schema *, void *cancellable, void **error, ...);
using Free = void (*)(void *);

} // namespace secret

// A lookup that matches nothing: it connects, opens the session and loads the collections,
// as the first real read would.
void lookUpNothing()
{
    void *library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    const auto lookup
        = reinterpret_cast<secret::LookupSync>(::dlsym(library, "secret_password_lookup_sync"));
    const auto freeText = reinterpret_cast<secret::Free>(::dlsym(library, "g_free"));
    const auto freeError = reinterpret_cast<secret::Free>(::dlsym(library, "g_error_free"));
    if (!lookup || !freeText || !freeError)
        return;
    static const secret::Schema schema = { "lapidor.warm-up", 0, { { "warm-up", 0 } }, 0, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    void *error = nullptr;
    if (char *found = lookup(&schema, nullptr, &error, "warm-up", "none", nullptr))
        freeText(found);
    if (error)
        freeError(error);
}
#endif

} // namespace

void KeychainSecureStore::warmUpPlatformStore()
{
#if defined(Q_OS_LINUX)
    // Left to run on its own: without a Secret Service it may wait for the bus's time-out, and
    // the start must not. It touches nothing of this program's that the exit tears down.
    std::thread(lookUpNothing).detach();
#endif
}

KeychainSecureStore::KeychainSecureStore(const QString &service)
    : ChunkedSecureStore(std::make_shared<KeychainEntries>(service))
{ }

KeychainSecureStore::~KeychainSecureStore() = default;

} // namespace lapidor
