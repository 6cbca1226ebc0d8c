#include "desktop_barcode_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcBarcodeCamera, "platform.barcode", QtWarningMsg)

// The multimedia layer has one error code for everything; a refused device shows in its text
// (the V4L2 and GStreamer back ends pass the system's "Permission denied" through).
bool cameraErrorMeansDenied(const QString &message)
{
    return message.contains(QLatin1String("permission"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("denied"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("not authorized"), Qt::CaseInsensitive);
}

// A device given as a file (/dev/video0) that this user may not open.
bool cameraDeviceRefused(const QCameraDevice &device)
{
    const QString id = QString::fromUtf8(device.id());
    if (!id.startsWith(QLatin1Char('/')))
        return false;
    const QFileInfo file(id);
    return file.exists() && !(file.isReadable() && file.isWritable());
}

} // namespace

DesktopBarcodeSource::DesktopBarcodeSource(QObject *parent)
    : BarcodeSource(parent)
{
}

DesktopBarcodeSource::~DesktopBarcodeSource()
{
    closeCamera();
}

bool DesktopBarcodeSource::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QWidget *DesktopBarcodeSource::createView(QWidget *parent)
{
    auto *view = new CameraFrameView(parent);
    m_view = view;
    return view;
}

void DesktopBarcodeSource::start()
{
    if (m_active)
        return;
    ++m_generation;
    m_error.reset();
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        fail(BarcodeSourceError::NotSupported);
        return;
    }
    if (cameraDeviceRefused(device)) {
        fail(BarcodeSourceError::PermissionDenied);
        return;
    }
    if (!m_session) {
        m_session = std::make_unique<QMediaCaptureSession>();
        m_sink = new QVideoSink(this);
        m_session->setVideoSink(m_sink);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &DesktopBarcodeSource::takeFrame);
    }
    m_camera = new QCamera(device, this);
    connect(m_camera, &QCamera::errorOccurred, this,
        [this](QCamera::Error error, const QString &message) {
            if (error == QCamera::NoError)
                return;
            qCWarning(lcBarcodeCamera) << "camera failed:" << message;
            fail(cameraErrorMeansDenied(message) ? BarcodeSourceError::PermissionDenied
                                                 : BarcodeSourceError::FailedToStart);
        });
    m_session->setCamera(m_camera);
    m_active = true;
    m_camera->start();
}

void DesktopBarcodeSource::stop()
{
    ++m_generation;
    m_active = false;
    closeCamera();
}

void DesktopBarcodeSource::closeCamera()
{
    if (!m_camera)
        return;
    QCamera *camera = m_camera;
    m_camera = nullptr;
    camera->disconnect(this);
    camera->stop();
    if (m_session)
        m_session->setCamera(nullptr);
    camera->deleteLater();
}

void DesktopBarcodeSource::fail(BarcodeSourceError error)
{
    if (m_error)
        return; // one report per start
    m_error = error;
    m_active = false;
    closeCamera();
    Q_EMIT failed(error);
}

void DesktopBarcodeSource::takeFrame(const QVideoFrame &frame)
{
    if (!m_active || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    if (m_view)
        m_view->setFrame(image);
    if (m_reading)
        return;
    m_reading = true;
    const quint64 generation = m_generation;
    QPointer<DesktopBarcodeSource> self(this);
    // Reading a frame takes longer than showing it: off the UI thread, the answer back on it.
    QThreadPool::globalInstance()->start([self, image, generation] {
        const QStringList texts = readQrCodeTexts(image);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, texts, generation] {
            if (!self)
                return;
            self->m_reading = false;
            if (self->m_active && self->m_generation == generation && !texts.isEmpty())
                Q_EMIT self->detected(texts);
        }, Qt::QueuedConnection);
    });
}

} // namespace lapidor

// Its moc output in this object, not in one shared by all: each module links only its own.
#include "moc_desktop_barcode_source.cpp"
