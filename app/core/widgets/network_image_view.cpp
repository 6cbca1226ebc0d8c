/*
 * Shows one picture for an address and keeps it sharp enough for the widget's size. setSource,
 * resizeEvent and showEvent lead to request(), which takes the picture from the loader's memory or
 * starts a load; the result lands in m_image and m_state, and paintEvent draws the picture or a
 * placeholder from them. m_generation ties an answer to the request that asked for it, and
 * m_requested holds the size last asked for, so a resize asks again only when the widget outgrows
 * it.
 */
#include "core/widgets/network_image_view.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QVariantAnimation>

namespace lapidor {

NetworkImageView::NetworkImageView(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_loader(container.read(networkImageLoaderProvider))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("network-image"));
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(200);
    // The animation only moves m_opacity and repaints; request() starts it, for pictures that were
    // not in memory.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
}

NetworkImageView::~NetworkImageView() = default;

void NetworkImageView::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void NetworkImageView::setPlaceholders(const QString &emptyIcon, const QString &loadingIcon,
    const QString &errorIcon, const QString &errorText, int iconSize)
{
    m_emptyIcon = emptyIcon;
    m_loadingIcon = loadingIcon;
    m_errorIcon = errorIcon;
    m_errorText = errorText;
    m_iconSize = iconSize;
    update();
}

void NetworkImageView::setCornerRadius(int radius)
{
    m_radius = radius;
    update();
}

void NetworkImageView::setSource(const QString &url)
{
    // Setting the same address again does nothing, even after a failure, so it does not work as a
    // retry.
    if (url == m_source && m_state != State::Empty)
        return;
    m_source = url;
    // Retires any load still under way; request() would not do it when the new address is empty or
    // the widget has no size.
    ++m_generation;
    m_image = QImage();
    // An invalid size means nothing was asked for yet, which resizeEvent and showEvent test to
    // make the first request.
    m_requested = QSize();
    // A fade left running would go on writing m_opacity and dim the next picture.
    m_fade->stop();
    m_opacity = 1.0;
    if (url.isEmpty()) {
        setState(State::Empty);
        update();
        return;
    }
    setState(State::Loading);
    request(false);
    update();
}

QSize NetworkImageView::targetSize() const
{
    // Device pixels: 160x120 at a ratio of 1.5 gives 240x180.
    return size() * devicePixelRatioF();
}

void NetworkImageView::request(bool quiet)
{
    const QSize target = targetSize();
    if (m_source.isEmpty() || target.isEmpty())
        return; // not laid out yet: loads when it gets a size
    // Noted before the answer comes, so resizes during the load compare with the size already on
    // its way.
    m_requested = target;
    const QImage cached = m_loader->cached(m_source, target);
    if (!cached.isNull()) {
        m_image = cached;
        m_opacity = 1.0;
        setState(State::Loaded);
        update();
        return;
    }
    const int generation = ++m_generation;
    // quiet means a picture is already shown and only a larger one is wanted: no fade, and a
    // failure leaves the old one in place.
    m_loader->load(m_source, target, this, [this, generation, quiet](const QImage &image, bool failed) {
        if (generation != m_generation)
            return; // another address or size was asked for since
        if (failed || image.isNull()) {
            if (quiet && !m_image.isNull())
                return; // keeps the smaller picture it has
            m_image = QImage();
            setState(State::Failed);
        } else {
            m_image = image;
            if (!quiet) {
                // Set before the repaint below, so the picture does not flash at full strength
                // before it fades in.
                m_opacity = 0.0;
                m_fade->start();
            }
            // m_image is set by now, so a slot on stateChanged can read it; after a quiet load the
            // state was Loaded already and no signal goes out.
            setState(State::Loaded);
        }
        update();
    });
}

void NetworkImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize target = targetSize();
    if (m_source.isEmpty() || m_state == State::Failed)
        return;
    // Growth in one direction is enough: after 200x100, a resize to 150x120 loads again, while
    // 100x50 keeps the picture and scales it when painting.
    if (!m_requested.isValid())
        request(false);
    else if (target.width() > m_requested.width() || target.height() > m_requested.height())
        request(m_state == State::Loaded);
}

void NetworkImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_source.isEmpty() && !m_requested.isValid())
        request(false);
}

void NetworkImageView::setState(State state)
{
    // Moving from one address to another while still loading emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void NetworkImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_state == State::Loaded && !m_image.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        QPainterPath shape;
        shape.addRoundedRect(box, m_radius, m_radius);
        painter.fillPath(shape, kit::colors().surfaceVariant);
        painter.setClipPath(shape); // only a picture can cross the corners
        const QSizeF imageSize = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        // A 400x300 picture in a 200x200 box becomes about 267x200 with Cover, its sides clipped,
        // and 200x150 with Contain, the ground showing above and below.
        const QSizeF fitted = imageSize.scaled(box.size(),
            m_fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // Set after the ground is filled, so only the picture fades.
        painter.setOpacity(m_opacity);
        painter.drawImage(target, m_image);
        return;
    }
    painter.drawPixmap(0, 0, placeholder());
}

// Grids show many equal placeholders: each look is drawn once and copied.
QPixmap NetworkImageView::placeholder() const
{
    const ColorScheme &colors = kit::colors();
    const QString iconName = m_state == State::Failed ? m_errorIcon
                             : m_state == State::Loading ? m_loadingIcon
                                                         : m_emptyIcon;
    // 28 px is the room the text needs: at height 60 a 32 px icon, moved up by 10, takes rows 4 to
    // 35 and the text rows 39 to 56.
    const bool withText = m_state == State::Failed && !m_errorText.isEmpty()
                          && height() >= m_iconSize + 28;
    const qreal ratio = devicePixelRatioF();
    // A new setting that alters the look has to join this key, or views that differ in it would
    // share one pixmap. The colours are in it so that a theme change draws afresh.
    const QString key = QStringLiteral("lapidor.placeholder:%1x%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(width())
                            .arg(height())
                            .arg(m_radius)
                            .arg(colors.surfaceVariant.rgba(), 0, 16)
                            .arg(colors.onSurfaceVariant.rgba(), 0, 16)
                            .arg(iconName)
                            .arg(m_iconSize)
                            .arg(withText ? m_errorText : QString())
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    // Allocated in device pixels; with the ratio set, the drawing below uses the widget's own
    // coordinates.
    pixmap = QPixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, colors.surfaceVariant);
    const QColor ink = kit::withAlpha(colors.onSurfaceVariant, 0.6);
    QRect iconBox(0, 0, m_iconSize, m_iconSize);
    iconBox.moveCenter(rect().center());
    if (withText)
        iconBox.translate(0, -10);
    if (!iconName.isEmpty()) {
        const QIcon icon = materialIcon(iconName, m_iconSize, ink);
        if (!icon.isNull())
            icon.paint(&painter, iconBox);
    }
    if (withText) {
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(ink);
        const QRect textBox(4, iconBox.bottom() + 4, width() - 8, 18);
        painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
            painter.fontMetrics().elidedText(m_errorText, Qt::ElideRight, textBox.width()));
    }
    // The painter must let go of the pixmap before the cache takes its copy.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace lapidor
