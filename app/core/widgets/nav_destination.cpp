/*
 * Builds a navigation button out of child widgets chosen by its style: an art frame and a label
 * for the drawer and the rail, an icon label and a text label for the bottom bar. The layout
 * places the children, while paintEvent draws just the selection indicator and the focus ring
 * beneath them. A click does not select by itself: m_selected changes only in setSelected, which
 * has applySelection restyle the children and repaint. The indicator takes its place from the
 * children's geometry, so it follows the layout.
 */
#include "core/widgets/nav_destination.h"

#include "core/theme/kit_style.h"
#include "core/widgets/nav_art_frame.h"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>

namespace lapidor {

namespace {

constexpr int bottomIconSize = 24;

const QColor indicatorGold(0xD4, 0xAF, 0x37, 0x40);
const QColor navIvory(0xED, 0xEA, 0xE0);
const QColor dimWhite(255, 255, 255, 178); // white at 70 %

// Replaces the alpha rather than scaling it: 190 of 255 is about 75 %, whatever the colour had
// before.
QColor mixAlpha(QColor colour)
{
    colour.setAlpha(190);
    return colour;
}

} // namespace

NavDestination::NavDestination(Style style, const QString &label, const QString &picturePath,
    const QIcon &icon, const QIcon &selectedIcon, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_icon(icon)
    , m_selectedIcon(selectedIcon)
{
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab only, so a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // A label may be broken over lines for the narrow styles; its accessible name is one line.
    setAccessibleName(QString(label).replace(u'\n', u' '));
    setText(label);

    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    // Without this the label would be the widget under the mouse instead of the button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would take the button's text colour.
    m_label->setForegroundRole(QPalette::WindowText);

    QBoxLayout *layout = nullptr;
    switch (style) {
    case Style::Drawer:
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 6, 24, 6);
        layout->setSpacing(12);
        // Both sizes are equal, so in the drawer selecting changes the ring and the colours but
        // not the circle's size.
        m_art = new NavArtFrame(picturePath, 36, 36, false, this);
        layout->addWidget(m_art);
        layout->addWidget(m_label, 1);
        break;
    case Style::Rail:
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 6);
        layout->setSpacing(2);
        m_art = new NavArtFrame(picturePath, 34, 38, false, this);
        layout->addWidget(m_art, 0, Qt::AlignHCenter);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(m_label);
        break;
    case Style::BottomBar:
        // Five share the bar's width whatever it is.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 12, 2, 10);
        layout->setSpacing(4);
        m_iconLabel = new QLabel(this);
        m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Wider than the 24 pixel icon because the box is also the indicator's shape, see
        // indicatorRect.
        m_iconLabel->setFixedSize(64, 32);
        m_iconLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(m_label);
        break;
    }
    // Comes last: it needs the label and whichever of m_art and m_iconLabel this style has
    // created; the other stays null.
    applySelection();
}

void NavDestination::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    applySelection();
}

void NavDestination::setLabel(const QString &label)
{
    // The label's text lives in three places, the button's text, the accessible name and the
    // QLabel, which have to change together.
    setText(label);
    setAccessibleName(QString(label).replace(u'\n', u' '));
    m_label->setText(label);
}

QString NavDestination::label() const
{
    return m_label->text();
}

void NavDestination::applySelection()
{
    QFont font = m_label->font();
    font.setBold(m_selected);
    if (m_style == Style::Drawer)
        font.setPixelSize(14);
    else
        font.setPixelSize(12);
    m_label->setFont(font);

    QPalette palette = m_label->palette();
    if (m_style == Style::BottomBar) {
        // Read from the button, not from the label: the label's own colour is overwritten below,
        // so once dimmed it would stay dimmed when selected.
        const QColor text = this->palette().color(QPalette::WindowText);
        palette.setColor(QPalette::WindowText, m_selected ? text : mixAlpha(text));
    } else {
        palette.setColor(QPalette::WindowText, m_selected ? navIvory : dimWhite);
    }
    m_label->setPalette(palette);

    if (m_art)
        m_art->setSelected(m_selected);
    if (m_iconLabel) {
        // The pixmap is a snapshot, so it has to be taken again at each change of selection.
        const QIcon &icon = m_selected ? m_selectedIcon : m_icon;
        m_iconLabel->setPixmap(icon.pixmap(bottomIconSize, bottomIconSize));
    }
    update();
}

QRectF NavDestination::indicatorRect() const
{
    switch (m_style) {
    case Style::Drawer:
        return QRectF(rect()).adjusted(4, 2, -4, -2);
    case Style::Rail: {
        // The frame includes its shadow room, so a rail circle of at most 38 has a height of 46
        // and the pill becomes 60 by 48.
        const QRect art = m_art->geometry();
        return QRectF(art.center().x() - 30 + 0.5, art.top() - 1, 60, art.height() + 2);
    }
    case Style::BottomBar:
        return QRectF(m_iconLabel->geometry());
    }
    return {};
}

// The flag is not cleared when focus leaves; focusRingShown also asks hasFocus(), and the next
// focus in sets it anew.
void NavDestination::focusInEvent(QFocusEvent *event)
{
    // A ring only for keyboard focus; a window that opens focuses its first control too.
    m_focusVisible = KitStyle::isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

QSize NavDestination::sizeHint() const
{
    // The base class knows nothing of the child widgets, so the layout has to say how much room
    // they need.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void NavDestination::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Children are painted after their parent, which puts the pill behind the picture and the
    // text.
    if (m_selected) {
        const QRectF pill = indicatorRect();
        const QColor colour
            = m_style == Style::BottomBar ? palette().color(QPalette::Highlight) : indicatorGold;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
    if (focusRingShown()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 so that the pen, reaching 0.75 to either side of the line, is not cut at the
        // widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

} // namespace lapidor
