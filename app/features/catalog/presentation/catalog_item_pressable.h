#pragma once

#include "core/async/clock.h"
#include "features/catalog/domain/catalog_item.h"

#include <QWidget>

#include <memory>

namespace lapidor {

// What the catalogue's card and list row share: the item they show, and how they answer the
// user. A click, Enter or Space asks to open the item; a press held for half a second, a right
// click or the menu key asks for its quick preview.
class CatalogItemPressable : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds longPressDelay { 500 };

    const CatalogItem &item() const { return m_item; }

Q_SIGNALS:
    void openRequested(const QString &itemId);
    void previewRequested(const lapidor::CatalogItem &item);

protected:
    CatalogItemPressable(std::shared_ptr<Clock> clock, QWidget *parent);

    // Holds the item; a press still running on another item is dropped.
    void holdItem(const CatalogItem &item);
    bool isPressed() const { return m_pressed; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    std::shared_ptr<Clock> m_clock;
    CatalogItem m_item;

private:
    void dropPress();

    bool m_pressed = false;
    bool m_longPressed = false;
    TimerHandle m_holdTimer;
};

} // namespace lapidor
