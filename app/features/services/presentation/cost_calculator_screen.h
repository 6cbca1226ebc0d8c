#pragma once

#include "features/services/domain/calculator_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QScrollArea;
class QToolButton;

namespace lapidor {

class Banner;
class BusyButton;
class PriceBreakdownWidget;
class ProductSelectionSection;
class ProviderContainer;
class S;
class ServicesSection;

// The warning over the breakdown: a chosen product without a price comes first, then a total
// of 0 or less; none without content or when neither holds.
std::optional<QString> calculatorPriceWarning(const CalculatorState &state);

// The calculation as text for the clipboard, each line ended by a line break.
QString calculatorCopyText(const CalculatorState &state);

// "/calculator": one product and chosen services priced in BYN, copied as text or handed to an
// order. The calculation lives in calculatorProvider, so leaving keeps it; after its first
// frame the screen clears one 15 minutes old and reconciles it with fresh catalogue data,
// and it keeps doing so while shown.
//
// Object names: "calculator-reset", "calculator-scroll", "price-warning", "calculator-copy",
// "calculator-add-to-order", and the sections' own.
class CostCalculatorScreen : public QWidget
{
    Q_OBJECT

public:
    explicit CostCalculatorScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~CostCalculatorScreen() override;

    ProductSelectionSection *productSection() const { return m_product; }
    ServicesSection *servicesSection() const { return m_services; }
    PriceBreakdownWidget *breakdown() const { return m_breakdown; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void afterFirstFrame();
    void apply(const CalculatorState &state);
    void followProduct(const std::optional<QString> &productId);
    void copyCalculation();
    QCoro::Task<void> pickProduct();
    QCoro::Task<void> addToOrder();
    void updateActions();

    ProviderContainer &m_container;
    const S &m_texts;
    QToolButton *m_reset;
    QScrollArea *m_scroll;
    ProductSelectionSection *m_product;
    ServicesSection *m_services;
    Banner *m_warning;
    PriceBreakdownWidget *m_breakdown;
    QPushButton *m_copy;
    BusyButton *m_addToOrder;
    bool m_adding = false;
    bool m_hasContent = false;
    bool m_started = false; // past the first frame
    std::optional<QString> m_followedProduct;
    QPointer<QObject> m_productWatch; // owns the subscription of the chosen product's item
};

} // namespace lapidor
