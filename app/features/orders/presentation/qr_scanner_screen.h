#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class AppRouter;
class BarcodeSource;
class OrdersRepository;
class ProviderContainer;
class S;
enum class BarcodeSourceError;

// The QR scanner ("/scan"): the camera's picture with a viewfinder and a hint; a scanned order
// link (or a web address with ".../orders/<id>") is looked up and its order opened in place of
// the scanner. Anything else gives a short notice and scanning goes on. Texts in the current
// language.
//
// Object names: "qr-scanner-camera" (the camera's view), "qr-scanner-viewfinder" (frame and
// hint), "qr-scanner-opening" (the dimming layer with its spinner), "qr-scanner-error" with
// "qr-scanner-error-icon", "qr-scanner-error-message" and "qr-scanner-error-back".
class QrScannerScreen : public QWidget
{
    Q_OBJECT

public:
    QrScannerScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~QrScannerScreen() override;

    // A detection is being handled; further ones are ignored meanwhile.
    bool isHandling() const { return m_handling; }
    // The order is being looked up (the picture is dimmed under a spinner).
    bool isOpening() const { return m_opening; }
    QString hintText() const;

private:
    void onDetect(const QStringList &texts);
    void showCameraError(BarcodeSourceError error);
    QString message(BarcodeSourceError error) const;
    void notify(const QString &text);
    void setOpening(bool opening);
    static QCoro::Task<void> openOrder(QPointer<QrScannerScreen> screen,
        std::shared_ptr<OrdersRepository> repository, QString orderId);

    ProviderContainer &m_container;
    QPointer<AppRouter> m_router;
    const S *m_texts;
    std::shared_ptr<BarcodeSource> m_source;
    QWidget *m_camera;
    QWidget *m_viewfinder;
    QWidget *m_dimmer;
    QWidget *m_error = nullptr;
    bool m_handling = false;
    bool m_opening = false;
};

} // namespace lapidor
