/*
 * Draws a price calculation handed in from outside and turns its numbers into text; it adds up no
 * total itself. The constructor builds the fixed parts once: the prompt, and a body with title,
 * product line, an empty layout for the service lines, divider and total. Each setCalculation then
 * chooses between prompt and body, rewrites the product and total in place and replaces the
 * service lines. The static formatting functions use no widget state, so other screens can show
 * amounts in the same form.
 */
#include "features/services/presentation/price_breakdown_widget.h"

#include "core/utils/numbers.h"
#include "core/widgets/section_header.h"
#include "core/widgets/themed_label.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

// A label taking the free width (wrapping when long) and its amount on the right.
QWidget *makePriceLine(const QString &label, const QString &amount, bool bold, int fontSize,
    const QString &name, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(name);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    const QFont::Weight weight = bold ? QFont::Bold : QFont::Normal;
    auto *left = new ThemedLabel(label, &ColorScheme::onSurface, fontSize, line, weight);
    // setPriceLine finds the two labels again by these names, so a name changed here must be
    // changed there too.
    left->setObjectName(QStringLiteral("price-label"));
    left->setWordWrap(true);
    auto *right = new ThemedLabel(amount, &ColorScheme::onSurface, fontSize, line, weight);
    right->setObjectName(QStringLiteral("price-amount"));
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(left, 1);
    row->addWidget(right, 0, Qt::AlignTop);
    return line;
}

// Rewrites a line in place. The line must come from makePriceLine: the labels found by name are
// used without a null check.
void setPriceLine(QWidget *line, const QString &label, const QString &amount)
{
    line->findChild<QLabel *>(QStringLiteral("price-label"))->setText(label);
    line->findChild<QLabel *>(QStringLiteral("price-amount"))->setText(amount);
}

} // namespace

// Keeps a reference to texts, not a copy, because setCalculation picks headings from it on later
// calls; texts must outlive the widget.
PriceBreakdownWidget::PriceBreakdownWidget(const S &texts, QWidget *parent)
    : Card(parent)
    , m_texts(texts)
{
    setObjectName(QStringLiteral("price-breakdown"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    m_prompt
        = new ThemedLabel(texts.pick(QStringLiteral("Выберите товар или услуги для расчёта"),
                              QStringLiteral("Selecteer een product of diensten om te berekenen"),
                              QStringLiteral("Select a product or services to calculate")),
            &ColorScheme::onSurfaceVariant, 14, this);
    m_prompt->setObjectName(QStringLiteral("breakdown-prompt"));
    m_prompt->setWordWrap(true);
    column->addWidget(m_prompt);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    m_title
        = new ThemedLabel(texts.pick(QStringLiteral("Расчёт стоимости"),
                              QStringLiteral("Prijsberekening"), QStringLiteral("Price breakdown")),
            &ColorScheme::onSurface, 16, m_body, QFont::Bold);
    m_title->setObjectName(QStringLiteral("breakdown-title"));
    body->addWidget(m_title);
    body->addSpacing(8);
    m_product = makePriceLine({}, {}, false, 14, QStringLiteral("breakdown-product"), m_body);
    body->addWidget(m_product);
    // A layout of its own for the service lines, so that setCalculation can empty it without
    // touching the product line, the divider or the total.
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(4);
    body->addLayout(m_lines);
    body->addSpacing(4);
    body->addWidget(new Divider(Qt::Horizontal, m_body));
    body->addSpacing(4);
    m_total = makePriceLine(
        texts.pick(QStringLiteral("Итого"), QStringLiteral("Totaal"), QStringLiteral("Total")), {},
        true, 18, QStringLiteral("breakdown-total"), m_body);
    body->addWidget(m_total);
    column->addWidget(m_body);

    // Comes last because it uses the prompt, body, product line, line layout and total built
    // above. With no product and no lines it leaves only the prompt visible.
    setCalculation(std::nullopt, 0, {}, 0);
}

void PriceBreakdownWidget::setCalculation(const std::optional<QString> &productLabel,
    double productPrice, const QList<BreakdownLine> &lines, double total)
{
    const QString label = productLabel.value_or(QString());
    // A price without a label still counts as a product and gets the general heading "Products"
    // below; a label with price 0 counts as well.
    const bool hasProduct = !label.isEmpty() || productPrice != 0;
    const bool hasLines = !lines.isEmpty();
    m_prompt->setVisible(!hasProduct && !hasLines);
    m_body->setVisible(hasProduct || hasLines);

    m_product->setVisible(hasProduct);
    if (hasProduct)
        setPriceLine(m_product,
            label.isEmpty() ? m_texts.pick(
                QStringLiteral("Товары"), QStringLiteral("Producten"), QStringLiteral("Products"))
                            : label,
            formatPrice(productPrice));

    // Few lines: made anew on each change.
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the widget goes first, while the
        // item can still name it.
        delete item->widget();
        delete item;
    }
    for (const BreakdownLine &line : lines)
        m_lines->addWidget(makePriceLine(lineLabel(line.label, line.quantity),
            formatPrice(line.unitPrice * line.quantity), false, 14,
            QStringLiteral("breakdown-line"), m_body));

    // setPriceLine writes both labels, so the heading is passed again along with the new amount.
    setPriceLine(m_total,
        m_texts.pick(QStringLiteral("Итого"), QStringLiteral("Totaal"), QStringLiteral("Total")),
        formatPrice(total));
}

QString PriceBreakdownWidget::formatPrice(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // Works in whole cents. For 1234567.5 that is 123456750 cents, so whole is 1234567, rest is 50
    // and the text becomes "1 234 567.50 BYN".
    const double cents = roundHalfAwayFromZero(value * 100);
    const double magnitude = std::fabs(cents);
    const double whole = std::floor(magnitude / 100);
    // Both terms are whole numbers of cents, so the cast to int cuts off no fraction.
    const int rest = int(magnitude - whole * 100);
    const QString digits = QString::number(whole, 'f', 0);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A space goes in where the digits still to come are a multiple of three: with "1234567"
        // before index 1 (six left) and index 4 (three left). The test i > 0 keeps "123" from
        // starting with a space.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.append(QLatin1Char(' '));
        grouped.append(digits.at(i));
    }
    // The sign is taken after rounding, so -0.004 gives "0 BYN" and not "-0 BYN".
    QString text = cents < 0 ? QStringLiteral("-") + grouped : grouped;
    // The cents are padded to two digits: 5.05 gives "5.05 BYN", while 5 gives "5 BYN".
    if (rest != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    return text + QStringLiteral(" BYN");
}

QString PriceBreakdownWidget::formatQuantity(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    const double rounded = roundHalfAwayFromZero(value * 100) / 100;
    QString text = QString::number(rounded, 'f', 2);
    // The fixed two decimals guarantee a point, and the loop stops there at the latest: "10.00"
    // becomes "10." and then "10", keeping the zero of the ten, while "2.50" becomes "2.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A small negative value such as -0.001 rounds to minus zero and would otherwise show its
    // sign.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString PriceBreakdownWidget::lineLabel(const QString &name, double quantity)
{
    // The comparison uses the unrounded quantity, so 1.001 still gets a suffix, and that suffix
    // reads " x1".
    return quantity == 1 ? name : name + QStringLiteral(" x") + formatQuantity(quantity);
}

} // namespace lapidor
