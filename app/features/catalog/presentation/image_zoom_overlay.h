#pragma once

#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;

namespace lapidor {

class NetworkImageLoader;
class OverlayLayer;
class ProgressRing;
class ProviderContainer;

// The item's photos over the whole window, one at a time, each fitted and zoomable from half
// to four times its fitted size (wheel, pinch, + and -; dragging pans a zoomed photo). The
// arrow keys, a horizontal drag of an unzoomed photo and the side of a click turn the pages;
// Escape, the close button or a click beside the photo close it. With more than one photo a
// counter "2 / 3" shows where the user is.
//
// Object names: "zoom-overlay", "zoom-close", "zoom-counter".
class ImageZoomOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal minZoom = 0.5;
    static constexpr qreal maxZoom = 4.0;

    ImageZoomOverlay(ProviderContainer &container, QStringList images, int index, QWidget *anchor);
    ~ImageZoomOverlay() override;

    void open();
    // Hides QWidget::close: takes the overlay off the window and deletes it later.
    void close();

    int currentIndex() const { return m_index; }
    void showPage(int index);
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    // The counter's text, empty when it is hidden (one photo).
    QString counterText() const;

Q_SIGNALS:
    void finished();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    QRectF photoRect() const;
    void place();

    std::shared_ptr<NetworkImageLoader> m_loader;
    QPointer<OverlayLayer> m_layer;
    QPointer<QWidget> m_returnFocus;
    QStringList m_images;
    int m_index = 0;
    qreal m_zoom = 1.0;
    QPointF m_pan;
    QImage m_image;
    bool m_failed = false;
    int m_generation = 0;
    QToolButton *m_close;
    QLabel *m_counter;
    ProgressRing *m_progress;
    QPointF m_pressAt;
    QPointF m_panAtPress;
    bool m_pressed = false;
    bool m_dragged = false;
    bool m_finished = false;
};

// Opens the photos over the anchor's window at that index.
ImageZoomOverlay *showImageZoom(
    ProviderContainer &container, QWidget *anchor, const QStringList &images, int index);

} // namespace lapidor
