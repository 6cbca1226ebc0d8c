#include "core/utils/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace lapidor {

QImage makeQrCodeImage(const QString &text, int size, int quietZone)
{
    if (size <= 0)
        return {};
    const QByteArray bytes = text.toUtf8();
    // Byte mode for the whole text: a link keeps its letters' case and any script fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
            0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return {};

    const int modules = code->width;
    const int span = modules + 2 * qMax(0, quietZone);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Below one pixel a module no longer has a whole size: scale then, sharpness is gone anyway.
    const bool whole = size >= span;
    const qreal module = whole ? qreal(size / span) : qreal(size) / span;
    qreal origin = (size - module * modules) / 2.0;
    if (whole)
        origin = std::floor(origin);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each byte: a dark module.
            if (code->data[y * modules + x] & 1)
                painter.drawRect(QRectF(origin + x * module, origin + y * module, module, module));
        }
    }
    return image;
}

} // namespace lapidor
