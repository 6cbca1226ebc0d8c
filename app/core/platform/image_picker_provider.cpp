/*
 * Builds the desktop image picker around a file picker of its own. The provider's lambda ignores
 * its Ref, so the picker depends on no other provider.
 */
#include "core/platform/image_picker_provider.h"

#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_image_picker.h"

namespace lapidor {

std::shared_ptr<ImagePicker> makeDesktopImagePicker()
{
    return std::make_shared<DesktopImagePicker>(std::make_shared<DesktopFilePicker>());
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<ImagePicker>> imagePickerProvider {
    [](Ref &) { return makeDesktopImagePicker(); }, "imagePickerProvider"
};

} // namespace lapidor
