#pragma once

#include "core/widgets/in_window_dialog.h"

#include <QString>

namespace lapidor {

// What an order's QR code holds: this prefix and the order's id, nothing else.
inline constexpr char16_t orderLinkPrefix[] = u"lapidor://order/";
QString orderQrLink(const QString &orderId);

// The order's QR code to scan from another device, in a white box with its caption, and
// "Закрыть". Russian texts. Object names: "order-qr-code" (the code), "order-qr-caption".
class OrderQrDialog : public InWindowDialog
{
    Q_OBJECT

public:
    OrderQrDialog(QWidget *anchor, QString orderId, const QString &orderNumber);

    QString link() const { return m_link; }

private:
    QString m_link;
};

// Opens the dialog over the host's window; it deletes itself when closed.
OrderQrDialog *openOrderQrDialog(QWidget *host, const QString &orderId, const QString &orderNumber);

} // namespace lapidor
