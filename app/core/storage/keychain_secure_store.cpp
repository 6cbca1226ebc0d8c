#include "core/storage/keychain_secure_store.h"

#include "core/async/shared_future.h"

#include <qt6keychain/keychain.h>

namespace lapidor {

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts the job and waits for it. The job deletes itself once finished, also when nobody
// waits for it any more.
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    Completer<JobOutcome> completer;
    QObject::connect(
        job, &QKeychain::Job::finished, job, [completer](QKeychain::Job *done) mutable {
            JobOutcome outcome;
            outcome.error = done->error();
            outcome.errorString = done->errorString();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done);
                read && outcome.error == QKeychain::NoError)
                outcome.text = read->textData();
            completer.complete(std::move(outcome));
        });
    job->start();
    co_return co_await completer.future();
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
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        const JobOutcome outcome = co_await runJob(job);
        if (outcome.error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (outcome.error != QKeychain::NoError)
            fail("read", key, outcome);
        co_return outcome.text;
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        const JobOutcome outcome = co_await runJob(job);
        if (outcome.error != QKeychain::NoError)
            fail("write", key, outcome);
    }

    QCoro::Task<void> remove(QString key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        const JobOutcome outcome = co_await runJob(job);
        if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
            fail("remove", key, outcome);
    }

private:
    QString m_service;
};

} // namespace

KeychainSecureStore::KeychainSecureStore(const QString &service)
    : ChunkedSecureStore(std::make_shared<KeychainEntries>(service))
{ }

KeychainSecureStore::~KeychainSecureStore() = default;

} // namespace lapidor
