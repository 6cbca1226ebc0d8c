/*
 * Shows one favourite as a row, painted by hand around two child widgets, the picture and the
 * heart. The constructor sets the children up, resizeEvent places them, and paintEvent draws the
 * ground, name, badge and date into the space textRect leaves between them. All three depend on
 * the same size constants, so a changed size must suit each of them. The heart only emits
 * removeRequested; the removal itself is left to whoever listens.
 */
#include "features/favorites/presentation/favorite_card.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/widget_helpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace lapidor {

namespace {

constexpr int padding = 16;
constexpr int pictureSize = 64;
constexpr int heartSize = 40;
constexpr int radius = 12;
constexpr int badgePadX = 6;
constexpr int badgePadY = 2;
constexpr int nameLinesMax = 2;

// The badge colours beside the theme's roles, for the brightness in effect now.
QColor typeColor(FavoriteItemType type)
{
    const bool dark = kit::colors().brightness == Brightness::Dark;
    switch (type) {
    case FavoriteItemType::product:
        return dark ? QColor(0x64, 0xB5, 0xF6) : QColor(0x15, 0x65, 0xC0);
    case FavoriteItemType::service:
        return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xE6, 0x51, 0x00);
    case FavoriteItemType::bundle:
        return dark ? QColor(0xCE, 0x93, 0xD8) : QColor(0x6A, 0x1B, 0x9A);
    }
    return kit::colors().primary;
}

} // namespace

QString FavoriteCard::typeIcon(FavoriteItemType type)
{
    switch (type) {
    case FavoriteItemType::product:
        return QStringLiteral("inventory_2");
    case FavoriteItemType::service:
        return QStringLiteral("build");
    case FavoriteItemType::bundle:
        return QStringLiteral("layers");
    }
    return QStringLiteral("inventory_2");
}

QString FavoriteCard::typeLabel(FavoriteItemType type)
{
    switch (type) {
    case FavoriteItemType::product:
        return QStringLiteral("товар");
    case FavoriteItemType::service:
        return QStringLiteral("услуга");
    case FavoriteItemType::bundle:
        return QStringLiteral("комплект");
    }
    return QString();
}

FavoriteCard::FavoriteCard(ProviderContainer &container, Favorite favorite, QWidget *parent)
    : PressableCard(parent)
    , m_favorite(std::move(favorite))
    , m_picture(new NetworkImageView(container, this))
    , m_heart(new QPushButton(this))
{
    setObjectName(QStringLiteral("favorite-card"));
    setProperty("kitShapeRadius", radius);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    const QString icon = typeIcon(m_favorite.itemType);
    m_picture->setObjectName(QStringLiteral("favorite-picture"));
    // Mouse events over the picture go to the card beneath, so the picture does not block a press
    // on the row.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setFit(NetworkImageView::Fit::Cover);
    m_picture->setCornerRadius(8);
    m_picture->setPlaceholders(icon, QStringLiteral("hourglass_empty"), icon, QString(), 28);
    // No image gives an empty source, and an image text of spaces alone is trimmed to the same.
    m_picture->setSource(m_favorite.itemImage.value_or(QString()).trimmed());

    const QString removeText = QStringLiteral("Убрать из избранного");
    m_heart->setObjectName(QStringLiteral("favorite-heart"));
    m_heart->setIcon(materialIcon(QStringLiteral("favorite"), 24));
    m_heart->setIconSize(QSize(24, 24));
    m_heart->setProperty("variant", QStringLiteral("icon"));
    m_heart->setProperty("destructive", true);
    m_heart->setFixedSize(heartSize, heartSize);
    m_heart->setToolTip(removeText);
    m_heart->setAccessibleName(removeText);
    connect(m_heart, &QPushButton::clicked, this, &FavoriteCard::removeRequested);

    // The name, badge and date are painted rather than held by labels, so assistive tools get them
    // from this text.
    setAccessibleName(m_favorite.itemName + QStringLiteral(", ") + badgeText() + QStringLiteral(", ")
        + dateText());
}

QStringList FavoriteCard::nameLines() const
{
    // Uses the font and width that paintEvent draws with, so the lines can change after a resize.
    return elidedLines(m_favorite.itemName, nameFont(), textRect().width(), nameLinesMax);
}

QString FavoriteCard::badgeText() const
{
    return typeLabel(m_favorite.itemType);
}

QString FavoriteCard::dateText() const
{
    // Keeps what stands before the first space of the stamp; a stamp without a space stays whole.
    return displayStamp(m_favorite.addedAt).section(QLatin1Char(' '), 0, 0);
}

QSize FavoriteCard::sizeHint() const
{
    // The height is 64 + 2 * 16 = 96, and the Fixed vertical policy holds the card to it in a
    // layout.
    return { 480, pictureSize + 2 * padding };
}

QSize FavoriteCard::minimumSizeHint() const
{
    return { 240, pictureSize + 2 * padding };
}

QFont FavoriteCard::nameFont() const
{
    return sizedFont(font(), 15, QFont::DemiBold);
}

QFont FavoriteCard::badgeFont() const
{
    return sizedFont(font(), 11, QFont::Bold);
}

QFont FavoriteCard::dateFont() const
{
    return sizedFont(font(), 12);
}

QRect FavoriteCard::textRect() const
{
    // At a width of 480 the text runs from 16 + 64 + 16 = 96 to 480 - 16 - 40 - 8 = 416, so it is
    // 320 wide. A card too narrow for that gets width 0, not a negative one.
    const int left = padding + pictureSize + 16;
    const int right = width() - padding - heartSize - 8;
    return QRect(left, padding, qMax(0, right - left), pictureSize);
}

void FavoriteCard::resizeEvent(QResizeEvent *)
{
    m_picture->setGeometry(padding, (height() - pictureSize) / 2, pictureSize, pictureSize);
    // The extra 4 moves the heart into the right padding: at a width of 480 it starts at 428 and
    // leaves 12 free beside it.
    m_heart->move(width() - padding - heartSize + 4, (height() - heartSize) / 2);
}

void FavoriteCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = kit::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Opaque: a swipe shows the red ground only beside the card.
    QPainterPath shape;
    // Half a pixel inwards on each side keeps the outline, 1 wide and centred on the path, within
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, c.surface);
    // Pressed is asked first for the opacity, because a card pressed with the mouse is usually
    // hovered too. The tint lies over the surface and under the outline and text.
    if (underMouse() || isPressed())
        painter.fillPath(shape,
            kit::withAlpha(c.onSurface, isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.drawPath(shape);

    const QRect text = textRect();
    const QFont name = nameFont();
    const QFont badge = badgeFont();
    const QFont date = dateFont();
    const QStringList lines = nameLines();
    const QFontMetrics nameMetrics(name);
    const QFontMetrics badgeMetrics(badge);
    const QFontMetrics dateMetrics(date);
    const int badgeHeight = badgeMetrics.height() + 2 * badgePadY;
    // Name lines, a gap of 6 and the badge row are centred as one block: two lines of 20 and a
    // badge of 18 make 64, so at a height of 96 the block starts at 16.
    const int block = int(lines.size()) * nameMetrics.height() + 6 + badgeHeight;
    int y = (height() - block) / 2;

    painter.setPen(c.onSurface);
    painter.setFont(name);
    for (const QString &line : lines) {
        // Drawing at a point takes the baseline, so the ascent is added to the line's top.
        painter.drawText(QPoint(text.left(), y + nameMetrics.ascent()), line);
        y += nameMetrics.height();
    }
    y += 6;

    const QColor tone = typeColor(m_favorite.itemType);
    const QString label = badgeText();
    const QRectF pill(text.left(), y, badgeMetrics.horizontalAdvance(label) + 2 * badgePadX, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::withAlpha(tone, 0.15));
    painter.drawRoundedRect(pill, 4, 4);
    painter.setPen(tone);
    painter.setFont(badge);
    painter.drawText(pill, Qt::AlignCenter, label);

    painter.setPen(c.onSurfaceVariant);
    painter.setFont(date);
    const int dateLeft = int(pill.right()) + 8;
    // The date gets what the pill and a gap of 8 leave of the row; a pill that fills the row
    // leaves 0 instead of a negative width.
    const QString shownDate
        = dateMetrics.elidedText(dateText(), Qt::ElideRight, qMax(0, text.right() - dateLeft));
    // Half of ascent minus descent below the pill's centre is the baseline that centres the date:
    // with 12 and 4 it lies 4 lower, and the text reaches 8 up and 8 down.
    painter.drawText(QPoint(dateLeft, int(pill.center().y()) + (dateMetrics.ascent() - dateMetrics.descent()) / 2),
        shownDate);
}

} // namespace lapidor
