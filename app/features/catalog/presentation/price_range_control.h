#pragma once

#include "features/catalog/presentation/price_range_rule.h"

#include <QWidget>

class QSlider;

namespace lapidor {

// The price slider of the filter sheets: 0 to the scale's upper bound in its steps, a start
// and an end thumb. Moving either reports the new range; setting it from outside does not.
//
// Object names: "price-start-thumb", "price-end-thumb".
class PriceRangeControl : public QWidget
{
    Q_OBJECT

public:
    explicit PriceRangeControl(QWidget *parent = nullptr);

    void setScale(const PriceSliderScale &scale);
    void setRange(const PriceRange &range);
    PriceSliderScale scale() const { return m_scale; }

Q_SIGNALS:
    void rangeMoved(const lapidor::PriceRange &range);

private:
    void moved();

    PriceSliderScale m_scale;
    QSlider *m_start = nullptr;
    QSlider *m_end = nullptr;
    bool m_setting = false;
};

} // namespace lapidor
