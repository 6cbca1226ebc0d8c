#include "core/utils/scaled_image.h"

#include <QImageReader>

namespace lapidor {

QImage readScaledImage(QImageReader &reader, QSize target, Qt::AspectRatioMode mode)
{
    reader.setAutoTransform(true); // camera pictures carry their orientation in EXIF
    const QSize stored = reader.size();
    if (stored.isValid() && target.isValid() && !target.isEmpty()) {
        // The decoder scales the stored picture, before it is turned upright.
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            target.transpose();
        const QSize scaled = stored.scaled(target, mode);
        if (scaled.width() < stored.width() && !scaled.isEmpty())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

} // namespace lapidor
