/*
 * Draws picture cards for the items related to a shown one and fills a strip with them from a
 * provider. The strip starts hidden and observes the provider keyed by the shown item's group and
 * id; a non-empty list goes to showItems, which rebuilds the content from scratch and makes the
 * widget visible. A card prepares its price text at construction and leaves the photo to a child
 * view, while its own paintEvent draws the frame, name and price below. Pressing a card opens that
 * item's page through the container the strip was given.
 */
#include "features/catalog/presentation/similar_items_strip.h"

#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_navigation.h"
#include "features/catalog/presentation/catalog_state_providers.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int similarStripHeight = 245;
constexpr int cornerRadius = 12;
constexpr int similarTextPadding = 8;

} // namespace

// The item is moved into m_item first, so the price must be read from m_item, not from the emptied
// parameter. This relies on m_item being declared before m_price in the class.
SimilarItemCard::SimilarItemCard(ProviderContainer &container, CatalogItem item, QWidget *parent)
    : PressableCard(parent)
    , m_item(std::move(item))
    , m_price(formatCardPrice(m_item.priceFrom, m_item.priceUnknown(), m_item.basePrice))
    , m_photo(new NetworkImageView(container, this))
{
    setObjectName(QStringLiteral("similar-card"));
    setAccessibleName(m_item.name);
    // showItems gives the strip this same height, so the two expressions must change together.
    setFixedSize(cardWidth, similarStripHeight - 2 * HorizontalStrip::ringMargin);
    setProperty("kitShapeRadius", cornerRadius);
    m_photo->setGeometry(0, 0, cardWidth, photoHeight);
    m_photo->setFit(NetworkImageView::Fit::Cover);
    m_photo->setCornerRadius(cornerRadius);
    m_photo->setPlaceholders(QStringLiteral("photo_camera"), QString(),
        QStringLiteral("photo_camera"), QString(), 32);
    // The photo covers the top of the card; without this, presses there would go to the child view
    // instead of the card.
    m_photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_photo->setSource(m_item.images.isEmpty() ? QString() : m_item.images.first());
}

void SimilarItemCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    QPainterPath shape;
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, c.surface);
    painter.strokePath(shape, QPen(c.outlineVariant, 1));
    // With the present sizes the text box starts at y 145 + 8 = 153 and is 150 - 16 = 134 wide.
    const QRect text(similarTextPadding, photoHeight + similarTextPadding, width() - 2 * similarTextPadding,
        height() - photoHeight - 2 * similarTextPadding);
    const QFont nameFont = sizedFont(font(), 13, QFont::Medium);
    painter.setPen(c.onSurface);
    // The height used by the name places the price 4 px under it, so a one-line name draws the
    // price higher than a two-line one.
    const int used = drawElidedText(painter, text, m_item.name, nameFont, 2);
    const QFont priceFont = sizedFont(font(), 14, QFont::Bold);
    painter.setFont(priceFont);
    painter.setPen(c.primary);
    painter.drawText(QRect(text.left(), text.top() + used + 4, text.width(),
                         QFontMetrics(priceFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(priceFont).elidedText(m_price, Qt::ElideRight, text.width()));
}

SimilarItemsStrip::SimilarItemsStrip(
    ProviderContainer &container, const CatalogItem &shown, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("similar-strip"));
    hide();
    observe(this, container, catalogSimilarItemsProvider({ shown.group, shown.id }),
        [this](const AsyncValue<QList<CatalogItem>> &value) {
            const QList<CatalogItem> *items = value.valueOrNull();
            // During a reload the visibility is left alone, so cards already on screen do not
            // vanish and come back.
            if (value.hasError() || !items || items->isEmpty()) {
                if (!value.isReloading())
                    hide();
                return;
            }
            showItems(*items);
        });
}

QList<SimilarItemCard *> SimilarItemsStrip::cards() const
{
    // Before the first non-empty list there is no strip, and the result is an empty list.
    return m_strip ? m_strip->findChildren<SimilarItemCard *>() : QList<SimilarItemCard *>();
}

void SimilarItemsStrip::showItems(const QList<CatalogItem> &items)
{
    // A widget holds one layout at a time, so the old one must go before the new column is set.
    // Deleting the direct children takes the old strip and its cards along, which makes earlier
    // results of cards() invalid.
    delete layout();
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ThemedLabel(
        QStringLiteral("Похожие памятники"), &ColorScheme::onSurface, 18, this, QFont::Bold));
    auto *strip = new HorizontalStrip(similarStripHeight - 2 * HorizontalStrip::ringMargin, 12, this);
    m_strip = strip;
    ProviderContainer *container = &m_container;
    for (const CatalogItem &item : items) {
        auto *card = new SimilarItemCard(m_container, item);
        // The handler outlives the loop, so it keeps its own copy of the id rather than a
        // reference to the item.
        const QString id = item.id;
        connect(card, &SimilarItemCard::activated, this,
            [container, id] { openCatalogItemPage(*container, id); });
        strip->addItem(card);
    }
    column->addWidget(strip);
    // Undoes the hide() from the constructor or from a later empty result.
    QWidget::show();
}

} // namespace lapidor
