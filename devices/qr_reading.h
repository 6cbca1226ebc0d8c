#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace lapidor {

// The texts of the QR codes in an image (a camera frame, a picture), in reading order.
QStringList readQrCodeTexts(const QImage &frame);

// Paints the latest camera frame scaled to cover the whole widget, cropped at the longer
// sides, on black while no frame has come.
class CameraFrameView : public QWidget
{
    Q_OBJECT

public:
    explicit CameraFrameView(QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    const QImage &frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
};

} // namespace lapidor
