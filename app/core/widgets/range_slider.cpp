/*
 * Lets the user choose a low and a high integer with two knobs. The state is kept as step numbers,
 * not values: low() and high() work the values out from the range and the step settings on each
 * call. Mouse and keys both end in moveThumb(), while code sets values through setValues(); each
 * of them places the knobs, repaints and emits valuesChanged() if something moved. The invariant
 * throughout is 0 <= low step <= high step <= stepCount().
 */
#include "core/widgets/range_slider.h"

#include "core/theme/kit_colors.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace lapidor {

namespace {

constexpr int thumbBox = 24; // the widget around the knob, which the focus ring goes round
constexpr int knob = 20;
constexpr int trackHeight = 4;
constexpr int sliderHeight = 40;

} // namespace

// One knob: it takes the focus and the keys; the slider handles the mouse.
class RangeSliderThumb : public QWidget
{
public:
    RangeSliderThumb(RangeSlider *slider, bool high)
        : QWidget(slider)
        , m_slider(slider)
        , m_high(high)
    {
        setObjectName(high ? QStringLiteral("range-high") : QStringLiteral("range-low"));
        setFocusPolicy(Qt::StrongFocus);
        // Presses fall through to the slider, which has to compare both knobs before it can tell
        // which one is meant.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(thumbBox, thumbBox);
        setProperty("kitShapeRadius", thumbBox / 2);
        setAccessibleName(high ? QStringLiteral("Верхняя граница") : QStringLiteral("Нижняя граница"));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override { m_slider->keyOnThumb(m_high, event); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &colors = kit::colors();
        const QColor fill = isEnabled() ? colors.primary
                                        : kit::blend(colors.surface, colors.onSurface, kit::disabledContentOpacity);
        painter.setPen(QPen(colors.surface, 2));
        painter.setBrush(fill);
        QRectF circle(0, 0, knob, knob);
        circle.moveCenter(QRectF(rect()).center());
        painter.drawEllipse(circle);
    }

private:
    RangeSlider *m_slider;
    bool m_high;
};

RangeSlider::RangeSlider(QWidget *parent)
    : QWidget(parent)
    , m_lowThumb(new RangeSliderThumb(this, false))
    , m_highThumb(new RangeSliderThumb(this, true))
{
    setObjectName(QStringLiteral("range-slider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setTabOrder(m_lowThumb, m_highThumb);
    // The defaults already match, so this emits nothing; it serves to place the knobs and fill in
    // their descriptions.
    setValues(m_min, m_max);
}

RangeSlider::~RangeSlider() = default;

QSize RangeSlider::sizeHint() const
{
    return { 240, sliderHeight };
}

QSize RangeSlider::minimumSizeHint() const
{
    return { thumbBox * 3, sliderHeight };
}

// Counts the gaps between positions, rounding up so that a shorter last step counts too: 0 to 10
// by 3 gives (10 + 2) / 3 = 4, with positions 0, 3, 6, 9 and 10. An empty range has no steps. The
// 64-bit arithmetic keeps the difference of two far-apart ints from overflowing.
int RangeSlider::stepCount() const
{
    if (m_max <= m_min)
        return 0;
    if (m_stepSize > 0)
        return int((qint64(m_max) - m_min + m_stepSize - 1) / m_stepSize);
    return m_divisions;
}

// Both ends are returned exactly and steps outside the range are held to them. With divisions the
// values between are rounded: 0 to 10 in 4 parts gives 0, 3, 5, 8 and 10.
int RangeSlider::valueAtStep(int step) const
{
    const int count = stepCount();
    if (count == 0 || step <= 0)
        return m_min;
    if (step >= count)
        return m_max;
    if (m_stepSize > 0)
        return int(std::min<qint64>(qint64(m_min) + qint64(step) * m_stepSize, m_max));
    return int(m_min + std::llround(double(qint64(m_max) - m_min) * step / count));
}

int RangeSlider::stepOf(int value) const
{
    const int count = stepCount();
    if (count == 0 || value <= m_min)
        return 0;
    if (value >= m_max)
        return count;
    // The nearest step; the steps are few enough to look at the two around the value.
    const double span = double(qint64(m_max) - m_min);
    // The guess assumes equal steps and is cut down to a whole number, so it can miss by one. For
    // 0 to 10 by 3, the value 2 gives int(2 * 4 / 10) = 0, but step 1 stands for 3 and is nearer,
    // so the loop picks it. On a tie the guess stays.
    const int guess = std::clamp(int((value - double(m_min)) * count / span), 0, count);
    int best = guess;
    for (int step = std::max(0, guess - 1); step <= std::min(count, guess + 1); ++step) {
        if (std::abs(qint64(valueAtStep(step)) - value) < std::abs(qint64(valueAtStep(best)) - value))
            best = step;
    }
    return best;
}

void RangeSlider::setRange(int minimum, int maximum)
{
    // The values must be read before the range changes, because the stored steps would mean other
    // values afterwards.
    const int low = this->low();
    const int high = this->high();
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    setValues(low, high);
    update();
}

void RangeSlider::setSteps(int divisions)
{
    const int low = this->low();
    const int high = this->high();
    // stepCount() prefers a step size, so it must be zero for the divisions to count. With 0 to
    // 100 in 10 divisions, a value of 50 moves from step 50 to step 5.
    m_stepSize = 0;
    m_divisions = std::max(1, divisions);
    setValues(low, high);
    update();
}

void RangeSlider::setStepSize(int step)
{
    const int low = this->low();
    const int high = this->high();
    m_stepSize = std::max(1, step);
    setValues(low, high);
    update();
}

void RangeSlider::setValues(int low, int high)
{
    const int lowStep = stepOf(low);
    const int highStep = std::max(lowStep, stepOf(high));
    const int oldLow = this->low();
    const int oldHigh = this->high();
    m_lowStep = lowStep;
    m_highStep = highStep;
    placeThumbs();
    update();
    if (this->low() != oldLow || this->high() != oldHigh)
        Q_EMIT valuesChanged(this->low(), this->high());
}

// The other knob is the limit: with low at step 3 and high at 5, moving low to 8 stops it at 5.
// Callers may therefore pass any step, even a negative one.
void RangeSlider::moveThumb(bool high, int step)
{
    if (high)
        step = std::clamp(step, m_lowStep, stepCount());
    else
        step = std::clamp(step, 0, m_highStep);
    int &current = high ? m_highStep : m_lowStep;
    if (step == current)
        return;
    current = step;
    placeThumbs();
    update();
    Q_EMIT valuesChanged(low(), this->high());
}

void RangeSlider::keyOnThumb(bool high, QKeyEvent *event)
{
    const int step = high ? m_highStep : m_lowStep;
    // A tenth of the steps, but at least one, so that the page keys still move a slider with fewer
    // than ten.
    const int page = std::max(1, stepCount() / 10);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        moveThumb(high, step - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveThumb(high, step + 1);
        break;
    case Qt::Key_PageDown:
        moveThumb(high, step - page);
        break;
    case Qt::Key_PageUp:
        moveThumb(high, step + page);
        break;
    case Qt::Key_Home:
        moveThumb(high, 0);
        break;
    case Qt::Key_End:
        moveThumb(high, stepCount());
        break;
    default:
        // Leaving the key unaccepted lets Qt offer it to the parent widgets.
        event->ignore();
        return;
    }
    event->accept();
}

void RangeSlider::setAccessibleNames(const QString &lowName, const QString &highName)
{
    m_lowThumb->setAccessibleName(lowName);
    m_highThumb->setAccessibleName(highName);
}

// Gives the centre of a knob. Half a knob box stays free at each end, so at width 240 the track
// runs from 12 to 228, and step 25 of 100 lies at 12 + 216 * 25 / 100 = 66.
qreal RangeSlider::xOfStep(int step) const
{
    const int count = stepCount();
    const qreal start = thumbBox / 2.0;
    const qreal length = std::max(0, width() - thumbBox);
    return count == 0 ? start : start + length * step / count;
}

int RangeSlider::stepAtX(qreal x) const
{
    const int count = stepCount();
    // The inverse of xOfStep(); at least 1 here, since a very narrow slider would otherwise divide
    // by zero.
    const qreal length = std::max(1, width() - thumbBox);
    return std::clamp(int(std::lround((x - thumbBox / 2.0) * count / length)), 0, count);
}

void RangeSlider::placeThumbs()
{
    const int y = (height() - thumbBox) / 2;
    m_lowThumb->move(int(std::lround(xOfStep(m_lowStep) - thumbBox / 2.0)), y);
    m_highThumb->move(int(std::lround(xOfStep(m_highStep) - thumbBox / 2.0)), y);
    m_lowThumb->setAccessibleDescription(QString::number(low()));
    m_highThumb->setAccessibleDescription(QString::number(high()));
}

void RangeSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeThumbs();
}

void RangeSlider::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void RangeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qreal x = event->position().x();
    const int step = stepAtX(x);
    const qreal toLow = std::abs(x - xOfStep(m_lowStep));
    const qreal toHigh = std::abs(x - xOfStep(m_highStep));
    bool high = toHigh < toLow;
    // With both knobs on one spot the distances are equal and low would win, yet it cannot pass
    // high. From step 50, a press at 70 takes the high knob and one at 30 the low one.
    if (m_lowStep == m_highStep)
        high = step > m_highStep; // on one spot: the one that can go that way
    m_dragging = high ? 1 : 0;
    (high ? m_highThumb : m_lowThumb)->setFocus(Qt::MouseFocusReason);
    moveThumb(high, step);
}

void RangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    // The knob chosen at the press stays chosen for the whole drag, so it stops at the other one
    // instead of swapping with it.
    if (m_dragging >= 0)
        moveThumb(m_dragging == 1, stepAtX(event->position().x()));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = -1;
}

void RangeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &colors = kit::colors();
    const bool enabled = isEnabled();
    const qreal y = height() / 2.0;
    const QRectF track(xOfStep(0), y - trackHeight / 2.0, xOfStep(stepCount()) - xOfStep(0), trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? colors.secondaryContainer
                             : kit::withAlpha(colors.onSurface, kit::disabledContainerOpacity));
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const QRectF active(xOfStep(m_lowStep), track.y(), xOfStep(m_highStep) - xOfStep(m_lowStep), trackHeight);
    painter.setBrush(enabled ? colors.primary : kit::withAlpha(colors.onSurface, kit::disabledContentOpacity));
    painter.drawRect(active);
}

} // namespace lapidor
