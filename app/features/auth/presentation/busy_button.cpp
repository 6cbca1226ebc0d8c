/*
 * Draws a push button that swaps its label for a rotating ring while work runs. setState() is the
 * switch: it stores the busy flag, blanks the text and shows the ring, whose show and hide events
 * start and stop its animation. The label is kept apart from the button's text so that it can come
 * back afterwards.
 */
#include "features/auth/presentation/busy_button.h"

#include "core/theme/app_theme.h"
#include "features/auth/presentation/auth_styles.h"

#include <QPainter>
#include <QVariantAnimation>

namespace lapidor {

ProgressRing::ProgressRing(QWidget *parent)
    : QWidget(parent)
    , m_spin(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("progress-ring"));
    setFixedSize(20, 20);
    // Clicks on the ring fall through to the button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1000);
    // Repeats until stopped; 360 degrees looks the same as 0, so the wrap is seamless.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Inset by half the pen width, so the 2 px stroke is not clipped at the edges.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Qt counts arcs in 1/16 degree, counter-clockwise: a three-quarter arc turning clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

BusyButton::BusyButton(QWidget *parent)
    : QPushButton(parent)
    , m_ring(new ProgressRing(this))
{
    setMinimumHeight(AppTheme::current().style.filledButtonMinimumSize.height());
    setStyleSheet(filledButtonStyle());
    m_ring->hide();
}

void BusyButton::setLabel(const QString &label)
{
    m_label = label;
    // While busy the new label is just stored; setState() shows it later.
    if (!m_busy)
        setText(label);
}

void BusyButton::setState(bool busy, bool enabled)
{
    m_busy = busy;
    setEnabled(enabled && !busy);
    setText(busy ? QString() : m_label);
    m_ring->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // No layout holds the ring, so it is centred by hand: in a 300 by 48 button it sits at (140,
    // 14).
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

} // namespace lapidor
