/*
 * Assembles the stock screen from a header, a tab bar and a stack of two pages, and turns F5 and
 * sideways wheel movement into actions on them. The tab bar leads: clicks and swipes change its
 * index, and its signal switches the stack. A refresh goes to the page the stack is showing, so
 * the hidden tab is left alone.
 */
#include "features/inventory/presentation/inventory_screen.h"

#include "core/async/detached.h"
#include "core/widgets/themed_label.h"
#include "features/inventory/presentation/inventory_tab_bar.h"
#include "features/inventory/presentation/materials_tab.h"
#include "features/inventory/presentation/stock_tab.h"

#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace lapidor {

namespace {

// One notch of a wheel; a swipe counts once it has moved this far sideways.
constexpr int swipeDistance = 240;

} // namespace

InventoryScreen::InventoryScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inventory-screen"));

    auto *header = new QWidget(this);
    header->setMinimumHeight(64);
    auto *titles = new QVBoxLayout(header);
    titles->setContentsMargins(16, 8, 16, 4);
    titles->setSpacing(0);
    auto *title = new ThemedLabel(QStringLiteral("Склад"), &ColorScheme::onSurface, 22, header);
    title->setObjectName(QStringLiteral("inventory-title"));
    titles->addWidget(title);
    auto *subtitle = new ThemedLabel(
        QStringLiteral("только просмотр"), &ColorScheme::onSurfaceVariant, 11, header);
    subtitle->setObjectName(QStringLiteral("inventory-subtitle"));
    titles->addWidget(subtitle);

    // The order of these entries must match the order in which the pages are added to the stack
    // below, because the two are linked by index alone.
    m_tabs = new InventoryTabBar({ { QStringLiteral("Остатки"), QStringLiteral("inventory") },
                                     { QStringLiteral("Материалы"), QStringLiteral("list") } },
        this);
    m_tabs->setObjectName(QStringLiteral("inventory-tabs"));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("inventory-pages"));
    m_stock = new StockTab(container, m_pages);
    m_materials = new MaterialsTab(container, m_pages);
    m_pages->addWidget(m_stock);
    m_pages->addWidget(m_materials);
    // The link runs one way: switching m_pages directly would leave the tab bar on the old tab, so
    // tab changes have to go through m_tabs.
    connect(m_tabs, &InventoryTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_tabs);
    column->addWidget(m_pages, 1);

    // Pull to refresh on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Fires only while this screen or a widget inside it has the focus, so F5 pressed elsewhere in
    // the window does not reload the stock.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &InventoryScreen::refreshShownTab);
}

InventoryScreen::~InventoryScreen() = default;

void InventoryScreen::refreshShownTab()
{
    // Refresh is a coroutine and this slot cannot wait for it, so it is launched detached, with a
    // text naming the task.
    if (m_pages->currentWidget() == m_stock)
        launchDetached(m_stock->refresh(), QStringLiteral("stock refresh"));
    else
        launchDetached(m_materials->refresh(), QStringLiteral("materials refresh"));
}

void InventoryScreen::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Mostly vertical movement, and an exact diagonal, goes to the base class and leaves the
    // sideways sum as it was.
    if (std::abs(delta.x()) <= std::abs(delta.y())) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    // Small steps add up over several events, and movement back the other way cancels them. A
    // usual mouse notch is 120, so two sideways notches, 120 + 120, reach the 240 needed.
    m_swipe += delta.x();
    if (std::abs(m_swipe) < swipeDistance)
        return;
    // Content follows the fingers: a swipe to the left brings the next tab.
    const int step = m_swipe < 0 ? 1 : -1;
    // Any surplus is dropped: a sum of 300 moves one tab, and the next swipe starts from 0 instead
    // of 60.
    m_swipe = 0;
    // Goes through the tab bar rather than the stack, so that the marked tab and the shown page
    // change together.
    m_tabs->setCurrentIndex(m_tabs->currentIndex() + step);
}

} // namespace lapidor
