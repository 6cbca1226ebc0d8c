#pragma once

#include "core/state/providers.h"

#include <memory>

namespace lapidor {

class AudioRecorderFactory;
class TemporaryFolder;

// Recorders of the desktop's default microphone; tests override it with a fake.
extern const Provider<std::shared_ptr<AudioRecorderFactory>> audioRecorderFactoryProvider;
// The program's own temporary folder; tests override it with one of theirs.
extern const Provider<std::shared_ptr<TemporaryFolder>> temporaryFolderProvider;

} // namespace lapidor
