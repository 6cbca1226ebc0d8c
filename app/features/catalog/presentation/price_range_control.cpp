/*
 * Adapts a slider of whole numbers to prices held as doubles. Thumb moves go out through
 * rangeMoved, while setScale and setRange raise m_setting around their calls so that the slider's
 * own signal is not taken for a user's move.
 */
#include "features/catalog/presentation/price_range_control.h"

#include "core/widgets/range_slider.h"

#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

PriceRangeControl::PriceRangeControl(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_slider = new RangeSlider(this);
    m_slider->setObjectName(QStringLiteral("price-slider"));
    m_slider->setAccessibleNames(QStringLiteral("Цена от"), QStringLiteral("Цена до"));
    m_slider->lowThumb()->setObjectName(QStringLiteral("price-start-thumb"));
    m_slider->highThumb()->setObjectName(QStringLiteral("price-end-thumb"));
    column->addWidget(m_slider);
    connect(m_slider, &RangeSlider::valuesChanged, this, [this](int low, int high) {
        if (!m_setting)
            Q_EMIT rangeMoved({ double(low), double(high) });
    });
    setScale(m_scale);
}

void PriceRangeControl::setScale(const PriceSliderScale &scale)
{
    m_scale = scale;
    // A new range can push the thumbs to other values; unguarded, that would reach the sheet as a
    // choice.
    m_setting = true;
    // The upper bound is a whole multiple of 50.
    m_slider->setRange(0, int(std::lround(scale.upper)));
    m_slider->setSteps(scale.divisions);
    m_setting = false;
}

void PriceRangeControl::setRange(const PriceRange &range)
{
    m_setting = true;
    // Rounding affects the thumbs only: a start of 99.6 puts the thumb at 100, and the caller's
    // range keeps its fraction.
    m_slider->setValues(int(std::lround(range.start)), int(std::lround(range.end)));
    m_setting = false;
}

} // namespace lapidor
