#pragma once

#include "core/state/async_value.h"
#include "features/catalog/presentation/catalog_item_pressable.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

struct ColorScheme;

class CardRoundButton;
class Pill;
class CatalogVariantBadge;
class NetworkImageView;
class ProviderContainer;

// One product family in the catalogue grid: the picture with its overlays (in-stock label,
// favourite, add-to-order and compare buttons, variant badge) above the name, material and
// price. A click, Enter or Space asks to open the item; a press held for half a second, a right
// click or the menu key asks for its quick preview. The grid reuses a card for another item
// through setItem, so the card follows the favourite flag and the variant count of whatever
// item it holds. Snack bars go to the card's window.
class CatalogItemCard : public CatalogItemPressable
{
    Q_OBJECT

public:
    explicit CatalogItemCard(ProviderContainer &container, QWidget *parent = nullptr);
    ~CatalogItemCard() override;

    void setItem(const CatalogItem &item);

    bool isCompared() const { return m_compared; }
    // The favourite flag shown; none while it loads or after a failed look-up.
    std::optional<bool> favoriteShown() const { return m_favorite; }

    CardRoundButton *favoriteButton() const { return m_favoriteButton; }
    CardRoundButton *orderButton() const { return m_orderButton; }
    CardRoundButton *compareButton() const { return m_compareButton; }
    CatalogVariantBadge *variantBadge() const { return m_badge; }
    Pill *inStockLabel() const { return m_inStock; }
    NetworkImageView *picture() const { return m_picture; }
    // The texts under the picture, as painted.
    QString priceText() const { return m_priceText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void place();
    QRect pictureRect() const;
    void layoutTexts();
    void showFavorite(const AsyncValue<bool> &value);
    void showCompared(bool compared);
    void tapFavorite();
    void tapCompare();
    void tapOrder();
    QCoro::Task<void> runFavoriteToggle(QString itemId, std::optional<QString> image,
        QString name);
    void showNotice(const QString &text);

    ProviderContainer &m_container;
    QString m_priceText;
    QPointer<QObject> m_itemScope; // subscriptions that belong to the current item
    std::optional<bool> m_favorite;
    bool m_compared = false;

    // The name, material and price lines, laid out and shaped once per item, size and font:
    // the grid repaints its cards on every scroll step.
    struct PaintedLine
    {
        QPoint topLeft;
        QStaticText text;
        QFont font;
        QColor ColorScheme::*color;
    };
    QList<PaintedLine> m_lines;
    bool m_linesValid = false;
    QFont m_linesFont;

    NetworkImageView *m_picture;
    Pill *m_inStock;
    CardRoundButton *m_favoriteButton;
    CardRoundButton *m_orderButton;
    CardRoundButton *m_compareButton;
    CatalogVariantBadge *m_badge;
};

} // namespace lapidor
