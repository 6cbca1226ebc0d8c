#pragma once

#include "core/platform/picked_file.h"

#include <QSize>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

enum class ImageSource { Camera, Gallery };

// Takes a photo or lets the user choose a picture. The picture comes back as a JPEG in
// memory, scaled down to fit maxSize with its aspect kept (never enlarged), encoded at the
// given quality (0-100). None when the user cancels; PlatformError when the chosen picture
// cannot be read.
class ImagePicker
{
public:
    virtual ~ImagePicker() = default;

    virtual QCoro::Task<std::optional<PickedFile>> pickImage(
        ImageSource source, QSize maxSize, int quality)
        = 0;
};

} // namespace lapidor
