#pragma once

#include <QWidget>

class QStackedWidget;

namespace lapidor {

class InventoryTabBar;
class MaterialsTab;
class ProviderContainer;
class StockTab;

// The organisation's stock, read-only ("/inventory"): the title "Склад" over "только
// просмотр", and two tabs over one material list from the server, the stock levels and the
// material directory. F5 refreshes the tab on show, as pulling its list down would.
//
// Object names: "inventory-screen", "inventory-title", "inventory-subtitle", "inventory-tabs",
// "inventory-pages"; the tabs are StockTab and MaterialsTab.
class InventoryScreen : public QWidget
{
    Q_OBJECT

public:
    explicit InventoryScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~InventoryScreen() override;

    InventoryTabBar *tabBar() const { return m_tabs; }
    StockTab *stockTab() const { return m_stock; }
    MaterialsTab *materialsTab() const { return m_materials; }

    // Pulling the shown tab's list down.
    void refreshShownTab();

protected:
    // A sideways swipe (a horizontal wheel or touchpad gesture) moves to the other tab.
    void wheelEvent(QWheelEvent *event) override;

private:
    InventoryTabBar *m_tabs;
    QStackedWidget *m_pages;
    StockTab *m_stock;
    MaterialsTab *m_materials;
    int m_swipe = 0;
};

} // namespace lapidor
