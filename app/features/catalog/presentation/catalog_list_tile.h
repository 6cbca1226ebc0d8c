#pragma once

#include "core/async/clock.h"
#include "features/catalog/domain/catalog_item.h"

#include <QWidget>

#include <memory>

namespace lapidor {

class CatalogPill;
class NetworkImageView;
class ProviderContainer;

// One item as a row of the catalogue's list view: a 56 px thumbnail, the name, the material and
// the price, and "В наличии" at the end when the item is confirmed in stock. Activation and
// the quick preview work as on the card. Rows are reused for other items through setItem.
class CatalogListTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 80;

    explicit CatalogListTile(ProviderContainer &container, QWidget *parent = nullptr);

    void setItem(const CatalogItem &item);
    const CatalogItem &item() const { return m_item; }
    QString priceText() const { return m_priceText; }
    CatalogPill *inStockLabel() const { return m_inStock; }

    QSize sizeHint() const override { return { 320, rowHeight }; }

Q_SIGNALS:
    void openRequested(const QString &itemId);
    void previewRequested(const lapidor::CatalogItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void place();

    std::shared_ptr<Clock> m_clock;
    CatalogItem m_item;
    QString m_priceText;
    bool m_pressed = false;
    bool m_longPressed = false;
    TimerHandle m_holdTimer;
    NetworkImageView *m_thumbnail;
    CatalogPill *m_inStock;
};

} // namespace lapidor
