/*
 * Draws a progress ring and a button that shows one while busy. The ring's animation supplies the
 * angle, and setValue(), showEvent() and hideEvent() together keep it running only while the ring
 * is visible and its value negative. BusyButton owns its ring, shows or hides it in setState() and
 * centres it on resize; the ring in turn reads its parent button's properties to find its colour.
 */
#include "core/widgets/busy_button.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace lapidor {

ProgressRing::ProgressRing(QWidget *parent)
    : ProgressRing(20, 2, parent)
{
}

ProgressRing::ProgressRing(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_spin(new QVariantAnimation(this))
    , m_stroke(strokeWidth)
{
    setObjectName(QStringLiteral("progress-ring"));
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Загрузка"));
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1000);
    // Repeats without end, one turn a second, until setValue() or hideEvent() stops it.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
}

void ProgressRing::setValue(qreal value)
{
    m_value = value;
    // A hidden ring is not started here; showEvent() starts it once it appears.
    if (value >= 0)
        m_spin->stop();
    else if (isVisible())
        m_spin->start();
    update();
}

QColor ProgressRing::color() const
{
    const ColorScheme &c = AppTheme::current().colors;
    if (const auto *button = qobject_cast<const QPushButton *>(parentWidget())) {
        const QString variant = button->property("variant").toString();
        const bool destructive = button->property("destructive").toBool();
        // A named variant decides first; a button without one counts as filled only when it is the
        // default button. Tonal ignores "destructive", and the remaining variants use error or
        // primary.
        if (variant == u"filled" || (variant.isEmpty() && button->isDefault()))
            return destructive ? c.onError : c.onPrimary;
        if (variant == u"tonal")
            return c.onSecondaryContainer;
        return destructive ? c.error : c.primary;
    }
    return c.primary;
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so half the stroke is taken off each side: a 20 px ring with
    // stroke 2 follows an 18 px circle and just touches the widget's edge.
    const qreal inset = m_stroke / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_value >= 0) {
        QColor track = color();
        track.setAlphaF(0.24);
        painter.setPen(QPen(track, m_stroke));
        painter.drawEllipse(ring);
        // The share starts at the top (90 degrees) and a negative span runs clockwise: 0.25 spans
        // -1440 sixteenths, a quarter turn. Values above 1 are drawn as a full circle.
        painter.setPen(QPen(color(), m_stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in 1/16 degree, counter-clockwise from three o'clock.
        painter.drawArc(ring, 90 * 16, -int(std::clamp(m_value, 0.0, 1.0) * 360 * 16));
        return;
    }
    // The start angle is negated, so a growing m_angle turns the arc clockwise.
    painter.setPen(QPen(color(), m_stroke, Qt::SolidLine, Qt::RoundCap));
    // A three-quarter arc turning clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_value < 0)
        m_spin->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    // Spares the repeated updates while nothing can be seen.
    m_spin->stop();
    QWidget::hideEvent(event);
}

BusyButton::BusyButton(QWidget *parent)
    : QPushButton(parent)
    , m_ring(new ProgressRing(this))
{
    setProperty("variant", QStringLiteral("filled"));
    setMinimumHeight(AppTheme::current().style.filledButtonMinimumSize.height());
    m_ring->hide();
}

void BusyButton::setLabel(const QString &label)
{
    m_label = label;
    // While busy the text stays empty; the new label appears when setState() ends the busy state.
    if (!m_busy)
        setText(label);
}

void BusyButton::setState(bool busy, bool enabled)
{
    m_busy = busy;
    // The style keeps a busy button's container while it is disabled.
    setProperty("busy", busy);
    // Busy wins over enabled: setState(true, true) still leaves the button disabled, so it cannot
    // be pressed again meanwhile.
    setEnabled(enabled && !busy);
    setText(busy ? QString() : m_label);
    setAccessibleDescription(busy ? QStringLiteral("Выполняется") : QString());
    m_ring->setVisible(busy);
    update();
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The ring is in no layout, so it is centred by hand: in a button 120 px wide a 20 px ring
    // sits at x = 50.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

} // namespace lapidor
