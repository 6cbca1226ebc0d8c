#include "core/platform/image_picker_provider.h"

#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_image_picker.h"

namespace lapidor {

std::shared_ptr<ImagePicker> makeDesktopImagePicker()
{
    return std::make_shared<DesktopImagePicker>(std::make_shared<DesktopFilePicker>());
}

} // namespace lapidor
