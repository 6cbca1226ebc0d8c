#pragma once

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace lapidor {

// Why the camera cannot scan. Permission is ours to report: the desktop's multimedia layer
// has no permission API of its own.
enum class BarcodeSourceError {
    PermissionDenied, // the system refused access to the camera
    NotSupported, // no camera on this device
    FailedToStart, // a camera is there but did not start or broke down
};

// A camera that reads QR codes. The owner starts it when its page opens and stops it when
// the page goes; between the two, every batch of codes found in one frame arrives through
// detected() and a camera that cannot be used reports failed() once (error() keeps it).
class BarcodeSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The failure since the last start, if any.
    virtual std::optional<BarcodeSourceError> error() const = 0;
    // A widget that shows what the camera sees, scaled to cover it; the parent owns it.
    virtual QWidget *createView(QWidget *parent) = 0;

Q_SIGNALS:
    // The texts of the codes found in one frame, in reading order; a code whose content is not
    // text comes as an empty text.
    void detected(const QStringList &texts);
    void failed(lapidor::BarcodeSourceError error);
};

} // namespace lapidor

Q_DECLARE_METATYPE(lapidor::BarcodeSourceError)
