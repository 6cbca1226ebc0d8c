/*
 * Shows one variant as a round swatch with a caption and reports when the user picks it. Three
 * layers make up the picture: the widget paints the plain fill and the caption, an optional child
 * view shows the photo, and a ring layer on top calls back into paintRing. setCurrent animates
 * m_emphasis between 0 and 1, from which the ring's width and colour are mixed. A tap just emits
 * tapped(); the owner has to call setCurrent for the ring to change.
 */
#include "features/catalog/presentation/stone_swatch_circle.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/network_image_view.h"
#include "features/catalog/presentation/stone_color.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace lapidor {

namespace {

constexpr int labelGap = 4;
constexpr int labelPixelSize = 9;
constexpr int animationMs = 200;
constexpr qreal plainRingWidth = 1.5;
constexpr qreal currentRingWidth = 3.0;

// Draws the owner's ring above the photo, which would otherwise cover it.
class RingLayer final : public QWidget
{
public:
    RingLayer(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), m_paint(std::move(paint))
    {
        // The layer covers the whole circle and would otherwise take the clicks meant for the
        // swatch.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

QFont labelFont(QFont font, bool current)
{
    font.setPixelSize(labelPixelSize);
    font.setWeight(current ? QFont::DemiBold : QFont::Normal);
    return font;
}

} // namespace

// A missing or empty stone name makes the caption fall back to the variant's code, but the fill is
// still computed from the empty name.
StoneSwatchCircle::StoneSwatchCircle(
    ProviderContainer &container, const CatalogItem &variant, bool current, QWidget *parent)
    : QWidget(parent)
    , m_variantId(variant.id)
    , m_label(variant.stoneName.value_or(QString()).isEmpty() ? variant.code : *variant.stoneName)
    , m_fill(stoneColorFromName(variant.stoneName.value_or(QString())))
    , m_current(current)
    , m_emphasis(current ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("variant-swatch"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(m_label);
    setToolTip(m_label);
    setProperty("kitShapeRadius", 8);
    // m_photo stays null without images, and paintEvent takes that as the sign to paint the plain
    // fill.
    if (!variant.images.isEmpty()) {
        m_photo = new NetworkImageView(container, this);
        m_photo->setFit(NetworkImageView::Fit::Cover);
        m_photo->setCornerRadius(circleSize / 2);
        m_photo->setPlaceholders(QString(), QString(), QString(), QString(), 16);
        m_photo->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_photo->setGeometry(circleRect());
        m_photo->setSource(variant.images.first());
    }
    // Created after the photo, because later siblings are stacked above earlier ones.
    m_ring = new RingLayer(this, [this](QPainter &painter) { paintRing(painter); });
    m_ring->setGeometry(circleRect());
    m_animation->setDuration(animationMs);
    // Each animation step repaints the ring layer and not the caption, which does not depend on
    // m_emphasis.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_emphasis = value.toReal();
        m_ring->update();
    });
}

QSize StoneSwatchCircle::sizeHint() const
{
    // Measured with the semi-bold font whatever the state, so becoming current does not change the
    // size.
    const QFontMetrics metrics(labelFont(font(), true));
    return { labelWidth, circleSize + labelGap + metrics.height() };
}

QRect StoneSwatchCircle::circleRect() const
{
    // Centres the circle over the wider caption: (52 - 48) / 2 leaves 2 px on each side.
    return { (labelWidth - circleSize) / 2, 0, circleSize, circleSize };
}

void StoneSwatchCircle::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    m_animation->stop();
    // Starts from the emphasis reached so far, so a change halfway, say at 0.4, turns back from
    // there without a jump.
    m_animation->setStartValue(m_emphasis);
    m_animation->setEndValue(current ? 1.0 : 0.0);
    m_animation->start();
    // The caption's weight switches at once, and it is painted by this widget, not by the ring
    // layer.
    update();
}

void StoneSwatchCircle::paintRing(QPainter &painter) const
{
    const ColorScheme &c = kit::colors();
    painter.setRenderHint(QPainter::Antialiasing);
    // Halfway through the animation the ring is 1.5 + 1.5 * 0.5 = 2.25 px wide.
    const qreal width = plainRingWidth + (currentRingWidth - plainRingWidth) * m_emphasis;
    const QColor colour = kit::blend(c.outlineVariant, c.primary, m_emphasis);
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving in by half its width keeps the whole ring inside the
    // circle.
    const qreal inset = width / 2;
    painter.drawEllipse(QRectF(0, 0, circleSize, circleSize).adjusted(inset, inset, -inset, -inset));
}

void StoneSwatchCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_photo) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawEllipse(QRectF(circleRect()));
    }
    const QFont font = labelFont(this->font(), m_current);
    painter.setFont(font);
    painter.setPen(kit::colors().onSurface);
    const QRect box(0, circleSize + labelGap, labelWidth, height() - circleSize - labelGap);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
        QFontMetrics(font).elidedText(m_label, Qt::ElideRight, labelWidth));
}

void StoneSwatchCircle::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed, so dragging off the swatch before
    // letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void StoneSwatchCircle::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Q_EMIT tapped();
        return;
    default:
        // The base class leaves other keys unaccepted, so they can travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

} // namespace lapidor
