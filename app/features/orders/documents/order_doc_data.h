#pragma once

// What an order document prints: filled once by the document flow, laid out by the PDF builder.

#include "core/utils/date_time.h"
#include "features/custom_fields/domain/custom_field.h"
#include "features/orders/domain/document_data_rules.h"
#include "features/orders/domain/erip_invoice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// One line of a document.
struct OrderDocItem
{
    QString name;
    QString uom; // the code as the server sends it; printed through unitLabel
    double qty = 0;
    double price = 0;
    double total = 0;
    double discount = 0; // percent, as the server computes it
};

struct OrderDocData
{
    QString orgName; // empty: documents print a fixed word or a blank line
    std::optional<QString> orgUnp;
    // "ИП", "ООО"... from the requisites; empty when unknown (then the name decides).
    QString orgLegalForm;
    int warrantyMonths = 12;
    QString number; // printed after "№ "
    // The number of the order's contract, cited by the quote, the invoice and the act; none
    // prints a blank line to fill by hand.
    std::optional<QString> contractNumber;
    DateTime date; // printed as dd.MM.yyyy in its own zone
    QString currency; // after every amount
    QString customerName; // "—" for an order without a customer
    std::optional<QString> customerPhone;
    std::optional<QString> customerAddress;
    std::optional<QString> customerPassport;
    std::optional<QString> deceasedName;
    std::optional<QString> installPlace;
    std::optional<DateTime> desiredDate;
    QList<OrderDocItem> items;
    double total = 0;
    double paid = 0;
    std::optional<QString> bankName;
    std::optional<QString> account;
    QByteArray logo; // PNG
    std::optional<EripInvoice> erip;
    QList<DocCustomLine> customLines;
    std::optional<LegalRequisites> legal;

    OrderDocData withTotal(double newTotal) const;
    // The custom lines that are not sensitive, in their order.
    QList<DocCustomLine> publicCustomLines() const;
};

// The sum of the lines when it differs from the total by more than 0.01; none without lines or
// when they agree.
std::optional<double> recalculatedDocTotal(const OrderDocData &data);

} // namespace lapidor
