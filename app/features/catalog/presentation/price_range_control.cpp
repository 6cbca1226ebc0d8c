#include "features/catalog/presentation/price_range_control.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

PriceRangeControl::PriceRangeControl(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_start = new QSlider(Qt::Horizontal, this);
    m_start->setObjectName(QStringLiteral("price-start-thumb"));
    m_start->setAccessibleName(QStringLiteral("Цена от"));
    m_end = new QSlider(Qt::Horizontal, this);
    m_end->setObjectName(QStringLiteral("price-end-thumb"));
    m_end->setAccessibleName(QStringLiteral("Цена до"));
    for (QSlider *slider : { m_start, m_end }) {
        slider->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(slider);
        connect(slider, &QSlider::valueChanged, this, &PriceRangeControl::moved);
    }
    setScale(m_scale);
}

void PriceRangeControl::setScale(const PriceSliderScale &scale)
{
    m_scale = scale;
    const QSignalBlocker blockStart(m_start);
    const QSignalBlocker blockEnd(m_end);
    for (QSlider *slider : { m_start, m_end }) {
        slider->setRange(0, scale.divisions);
        slider->setPageStep(std::max(1, scale.divisions / 10));
    }
}

void PriceRangeControl::setRange(const PriceRange &range)
{
    const QSignalBlocker blockStart(m_start);
    const QSignalBlocker blockEnd(m_end);
    const double step = m_scale.step();
    m_start->setValue(step > 0 ? int(std::lround(range.start / step)) : 0);
    m_end->setValue(step > 0 ? int(std::lround(range.end / step)) : 0);
}

void PriceRangeControl::moved()
{
    // The thumbs never cross: the one that moved pushes the other.
    if (sender() == m_start && m_start->value() > m_end->value()) {
        const QSignalBlocker block(m_end);
        m_end->setValue(m_start->value());
    } else if (sender() == m_end && m_end->value() < m_start->value()) {
        const QSignalBlocker block(m_start);
        m_start->setValue(m_end->value());
    }
    const double step = m_scale.step();
    const double end = m_end->value() == m_scale.divisions ? m_scale.upper : m_end->value() * step;
    Q_EMIT rangeMoved({ m_start->value() * step, end });
}

} // namespace lapidor
