#pragma once

#include <QWidget>

namespace lapidor {

struct CatalogBundle;
class Pill;
class ThemedLabel;

// A bundle's price: with a bundle discount, the struck-through total in grey, a red badge
// "-10%" and the price after the discount; without one, the total alone. The price is bold in
// the primary colour. Large on the bundle's screen, small on a list card.
//
// Object names: "bundle-price-total" (struck), "bundle-price-badge", "bundle-price".
class BundlePriceBlock : public QWidget
{
    Q_OBJECT

public:
    enum class Size { Card, Screen };

    BundlePriceBlock(const CatalogBundle &bundle, Size size, QWidget *parent = nullptr);

    // Empty while not shown.
    QString struckText() const;
    QString badgeText() const;
    QString priceText() const;

private:
    ThemedLabel *m_struck = nullptr;
    Pill *m_badge = nullptr;
    ThemedLabel *m_price;
};

} // namespace lapidor
