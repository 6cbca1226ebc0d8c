#pragma once

// What an order document prints, gathered from the order, its payments, the organisation,
// the customer's custom fields and ERIP; the rules of that gathering that need no server.

#include "features/custom_fields/domain/custom_field.h"
#include "features/orders/domain/document_type.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace lapidor {

class ProviderContainer;
struct Customer;
struct Order;
struct OrderDocData;

// The paid amount cannot be confirmed: the payment list may lack payments.
class OrderDocPaymentsTruncated : public std::runtime_error
{
public:
    OrderDocPaymentsTruncated();
};

// The largest QR image (either side, pixels) an invoice takes from the server.
inline constexpr int eripQrMaxSide = 2048;

// The customer's values keyed by field code, as the legal requisites look them up: a key that
// is the id of a customer field takes that field's code (dropped when the field has no code or
// is switched off); any other key is kept as it is, since it may already be a code. Where both
// forms name one code, the value of the field id wins.
QMap<QString, QString> customValuesByCode(
    const QList<CustomField> &definitions, const CustomValues &values);

// "MP1234567, выдан Фрунзенским РУВД от 01.02.2015", "личный № 3120389A001PB1", or none.
std::optional<QString> customerPassportLine(const Customer &customer);

// The PNG of a server QR given as standard Base64. std::runtime_error when the text is no
// Base64, the bytes are no readable image, or a side is above eripQrMaxSide.
QByteArray decodeEripQrImage(const QString &base64);

// Everything the document prints but the fonts: payments, requisites, custom lines, ERIP and
// the logo. number: the document number (the order number for a quote); contractNumber: the
// number of the order's contract that the document cites (none: a blank line). Fails with
// OrderDocPaymentsTruncated when the paid amount is unknown, with any other error when a
// required part cannot be read; the optional parts (legal requisites, ERIP) are only logged.
QCoro::Task<OrderDocData> gatherOrderDocData(ProviderContainer &container, Order order,
    DocumentType type, QString number, std::optional<QString> contractNumber = std::nullopt);

} // namespace lapidor
