#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_status.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lapidor {

class AppRouter;
class Chip;
class PagedResults;
class ProviderContainer;

// The Orders section ("/orders"): one page of 20 orders, filtered by status chips and a search
// on the order number. Filters and page live in the orders providers, so they outlive the
// screen; the screen only waits for a pause in typing (350 ms) and in chip taps (300 ms)
// before writing them. The page's cards are made as they scroll near the view.
//
// Object names: "orders-scan", "orders-refresh", "orders-search" (with the action
// "orders-search-clear"), "orders-status-all" and "orders-status-<WIRE NAME>" (the chips),
// "orders-state" (progress and failure), "orders-empty", "orders-list", "orders-paging"
// ("orders-prev", "orders-page-label", "orders-next"), "orders-create".
class OrdersScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 350 };
    static constexpr Milliseconds statusDelay { 300 };

    OrdersScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~OrdersScreen() override;

    // "Страница 2 из 5", or "Страница 3" alone when pages is below page.
    static QString pageLabel(qint64 page, qint64 pages);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The filters and page of a list read.
    struct ListKey
    {
        OrdersFilters filters;
        int page = 1;
        friend bool operator==(const ListKey &, const ListKey &) = default;
    };

    ListKey currentKey() const;
    void onSearchChanged(const QString &text);
    void clearSearch();
    void syncClearButton(const QString &text);
    void onStatusSelected(std::optional<OrderStatus> status);
    void showChips(std::optional<OrderStatus> status);
    void reload();
    void setPage(int page);
    void stepPage(int delta);
    void showValue(const AsyncValue<OrderListResponse> &value);
    void showData(const OrderListResponse &response);
    void showFailure(const std::exception_ptr &error);
    void placeCreateButton();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_searchTimer;
    TimerHandle m_statusTimer;
    bool m_hasText = false;
    // A chip tapped and not yet written to the filters: the chips show it meanwhile.
    bool m_statusPending = false;
    std::optional<OrderStatus> m_pendingStatus;
    // The filters and page of the items on screen: a reload of them keeps them until it ends.
    std::optional<ListKey> m_shownKey;

    QToolButton *m_scan;
    QToolButton *m_refresh;
    QLineEdit *m_search;
    QAction *m_clear;
    QButtonGroup *m_chipGroup;
    Chip *m_allChip;
    QList<Chip *> m_statusChips; // in the order of allOrderStatuses()
    PagedResults *m_body;
    QPushButton *m_create;
};

} // namespace lapidor
