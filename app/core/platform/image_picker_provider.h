#pragma once

#include "core/platform/image_picker.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

std::shared_ptr<ImagePicker> makeDesktopImagePicker();

// Photos from the camera or the user's pictures; tests override it with a fake.
inline const Provider<std::shared_ptr<ImagePicker>> imagePickerProvider {
    [](Ref &) { return makeDesktopImagePicker(); }, "imagePickerProvider"
};

} // namespace lapidor
