#include "qr_reading.h"

#include <QPainter>

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8
#endif
#include <ZXing/ReadBarcode.h>

namespace lapidor {

QStringList readQrCodeTexts(const QImage &frame)
{
    if (frame.isNull())
        return {};
    // One layout zxing reads directly, whatever the camera gave.
    const QImage gray = frame.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
        ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

CameraFrameView::CameraFrameView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraFrameView::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void CameraFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull() || width() <= 0 || height() <= 0)
        return;
    // Cover: the scale that fills both sides, the overflow cut evenly at both ends.
    const QSizeF frameSize = m_frame.deviceIndependentSize();
    const qreal scale = qMax(width() / frameSize.width(), height() / frameSize.height());
    QRectF target(QPointF(0, 0), frameSize * scale);
    target.moveCenter(QRectF(rect()).center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

} // namespace lapidor

// Its moc output in this object, not in one shared by all: each module links only its own.
#include "moc_qr_reading.cpp"
