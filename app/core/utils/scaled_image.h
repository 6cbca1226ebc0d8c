#pragma once

#include <QImage>
#include <QSize>

class QImageReader;

namespace lapidor {

// Reads the picture already scaled down (never up) to target with the given aspect rule:
// Qt::KeepAspectRatio fits it inside, Qt::KeepAspectRatioByExpanding covers it. The decoder
// scales where the format allows (a JPEG decodes at a fraction of its size), so a photo of many
// megapixels never needs its full size in memory and stays under the reader's allocation
// limit. The EXIF orientation is applied, and target is meant after it. An invalid or empty
// target keeps the picture's own size. A null image when it cannot be read (the reader's
// errorString says why). Safe on any thread.
QImage readScaledImage(QImageReader &reader, QSize target, Qt::AspectRatioMode mode);

} // namespace lapidor
