#pragma once

#include "core/platform/audio_recorder.h"
#include "core/platform/temporary_folder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lapidor::test {

// Recorders that write a small file instead of sound. What the test arranges holds for every
// recorder made from then on; every call is recorded in order ("create", "permission",
// "start <path>", "stop", "cancel", "dispose").
class FakeAudioRecorders : public AudioRecorderFactory
{
public:
    struct Script
    {
        bool createFails = false;
        bool permissionFails = false;
        bool permitted = true;
        bool startFails = false;
        bool stopFails = false;
        // stop() answers none, as a recorder that never got going does.
        bool stopGivesNothing = false;
    };

    struct Log
    {
        Script script;
        QStringList calls;
        QList<AudioRecordConfig> configs;
        int alive = 0;
    };

    std::unique_ptr<AudioRecorder> create() override;

    Script &script() { return m_log->script; }
    QStringList calls() const { return m_log->calls; }
    QList<AudioRecordConfig> configs() const { return m_log->configs; }
    // Recorders made and not yet disposed of.
    int alive() const { return m_log->alive; }

private:
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
};

// A temporary folder the test owns and can look into.
class FakeTemporaryFolder : public TemporaryFolder
{
public:
    explicit FakeTemporaryFolder(QString path)
        : m_path(std::move(path))
    { }
    QString path() override { return m_path; }
    // The names of the files in it, sorted.
    QStringList files() const;

private:
    QString m_path;
};

} // namespace lapidor::test
