#pragma once

#include "features/catalog/presentation/catalog_item_pressable.h"

#include <QWidget>

#include <memory>

namespace lapidor {

class Pill;
class NetworkImageView;
class ProviderContainer;

// One item as a row of the catalogue's list view: a 56 px thumbnail, the name, the material and
// the price, and "В наличии" at the end when the item is confirmed in stock. Activation and
// the quick preview work as on the card. Rows are reused for other items through setItem.
class CatalogListTile : public CatalogItemPressable
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 80;

    explicit CatalogListTile(ProviderContainer &container, QWidget *parent = nullptr);

    void setItem(const CatalogItem &item);
    QString priceText() const { return m_priceText; }
    Pill *inStockLabel() const { return m_inStock; }

    QSize sizeHint() const override { return { 320, rowHeight }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QString m_priceText;
    NetworkImageView *m_thumbnail;
    Pill *m_inStock;
};

} // namespace lapidor
