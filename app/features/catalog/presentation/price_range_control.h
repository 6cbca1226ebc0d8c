#pragma once

#include "features/catalog/presentation/price_range_rule.h"

#include <QWidget>

namespace lapidor {

class RangeSlider;

// The price slider of the filter sheets: the kit's two-thumb slider from 0 to the scale's
// upper bound in its divisions. Moving a thumb reports the new range; setting it from outside
// does not.
//
// Object names: "price-slider", with its thumbs "price-start-thumb" and "price-end-thumb".
class PriceRangeControl : public QWidget
{
    Q_OBJECT

public:
    explicit PriceRangeControl(QWidget *parent = nullptr);

    void setScale(const PriceSliderScale &scale);
    void setRange(const PriceRange &range);
    PriceSliderScale scale() const { return m_scale; }
    RangeSlider *slider() const { return m_slider; }

Q_SIGNALS:
    void rangeMoved(const lapidor::PriceRange &range);

private:
    PriceSliderScale m_scale;
    RangeSlider *m_slider = nullptr;
    bool m_setting = false;
};

} // namespace lapidor
