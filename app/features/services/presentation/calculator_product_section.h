#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QStackedLayout;
class QToolButton;

namespace lapidor {

class PressableCard;
class ProductAvatarImage;
class ProviderContainer;
class ThemedLabel;

// The chosen product of the calculation, in a card: without one a single tap target that asks
// for a product; with one its picture (or a category icon), name, price, material, "Изменить"
// and a button that removes it.
//
// Object names: "product-choose", "product-name", "product-price", "product-material",
// "product-change", "product-remove", "product-icon" and the ProductAvatarImage.
class ProductSelectionSection : public QWidget
{
    Q_OBJECT

public:
    ProductSelectionSection(ProviderContainer &container, QWidget *parent = nullptr);

    void setProduct(const std::optional<CatalogItem> &product);
    ProductAvatarImage *avatar() const { return m_avatar; }

Q_SIGNALS:
    void pickRequested();
    void removeRequested();

private:
    ProviderContainer &m_container;
    QStackedLayout *m_pages;
    PressableCard *m_choose;
    QWidget *m_chosen;
    QWidget *m_pictureSlot;
    QWidget *m_icon;
    ProductAvatarImage *m_avatar = nullptr;
    ThemedLabel *m_name;
    ThemedLabel *m_price;
    ThemedLabel *m_material;
};

} // namespace lapidor
