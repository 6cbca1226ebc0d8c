/*
 * Draws one tile of the home grid and turns its clicks into a signal that carries the tile's
 * route. Each paint asks for the artwork at the tile's present size, and a null picture selects
 * the icon look instead. Prefetching and painting take that size from the same function, so both
 * ask for the same picture as long as the tile is not resized. The title is kept as the button's
 * own text, which both looks wrap to at most two lines. A tap disables the tile until a timer from
 * the clock enables it again.
 */
#include "features/home/presentation/home_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/app_assets.h"
#include "core/widgets/asset_picture.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

namespace lapidor {

namespace {

constexpr qreal cornerRadius = 16;
constexpr int fallbackIconSize = 48;
constexpr int fallbackGap = 12;
constexpr int titleInset = 12;

// The lines of text that fit width, at most maxLines, the last one cut with an ellipsis when
// text goes on.
QStringList fittedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the line is broken inside the word, so it cannot run past width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes everything from its start to the end of text, not just what
        // the layout fitted, because elidedText can add the ellipsis only when it sees the
        // overflow. With maxLines 2 this happens when one line is already stored. A rest that fits
        // comes back uncut.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Draws lines from the top of box, each aligned horizontally as asked.
void drawLines(
    QPainter &painter, const QRectF &box, const QStringList &lines, Qt::Alignment horizontal)
{
    // Measures with the painter's current font, so callers set it before the call. They size box
    // as line count times this same height.
    const QFontMetricsF metrics(painter.font());
    qreal y = box.top();
    for (const QString &line : lines) {
        painter.drawText(
            QRectF(box.left(), y, box.width(), metrics.height()), horizontal | Qt::AlignTop, line);
        y += metrics.height();
    }
}

} // namespace

HomeTile::HomeTile(const HomeTileSpec &spec, std::shared_ptr<Clock> clock, QWidget *parent)
    : QAbstractButton(parent)
    , m_spec(spec)
    , m_clock(std::move(clock))
    , m_artworkPath(QDir(appDataDir()).filePath(QString::fromLatin1(spec.artwork)))
{
    setObjectName(route());
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the mouse enters or leaves. The hover ink in paintEvent
    // depends on it.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &HomeTile::handleTap);
}

QSize HomeTile::artworkBox() const
{
    // For example, a 208 × 158 tile has a 200 × 150 card, which at a pixel ratio of 1.5 gives a
    // box of 300 × 225.
    const QSizeF card
        = QSizeF(size()).shrunkBy(QMarginsF(cardMargin, cardMargin, cardMargin, cardMargin));
    if (card.isEmpty())
        return {};
    const qreal ratio = devicePixelRatioF();
    // Rounded up, so the box is not a fraction of a pixel smaller than the card.
    return QSize(qCeil(card.width() * ratio), qCeil(card.height() * ratio));
}

QPixmap HomeTile::artwork() const
{
    return assetPicture(m_artworkPath, artworkBox());
}

void HomeTile::prefetchArtwork()
{
    prefetchAssetPicture(m_artworkPath, artworkBox());
}

void HomeTile::setTexts(const QString &title, const QString &hint)
{
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setAccessibleDescription(hint);
    update();
}

void HomeTile::handleTap()
{
    if (m_coolingDown)
        return;
    // Set before the signal goes out, so a second click raised while a receiver is still handling
    // the first one returns at the check above.
    m_coolingDown = true;
    setEnabled(false);
    // The callback uses the tile itself, so the handle must stay a member: dropping it here would
    // no longer tie the timer to the tile's lifetime.
    m_cooldownTimer = m_clock->singleShot(tapCooldown, [this] {
        m_coolingDown = false;
        setEnabled(true);
    });
    Q_EMIT opened(route());
}

void HomeTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(rect()).adjusted(cardMargin, cardMargin, -cardMargin, -cardMargin);

    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    // Elevation 2: a soft shadow slightly below the card. Only its rim shows: the card's
    // opaque surface covers the rest, so each layer leaves the card's inside out rather than
    // blending over the whole tile, which the first frame paid for every tile.
    for (int i = cardMargin; i >= 1; --i) {
        // With the odd-even rule the area inside both outlines stays unfilled, which leaves the
        // rim. The largest layer, i = 4, grows the card by 3 and sits 1 lower, so it ends 4 below
        // the card, just within cardMargin. The layers overlap, so the shadow is darkest next to
        // the card.
        QPainterPath shadow = shape;
        shadow.setFillRule(Qt::OddEvenFill);
        shadow.addRoundedRect(card.translated(0, 1).adjusted(-i + 1, -i + 1, i - 1, i - 1),
            cornerRadius + i, cornerRadius + i);
        painter.fillPath(shadow, QColor(0, 0, 0, 12));
    }

    painter.save();
    // Rounds the corners of everything drawn below, which is painted as plain rectangles or
    // larger. The matching restore also drops the font and pen set by the paint functions.
    painter.setClipPath(shape);
    // Must come before the content: the fallback tint is nearly transparent and needs an opaque
    // ground.
    painter.fillPath(shape, AppTheme::current().colors.surface);
    if (const QPixmap picture = artwork(); !picture.isNull())
        paintArtwork(painter, card, picture);
    else
        paintFallback(painter, card);
    // The ink of hover and press.
    if (isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 30));
    else if (underMouse() && isEnabled())
        painter.fillPath(shape, QColor(0, 0, 0, 14));
    painter.restore();
}

void HomeTile::paintArtwork(QPainter &painter, const QRectF &card, const QPixmap &artwork)
{
    // Fills the card without distortion and lets the clip cut what sticks out. A 400 × 400 picture
    // on a 200 × 150 card is drawn at 200 × 200, losing 25 at the top and 25 at the bottom.
    const QSizeF cover = QSizeF(artwork.size()).scaled(card.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(card.center().x() - cover.width() / 2,
        card.center().y() - cover.height() / 2, cover.width(), cover.height());
    painter.drawPixmap(target, artwork, QRectF(artwork.rect()));

    QLinearGradient shade(card.topLeft(), card.bottomLeft());
    // The upper 45% of the picture stays untouched; below it the black deepens to an alpha of 222
    // so the white title stands out.
    shade.setColorAt(0.45, QColor(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, qRound(255 * 0.87)));
    painter.fillRect(card, shade);

    QFont font = this->font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const qreal width = card.width() - 2 * titleInset;
    const QStringList lines = fittedLines(text(), font, width, 2);
    // Taken from the lines really used, so a title of one line also rests on the bottom inset.
    const qreal height = lines.size() * QFontMetricsF(font).height();
    drawLines(painter,
        QRectF(card.left() + titleInset, card.bottom() - titleInset - height, width, height), lines,
        Qt::AlignLeft);
}

void HomeTile::paintFallback(QPainter &painter, const QRectF &card)
{
    QColor from = QColor::fromRgba(m_spec.color);
    QColor to = from;
    from.setAlphaF(0.10f);
    to.setAlphaF(0.05f);
    QLinearGradient tint(card.topLeft(), card.bottomRight());
    tint.setColorAt(0, from);
    tint.setColorAt(1, to);
    painter.fillRect(card, tint);

    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    const qreal width = card.width() - 2 * titleInset;
    const QStringList lines = fittedLines(text(), font, width, 2);
    const qreal textHeight = lines.size() * QFontMetricsF(font).height();
    // Icon, gap and title are centred as one block. With 20 of text it is 48 + 12 + 20 = 80 high
    // and starts 40 above the card's centre.
    const qreal blockHeight = fallbackIconSize + fallbackGap + textHeight;
    const qreal top = card.center().y() - blockHeight / 2;

    const QRect iconRect(qRound(card.center().x() - fallbackIconSize / 2.0), qRound(top),
        fallbackIconSize, fallbackIconSize);
    materialIcon(QString::fromLatin1(m_spec.icon), fallbackIconSize, QColor::fromRgba(m_spec.color))
        .paint(&painter, iconRect);

    painter.setFont(font);
    painter.setPen(AppTheme::current().colors.onSurface);
    drawLines(painter,
        QRectF(card.left() + titleInset, top + fallbackIconSize + fallbackGap, width, textHeight),
        lines, Qt::AlignHCenter);
}

} // namespace lapidor
