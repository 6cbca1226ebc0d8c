/*
 * A row with a title, a second line of text and an optional widget at the end, which can be made
 * to react to presses. The press tracker exists only while the row is tappable: it supplies the
 * activated signal, and paintEvent reads its state to draw the highlight.
 */
#include "features/leads/presentation/morning_row.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/press_tracker.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

MorningRow::MorningRow(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_title(new ThemedLabel(title, &ColorScheme::onSurface, 14, this, QFont::Medium))
    , m_text(new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 13, this))
    , m_layout(new QHBoxLayout(this))
{
    setProperty("kitShapeRadius", 8);
    setAccessibleName(title);
    setAccessibleDescription(text);
    m_title->setObjectName(QStringLiteral("morning-row-title"));
    m_title->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("morning-row-text"));
    m_text->setWordWrap(true);
    // Without text the hidden label takes no room in the layout, and the title stands in the
    // middle alone.
    m_text->setVisible(!text.isEmpty());

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // A tall element at the end leaves the two lines together, in the middle.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    texts->addStretch(1);
    m_layout->setContentsMargins(16, 8, 8, 8);
    m_layout->setSpacing(8);
    m_layout->addLayout(texts, 1);
    setMinimumHeight(48);
}

QString MorningRow::title() const
{
    return m_title->text();
}

QString MorningRow::text() const
{
    return m_text->text();
}

void MorningRow::setTappable(bool tappable)
{
    // Without this return a repeated true would create a second tracker, and one press would emit
    // activated twice.
    if (tappable == isTappable())
        return;
    if (tappable) {
        // A held key opens the page once.
        m_press = new PressTracker(this, false);
        connect(m_press, &PressTracker::activated, this, &MorningRow::activated);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    } else {
        // Deleting the tracker also ends its connection to activated.
        delete m_press;
        m_press = nullptr;
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
    }
    // Repaints at once, so a highlight drawn for the deleted tracker does not linger.
    update();
}

void MorningRow::setTrailing(QWidget *trailing)
{
    // The row owns its trailing widget: a new one replaces and deletes the former, and null just
    // removes it.
    delete m_trailing;
    m_trailing = trailing;
    if (trailing)
        m_layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

// A row that is not tappable has no tracker and paints nothing. When pressed and hovered together,
// the pressed opacity wins.
void MorningRow::paintEvent(QPaintEvent *)
{
    if (!m_press || !(m_press->isPressed() || m_press->isHovered()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::withAlpha(
        kit::colors().onSurface, m_press->isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace lapidor
