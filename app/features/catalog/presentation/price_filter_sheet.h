#pragma once

#include "features/catalog/presentation/price_range_rule.h"

#include <QWidget>

#include <optional>

class QPushButton;

namespace lapidor {

class PriceRangeControl;
class BottomSheet;
class ProviderContainer;
class ThemedLabel;

// Picks the price range of the catalogue: the two ends as prices and a slider from 0 to the
// highest price rounded up to 50. Without a touch of the slider no price filter is applied;
// applying writes the bounds by the sheets' price rule and asks to close.
//
// Object names: "price-reset", "price-apply", "price-start", "price-end" (the two prices
// shown), and the slider's.
class PriceFilterSheet : public QWidget
{
    Q_OBJECT

public:
    explicit PriceFilterSheet(ProviderContainer &container, QWidget *parent = nullptr);

    // Opens the sheet in a bottom sheet over the anchor's window; it closes itself.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container);

    std::optional<PriceRange> chosen() const { return m_chosen; }
    PriceRangeControl *slider() const { return m_slider; }

Q_SIGNALS:
    void closeRequested();

private:
    void refresh();
    void apply();

    ProviderContainer &m_container;
    std::optional<PriceRange> m_chosen;
    QPushButton *m_reset = nullptr;
    QPushButton *m_apply = nullptr;
    ThemedLabel *m_start = nullptr;
    ThemedLabel *m_end = nullptr;
    PriceRangeControl *m_slider = nullptr;
};

} // namespace lapidor
