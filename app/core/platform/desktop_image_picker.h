#pragma once

#include "core/platform/file_picker.h"
#include "core/platform/image_picker.h"

#include <memory>

namespace lapidor {

// The desktop has no camera to ask: every source opens the file dialog on image files.
class DesktopImagePicker : public ImagePicker
{
public:
    explicit DesktopImagePicker(std::shared_ptr<FilePicker> filePicker);

    QCoro::Task<std::optional<PickedFile>> pickImage(
        ImageSource source, QSize maxSize, int quality) override;

private:
    std::shared_ptr<FilePicker> m_filePicker;
};

} // namespace lapidor
