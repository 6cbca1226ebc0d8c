#pragma once

// The building blocks the order documents share (internal to the document builder).

#include "core/pdf/pdf_blocks.h"
#include "features/orders/documents/order_doc_data.h"

#include <QPair>

#include <vector>

namespace lapidor {

// "1250.00 BYN": two decimals, a point, no grouping.
QString docMoney(const QString &currency, double amount);
// "05.03.2025", from the date-time's own fields.
QString docDate(const DateTime &date);
// The label-value lines of an ERIP payment block: path and code only when set, the payment
// number, the amount due of the printed invoice, the pay-by date, the link only when set.
QList<QPair<QString, QString>> eripPaymentLines(
    const EripInvoice &block, const QString &currency, double amountDue);

// Appends the document's blocks in order.
class OrderDocBlocks
{
public:
    OrderDocBlocks(const OrderDocData &data, bool recalculated);

    const OrderDocData &data() const { return m_data; }
    std::vector<pdf::Block> take() { return std::move(m_blocks); }

    void header(const QString &title, const QString &subtitle = {});
    void header2(const QString &title);
    void kv(const QString &label, const QString &value);
    void h(const QString &text);
    void p(const QString &text);
    // One line of text in the given size, regular or bold, black or grey.
    void line(const QString &text, qreal size, bool bold, bool grey = false);
    void totalRow(const QString &label, double amount, qreal size = 12);
    // The note, only when the total was recalculated from the lines.
    void recalcNote();
    void itemsTable();
    // The parties' columns; contractorLine heads the contractor's ("ИП Иванов", "ООО «…»").
    void requisites(const QString &contractorLine);
    void signatures();
    void eripBlock(const EripInvoice &block, double amountDue);
    void space(qreal height);

private:
    const OrderDocData &m_data;
    bool m_recalculated;
    std::vector<pdf::Block> m_blocks;
};

} // namespace lapidor
