#pragma once

#include "features/orders/domain/erip_invoice_view.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace lapidor {

class BackendApiClient;
class BackendApiException;

// A failed ERIP call: the user's text (Russian) and the HTTP status, none when the failure
// did not come from one.
class EripInvoiceException : public std::runtime_error
{
public:
    EripInvoiceException(const QString &message, std::optional<int> statusCode);
    ~EripInvoiceException() override;

    QString message() const { return QString::fromUtf8(what()); }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

// The user's text for a failed ERIP call: the server's own message where the status allows
// one, else a fixed text by status.
QString eripErrorMessage(const BackendApiException &error);

// The server's ERIP invoices of orders. HTTP failures become EripInvoiceException; a malformed
// invoice is a FormatException; connection failures pass unchanged. Ids are percent-encoded.
class EripInvoiceBackendDatasource
{
public:
    explicit EripInvoiceBackendDatasource(std::shared_ptr<BackendApiClient> client);

    // In the server's order (newest first); elements that are no object are dropped, and one
    // unreadable invoice fails the whole list.
    QCoro::Task<QList<EripInvoiceView>> listForOrder(QString orderId);
    QCoro::Task<EripInvoiceView> create(QString orderId);
    QCoro::Task<EripInvoiceView> cancel(QString invoiceId);
    // The invoice with the status the payment provider reports now.
    QCoro::Task<EripInvoiceView> refresh(QString invoiceId);
    // Base64 of the QR code's PNG; EripInvoiceException "QR-код не получен от сервера" when the
    // answer has none.
    QCoro::Task<QString> qrBase64(QString invoiceId);

private:
    template <typename T> static QCoro::Task<T> guard(QCoro::Task<T> call);

    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
