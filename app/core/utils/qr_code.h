#pragma once

#include <QImage>
#include <QString>

namespace lapidor {

// The QR code of a text (UTF-8, byte mode, error correction level L, the smallest version
// that holds it): black square modules on white with a quiet zone of quietZone modules
// around them, as a size × size image. Modules get a whole number of pixels each, so they
// stay sharp; the pixels left over widen the white margin. Null when the text is too long
// for any version or size is not positive.
QImage makeQrCodeImage(const QString &text, int size, int quietZone = 4);

} // namespace lapidor
