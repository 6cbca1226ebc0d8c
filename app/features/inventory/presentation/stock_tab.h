#pragma once

#include "core/state/async_value.h"
#include "features/inventory/presentation/stock_providers.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QProgressBar;
class QStackedWidget;

namespace lapidor {

class InventoryEmptyPage;
class LazyColumn;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// The stock levels ("Остатки"): one card per material with its quantity, reserve and restock
// mark, a warning when documents were skipped, and an explained empty page. Its reloads go
// through the program's refresh guard.
//
// Object names: "inventory-stock-tab", "stock-progress" (the thin bar), "stock-state" (first
// load and failure), "stock-list", "stock-skipped-banner", "stock-empty" (see
// InventoryEmptyPage), and per item "stock-card" with "stock-card-title",
// "stock-card-subtitle", "stock-card-quantity", "stock-card-uom", "stock-card-restock" and
// "stock-card-warning".
class StockTab : public QWidget
{
    Q_OBJECT

public:
    explicit StockTab(ProviderContainer &container, QWidget *parent = nullptr);
    ~StockTab() override;

    // "Повторить" and "Обновить": one guarded reload; ignored while another one holds the guard.
    void reloadGuarded();
    // Pull-to-refresh (F5): a forced load, or a wait for the one running when another reload
    // holds the guard.
    QCoro::Task<void> refresh();

    bool isRefreshing() const { return m_refreshing; }
    qint64 pendingToken() const { return m_pendingToken; }

private:
    void onStockChanged(
        const AsyncValue<StockLoadResult> *previous, const AsyncValue<StockLoadResult> &next);
    void setRefreshing(bool refreshing);
    void clearRefreshingAfterFrame();
    void render();
    void showItems(const StockLoadResult &result);
    void showEmpty(const StockLoadResult &result);

    ProviderContainer &m_container;
    std::shared_ptr<RefreshGuard> m_guard;
    qint64 m_pendingToken = 0;
    qint64 m_tokenAtLoadStart = 0;
    bool m_refreshing = false;
    // The list on show, so that a repeated value does not rebuild the cards.
    std::optional<StockLoadResult> m_shown;

    QProgressBar *m_progress;
    QStackedWidget *m_pages;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    LazyColumn *m_list;
    InventoryEmptyPage *m_empty;
};

// One material's card of the stock tab.
QWidget *makeStockCard(const StockItem &item);

} // namespace lapidor
