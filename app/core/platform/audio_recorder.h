#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// How a recording is encoded: AAC-LC in an MPEG-4 audio file (.m4a), at these rates. The
// processing flags ask the system to leave the microphone's signal as it is taken.
struct AudioRecordConfig
{
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;

    bool operator==(const AudioRecordConfig &) const = default;
};

// One recording from the microphone into a file. Calls follow one another (none overlaps
// another), and the recorder is not destroyed while one runs. Destroying it disposes of it:
// a recording still running is cancelled.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;

    // Whether the microphone may be used. Qt 6.4 has no permission API: the desktop answers
    // yes, and a sound server that refuses the microphone makes start or stop fail.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into the file at path (made or replaced). PlatformError when it cannot.
    virtual QCoro::Task<void> start(AudioRecordConfig config, QString path) = 0;
    // Ends the recording and completes its file: its path, or none when nothing was being
    // recorded. PlatformError when the recording broke down (its file is then removed).
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and removes its file.
    virtual QCoro::Task<void> cancel() = 0;
};

// Makes a recorder for each recording. PlatformError when the device offers none.
class AudioRecorderFactory
{
public:
    virtual ~AudioRecorderFactory() = default;
    virtual std::unique_ptr<AudioRecorder> create() = 0;
};

} // namespace lapidor
