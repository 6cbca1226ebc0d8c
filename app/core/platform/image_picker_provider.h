#pragma once

#include "core/platform/image_picker.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

std::shared_ptr<ImagePicker> makeDesktopImagePicker();

// Photos from the camera or the user's pictures; tests override it with a fake.
extern const Provider<std::shared_ptr<ImagePicker>> imagePickerProvider;

} // namespace lapidor
