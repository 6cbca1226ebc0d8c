#pragma once

#include "core/widgets/card.h"

#include <QList>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace lapidor {

class S;
class ThemedLabel;

// One service line of the breakdown.
struct BreakdownLine
{
    QString label;
    double unitPrice = 0; // BYN
    double quantity = 1;

    friend bool operator==(const BreakdownLine &, const BreakdownLine &) = default;
};

// The calculator's breakdown card: the product line, one line per service, a divider and the
// total; a prompt alone when there is nothing to show. Its headings follow the interface
// language, the rest is Russian.
//
// Object names: "breakdown-prompt", "breakdown-title", the lines "breakdown-product",
// "breakdown-line" (each), "breakdown-total", each with the children "price-label" and
// "price-amount".
class PriceBreakdownWidget : public Card
{
    Q_OBJECT

public:
    PriceBreakdownWidget(const S &texts, QWidget *parent = nullptr);

    void setCalculation(const std::optional<QString> &productLabel, double productPrice,
        const QList<BreakdownLine> &lines, double total);

    // The calculator's money text: cents rounded half away from zero, groups of three digits
    // apart by a space, the cents only when not zero, then " BYN"; "—" when not finite.
    static QString formatPrice(double value);
    // The quantity text: two decimals at most, no trailing zeros, a point as separator.
    static QString formatQuantity(double value);
    // A line's name with " x" and the quantity unless the quantity is exactly 1.
    static QString lineLabel(const QString &name, double quantity);

private:
    const S &m_texts;
    ThemedLabel *m_prompt;
    QWidget *m_body;
    ThemedLabel *m_title;
    QWidget *m_product;
    QVBoxLayout *m_lines;
    QWidget *m_total;
};

} // namespace lapidor
