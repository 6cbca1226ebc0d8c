#pragma once

#include "core/widgets/pressable_card.h"
#include "features/catalog/domain/catalog_item.h"

#include <QString>
#include <QWidget>

namespace lapidor {

class NetworkImageView;
class ProviderContainer;

// A similar item in the strip: 150 wide, its first photo cropped on top, the name in at most
// two lines and its card price. A click, Enter or Space runs activated().
class SimilarItemCard : public PressableCard
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 150;
    static constexpr int photoHeight = 145;

    SimilarItemCard(ProviderContainer &container, CatalogItem item, QWidget *parent = nullptr);

    const CatalogItem &item() const { return m_item; }
    QString priceText() const { return m_price; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CatalogItem m_item;
    QString m_price;
    NetworkImageView *m_photo;
};

// "Похожие памятники": the other items of the shown item's group in a horizontal strip 245
// high. Hidden while they load, when they fail and when there are none. A card opens its
// item's page over the current one.
class SimilarItemsStrip : public QWidget
{
    Q_OBJECT

public:
    SimilarItemsStrip(ProviderContainer &container, const CatalogItem &shown, QWidget *parent = nullptr);

    QList<SimilarItemCard *> cards() const;

private:
    void showItems(const QList<CatalogItem> &items);

    ProviderContainer &m_container;
    QWidget *m_strip = nullptr;
};

} // namespace lapidor
