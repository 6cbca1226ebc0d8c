/*
 * A card that opens and closes a body under a header painted by hand. The header turns clicks and
 * keys into a call of its toggled callback; the card answers by flipping its state in
 * setExpanded(), which copies the state to the header, makes the body if needed and emits the
 * signal. The header measures and paints its texts with the same helpers, so the height it asks of
 * the layout matches the lines it draws.
 */
#include "core/widgets/expansion_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/widget_helpers.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int padding = 16;
constexpr int chevronSize = 24;
constexpr int textGap = 2;

} // namespace

// The clickable top of the card; it paints its texts wrapped so long names are never cut.
class ExpansionCardHeader : public QWidget
{
public:
    ExpansionCardHeader(const QString &title, const QString &subtitle, QWidget *parent)
        : QWidget(parent)
        , m_title(displayText(title))
        , m_subtitle(displayText(subtitle))
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // The texts are painted, not held in child labels, so assistive tools learn them only from
        // here.
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
        // Fixed height together with height-for-width makes the layout ask heightForWidth() for
        // the real width, so a long title gets its extra lines.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setProperty("kitShapeRadius", AppTheme::current().style.cardCornerRadius);
    }

    // Set by the card. While it is empty, clicks and keys do nothing.
    std::function<void()> toggled;
    // Only picks the chevron. The card holds the real state and must call update() after changing
    // this.
    bool expanded = false;
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString trailing() const { return m_trailing; }

    void setTrailing(const QString &text)
    {
        // A longer trailing text narrows the title and may wrap it onto more lines, so the height
        // is asked for again as well as the repaint.
        m_trailing = text;
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const int textWidth = textWidthFor(width);
        int height = textHeight(titleFont(), m_title, textWidth);
        if (!m_subtitle.isEmpty())
            height += textGap + textHeight(subtitleFont(), m_subtitle, textWidth);
        // 12 px above and below the texts, but at least 56. A title of 20 px alone gives 44, so
        // 56; with a subtitle of 17 it is 20 + 2 + 17 + 24 = 63.
        return std::max(56, height + 2 * 12);
    }

    QSize sizeHint() const override { return { 320, heightForWidth(320) }; }
    QSize minimumSizeHint() const override { return { 120, 56 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        // Pressed wins over hovered. The tint goes first so that the texts and the chevron lie on
        // top of it.
        if (m_pressed || m_hovered) {
            const qreal radius = AppTheme::current().style.cardCornerRadius;
            painter.setPen(Qt::NoPen);
            painter.setBrush(
                kit::withAlpha(c.onSurface, m_pressed ? kit::pressedOpacity : kit::hoverOpacity));
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        const int textWidth = textWidthFor(width());
        const int titleHeight = textHeight(titleFont(), m_title, textWidth);
        // Includes the gap above the subtitle, so that the block is centred as a whole; the gap is
        // taken off again when the subtitle is drawn.
        const int subtitleHeight = m_subtitle.isEmpty()
            ? 0
            : textGap + textHeight(subtitleFont(), m_subtitle, textWidth);
        int top = (height() - titleHeight - subtitleHeight) / 2;
        painter.setFont(titleFont());
        painter.setPen(c.onSurface);
        painter.drawText(QRect(padding, top, textWidth, titleHeight), Qt::TextWordWrap, m_title);
        if (!m_subtitle.isEmpty()) {
            top += titleHeight + textGap;
            painter.setFont(subtitleFont());
            painter.setPen(c.onSurfaceVariant);
            painter.drawText(QRect(padding, top, textWidth, subtitleHeight - textGap),
                Qt::TextWordWrap, m_subtitle);
        }
        const QRect chevron(width() - padding - chevronSize, (height() - chevronSize) / 2,
            chevronSize, chevronSize);
        if (!m_trailing.isEmpty()) {
            painter.setFont(titleFont());
            painter.setPen(c.onSurface);
            const int trailingWidth = trailingTextWidth();
            painter.drawText(
                QRect(chevron.left() - padding - trailingWidth, 0, trailingWidth, height()),
                Qt::AlignRight | Qt::AlignVCenter, m_trailing);
        }
        materialIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
            chevronSize, c.onSurfaceVariant)
            .paint(&painter, chevron);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // The left press is not passed to the base class, which would ignore it and let it go on
        // to the parent.
        m_pressed = true;
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
            return QWidget::mouseReleaseEvent(event);
        // The state is reset before the callback runs. A release outside the header, after
        // dragging off it, does not toggle.
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()) && toggled)
            toggled();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Auto-repeat is skipped so that a held key does not open and close the card over and
            // over; the key still counts as handled.
            if (!event->isAutoRepeat() && toggled)
                toggled();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        // With the press forgotten, a later release does nothing.
        m_pressed = false;
        update();
        QWidget::leaveEvent(event);
    }

private:
    QFont titleFont() const { return sizedFont(font(), 16, QFont::Medium); }
    QFont subtitleFont() const { return sizedFont(font(), 14, QFont::Normal); }

    int trailingTextWidth() const
    {
        return m_trailing.isEmpty() ? 0
                                    : QFontMetrics(titleFont()).horizontalAdvance(m_trailing) + 1;
    }

    // The texts keep clear of the chevron and of the trailing text, if any.
    int textWidthFor(int width) const
    {
        // At a width of 320 the texts get 320 - 48 - 24 = 248 px: three paddings (left edge,
        // before the chevron, right edge) and the chevron. A trailing text 50 px wide takes 66
        // more and leaves 182. The floor of 40 keeps wrapping possible in a very narrow card.
        const int trailing = m_trailing.isEmpty() ? 0 : trailingTextWidth() + padding;
        return std::max(40, width - 3 * padding - chevronSize - trailing);
    }

    static int textHeight(const QFont &font, const QString &text, int width)
    {
        // The tall rectangle leaves the line count to the width alone.
        return QFontMetrics(font)
            .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text)
            .height();
    }

    QString m_title;
    QString m_subtitle;
    QString m_trailing;
    bool m_hovered = false;
    bool m_pressed = false;
};

ExpansionCard::ExpansionCard(
    const QString &title, const QString &subtitle, BodyFactory bodyFactory, QWidget *parent)
    : Card(parent)
    , m_bodyFactory(std::move(bodyFactory))
{
    // No margins or spacing, so the header's hover tint and click area reach the card's edges.
    setContentsMargins(0, 0, 0, 0);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_header = new ExpansionCardHeader(title, subtitle, this);
    m_header->toggled = [this] { setExpanded(!m_expanded); };
    m_layout->addWidget(m_header);
}

QString ExpansionCard::title() const
{
    return m_header->title();
}

QString ExpansionCard::subtitle() const
{
    return m_header->subtitle();
}

QString ExpansionCard::trailingText() const
{
    return m_header->trailing();
}

void ExpansionCard::setTrailingText(const QString &text)
{
    m_header->setTrailing(text);
}

QWidget *ExpansionCard::header() const
{
    return m_header;
}

void ExpansionCard::setExpanded(bool expanded)
{
    // Setting the same state again emits no signal and does not call the factory.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->expanded = expanded;
    m_header->update();
    // A factory that returns null is asked again at the next opening; meanwhile the chevron turns
    // and the signal is still emitted.
    if (expanded && !m_body && m_bodyFactory) {
        m_body = m_bodyFactory();
        if (m_body) {
            // Changing the parent hides a widget; the setVisible() below shows it.
            m_body->setParent(this);
            // Replaces the body's own margins. There is none on top, as the header already leaves
            // room under its texts.
            m_body->setContentsMargins(padding, 0, padding, padding);
            m_layout->addWidget(m_body);
        }
    }
    if (m_body)
        m_body->setVisible(expanded);
    // Comes last, so a listener finds the body already made and shown or hidden.
    Q_EMIT expandedChanged(expanded);
}

} // namespace lapidor
