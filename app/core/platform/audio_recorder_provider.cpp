/*
 * Supplies the audio recorder factory and the temporary folder through providers. The factory
 * handed out is a thin wrapper: building it loads nothing, and its first create() resolves the
 * media module's entry point, keeps the factory made there and forwards to it. The clock watched
 * by the provider is held until then and passed on to that factory.
 */
#include "core/platform/audio_recorder_provider.h"

#include "core/platform/audio_recorder.h"
#include "core/platform/data_module.h"
#include "core/platform/device_modules.h"
#include "core/platform/platform_error.h"
#include "core/platform/temporary_folder.h"

namespace lapidor {

namespace {

// The recorder's code, with Qt Multimedia, is loaded with the first recording.
class MediaModuleAudioRecorderFactory final : public AudioRecorderFactory
{
public:
    explicit MediaModuleAudioRecorderFactory(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    { }

    std::unique_ptr<AudioRecorder> create() override
    {
        // A failed load leaves m_factory empty, so the exception is not final: the next create()
        // tries to resolve the entry again.
        if (!m_factory) {
            const auto make = reinterpret_cast<CreateAudioRecorderFactoryFunction>(
                resolveDataModuleEntry(mediaModuleFile, audioRecorderFactoryEntry));
            if (!make)
                throw PlatformError(QStringLiteral("The media module could not be loaded"));
            m_factory.reset(make(m_clock));
        }
        return m_factory->create();
    }

private:
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<AudioRecorderFactory> m_factory;
};

} // namespace

const Provider<std::shared_ptr<AudioRecorderFactory>> audioRecorderFactoryProvider {
    [](Ref &ref) -> std::shared_ptr<AudioRecorderFactory> {
        return std::make_shared<MediaModuleAudioRecorderFactory>(ref.watch(clockProvider));
    },
    "audioRecorderFactoryProvider"
};

const Provider<std::shared_ptr<TemporaryFolder>> temporaryFolderProvider {
    [](Ref &) -> std::shared_ptr<TemporaryFolder> {
        return std::make_shared<DesktopTemporaryFolder>();
    },
    "temporaryFolderProvider"
};

} // namespace lapidor
