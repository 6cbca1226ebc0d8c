/*
 * Plays a camera whose start() and stop() switch m_active; pictures and texts a test hands in are
 * emitted through detected() only while it is on.
 */
#include "support/fake_barcode_source.h"

namespace lapidor::test {

void FakeBarcodeSource::start()
{
    ++starts;
    m_error.reset();
    m_active = true;
    if (failOnStart)
        fail(*failOnStart);
}

void FakeBarcodeSource::stop()
{
    ++stops;
    m_active = false;
}

QWidget *FakeBarcodeSource::createView(QWidget *parent)
{
    auto *view = new CameraFrameView(parent);
    m_view = view;
    return view;
}

QStringList FakeBarcodeSource::showPicture(const QImage &picture)
{
    // The view shows the picture even when the camera is off.
    if (m_view)
        m_view->setFrame(picture);
    if (!m_active)
        return {};
    const QStringList texts = readQrCodeTexts(picture);
    if (!texts.isEmpty())
        Q_EMIT detected(texts);
    return texts;
}

QStringList FakeBarcodeSource::showPictureFile(const QString &path)
{
    return showPicture(QImage(path));
}

void FakeBarcodeSource::detect(const QStringList &texts)
{
    if (m_active)
        Q_EMIT detected(texts);
}

void FakeBarcodeSource::fail(BarcodeSourceError error)
{
    // The state changes before the signal, so a connected slot already sees the error and an
    // inactive camera.
    m_error = error;
    m_active = false;
    Q_EMIT failed(error);
}

} // namespace lapidor::test
