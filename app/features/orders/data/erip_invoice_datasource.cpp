/*
 * Lists, creates, cancels and refreshes the ERIP invoices of orders through the backend and
 * fetches their QR codes. Each public call builds a path, starts one of the helper coroutines and
 * awaits it through guard. There a BackendApiException becomes an EripInvoiceException carrying a
 * message for the user and the HTTP status. Other exceptions pass guard unchanged, among them the
 * one thrown when an answer has no QR code.
 */
#include "features/orders/data/erip_invoice_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/utils/json.h"

namespace lapidor {

namespace {

QString eripOrderInvoicesPath(const QString &orderId)
{
    return QStringLiteral("/orders/") + encodePathSegment(orderId)
        + QStringLiteral("/erip-invoices");
}

QString eripInvoicePath(const QString &invoiceId, const QString &tail)
{
    // Id 42 with the tail "cancel" gives /erip-invoices/42/cancel. Only the id is encoded, so the
    // tail must be a plain path segment.
    return QStringLiteral("/erip-invoices/") + encodePathSegment(invoiceId) + u'/' + tail;
}

QCoro::Task<QList<EripInvoiceView>> fetchEripInvoices(
    std::shared_ptr<BackendApiClient> client, QString path)
{
    co_return co_await client->getListDecoded(path, {}, [=](const Json &list) {
        QList<EripInvoiceView> invoices;
        for (const Json &element : list) {
            // Elements that are not objects are skipped, so the result can be shorter than the
            // server's list.
            if (element.is_object())
                invoices.append(EripInvoiceView::fromJson(element));
        }
        return invoices;
    });
}

// Shared by create, cancel and refresh: the path alone says what to do, the body is an empty
// object, and the answer is read as the invoice.
QCoro::Task<EripInvoiceView> postEripInvoice(std::shared_ptr<BackendApiClient> client, QString path)
{
    const Json answer = co_await client->postJson(path, Json::object());
    co_return EripInvoiceView::fromJson(answer);
}

QCoro::Task<QString> fetchEripQr(std::shared_ptr<BackendApiClient> client, QString path)
{
    const Json answer = co_await client->getJson(path);
    if (std::optional<QString> qr = jsonNonEmptyText(answer, "qrBase64"))
        co_return *qr;
    // The status is none because the request itself succeeded; only the content is missing.
    throw EripInvoiceException(QStringLiteral("QR-код не получен от сервера"), std::nullopt);
}

} // namespace

// toStdString encodes as UTF-8, so what() must be read back as UTF-8 to keep the Russian text
// intact.
EripInvoiceException::EripInvoiceException(const QString &message, std::optional<int> statusCode)
    : std::runtime_error(message.toStdString())
    , m_statusCode(statusCode)
{ }

EripInvoiceException::~EripInvoiceException() = default;

QString eripErrorMessage(const BackendApiException &error)
{
    // The server's own message wins for 400, 409, 502 and unlisted codes; 403, 404 and 503 use the
    // fixed text whatever the server says. A 500 without a message gives "Ошибка сервера (500)".
    const std::optional<QString> server = backendServerMessage(error.body());
    switch (error.statusCode()) {
    case 400:
        return server.value_or(QStringLiteral("Некорректная сумма счёта"));
    case 403:
        return QStringLiteral("Нет прав для этого действия");
    case 404:
        return QStringLiteral("Счёт не найден");
    case 409:
        return server.value_or(QStringLiteral("Счёт уже оплачен или изменён — обновите данные"));
    case 502:
        return server.value_or(QStringLiteral("Express Pay не ответил, попробуйте позже"));
    case 503:
        return QStringLiteral("ЕРИП не подключён на сервере");
    default:
        return server.value_or(
            QStringLiteral("Ошибка сервера (") + QString::number(error.statusCode()) + u')');
    }
}

EripInvoiceBackendDatasource::EripInvoiceBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

template <typename T> QCoro::Task<T> EripInvoiceBackendDatasource::guard(QCoro::Task<T> call)
{
    try {
        // The await has to stand inside this try: handing the task on unawaited would let its
        // exception surface in the caller, past the catch.
        co_return co_await std::move(call);
    } catch (const BackendApiException &error) {
        throw EripInvoiceException(eripErrorMessage(error), error.statusCode());
    }
}

// The calls below hold the client themselves: the datasource may be dropped while one waits.
// Paths are built inside the tasks, so that a refused id fails the task, not the call.

QCoro::Task<QList<EripInvoiceView>> EripInvoiceBackendDatasource::listForOrder(QString orderId)
{
    const auto client = m_client;
    // The path is an argument, so it is built before guard is entered; an exception from the
    // encoding fails this task without being translated.
    co_return co_await guard(fetchEripInvoices(client, eripOrderInvoicesPath(orderId)));
}

QCoro::Task<EripInvoiceView> EripInvoiceBackendDatasource::create(QString orderId)
{
    // No amount is sent, only the order id in the path.
    const auto client = m_client;
    co_return co_await guard(postEripInvoice(client, eripOrderInvoicesPath(orderId)));
}

QCoro::Task<EripInvoiceView> EripInvoiceBackendDatasource::cancel(QString invoiceId)
{
    const auto client = m_client;
    co_return co_await guard(
        postEripInvoice(client, eripInvoicePath(invoiceId, QStringLiteral("cancel"))));
}

QCoro::Task<EripInvoiceView> EripInvoiceBackendDatasource::refresh(QString invoiceId)
{
    const auto client = m_client;
    co_return co_await guard(
        postEripInvoice(client, eripInvoicePath(invoiceId, QStringLiteral("refresh"))));
}

QCoro::Task<QString> EripInvoiceBackendDatasource::qrBase64(QString invoiceId)
{
    const auto client = m_client;
    // The text is returned as received, still in base64; decoding is left to the caller.
    co_return co_await guard(fetchEripQr(client, eripInvoicePath(invoiceId, QStringLiteral("qr"))));
}

} // namespace lapidor
