/*
 * Runs a modal sheet on the window's overlay layer from open() to its deletion. open() registers
 * the sheet with the layer, places it and moves the focus inside; after that, resizes, layout
 * changes and drags all end in place(), which works out the geometry afresh. Gestures of the user
 * pass the guard in closeByUser() before they reach close(). m_open and m_finished make this a
 * one-way path, so a closed sheet cannot be opened again. finished() marks the end, and
 * showSheet() turns it into something a coroutine can await.
 */
#include "core/widgets/bottom_sheet.h"

#include "core/async/shared_future.h"
#include "core/theme/kit_colors.h"
#include "core/theme/kit_style.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/themed_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int radius = 28;
constexpr int maxWidth = 640;
constexpr qreal maxHeightShare = 0.9;
constexpr int handleHeight = 36; // the strip at the top that a drag starts from
constexpr int dragToClose = 80;

// Visibility is asked relative to the sheet, so the answer does not depend on the sheet itself
// being shown. A widget with a focus proxy is left out because it would only pass the focus on to
// another one.
bool canTakeTabFocus(const QWidget *widget, const QWidget *within)
{
    return widget != within && within->isAncestorOf(widget) && widget->isEnabled()
        && widget->isVisibleTo(within) && (widget->focusPolicy() & Qt::TabFocus)
        && !widget->focusProxy();
}

// The grey bar at the top that says the sheet can be dragged.
class DragHandle : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF bar(0, 0, 32, 4);
        bar.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withAlpha(kit::colors().onSurfaceVariant, 0.4));
        painter.drawRoundedRect(bar, 2, 2);
    }
};

} // namespace

BottomSheet::BottomSheet(QWidget *anchor)
    : QWidget(OverlayLayer::of(anchor))
    , m_layer(static_cast<OverlayLayer *>(parentWidget()))
    , m_handle(new DragHandle(this))
    , m_title(new ThemedLabel(QString(), &ColorScheme::onSurface, 22, this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("bottom-sheet"));
    // A sheet's actions run across its width (the style keeps other buttons at their content).
    setProperty("kitFullWidthButtons", true);
    // Mouse events that the sheet or its children ignore stop here instead of travelling on to the
    // layer behind.
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
    m_handle->setObjectName(QStringLiteral("sheet-handle"));
    // With the layout's top margin of 8 this makes up the 36 px strip that handleArea() tests.
    m_handle->setFixedHeight(handleHeight - 8);
    m_handle->setCursor(Qt::SizeVerCursor);
    m_handle->setAttribute(Qt::WA_TransparentForMouseEvents); // the sheet handles the drag
    m_title->setObjectName(QStringLiteral("sheet-title"));
    m_title->setWordWrap(true);
    m_title->hide();
    m_scroll->setObjectName(QStringLiteral("sheet-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is no Tab stop of its own; only the controls in it are.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 16);
    layout->setSpacing(8);
    layout->addWidget(m_handle);
    auto *titleRow = new QVBoxLayout;
    // Its 8 px below the title only while there is one: place() counts no row without it.
    titleRow->setContentsMargins(24, 0, 24, 0);
    titleRow->addWidget(m_title);
    layout->addLayout(titleRow);
    layout->addWidget(m_scroll, 1);

    // The layer names the sheet on top, so with several sheets open a click closes just that one.
    connect(m_layer, &OverlayLayer::scrimClicked, this, [this](QWidget *top) {
        if (top == this)
            closeByUser();
    });
    connect(m_layer, &OverlayLayer::resized, this, [this] {
        if (m_open)
            place();
    });
}

// Covers a sheet destroyed without close(), for example along with its window: it still leaves the
// layer and emits finished(), so a waiting showSheet() goes on. The focus connection is cut first,
// since destroying the children can move the focus and would call back into a half-destroyed
// sheet.
BottomSheet::~BottomSheet()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (!m_finished) {
        m_finished = true;
        if (m_layer)
            m_layer->removeModal(this);
        Q_EMIT finished();
    }
}

void BottomSheet::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    // Item 1 is the title row, so this relies on the order in which the constructor fills the
    // layout.
    if (QLayout *row = layout()->itemAt(1)->layout())
        row->setContentsMargins(24, 0, 24, title.isEmpty() ? 0 : 8);
    setAccessibleName(title);
}

QString BottomSheet::title() const
{
    return m_title->text();
}

void BottomSheet::setContent(QWidget *content)
{
    if (m_content)
        m_content->removeEventFilter(this);
    // takeWidget() hands the old content back to the caller, so it is deleted here. The new
    // content must therefore be a different widget from the current one.
    delete m_scroll->takeWidget();
    m_content = content;
    if (content) {
        m_scroll->setWidget(content);
        content->setAutoFillBackground(false); // setWidget turns it on: the sheet paints the ground
        content->installEventFilter(this); // its size changes resize the sheet
    }
    if (m_open)
        place();
}

void BottomSheet::open()
{
    if (m_open || m_finished)
        return;
    m_open = true;
    // Noted before the steps below can move the focus, together with whether it had a focus ring,
    // so that close() can give it back looking the same.
    m_returnFocus = QApplication::focusWidget();
    m_returnWithRing = m_returnFocus && KitStyle::focusRingTarget() == m_returnFocus;
    m_layer->pushModal(this);
    place();
    show();
    raise();
    // Pulls back focus that leaves the sheet, and scrolls a newly focused control of the content
    // into view with 16 px to spare above and below.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        keepFocusInside(now);
        if (now && m_content && m_content->isAncestorOf(now))
            m_scroll->ensureWidgetVisible(now, 0, 16);
    });
    focusFirst(m_returnWithRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

// m_finished is set first, so a second call, from a handler of finished() for instance, returns at
// once and the destructor does not emit again. The focus connection goes before hide(), because
// hiding moves the focus. deleteLater() keeps the sheet alive until the caller, perhaps a button
// inside it, has returned.
void BottomSheet::close()
{
    if (m_finished)
        return;
    m_finished = true;
    m_open = false;
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    hide();
    if (m_layer)
        m_layer->removeModal(this);
    if (m_returnFocus)
        m_returnFocus->setFocus(m_returnWithRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
    Q_EMIT finished();
    deleteLater();
}

// Only closes asked for by the user consult the guard; an owner calling close() ends the sheet
// regardless.
void BottomSheet::closeByUser()
{
    if (m_closeGuard && !m_closeGuard())
        return;
    close();
}

void BottomSheet::setDraggable(bool draggable)
{
    m_draggable = draggable;
    m_handle->setVisible(draggable);
    // The title keeps its distance from the rounded top without the handle above it.
    layout()->setContentsMargins(0, draggable ? 8 : 24, 0, 16);
    if (m_open)
        place();
}

// Leads a close through QWidget into the sheet's own close(), without asking the guard, so that
// the layer, focus and signal are dealt with as usual.
void BottomSheet::closeEvent(QCloseEvent *event)
{
    event->accept();
    close();
}

QList<QWidget *> BottomSheet::focusOrder() const
{
    QList<QWidget *> order;
    // The focus chain is a ring through the whole window. Walking it from the sheet back to the
    // sheet visits each widget in Tab order, and the filter drops those outside.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (canTakeTabFocus(w, this) && !order.contains(w))
            order.append(w);
    }
    return order;
}

void BottomSheet::focusFirst(Qt::FocusReason reason)
{
    const QList<QWidget *> order = focusOrder();
    // With no control to focus, the sheet takes the focus itself, so that Escape still reaches
    // keyPressEvent().
    if (order.isEmpty())
        setFocus(reason);
    else
        order.first()->setFocus(reason);
}

// Tab in a child climbs through its parents to this override. Returning true tells Qt the key is
// dealt with, so the focus does not move on into the window behind.
bool BottomSheet::focusNextPrevChild(bool next)
{
    cycleModalFocus(this, focusOrder(), next);
    return true;
}

void BottomSheet::keepFocusInside(QWidget *now)
{
    if (m_open && focusLeftTopModal(this, m_layer, now))
        focusFirst(Qt::OtherFocusReason);
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeByUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

QRect BottomSheet::handleArea() const
{
    return QRect(0, 0, width(), handleHeight);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // a click on the sheet is not one on the scrim
    // A drag is measured in global coordinates because the sheet moves under the pointer, which
    // would make local ones shift with it.
    if (m_draggable && event->button() == Qt::LeftButton
        && handleArea().contains(event->position().toPoint()))
        m_dragFrom = int(event->globalPosition().y());
}

void BottomSheet::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_dragFrom < 0)
        return;
    // Never below 0, so dragging upwards does not lift the sheet off the bottom edge.
    m_dragOffset = std::max(0, int(event->globalPosition().y()) - m_dragFrom);
    place();
}

void BottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (m_dragFrom < 0)
        return;
    // A sheet 600 px high closes after 80 px, one 150 px high after 50.
    const bool closing = m_dragOffset >= std::min(dragToClose, height() / 3);
    // The drag is reset before the guard is asked, so a sheet that stays open goes back to its
    // resting place.
    m_dragFrom = -1;
    m_dragOffset = 0;
    if (closing)
        closeByUser();
    if (m_open) // kept, or held back by the guard
        place();
}

bool BottomSheet::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && m_open)
        place();
    return result;
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The content lies inside the scroll area, so its layout requests do not arrive in the sheet's
    // own event(). They are only observed here and still reach the content.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && m_open)
        place();
    return QWidget::eventFilter(watched, event);
}

QSize BottomSheet::sizeHint() const
{
    return layout()->sizeHint();
}

// In a layer of 1000 by 800 the sheet is 640 wide at x = 180. Without a title the chrome is 8 + 16
// for the margins plus 28 + 8 for the handle, 60 in all. Content 300 high gives a height of 360 at
// y = 440; content 900 high is capped at 720 and scrolls.
void BottomSheet::place()
{
    if (!m_layer)
        return;
    const QRect area = m_layer->rect();
    const int width = std::min(area.width(), maxWidth);
    // The chrome (handle, title, margins) plus the whole content, when there is room for it.
    const int contentWidth = width;
    int contentHeight = 0;
    if (m_content) {
        contentHeight = m_content->hasHeightForWidth() ? m_content->heightForWidth(contentWidth)
                                                       : m_content->sizeHint().height();
        contentHeight = std::max(contentHeight, m_content->minimumSizeHint().height());
        // A height the content was given (a fixed one included) wins over what its layout
        // asks: a wrapping label inside would otherwise shrink a fixed-height body.
        contentHeight = std::min(
            std::max(contentHeight, m_content->minimumHeight()), m_content->maximumHeight());
    }
    const QMargins margins = layout()->contentsMargins();
    int chrome = margins.top() + margins.bottom();
    // open() places the sheet before showing it, so isVisible() would be false here for the handle
    // and the title alike.
    if (m_handle->isVisibleTo(this))
        chrome += m_handle->height() + layout()->spacing();
    // The title wraps within the width less 24 px on each side; the 8 is its row's bottom margin.
    if (m_title->isVisibleTo(this))
        chrome += m_title->heightForWidth(width - 48) + 8 + layout()->spacing();
    const int height = std::min(chrome + contentHeight, int(area.height() * maxHeightShare));
    const int x = area.x() + (area.width() - width) / 2;
    // QRect::bottom() is one less than the actual edge, hence the + 1. The drag offset pushes the
    // sheet down past that edge.
    const int y = area.bottom() + 1 - height + m_dragOffset;
    setGeometry(x, y, width, height);
    update();
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = rect();
    shape.addRoundedRect(box, radius, radius);
    QPainterPath bottom;
    // Uniting the rounded shape with a plain rectangle from 28 px down squares the bottom corners
    // and leaves the top ones round.
    bottom.addRect(box.adjusted(0, radius, 0, 0));
    painter.fillPath(shape.united(bottom), kit::surfaceContainer(0.11));
}

namespace {

// Sets the content's height from the window's whenever the window is resized.
class WindowHeightFollower final : public QObject
{
public:
    // Owned by the content, so it goes when the content does, and Qt then drops it from the
    // window's event filters.
    WindowHeightFollower(QWidget *content)
        : QObject(content)
        , m_content(content)
    { }

    static int heightFor(const QWidget *window)
    {
        // A window 800 px high gives 520; one 400 px high would give 220 and is raised to 240.
        return std::max(240, window->height() * 3 / 4 - 80);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType())
            m_content->setFixedHeight(heightFor(static_cast<QWidget *>(watched)));
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_content;
};

} // namespace

// Needs a sheet that has not been closed yet, since finished() comes once and the wait depends on
// it. The signal is connected before open(), so an early close is not missed. The sheet deletes
// itself after closing, so callers should not use it after the wait.
QCoro::Task<void> showSheet(BottomSheet *sheet)
{
    Completer<bool> closed;
    // Queued: the sheet's own close finishes first.
    QObject::connect(sheet, &BottomSheet::finished, qApp, [closed]() mutable {
        QMetaObject::invokeMethod(
            qApp, [closed]() mutable { closed.complete(true); }, Qt::QueuedConnection);
    });
    sheet->open();
    co_await closed.future();
}

void fitToWindowHeight(QWidget *content, QWidget *window)
{
    if (!window)
        return;
    // Set once right away, because the filter acts only on later resizes.
    content->setFixedHeight(WindowHeightFollower::heightFor(window));
    window->installEventFilter(new WindowHeightFollower(content));
}

} // namespace lapidor
