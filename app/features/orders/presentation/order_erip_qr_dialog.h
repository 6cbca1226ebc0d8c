#pragma once

#include "core/widgets/in_window_dialog.h"

#include <QByteArray>
#include <QString>

#include <exception>

class QLabel;
class QStackedWidget;

namespace lapidor {

class ProviderContainer;
class S;
class ThemedLabel;
struct EripInvoiceView;

// The QR code of an ERIP invoice for the customer to scan: progress while it comes, then the
// image with the payment number under it, or why it did not come; "Закрыть".
// Object names: "erip-qr-dialog", "erip-qr-progress", "erip-qr-image", "erip-qr-account-no",
// "erip-qr-failed", "erip-qr-close".
class OrderEripQrDialog : public InWindowDialog
{
    Q_OBJECT

public:
    OrderEripQrDialog(QWidget *anchor, const S &s);

    // image: bytes of a picture that decodes (see decodeEripQrImage).
    void showImage(const QByteArray &image, const QString &accountNo);
    void showFailure(const QString &errorText);

private:
    const S &m_s;
    QStackedWidget *m_pages;
    QLabel *m_image;
    ThemedLabel *m_accountNo;
    ThemedLabel *m_failure;
};

// What a person reads about a failed ERIP call: the ERIP layer's own Russian text, anything
// else through the one error-text function.
QString eripFailureText(const std::exception_ptr &error);

// Asks the server for the invoice's QR code and opens the dialog, which shows it when it
// comes. Nothing happens while nobody is signed in.
void openOrderEripQrDialog(
    QWidget *anchor, ProviderContainer &container, const S &s, const EripInvoiceView &invoice);

} // namespace lapidor
