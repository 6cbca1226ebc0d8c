#pragma once

#include "core/platform/barcode_source.h"
#include "qr_reading.h"

#include <QPointer>

#include <optional>

namespace lapidor::test {

// A camera the test holds up pictures to. A picture is shown in the view and read by the same
// QR reader as the real camera's frames; texts can also be handed over as they are.
class FakeBarcodeSource : public BarcodeSource
{
    Q_OBJECT

public:
    using BarcodeSource::BarcodeSource;

    // start() fails with this, if set.
    std::optional<BarcodeSourceError> failOnStart;
    int starts = 0;
    int stops = 0;

    void start() override;
    void stop() override;
    bool isActive() const override { return m_active; }
    std::optional<BarcodeSourceError> error() const override { return m_error; }
    QWidget *createView(QWidget *parent) override;

    // Shows the picture and reports the codes read in it (nothing when none is found or the
    // camera is off). Returns the texts read.
    QStringList showPicture(const QImage &picture);
    // Shows the PNG file (from the qrencode tool, say) as showPicture does.
    QStringList showPictureFile(const QString &path);
    // Reports these texts as one frame's batch, while the camera is on.
    void detect(const QStringList &texts);
    // The camera breaks down now.
    void fail(BarcodeSourceError error);

    CameraFrameView *view() const { return m_view; }

private:
    QPointer<CameraFrameView> m_view;
    std::optional<BarcodeSourceError> m_error;
    bool m_active = false;
};

} // namespace lapidor::test
