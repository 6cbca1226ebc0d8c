/*
 * Builds the pieces of an order document as a list of PDF blocks: heads, label-value lines, the
 * items table, the parties' details, signatures and the ERIP payment block. The methods append to
 * one shared list, so the order of the calls is the order on paper. Text, amounts and dates come
 * from the order data held by reference or from the caller, and pass through the same money and
 * date helpers. Once everything is added, take() moves the list out, so it belongs after the last
 * append.
 */
#include "features/orders/documents/order_document_blocks.h"

#include "core/utils/unit_labels.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

const QColor docGrey(0x75, 0x75, 0x75);
const QColor docLightGrey(0xD6, 0xD6, 0xD6);
const QColor docHeadFill(0xEC, 0xEC, 0xEC);
// The room given to the logo in a head row; the image keeps its aspect inside.
constexpr qreal docLogoWidth = 140;

pdf::TextStyle docStyle(qreal size, bool bold = false, bool grey = false)
{
    return { size, bold, grey ? docGrey : QColor(0, 0, 0) };
}

pdf::Paragraph docLine(const QString &text, pdf::TextStyle style,
    pdf::Align align = pdf::Align::left, qreal before = 0, qreal after = 0)
{
    return { { { text, style } }, align, 1.0, before, after };
}

// The column is as wide as the image box, so only the height differs between the two heads: 34 in
// header, 30 in header2.
pdf::RowColumn docLogoColumn(const QByteArray &logo, qreal height)
{
    return { { pdf::Image { logo, docLogoWidth, height, pdf::Align::left, 0, 0 } }, 0,
        docLogoWidth };
}

} // namespace

// QString::number does not follow the system locale, so the separator stays a point: 108.5 with
// BYN gives "108.50 BYN".
QString docMoney(const QString &currency, double amount)
{
    return QString::number(amount, 'f', 2) + u' ' + currency;
}

QString docDate(const DateTime &date)
{
    // The zero fill keeps the width fixed; with the default fill, day 5 would come out as a space
    // and a 5.
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// eripBlock prints these pairs one by one, so their order here is the printed order. The amount is
// the caller's and is not read from the invoice.
QList<QPair<QString, QString>> eripPaymentLines(
    const EripInvoice &block, const QString &currency, double amountDue)
{
    QList<QPair<QString, QString>> lines;
    if (!block.servicePath.isEmpty())
        lines.append({ QStringLiteral("Путь в дереве ЕРИП"), block.servicePath });
    if (!block.serviceCode.isEmpty())
        lines.append({ QStringLiteral("Код услуги"), block.serviceCode });
    lines.append({ QStringLiteral("Номер для оплаты"), block.accountNo });
    lines.append({ QStringLiteral("Сумма"), docMoney(currency, amountDue) });
    lines.append({ QStringLiteral("Оплатить до"), docDate(block.dueDate) });
    if (!block.invoiceUrl.isEmpty())
        lines.append({ QStringLiteral("Ссылка на счёт"), block.invoiceUrl });
    return lines;
}

// Only a reference to data is kept, so data must outlive this object. The flag merely switches
// recalcNote on; no amount is recalculated here, so data must already hold the total to print.
OrderDocBlocks::OrderDocBlocks(const OrderDocData &data, bool recalculated)
    : m_data(data)
    , m_recalculated(recalculated)
{ }

// The logo stands on the left and the text lines are stacked on the right. An empty subtitle or
// organisation name adds no line, so the lines below move up.
void OrderDocBlocks::header(const QString &title, const QString &subtitle)
{
    pdf::RowColumn right;
    right.blocks.push_back(docLine(title, docStyle(15, true), pdf::Align::right));
    if (!subtitle.isEmpty())
        right.blocks.push_back(docLine(subtitle, docStyle(9, false, true), pdf::Align::right));
    right.blocks.push_back(docLine(QStringLiteral("№ ") + m_data.number + QStringLiteral(" · ")
            + docDate(m_data.date),
        docStyle(9, false, true), pdf::Align::right));
    if (!m_data.orgName.isEmpty())
        right.blocks.push_back(docLine(m_data.orgName, docStyle(9, false, true), pdf::Align::right));
    pdf::Row row;
    row.columns.push_back(docLogoColumn(m_data.logo, 34));
    row.columns.push_back(std::move(right));
    row.gap = 12;
    m_blocks.push_back(std::move(row));
    m_blocks.push_back(pdf::Rule { docLightGrey, 0.75, 6, 0 });
}

// Unlike header, this one prints neither the order number nor the organisation name, and draws no
// rule below.
void OrderDocBlocks::header2(const QString &title)
{
    pdf::Row row;
    row.columns.push_back(docLogoColumn(m_data.logo, 30));
    pdf::RowColumn city;
    city.blocks.push_back(docLine(QStringLiteral("г. Минск"), docStyle(9), pdf::Align::right));
    row.columns.push_back(std::move(city));
    row.gap = 12;
    m_blocks.push_back(std::move(row));
    m_blocks.push_back(docLine(title, docStyle(15, true), pdf::Align::centre, 6));
    m_blocks.push_back(docLine(QStringLiteral("на изготовление и установку памятника"),
        docStyle(10, false, true), pdf::Align::centre));
    m_blocks.push_back(
        docLine(docDate(m_data.date), docStyle(9, false, true), pdf::Align::centre, 2));
}

void OrderDocBlocks::kv(const QString &label, const QString &value)
{
    // Label and value are two runs of one paragraph, so a long value continues the label's line
    // and wraps with it. An empty value still prints its label.
    m_blocks.push_back(pdf::Paragraph { { { label + QStringLiteral(": "), docStyle(10, false, true) },
                                            { value, docStyle(10, true) } },
        pdf::Align::left, 1.0, 1.5, 1.5 });
}

void OrderDocBlocks::h(const QString &text)
{
    m_blocks.push_back(docLine(text, docStyle(10.5, true), pdf::Align::left, 8, 2));
}

void OrderDocBlocks::p(const QString &text)
{
    m_blocks.push_back(pdf::Paragraph { { { text, docStyle(9.5) } }, pdf::Align::justify, 1.2, 0, 2 });
}

void OrderDocBlocks::line(const QString &text, qreal size, bool bold, bool grey)
{
    m_blocks.push_back(docLine(text, docStyle(size, bold, grey)));
}

// The amount is the caller's, not m_data.total; only the currency is taken from the data.
void OrderDocBlocks::totalRow(const QString &label, double amount, qreal size)
{
    m_blocks.push_back(docLine(label + QStringLiteral(": ") + docMoney(m_data.currency, amount),
        docStyle(size, true), pdf::Align::right, 6));
}

void OrderDocBlocks::recalcNote()
{
    // Callers may call this unconditionally: without a recalculated total it adds nothing.
    if (!m_recalculated)
        return;
    m_blocks.push_back(
        docLine(QStringLiteral("Итоговая сумма рассчитана как сумма позиций спецификации."),
            docStyle(8, false, true), pdf::Align::left, 3));
}

// The columns, the head and every row must list the same cells in the same order: six, or seven
// when the discount column is in. That column sits between price and sum in all three places, so a
// change to one needs the same change in the others.
void OrderDocBlocks::itemsTable()
{
    using pdf::Align;
    using pdf::TableColumn;
    // A discounted line would read "2 × 60.00 = 108.00": its discount gets a column of its own,
    // there only when some line has one.
    const bool discounted = std::any_of(m_data.items.cbegin(), m_data.items.cend(),
        [](const OrderDocItem &item) { return item.discount > 0; });
    pdf::Table table;
    table.columns = { TableColumn::fixed(20, Align::left),
        TableColumn::proportional(5, Align::left), TableColumn::proportional(1.2, Align::centre),
        TableColumn::proportional(1.2, Align::right),
        TableColumn::proportional(1.6, Align::right) };
    table.head = { QStringLiteral("#"), QStringLiteral("Наименование"), QStringLiteral("Ед."),
        QStringLiteral("Кол-во"), QStringLiteral("Цена") };
    if (discounted) {
        table.columns.append(TableColumn::proportional(1.2, Align::right));
        table.head.append(QStringLiteral("Скидка"));
    }
    table.columns.append(TableColumn::proportional(1.8, Align::right));
    table.head.append(QStringLiteral("Сумма"));
    table.headStyle = docStyle(9, true);
    table.bodyStyle = docStyle(9);
    table.headFill = docHeadFill;
    table.padding = QMarginsF(5, 3, 5, 3);
    table.rows.reserve(m_data.items.size());
    int number = 0;
    for (const OrderDocItem &item : m_data.items) {
        // The number is raised before it is printed, so lines count from 1 in the order of the
        // data.
        QStringList row { QString::number(++number), item.name, unitLabel(item.uom),
            formatQuantity(item.qty), QString::number(item.price, 'f', 2) };
        // A line without a discount still adds an empty cell; otherwise its sum would slide into
        // the discount column.
        if (discounted)
            row.append(item.discount > 0 ? formatQuantity(item.discount) + QStringLiteral(" %")
                                         : QString());
        row.append(QString::number(item.total, 'f', 2));
        table.rows.append(row);
    }
    m_blocks.push_back(std::move(table));
}

// Contractor on the left, customer on the right. Both columns are built by the same helper, which
// leaves out missing and empty lines, so no gaps show where data is unknown.
void OrderDocBlocks::requisites(const QString &contractorLine)
{
    auto column = [](const QString &caption, const QList<std::optional<QString>> &lines) {
        pdf::RowColumn result;
        result.blocks.push_back(docLine(caption, docStyle(9.5, true)));
        // The small gap under the caption goes to the first line actually printed. With an empty
        // contractorLine that is the УНП line, if there is one.
        bool first = true;
        for (const std::optional<QString> &text : lines) {
            if (!text || text->isEmpty())
                continue;
            result.blocks.push_back(docLine(*text, docStyle(9), pdf::Align::left, first ? 2 : 0));
            first = false;
        }
        return result;
    };
    // Gives none for a missing or empty value, so the column skips it. Adding the prefix
    // regardless would make a non-empty text and print a bare "УНП ".
    auto prefixed = [](const QString &prefix, const std::optional<QString> &value) {
        return value && !value->isEmpty() ? std::optional<QString>(prefix + *value) : std::nullopt;
    };
    pdf::Row row;
    row.gap = 30;
    row.spaceBefore = 12;
    row.columns.push_back(column(QStringLiteral("Исполнитель"),
        { contractorLine, prefixed(QStringLiteral("УНП "), m_data.orgUnp),
            prefixed(QStringLiteral("р/с "), m_data.account), m_data.bankName }));
    row.columns.push_back(column(QStringLiteral("Заказчик"),
        { m_data.customerName, prefixed(QStringLiteral("паспорт "), m_data.customerPassport),
            m_data.customerAddress, prefixed(QStringLiteral("тел. "), m_data.customerPhone) }));
    m_blocks.push_back(std::move(row));
}

// The customer signs on the left here, the reverse of the column order in requisites. The space of
// 22 above each rule of underscores leaves room for the signature.
void OrderDocBlocks::signatures()
{
    auto column = [](const QString &caption) {
        pdf::RowColumn result;
        result.blocks.push_back(docLine(caption, docStyle(10, true)));
        result.blocks.push_back(
            docLine(QString(22, u'_'), docStyle(10), pdf::Align::left, 22));
        return result;
    };
    pdf::Row row;
    row.gap = 40;
    row.spaceBefore = 30;
    row.columns.push_back(column(QStringLiteral("Заказчик")));
    row.columns.push_back(column(QStringLiteral("Исполнитель")));
    m_blocks.push_back(std::move(row));
}

// The invoice comes as an argument and m_data.erip is not consulted, so the caller decides whether
// the block is printed and with what amount. The QR image is added only if the invoice has one.
void OrderDocBlocks::eripBlock(const EripInvoice &block, double amountDue)
{
    space(12);
    line(QStringLiteral("Оплата через ЕРИП (система «Расчёт»)"), 11, true);
    for (const auto &[label, value] : eripPaymentLines(block, m_data.currency, amountDue))
        kv(label, value);
    if (block.qrImage)
        m_blocks.push_back(pdf::Image { *block.qrImage, 90, 90, pdf::Align::left, 4, 0 });
}

void OrderDocBlocks::space(qreal height)
{
    m_blocks.push_back(pdf::Space { height });
}

} // namespace lapidor
