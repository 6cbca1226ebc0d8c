/*
 * Paints a catalogue tile by hand and words its item count in Russian. The constructor hands the
 * title to the button's own text, tooltip and accessible name, and asks for the picture in
 * advance. paintEvent then works from back to front: background, picture or icon, hover tint,
 * texts, outline. The picture part and the texts are both placed from pictureArea, so a change to
 * the text block height moves them together.
 */
#include "features/catalog/presentation/taxonomy_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/asset_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace lapidor {

namespace {

// Height kept for the texts; the picture gets the rest. A card 57 pixels high or less has a
// picture area of zero height, as the outline inset takes one pixel.
constexpr int textBlockHeight = 56;
constexpr int fallbackIconSize = 40;
constexpr int cardPadding = 12;

} // namespace

// The last two digits are tested first because 11 to 14 break the rule of the last digit. 111
// gives lastTwo 11 and so "товаров", while 101 gives last 1 and "товар", and 22 gives "товара".
QString catalogItemCountText(qint64 count)
{
    // The sign is dropped because % keeps it: -21 % 100 is -21, which would match none of the
    // ranges. The printed number keeps its sign.
    const qint64 lastTwo = (count < 0 ? -count : count) % 100;
    const qint64 last = lastTwo % 10;
    QString word;
    if (lastTwo >= 11 && lastTwo <= 14)
        word = QStringLiteral("товаров");
    else if (last == 1)
        word = QStringLiteral("товар");
    else if (last >= 2 && last <= 4)
        word = QStringLiteral("товара");
    else
        word = QStringLiteral("товаров");
    return QString::number(count) + QLatin1Char(' ') + word;
}

TaxonomyCard::TaxonomyCard(const QString &title, const QString &iconName, qint64 count,
    const QString &picturePath, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_count(count)
    , m_picturePath(picturePath)
{
    setObjectName(QStringLiteral("taxonomy-card"));
    setText(title);
    setToolTip(title);
    // The count is painted rather than held in a child label, so a screen reader learns it from
    // this name.
    setAccessibleName(count > 0 ? title + QStringLiteral(", ") + countText() : title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the card when the pointer enters or leaves, which the hover tint relies on.
    setAttribute(Qt::WA_Hover);
    // The kit style draws the keyboard focus ring around the rounded shape.
    setProperty("kitShapeRadius", AppTheme::current().style.cardCornerRadius);
    if (!m_picturePath.isEmpty())
        prefetchAssetPicture(m_picturePath);
}

QString TaxonomyCard::countText() const
{
    return m_count > 0 ? catalogItemCountText(m_count) : QString();
}

QSize TaxonomyCard::sizeHint() const
{
    return QSize(220, 210);
}

void TaxonomyCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme &c = kit::colors();
    const qreal radius = AppTheme::current().style.cardCornerRadius;
    // The half-pixel inset puts the one-pixel outline on whole pixels and inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, kit::surfaceContainer(0.05));

    // The picture, cropped to fill the upper part, or the icon on the primary container.
    const QRectF pictureArea(card.left(), card.top(), card.width(),
        std::max<qreal>(0, card.height() - textBlockHeight));
    painter.save();
    painter.setClipPath(shape);
    const QPixmap picture = m_picturePath.isEmpty() ? QPixmap() : assetPicture(m_picturePath);
    if (!picture.isNull() && pictureArea.height() > 0) {
        const QSizeF scaled
            = QSizeF(picture.size()).scaled(pictureArea.size(), Qt::KeepAspectRatioByExpanding);
        // The centred part of the picture that stays visible, in the picture's own pixels. A
        // 400x200 picture in a 200x150 area scales to 300x150, so the source is about 266.7 wide
        // and 200 high, starting at x 66.7 and y 0.
        const QRectF source((picture.width() - pictureArea.width() * picture.width() / scaled.width()) / 2,
            (picture.height() - pictureArea.height() * picture.height() / scaled.height()) / 2,
            pictureArea.width() * picture.width() / scaled.width(),
            pictureArea.height() * picture.height() / scaled.height());
        painter.drawPixmap(pictureArea, picture, source);
    } else {
        painter.fillRect(pictureArea, c.primaryContainer);
        const QRectF icon(pictureArea.center().x() - fallbackIconSize / 2.0,
            pictureArea.center().y() - fallbackIconSize / 2.0, fallbackIconSize, fallbackIconSize);
        painter.drawPixmap(icon.toRect(),
            materialIcon(m_iconName, fallbackIconSize, c.onPrimaryContainer)
                .pixmap(fallbackIconSize, fallbackIconSize));
    }
    // Painted while the clip still holds, so the tint keeps the rounded corners, and before the
    // texts, so they are not tinted.
    if (underMouse() || isDown()) {
        painter.fillRect(card, kit::withAlpha(c.onSurface,
                                   isDown() ? kit::pressedOpacity : kit::hoverOpacity));
    }
    // Lifts the clip, which would otherwise cut away the outer half of the outline drawn at the
    // end.
    painter.restore();

    // Title and count.
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    QFont countFont = font();
    countFont.setPixelSize(13);
    const qreal textWidth = card.width() - 2 * cardPadding;
    qreal y = pictureArea.bottom() + 8;
    painter.setFont(titleFont);
    painter.setPen(c.onSurface);
    const QFontMetricsF titleMetrics(titleFont);
    // A title too long for the line is cut with an ellipsis; the tooltip still gives it whole.
    painter.drawText(QRectF(card.left() + cardPadding, y, textWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 2;
    if (m_count > 0) {
        painter.setFont(countFont);
        painter.setPen(c.onSurfaceVariant);
        const QFontMetricsF countMetrics(countFont);
        painter.drawText(QRectF(card.left() + cardPadding, y, textWidth, countMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            countMetrics.elidedText(countText(), Qt::ElideRight, textWidth));
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.drawPath(shape);
}

} // namespace lapidor
