/*
 * Lays out and paints one row: the thumbnail and the stock pill are child widgets, while the name,
 * material and price are drawn by hand in the space between them. setItem() stores the item and
 * its price text, places the children and asks for a repaint; paintEvent() then reads that stored
 * state and the pressed state of the base class. place() has to run after a change of size or of
 * the pill, since the text ends where the pill begins.
 */
#include "features/catalog/presentation/catalog_list_tile.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/network_image_view.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "core/widgets/pill.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace lapidor {

namespace {
constexpr int padding = 16;
constexpr int thumb = 56;
} // namespace

CatalogListTile::CatalogListTile(ProviderContainer &container, QWidget *parent)
    : CatalogItemPressable(container.read(clockProvider), parent)
    , m_thumbnail(new NetworkImageView(container, this))
    , m_inStock(new Pill([] { return Pill::positive(); }, this))
{
    setObjectName(QStringLiteral("catalog-list-tile"));
    setFocusPolicy(Qt::StrongFocus);
    // Brings a repaint when the pointer enters or leaves, which the underMouse() tint in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setProperty("kitShapeRadius", 8);
    // Presses on the picture fall through to the row, which handles them.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_thumbnail->setFit(NetworkImageView::Fit::Cover);
    m_thumbnail->setCornerRadius(8);
    m_thumbnail->setPlaceholders(QStringLiteral("photo_camera"), QStringLiteral("image"),
        QStringLiteral("photo_camera"), QString(), 24);
    m_inStock->setText(QStringLiteral("В наличии"));
    m_inStock->hide();
}

void CatalogListTile::setItem(const CatalogItem &item)
{
    holdItem(item);
    m_priceText = formatCardPrice(item.priceFrom, item.priceUnknown(), item.basePrice);
    m_thumbnail->setSource(item.images.isEmpty() ? QString() : item.images.first());
    m_inStock->setVisible(item.confirmedInStock());
    setAccessibleName(item.name + QStringLiteral(", ") + m_priceText);
    place();
    update();
}

void CatalogListTile::place()
{
    // Centred by height: in a row 80 px high the 56 px picture starts at y 12.
    m_thumbnail->setGeometry(padding, (height() - thumb) / 2, thumb, thumb);
    m_inStock->adjustSize();
    m_inStock->move(width() - padding - m_inStock->width(), (height() - m_inStock->height()) / 2);
}

void CatalogListTile::resizeEvent(QResizeEvent *)
{
    place();
}

void CatalogListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    if (underMouse() || isPressed())
        painter.fillRect(rect(),
            kit::withAlpha(c.onSurface, isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
    painter.setPen(c.outlineVariant);
    // The half pixel puts the line through the middle of the last pixel row, so antialiasing does
    // not smear it over two.
    painter.drawLine(QPointF(padding, height() - 0.5), QPointF(width() - padding, height() - 0.5));

    // The text starts at 16 + 56 + 16 = 88. In a row 320 wide without the pill it ends at 304 and
    // has 216 px; a very narrow row gets 0 instead of a negative width.
    const int left = padding + thumb + 16;
    const int right = (m_inStock->isVisible() ? m_inStock->x() - 8 : width() - padding);
    const int width = qMax(0, right - left);
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    QFont smallFont = font();
    smallFont.setPixelSize(12);
    const QString material = m_item.material.value_or(QString());
    // Name and price share one font, hence two of its line heights; the material adds its own line
    // and a 2 px gap, so the block is centred with or without it.
    const int lines = QFontMetrics(nameFont).height() * 2
        + (material.isEmpty() ? 0 : QFontMetrics(smallFont).height() + 2);
    int y = (height() - lines) / 2;
    painter.setPen(c.onSurface);
    y += drawElidedText(painter, QRect(left, y, width, height()), m_item.name, nameFont, 1);
    if (!material.isEmpty()) {
        painter.setPen(c.onSurfaceVariant);
        y += 2 + drawElidedText(painter, QRect(left, y + 2, width, height()), material, smallFont, 1);
    }
    painter.setPen(c.primary);
    drawElidedText(painter, QRect(left, y, width, height()), m_priceText, nameFont, 1);
}

} // namespace lapidor
