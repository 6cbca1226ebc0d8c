#include "core/widgets/nav_art_frame.h"

#include "core/widgets/asset_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

namespace lapidor {

namespace {

constexpr int animationMs = 180;
constexpr int shadowRoom = 4; // the selected ring's shadow reaches past the circle

const QColor gold(0xE8, 0xC9, 0x5A);
const QColor goldDeep(0xB8, 0x8A, 0x2C);

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b. White at
// alpha 56 halfway to opaque gold has an alpha of about 155.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
        a.greenF() + (b.greenF() - a.greenF()) * t, a.blueF() + (b.blueF() - a.blueF()) * t,
        a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

NavArtFrame::NavArtFrame(
    const QString &picturePath, int size, int selectedSize, bool selected, QWidget *parent)
    : QWidget(parent)
    , m_picturePath(picturePath)
    , m_size(size)
    , m_selectedSize(selectedSize)
    , m_selected(selected)
    , m_progress(selected ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    prefetchAssetPicture(m_picturePath, pictureBox());
    // Clicks fall through to the widget underneath, such as the button that holds the frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture is decoration: the destination's label names it.
    setAccessibleName(QString());
    // Sized for the larger circle from the start, so the animation never moves the layout: sizes
    // 34 and 38 give a side of 38 + 8 = 46.
    const int side = std::max(size, selectedSize) + 2 * shadowRoom;
    setFixedSize(side, side);
    m_animation->setDuration(animationMs);
    // This curve slows towards the end without overshooting, which keeps m_progress, and so the
    // blended channels, within 0 to 1.
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

QPixmap NavArtFrame::picture() const
{
    return assetPicture(m_picturePath, pictureBox());
}

QSize NavArtFrame::pictureBox() const
{
    // Rounded up to whole pixels: a circle of 38 at a ratio of 1.25 needs 47.5, so 48.
    const int side = qCeil(std::max(m_size, m_selectedSize) * devicePixelRatioF());
    return QSize(side, side);
}

void NavArtFrame::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starting from the present progress lets a change of mind halfway turn back smoothly instead
    // of jumping to an end.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

void NavArtFrame::setPlaceholderShown(bool shown)
{
    m_placeholderShown = shown;
    update();
}

qreal NavArtFrame::currentSize() const
{
    return m_size + (m_selectedSize - m_size) * m_progress;
}

QSize NavArtFrame::sizeHint() const
{
    return size();
}

void NavArtFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal t = m_progress;
    const qreal diameter = currentSize();
    // Taken from a QRectF because QRect's centre is rounded to whole pixels: for a side of 44 it
    // would be 21, not 22.
    const QPointF centre = QRectF(rect()).center();
    const QRectF circle(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);

    if (t > 0) { // soft drop shadow under the selected ring
        // From the widest ellipse to the narrowest, so the layers add up towards the circle; at t
        // = 1 their alphas are 9, 14 and 28.
        for (int i = 3; i >= 1; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(28 * t / i)));
            painter.drawEllipse(circle.translated(0, 1.5).adjusted(-i, -i, i, i));
        }
    }

    const qreal ring = 1 + t; // 1 wide unselected, 2 selected
    const QRectF inner = circle.adjusted(ring, ring, -ring, -ring);
    if (const QPixmap picture = this->picture(); !picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        // The clip must end with the picture, or it would cut off the ring drawn afterwards.
        painter.save();
        painter.setClipPath(clip);
        // Scaled to cover the circle.
        const QSizeF scaled
            = QSizeF(picture.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, so the overflow is cut evenly: a 200 by 100 picture over an inner circle of 34
        // becomes 68 by 34 and loses 17 on each side.
        const QRectF target(inner.center().x() - scaled.width() / 2,
            inner.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
        painter.restore();
    } else if (m_placeholderShown) {
        // The stand-in icon: a circle at 70 % of the frame.
        const QColor colour = mix(QColor(255, 255, 255, 178), gold, t);
        const qreal side = diameter * 0.7;
        const QRectF icon(centre.x() - side / 2, centre.y() - side / 2, side, side);
        // Filled or hollow switches at once with the selection; only the colour and the size
        // follow the animation.
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(
                icon.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08));
        } else {
            // A pen straddles its outline, so the outer edge lies 0.12 - 0.045 = 0.075 of the side
            // in, close to the filled circle's 0.08.
            painter.setPen(QPen(colour, side * 0.09));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(
                icon.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12));
        }
    }

    QLinearGradient goldRing(circle.topLeft(), circle.bottomRight());
    goldRing.setColorAt(0, mix(QColor(255, 255, 255, 56), gold, t));
    goldRing.setColorAt(1, mix(QColor(255, 255, 255, 40), goldDeep, t));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(goldRing), ring));
    // Inset by half the pen's width, the stroke stays inside the circle and its inner edge meets
    // the picture's: a ring of 2 covers 0 to 2.
    painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}

} // namespace lapidor
