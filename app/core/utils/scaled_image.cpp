#include "core/utils/scaled_image.h"

#include <QImageReader>

namespace lapidor {

QImage readScaledImage(QImageReader &reader, QSize target, Qt::AspectRatioMode mode)
{
    reader.setAutoTransform(true); // camera pictures carry their orientation in EXIF
    // Both the size and the scaled size are of the picture turned upright.
    const QSize shown = reader.size();
    if (shown.isValid() && target.isValid() && !target.isEmpty()) {
        // A side never rounds down to nothing: a 200000×1 strip becomes 1920×1, not 1920×0.
        const QSize scaled = shown.scaled(target, mode).expandedTo(QSize(1, 1));
        if (scaled.width() < shown.width() || scaled.height() < shown.height())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

} // namespace lapidor
