/*
 * Shows the product of a calculation on one of two stacked pages, an invitation to choose or a
 * card with the details. Presses only emit signals; what is shown changes when setProduct() is
 * called, so the product itself is kept elsewhere. The picture slot always holds the category
 * icon, while the avatar is created for the first product with a picture, reused for the next ones
 * and deleted when a product has none.
 */
#include "features/services/presentation/calculator_product_section.h"

#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/themed_label.h"
#include "features/services/domain/calculator_state.h"
#include "features/services/presentation/calculator_product_avatar.h"
#include "features/services/presentation/price_breakdown_widget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

ProductSelectionSection::ProductSelectionSection(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("product-section"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_choose = new PressableCard(this);
    m_choose->setObjectName(QStringLiteral("product-choose"));
    m_choose->setAccessibleName(QStringLiteral("Выбрать товар из каталога"));
    auto *chooseRow = new QHBoxLayout(m_choose);
    chooseRow->setContentsMargins(0, 0, 0, 0);
    chooseRow->setSpacing(12);
    chooseRow->addWidget(new MutedIcon(QStringLiteral("add_circle_outline"), 24, m_choose));
    chooseRow->addWidget(new ThemedLabel(QStringLiteral("Выбрать товар из каталога"),
                             &ColorScheme::primary, 15, m_choose, QFont::Medium),
        1);
    connect(m_choose, &PressableCard::activated, this, &ProductSelectionSection::pickRequested);
    m_pages->addWidget(m_choose);

    auto *card = new Card(this);
    m_chosen = card;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_pictureSlot = new QWidget(card);
    // Fixed to the avatar's size (56 by 56), so the texts beside it do not shift when the smaller
    // icon and the picture change places.
    m_pictureSlot->setFixedSize(ProductAvatarImage::size, ProductAvatarImage::size);
    auto *slot = new QVBoxLayout(m_pictureSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_icon = new MutedIcon(QStringLiteral("category"), 32, m_pictureSlot);
    m_icon->setObjectName(QStringLiteral("product-icon"));
    slot->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(m_pictureSlot, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, card);
    m_name->setObjectName(QStringLiteral("product-name"));
    m_name->setWordWrap(true);
    m_price = new ThemedLabel(QString(), &ColorScheme::onSurface, 15, card, QFont::Bold);
    m_price->setObjectName(QStringLiteral("product-price"));
    m_material = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, card);
    m_material->setObjectName(QStringLiteral("product-material"));
    texts->addWidget(m_name);
    texts->addWidget(m_price);
    texts->addWidget(m_material);
    row->addLayout(texts, 1);

    auto *change = new QPushButton(QStringLiteral("Изменить"), card);
    change->setObjectName(QStringLiteral("product-change"));
    change->setProperty("variant", QStringLiteral("text"));
    // Emits the same signal as the empty page: replacing a product and choosing the first one are
    // a single request to the receiver.
    connect(change, &QPushButton::clicked, this, &ProductSelectionSection::pickRequested);
    row->addWidget(change, 0, Qt::AlignVCenter);
    auto *remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("product-remove"));
    remove->setIcon(materialIcon(QStringLiteral("close"), 20));
    remove->setToolTip(QStringLiteral("Убрать товар"));
    remove->setAccessibleName(QStringLiteral("Убрать товар"));
    connect(remove, &QToolButton::clicked, this, &ProductSelectionSection::removeRequested);
    row->addWidget(remove, 0, Qt::AlignVCenter);
    m_pages->addWidget(m_chosen);

    // Needs both pages in the stack, so it ends the constructor; it puts up the page without a
    // product.
    setProduct(std::nullopt);
}

void ProductSelectionSection::setProduct(const std::optional<CatalogItem> &product)
{
    if (!product) {
        // The hidden card keeps its old texts and avatar, so avatar() may return a picture while
        // no product is chosen. The next product overwrites them.
        m_pages->setCurrentWidget(m_choose);
        return;
    }
    m_pages->setCurrentWidget(m_chosen);
    // Only the first image is used. An empty list and an empty first address both lead to the
    // icon.
    const QString image = product->images.isEmpty() ? QString() : product->images.first();
    if (image.isEmpty()) {
        // Deleting null does nothing, so no check is needed. The pointer must be reset, because
        // avatar() hands it out and the other branch tests it before making a new avatar.
        delete m_avatar;
        m_avatar = nullptr;
        m_icon->setVisible(true);
    } else {
        // A hidden widget takes no room in a layout, which leaves the whole slot to the avatar.
        m_icon->setVisible(false);
        if (!m_avatar) {
            m_avatar = new ProductAvatarImage(m_container, image, m_pictureSlot);
            m_pictureSlot->layout()->addWidget(m_avatar);
        } else {
            // Does nothing for an unchanged address, so refreshing the same product neither
            // reloads its picture nor makes it flicker.
            m_avatar->setUrl(image);
        }
    }
    m_name->setText(product->name);
    m_price->setText(PriceBreakdownWidget::formatPrice(calculatorProductPrice(*product)));
    m_material->setText(product->material.value_or(QString()));
    // An absent and an empty material count alike; the label is hidden so that no blank line is
    // left under the price.
    m_material->setVisible(product->material.has_value() && !product->material->isEmpty());
}

} // namespace lapidor
