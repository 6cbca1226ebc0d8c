/*
 * Shows photos over the whole window on a dark ground, with zoom, panning and page turning. After
 * construction open must be called: it registers the overlay as modal, sizes it to the layer,
 * takes the focus and loads the first page; close undoes this, emits finished and schedules
 * deletion. Page changes go through showPage, which resets zoom and pan and starts a load. The
 * image, zoom and pan together give photoRect, which serves both painting and the test for clicks
 * beside the photo.
 */
#include "features/catalog/presentation/image_zoom_overlay.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/network_image.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/widget_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr qreal zoomStep = 1.25;
constexpr int turnDistance = 60; // a drag this long turns the page

} // namespace

// An index outside the list is pulled in: 7 with three photos becomes 2, and an empty list gives
// 0. m_index is computed from m_images, so m_images has to be declared before it in the class.
ImageZoomOverlay::ImageZoomOverlay(
    ProviderContainer &container, QStringList images, int index, QWidget *anchor)
    : QWidget(OverlayLayer::of(anchor))
    , m_loader(container.read(networkImageLoaderProvider))
    , m_layer(OverlayLayer::of(anchor))
    , m_images(std::move(images))
    , m_index(std::clamp(index, 0, std::max(0, int(m_images.size()) - 1)))
    , m_close(iconButton(QStringLiteral("close"), QStringLiteral("Закрыть"),
          QStringLiteral("zoom-close"), this))
    , m_counter(plainLabel(QString(), this))
    , m_progress(new ProgressRing(40, 3, this))
{
    setObjectName(QStringLiteral("zoom-overlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Фото"));
    m_close->setIcon(materialIcon(QStringLiteral("close"), 24, Qt::white));
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    m_counter->setObjectName(QStringLiteral("zoom-counter"));
    QPalette palette = m_counter->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_counter->setPalette(palette);
    QFont font = m_counter->font();
    font.setPixelSize(16);
    m_counter->setFont(font);
    m_counter->setVisible(m_images.size() > 1);
    m_progress->hide();
    hide();
}

ImageZoomOverlay::~ImageZoomOverlay()
{
    // Covers destruction without close. After a close the layer gets this call a second time.
    if (m_layer)
        m_layer->removeModal(this);
}

void ImageZoomOverlay::open()
{
    // A closed overlay is waiting for deletion and cannot be opened again.
    if (!m_layer || m_finished)
        return;
    // Taken before setFocus below moves the focus, so that close can give it back.
    m_returnFocus = QApplication::focusWidget();
    m_layer->pushModal(this);
    connect(m_layer, &OverlayLayer::resized, this, [this] { place(); });
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    showPage(m_index);
}

void ImageZoomOverlay::close()
{
    if (m_finished)
        return;
    // Set first, so a repeated close returns early and finished is emitted once.
    m_finished = true;
    hide();
    if (m_layer)
        m_layer->removeModal(this);
    if (m_returnFocus)
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished();
    // Deferred because close runs from the overlay's own key and mouse handlers and from its
    // button's click.
    deleteLater();
}

void ImageZoomOverlay::place()
{
    if (m_layer)
        setGeometry(m_layer->rect());
}

// Empty for a single photo. isVisibleTo ignores whether the overlay itself is shown, so the answer
// is the same before open.
QString ImageZoomOverlay::counterText() const
{
    return m_counter->isVisibleTo(this) ? m_counter->text() : QString();
}

void ImageZoomOverlay::showPage(int index)
{
    if (m_images.isEmpty())
        return;
    // Stepping past either end stays on the same page but still resets the zoom and loads the
    // photo again.
    m_index = std::clamp(index, 0, int(m_images.size()) - 1);
    m_zoom = 1.0;
    m_pan = {};
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_images.size()));
    m_counter->adjustSize();
    load();
    // The new text may have changed the counter's width, so it is centred anew. Passing null works
    // as long as resizeEvent does not read its argument.
    resizeEvent(nullptr);
    update();
}

void ImageZoomOverlay::load()
{
    // Dropped at once, so the previous photo is not shown under the new page number.
    m_image = QImage();
    m_failed = false;
    const int generation = ++m_generation;
    m_progress->show();
    // Whole: the photo is shown up to four times its fitted size.
    m_loader->load(m_images.at(m_index), QSize(), this,
        [this, generation](const QImage &image, bool failed) {
            // Answers can arrive after the page was turned. If photo 1 comes in once photo 2 was
            // requested, its generation is one behind and it is ignored, leaving the progress ring
            // for photo 2.
            if (generation != m_generation)
                return;
            m_image = image;
            m_failed = failed || image.isNull();
            m_progress->hide();
            update();
        });
}

// The pan is not scaled with the zoom, so the photo grows about its own centre and not about the
// pointer. Back at fitted size or below, it returns to the middle.
void ImageZoomOverlay::setZoom(qreal zoom)
{
    m_zoom = std::clamp(zoom, minZoom, maxZoom);
    if (m_zoom <= 1.0)
        m_pan = {};
    update();
}

QRectF ImageZoomOverlay::photoRect() const
{
    if (m_image.isNull())
        return {};
    // A 2000 x 1000 photo at pixel ratio 1 in an 800 x 600 overlay is fitted to 800 x 400. At zoom
    // 2 it is 1600 x 800 and, without pan, starts at (-400, -100).
    const QSizeF fitted = (QSizeF(m_image.size()) / m_image.devicePixelRatio())
                              .scaled(QSizeF(size()), Qt::KeepAspectRatio)
        * m_zoom;
    return QRectF(QPointF(width() / 2.0, height() / 2.0) + m_pan
            - QPointF(fitted.width() / 2, fitted.height() / 2),
        fitted);
}

void ImageZoomOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 222));
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(photoRect(), m_image);
    } else if (m_failed) {
        painter.setOpacity(0.4);
        materialIcon(QStringLiteral("broken_image"), 96, Qt::white)
            .paint(&painter, QRect(width() / 2 - 48, height() / 2 - 48, 96, 96));
        // Restored so that the ground of the close button is not dimmed too.
        painter.setOpacity(1);
    }
    // The close button's translucent round ground.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 138));
    // Painted by the overlay because child widgets are drawn after their parent, which puts the
    // button's icon on top.
    painter.drawEllipse(QRectF(m_close->geometry()).adjusted(4, 4, -4, -4));
}

void ImageZoomOverlay::resizeEvent(QResizeEvent *)
{
    m_close->move(width() - 16 - m_close->width(), 8);
    m_counter->move((width() - m_counter->width()) / 2, height() - 24 - m_counter->height());
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
}

bool ImageZoomOverlay::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change: 0.1 takes a zoom of 2.0 to 2.2.
            setZoom(m_zoom * (1.0 + gesture->value()));
            return true;
        }
    }
    // Tab stays inside: the close button is the one control.
    if (event->type() == QEvent::KeyPress) {
        // Caught here because QWidget::event uses Tab to move the focus before keyPressEvent gets
        // it.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            (m_close->hasFocus() ? static_cast<QWidget *>(this) : m_close)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::event(event);
}

void ImageZoomOverlay::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Left:
        showPage(m_index - 1);
        return;
    case Qt::Key_Right:
        showPage(m_index + 1);
        return;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so this zooms in without Shift.
    case Qt::Key_Equal:
        setZoom(m_zoom * zoomStep);
        return;
    case Qt::Key_Minus:
        setZoom(m_zoom / zoomStep);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImageZoomOverlay::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // One wheel notch is 120: it multiplies the zoom by 1.25, -120 divides by it, and a half step
    // of 60 gives about 1.118. Small steps thus add up to the same zoom as whole notches.
    if (delta != 0)
        setZoom(m_zoom * std::pow(zoomStep, delta / 120.0));
    // Accepted even without vertical movement, so the event does not pass on to the parent.
    event->accept();
}

void ImageZoomOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragged = false;
    m_pressAt = event->position();
    // Moves are added to this starting value, so the pan follows the pointer without summing up
    // small steps.
    m_panAtPress = m_pan;
}

void ImageZoomOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF moved = event->position() - m_pressAt;
    // Stays set until the next press, so a drag that returns to its start is not taken for a
    // click.
    if (moved.manhattanLength() > QApplication::startDragDistance())
        m_dragged = true;
    if (m_dragged && m_zoom > 1.0) {
        m_pan = m_panAtPress + moved;
        update();
    }
}

void ImageZoomOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    const QPointF moved = event->position() - m_pressAt;
    if (m_dragged) {
        // At fitted size a drag of 60 px or more turns one page: -80 goes to the next, 80 to the
        // previous, 40 does nothing. An enlarged photo was panned instead.
        if (m_zoom <= 1.0 && std::abs(moved.x()) >= turnDistance)
            showPage(m_index + (moved.x() < 0 ? 1 : -1));
        return;
    }
    // A click beside the photo closes the view, as a tap on the empty layer does.
    const QRectF photo = photoRect();
    // While no photo is there, during loading or after a failure, the rectangle is null and a
    // click anywhere on the overlay closes it.
    if (photo.isNull() || !photo.contains(event->position()))
        close();
}

// The overlay deletes itself after closing, so the returned pointer must not be used once finished
// has been emitted.
ImageZoomOverlay *showImageZoom(
    ProviderContainer &container, QWidget *anchor, const QStringList &images, int index)
{
    auto *overlay = new ImageZoomOverlay(container, images, index, anchor);
    overlay->open();
    return overlay;
}

} // namespace lapidor
