/*
 * Builds a bundle's price as one row of labels in the constructor; nothing here changes the row
 * later, so a changed bundle needs a new block. bundleDiscountActive decides whether the struck
 * total and the badge exist at all, and bundleEffectivePrice applies the same test when it picks
 * the main price. The text getters read back from the labels, so they return exactly what was set.
 */
#include "features/bundles/presentation/bundle_price_block.h"

#include "core/utils/money_text.h"
#include "core/widgets/pill.h"
#include "core/widgets/themed_label.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <QHBoxLayout>

namespace lapidor {

BundlePriceBlock::BundlePriceBlock(const CatalogBundle &bundle, Size size, QWidget *parent)
    : QWidget(parent)
{
    const bool large = size == Size::Screen;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(large ? 12 : 8);
    if (bundleDiscountActive(bundle)) {
        m_struck = new ThemedLabel(formatMoneyWhole(bundle.totalPrice),
            &ColorScheme::onSurfaceVariant, large ? 18 : 13, this);
        m_struck->setObjectName(QStringLiteral("bundle-price-total"));
        QFont font = m_struck->font();
        font.setStrikeOut(true);
        m_struck->setFont(font);
        m_badge = new Pill(&Pill::alert, this);
        m_badge->setObjectName(QStringLiteral("bundle-price-badge"));
        // Dereferencing is allowed because bundleDiscountActive has already found a value; 12.5
        // shows as "-13%".
        m_badge->setText(QLatin1Char('-') + bundlePercentText(*bundle.discountPercent));
        m_badge->setFontPixelSize(large ? 13 : 11);
        m_badge->setRadius(large ? 8 : 6);
        m_badge->setPadding(large ? 8 : 6, large ? 3 : 2);
        row->addWidget(m_struck, 0, Qt::AlignVCenter);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    m_price = new ThemedLabel(formatMoneyWhole(bundleEffectivePrice(bundle)),
        &ColorScheme::primary, large ? 28 : 18, this, QFont::Bold);
    m_price->setObjectName(QStringLiteral("bundle-price"));
    row->addWidget(m_price, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the price parts stay together at the row's start.
    row->addStretch(1);
}

QString BundlePriceBlock::struckText() const
{
    return m_struck ? m_struck->text() : QString();
}

QString BundlePriceBlock::badgeText() const
{
    return m_badge ? m_badge->text() : QString();
}

QString BundlePriceBlock::priceText() const
{
    return m_price->text();
}

} // namespace lapidor
