/*
 * Stands in for the audio recorder and the temporary folder in tests. The factory and the
 * recorders it makes share one log, which holds both the script the test sets and the calls made.
 * Each operation records its call before it looks at the script, so a scripted failure still
 * appears in the list.
 */
#include "support/fake_audio_recorder.h"

#include "core/platform/platform_error.h"

#include <QDir>
#include <QFile>

namespace lapidor::test {

namespace {

class FakeAudioRecorder : public AudioRecorder
{
public:
    explicit FakeAudioRecorder(std::shared_ptr<FakeAudioRecorders::Log> log)
        : m_log(std::move(log))
    {
        ++m_log->alive;
    }
    // Removes the file only while recording is under way; after a stop that returned the path, the
    // file stays for the caller.
    ~FakeAudioRecorder() override
    {
        --m_log->alive;
        m_log->calls.append(QStringLiteral("dispose"));
        if (m_recording)
            QFile::remove(m_path);
    }

    QCoro::Task<bool> hasPermission() override
    {
        m_log->calls.append(QStringLiteral("permission"));
        // Thrown inside a coroutine, so the error reaches the caller when the task is awaited.
        if (m_log->script.permissionFails)
            throw PlatformError(QStringLiteral("permission check failed"));
        co_return m_log->script.permitted;
    }

    QCoro::Task<void> start(AudioRecordConfig config, QString path) override
    {
        m_log->calls.append(QStringLiteral("start ") + path);
        m_log->configs.append(config);
        if (m_log->script.startFails)
            throw PlatformError(QStringLiteral("start failed"));
        // Creates a real file, so tests can check which recordings are left in the folder.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw PlatformError(QStringLiteral("cannot write ") + path);
        file.write("fake m4a");
        m_path = path;
        m_recording = true;
        co_return;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        m_log->calls.append(QStringLiteral("stop"));
        // Remembered before the flag is cleared: a stop without a running recording answers none,
        // and so does a second stop.
        const bool was = m_recording;
        m_recording = false;
        if (m_log->script.stopFails) {
            // A failed stop leaves no file behind; the flag is already cleared, so the destructor
            // would not remove it.
            QFile::remove(m_path);
            throw PlatformError(QStringLiteral("stop failed"));
        }
        if (!was || m_log->script.stopGivesNothing)
            co_return std::nullopt;
        co_return std::optional<QString>(m_path);
    }

    QCoro::Task<void> cancel() override
    {
        m_log->calls.append(QStringLiteral("cancel"));
        if (m_recording)
            QFile::remove(m_path);
        m_recording = false;
        co_return;
    }

private:
    // Shared with the factory, so a recorder that outlives it can still record its disposal.
    std::shared_ptr<FakeAudioRecorders::Log> m_log;
    QString m_path;
    bool m_recording = false;
};

} // namespace

std::unique_ptr<AudioRecorder> FakeAudioRecorders::create()
{
    m_log->calls.append(QStringLiteral("create"));
    if (m_log->script.createFails)
        throw PlatformError(QStringLiteral("no recorder"));
    return std::make_unique<FakeAudioRecorder>(m_log);
}

QStringList FakeTemporaryFolder::files() const
{
    return QDir(m_path).entryList(QDir::Files, QDir::Name);
}

} // namespace lapidor::test
