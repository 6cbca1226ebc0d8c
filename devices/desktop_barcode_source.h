#pragma once

#include "core/platform/barcode_source.h"
#include "qr_reading.h"

#include <QPointer>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace lapidor {

// The system's default camera through QtMultimedia. Frames go to the view and, one at a time
// on a worker thread, to the QR reader; frames that come while one is being read are only
// shown.
class DesktopBarcodeSource : public BarcodeSource
{
    Q_OBJECT

public:
    explicit DesktopBarcodeSource(QObject *parent = nullptr);
    ~DesktopBarcodeSource() override;

    void start() override;
    void stop() override;
    bool isActive() const override { return m_active; }
    std::optional<BarcodeSourceError> error() const override { return m_error; }
    QWidget *createView(QWidget *parent) override;

    // Whether the system lists any camera.
    static bool hasCamera();

private:
    void fail(BarcodeSourceError error);
    void takeFrame(const QVideoFrame &frame);
    void closeCamera();

    std::unique_ptr<QMediaCaptureSession> m_session;
    QVideoSink *m_sink = nullptr;
    QCamera *m_camera = nullptr;
    QPointer<CameraFrameView> m_view;
    std::optional<BarcodeSourceError> m_error;
    bool m_active = false;
    bool m_reading = false;
    // Bumped by every start and stop: a reading that ends after them is dropped.
    quint64 m_generation = 0;
};

} // namespace lapidor
