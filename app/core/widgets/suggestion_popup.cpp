/*
 * Shows a list of suggestions under a field, as a child widget inside the same window, while the
 * field keeps the keyboard focus. setItems() fills the list but does not open it; showBelow()
 * does, and follow() then keeps it under the field. An event filter on the field and the widgets
 * around it brings the moves, the hiding and the keys. Enter and a mouse click both end in
 * choose(), which closes the list and emits chosen() with the index. m_current (keys), m_hover
 * (mouse) and m_first (top row in view) are all indexes into m_items.
 */
#include "core/widgets/suggestion_popup.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/overlay_layer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace lapidor {

namespace {

constexpr int rowHeight = 48;
constexpr int popupPadding = 4; // above the first row and below the last
constexpr int popupGap = 4; // between the field and the list
constexpr int popupRadius = 8;

} // namespace

SuggestionPopup::SuggestionPopup(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("suggestion-popup"));
    setAccessibleName(QStringLiteral("Подсказки"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves would arrive only with a button held, and m_hover would not follow
    // the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    // An explicit hide keeps the list from appearing along with its parent.
    QWidget::hide();
}

SuggestionPopup::~SuggestionPopup()
{
    watchAnchor(false);
}

void SuggestionPopup::setItems(QList<Suggestion> items)
{
    m_items = std::move(items);
    // All three index the old list, so they start over with the new one.
    m_current = -1;
    m_hover = -1;
    m_first = 0;
    if (m_shown) {
        if (m_items.isEmpty())
            hide();
        else
            follow();
    }
    update();
}

void SuggestionPopup::setMaxVisibleRows(int rows)
{
    m_maxRows = std::max(1, rows);
    if (m_shown)
        follow();
}

int SuggestionPopup::visibleRows() const
{
    return std::min<int>(int(m_items.size()), m_maxRows);
}

QSize SuggestionPopup::sizeHint() const
{
    // Five visible rows give 5 * 48 + 2 * 4 = 248 px; follow() may use less height and takes the
    // width from the field.
    return { 280, visibleRows() * rowHeight + 2 * popupPadding };
}

void SuggestionPopup::showBelow(QWidget *anchor)
{
    if (!anchor || m_items.isEmpty()) {
        hide();
        return;
    }
    if (m_anchor != anchor)
        watchAnchor(false);
    m_anchor = anchor;
    // Over the sheet or dialog the field is in, else over the page: always inside the window.
    OverlayLayer *layer = OverlayLayer::of(anchor);
    QWidget *host = layer->isAncestorOf(anchor) ? static_cast<QWidget *>(layer) : anchor->window();
    if (parentWidget() != host)
        setParent(host);
    // Comes after setParent(), since the watched chain ends at the parent. Changing the parent
    // also hides a widget, hence the QWidget::show() below.
    watchAnchor(true);
    m_shown = true;
    follow();
    QWidget::show();
    raise();
}

void SuggestionPopup::hide()
{
    // QWidget::hide() is not virtual: a call through a QWidget pointer would skip this method and
    // leave m_shown set and the filters installed. m_first is kept, so the same items open again
    // at the same scroll position.
    const bool was = m_shown;
    m_shown = false;
    m_current = -1;
    m_hover = -1;
    watchAnchor(false);
    QWidget::hide();
    if (was)
        update();
}

void SuggestionPopup::setCurrentIndex(int index)
{
    // Any index outside the list means no current row. Otherwise the view scrolls just far enough:
    // with five rows visible from row 0, index 6 sets m_first to 6 - 5 + 1 = 2, which shows rows 2
    // to 6.
    m_current = (index >= 0 && index < m_items.size()) ? index : -1;
    if (m_current >= 0) {
        if (m_current < m_first)
            m_first = m_current;
        else if (m_current >= m_first + visibleRows())
            m_first = m_current - visibleRows() + 1;
    }
    update();
}

void SuggestionPopup::watchAnchor(bool on)
{
    for (const QPointer<QWidget> &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    if (!on || !m_anchor)
        return;
    // A widget gets a Move event only when its place in its own parent changes, so the field alone
    // would miss a container moving with it inside. Each widget from the field up to, but without,
    // the popup's parent is watched.
    for (QWidget *w = m_anchor; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

void SuggestionPopup::follow()
{
    if (!m_anchor || !parentWidget())
        return;
    const QPoint below = m_anchor->mapTo(parentWidget(), QPoint(0, m_anchor->height() + popupGap));
    const int room = parentWidget()->height() - below.y() - 8;
    // In a host 500 px high with the list starting at 344, room is 500 - 344 - 8 = 148, so a wish
    // for 248 is cut to 148. The height does not go under one row with its padding, 56 px, even
    // where the room is smaller.
    const int height = std::max(rowHeight + 2 * popupPadding, std::min(sizeHint().height(), room));
    setGeometry(below.x(), below.y(), m_anchor->width(), height);
    raise();
    update();
}

bool SuggestionPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_shown)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        follow();
        break;
    case QEvent::Hide:
        hide();
        break;
    case QEvent::FocusOut:
        // The containers are watched too, but only the field's own focus matters here.
        if (watched == m_anchor)
            hide();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (watched == m_anchor) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter belongs to the list only while a row is current; otherwise it goes on to the
            // field, as typed text does.
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool ours = key->key() == Qt::Key_Down || key->key() == Qt::Key_Up
                              || key->key() == Qt::Key_Escape || (enter && m_current >= 0);
            if (!ours)
                break;
            // Qt asks with ShortcutOverride before it tries shortcuts; accepting makes the key
            // come back as a KeyPress, which is handled below.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept(); // no shortcut takes these keys from the list
                return true;
            }
            if (key->key() == Qt::Key_Down)
                setCurrentIndex(std::min<int>(m_current + 1, int(m_items.size()) - 1));
            else if (key->key() == Qt::Key_Up)
                setCurrentIndex(m_current - 1); // from the first row back to the field's text
            else if (key->key() == Qt::Key_Escape)
                hide();
            else
                choose(m_current);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

int SuggestionPopup::rowAt(int y) const
{
    // Needed because integer division rounds towards zero: y = 3 would give -1 / 48 = 0, the first
    // row. With m_first = 2, y = 100 gives 2 + 96 / 48 = row 4.
    if (y < popupPadding)
        return -1;
    const int row = m_first + (y - popupPadding) / rowHeight;
    return row < m_items.size() && row < m_first + visibleRows() ? row : -1;
}

void SuggestionPopup::choose(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Closes first, so that a slot of chosen() may fill and open the list again without it being
    // hidden afterwards. The index is a copy and outlives the reset of m_current.
    hide();
    Q_EMIT chosen(index);
}

void SuggestionPopup::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(int(event->position().y()));
    if (row != m_hover) {
        m_hover = row;
        update();
    }
}

void SuggestionPopup::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

void SuggestionPopup::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the field keeps the focus: the list takes none
}

void SuggestionPopup::mouseReleaseEvent(QMouseEvent *event)
{
    // The row under the pointer at release counts, whichever was pressed; on the padding rowAt()
    // gives -1, which choose() ignores.
    if (event->button() == Qt::LeftButton)
        choose(rowAt(int(event->position().y())));
}

void SuggestionPopup::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    const int last = std::max(0, int(m_items.size()) - visibleRows());
    // One wheel notch (120) moves one row. With 8 items and 5 visible, last is 3, so two notches
    // down from row 2 stop at 3 and not 4.
    m_first = std::clamp(m_first - steps, 0, last);
    update();
    event->accept();
}

void SuggestionPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &colors = kit::colors();
    QPainterPath shape;
    // The half pixel puts the 1 px outline on pixel centres, inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), popupRadius, popupRadius);
    painter.fillPath(shape, kit::surfaceContainer(0.08));
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.drawPath(shape);
    // Keeps the row highlights from covering the rounded corners.
    painter.setClipPath(shape);

    QFont titleFont = font();
    titleFont.setPixelSize(14);
    QFont kindFont = font();
    kindFont.setPixelSize(12);
    for (int row = m_first; row < m_first + visibleRows(); ++row) {
        const Suggestion &item = m_items.at(row);
        const QRect box(0, popupPadding + (row - m_first) * rowHeight, width(), rowHeight);
        if (row == m_current)
            painter.fillRect(box, kit::withAlpha(colors.onSurface, kit::focusOpacity + kit::hoverOpacity));
        else if (row == m_hover)
            painter.fillRect(box, kit::withAlpha(colors.onSurface, kit::hoverOpacity));
        int x = 16;
        if (!item.icon.isEmpty()) {
            const QIcon icon = materialIcon(item.icon, 20, colors.onSurfaceVariant);
            if (!icon.isNull())
                icon.paint(&painter, QRect(x, box.center().y() - 10, 20, 20));
            // The space is taken even when no icon could be drawn, so the title still starts at
            // 52.
            x += 20 + 16;
        }
        int right = width() - 16;
        if (!item.subtitle.isEmpty()) {
            // Set before measuring, as fontMetrics() answers for the painter's current font.
            painter.setFont(kindFont);
            const int kindWidth = std::min(painter.fontMetrics().horizontalAdvance(item.subtitle) + 4, width() / 3);
            painter.setPen(colors.onSurfaceVariant);
            painter.drawText(QRect(right - kindWidth, box.y(), kindWidth, box.height()),
                Qt::AlignRight | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(
                    displayText(item.subtitle), Qt::ElideRight, kindWidth));
            // At 300 px wide a long subtitle gets 100, so the title has to end at 284 - 112 = 172.
            right -= kindWidth + 12;
        }
        painter.setFont(titleFont);
        painter.setPen(colors.onSurface);
        const QRect titleBox(x, box.y(), std::max(0, right - x), box.height());
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(
                displayText(item.title), Qt::ElideRight, titleBox.width()));
    }
}

} // namespace lapidor
