#include "core/platform/audio_recorder_provider.h"

#include "core/platform/desktop_audio_recorder.h"
#include "core/platform/temporary_folder.h"

namespace lapidor {

const Provider<std::shared_ptr<AudioRecorderFactory>> audioRecorderFactoryProvider {
    [](Ref &ref) -> std::shared_ptr<AudioRecorderFactory> {
        return std::make_shared<DesktopAudioRecorderFactory>(ref.watch(clockProvider));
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
