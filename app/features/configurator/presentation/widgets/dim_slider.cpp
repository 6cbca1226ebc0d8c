/*
 * Maps a range of real numbers onto the whole positions of a QSlider and keeps two values apart:
 * m_value, set from outside, and m_dragValue, set by moving the slider. A move stores the dragged
 * value, redraws the number and restarts the wait; when the wait runs out or the handle is
 * released, valueCommitted carries the value out. It stays on show until setValue or setRange
 * drops it.
 */
#include "features/configurator/presentation/widgets/dim_slider.h"

#include "core/utils/numbers.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// Sizes are shown whole, rounded half away from zero; a value that is no number shows as 0.
QString wholeDimensionText(double value)
{
    return QString::number(std::isfinite(value) ? roundToInt(value) : 0);
}

} // namespace

// A step that is not positive becomes 1 and a maximum below the minimum is raised to it, so
// divisions() never divides by zero or sees a negative span.
DimSlider::DimSlider(const QString &label, double minimum, double maximum, double value,
    std::shared_ptr<Clock> clock, QWidget *parent, const QString &unit, double step)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_label(label)
    , m_unit(unit)
    , m_min(minimum)
    , m_max(std::max(minimum, maximum))
    , m_step(step > 0 ? step : 1)
    , m_value(value)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_valueText(new ThemedLabel(QString(), &ColorScheme::onSurface, 13, this, QFont::DemiBold))
{
    setObjectName(key());
    m_valueText->setObjectName(QStringLiteral("dim-value"));
    m_caption = new ThemedLabel(label, &ColorScheme::onSurface, 13, this);
    m_caption->setFixedWidth(84);
    m_valueText->setFixedWidth(44);
    m_valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slider->setAccessibleName(label);
    m_slider->setPageStep(std::max(1, divisions() / 10));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_caption);
    row->addWidget(m_slider, 1);
    row->addWidget(m_valueText);

    // Range and position are set before the signals are connected, so building the widget commits
    // nothing.
    m_slider->setRange(0, divisions());
    showNumber(shownValue());
    connect(m_slider, &QSlider::valueChanged, this, &DimSlider::onSliderValue);
    connect(m_slider, &QSlider::sliderReleased, this, &DimSlider::flush);
}

void DimSlider::setCaptionWidth(int width)
{
    m_caption->setFixedWidth(width);
}

int DimSlider::captionFitWidth() const
{
    return m_caption->sizeHint().width();
}

QString DimSlider::key() const
{
    // formatDouble keeps at least one decimal: "100.0", "62.5".
    return m_label + u'|' + formatDouble(m_min) + u'|' + formatDouble(m_max);
}

int DimSlider::divisions() const
{
    // At least 1, because valueAt divides by it. 40 to 200 in steps of 1 gives 160; 0 to 10 in
    // steps of 4 gives 2.5, rounded to 3, so the real step is 3.33 and the last position still
    // lands on the maximum.
    const double span = (m_max - m_min) / m_step;
    return std::isfinite(span) ? int(std::max<qint64>(1, roundToInt(span))) : 1;
}

double DimSlider::valueAt(int position) const
{
    return m_min + (m_max - m_min) * position / divisions();
}

int DimSlider::positionOf(double value) const
{
    // An empty range would divide by zero below. Otherwise the nearest position wins: 62.5 in 40
    // to 200 is a share of 0.140625, times 160 is 22.5, so position 23.
    if (!std::isfinite(value) || m_max <= m_min)
        return 0;
    const double share = (std::clamp(value, m_min, m_max) - m_min) / (m_max - m_min);
    return int(roundToInt(share * divisions()));
}

double DimSlider::shownValue() const
{
    // The clamp concerns the display alone: 250 in a range of 40 to 200 shows as 200, while
    // value() still returns 250.
    const double value = m_dragValue.value_or(m_value);
    return std::isfinite(value) ? std::clamp(value, m_min, m_max) : m_min;
}

void DimSlider::setValue(double value)
{
    // The same value may come from a rebuild in the middle of a drag, so the dragged one survives
    // while the wait runs. With no wait left, the same value means the commit was not adopted, and
    // the slider goes back to m_value.
    if (value != m_value)
        m_dragValue.reset();
    else if (!m_debounce.isActive() && m_dragValue && *m_dragValue != m_value)
        m_dragValue.reset();
    m_value = value;
    showNumber(shownValue());
}

void DimSlider::setRange(double minimum, double maximum)
{
    maximum = std::max(minimum, maximum);
    if (minimum == m_min && maximum == m_max)
        return;
    m_debounce.cancel();
    m_dragValue.reset();
    m_min = minimum;
    m_max = maximum;
    setObjectName(key());
    // A narrower range can make QSlider move its position and emit valueChanged, which would start
    // a commit the user did not ask for.
    const QSignalBlocker blocker(m_slider);
    m_slider->setRange(0, divisions());
    m_slider->setPageStep(std::max(1, divisions() / 10));
    showNumber(shownValue());
}

void DimSlider::showNumber(double value)
{
    const QString bubble = wholeDimensionText(value) + u' ' + m_unit;
    m_valueText->setText(wholeDimensionText(value));
    m_slider->setToolTip(bubble);
    // During a drag the position already matches and the slider is left alone. Blocking keeps a
    // value set from outside from returning through onSliderValue as a dragged one.
    if (m_slider->value() != positionOf(value)) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(positionOf(value));
    }
}

void DimSlider::onSliderValue(int position)
{
    m_dragValue = valueAt(position);
    showNumber(*m_dragValue);
    // The value rides above the handle while it is dragged.
    if (m_slider->isSliderDown() && m_slider->isVisible()) {
        // QSlider keeps initStyleOption protected, so the fields that place the handle are filled
        // in by hand.
        QStyleOptionSlider option;
        option.initFrom(m_slider);
        option.orientation = m_slider->orientation();
        option.minimum = m_slider->minimum();
        option.maximum = m_slider->maximum();
        option.sliderPosition = position;
        option.sliderValue = position;
        const QRect handle = m_slider->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
        QToolTip::showText(m_slider->mapToGlobal(handle.center() - QPoint(0, handle.height())),
            m_slider->toolTip(), m_slider);
    }
    m_debounce = m_clock->singleShot(debounceWait, [this] {
        if (m_dragValue)
            Q_EMIT valueCommitted(*m_dragValue);
    });
}

void DimSlider::flush()
{
    QToolTip::hideText();
    // Without the cancel, the pending wait would send the same value a second time.
    m_debounce.cancel();
    // Until the screen has taken it over, the dragged value goes out now.
    if (m_dragValue)
        Q_EMIT valueCommitted(*m_dragValue);
}

} // namespace lapidor
