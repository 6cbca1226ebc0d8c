#include "core/utils/scaled_image.h"

#include <QImageReader>

namespace lapidor {

QImage readScaledImage(QImageReader &reader, QSize target, Qt::AspectRatioMode mode)
{
    reader.setAutoTransform(true); // camera pictures carry their orientation in EXIF
    // Both the size and the scaled size are of the picture turned upright.
    const QSize shown = reader.size();
    if (shown.isValid() && target.isValid() && !target.isEmpty()) {
        const QSize scaled = shown.scaled(target, mode);
        if (scaled.width() < shown.width() && !scaled.isEmpty())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

} // namespace lapidor
