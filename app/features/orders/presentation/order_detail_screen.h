#pragma once

#include <QString>
#include <QWidget>

#include <exception>

class QPushButton;
class QToolButton;

namespace lapidor {

class AppRouter;
class PopupMenu;
class ProviderContainer;
class StateView;
struct Order;

// One order ("/orders/:id"): header, progress, lines, documents and the cards of the order's
// work, all drawn from orderProvider; every write ends by invalidating it. While shown it keeps
// the order's realtime room and its estimate version recorder alive.
//
// Object names: "order-detail-screen", "order-detail-qr" and "order-detail-menu" (only while
// the order is loaded), the menu "order-detail" with "order-detail-edit", "order-detail-state",
// "order-detail-scroll", "order-tasks-title", "order-add-task", "order-change-status"; the parts
// name theirs (order_detail_header.h, order_detail_lines.h, order_detail_documents.h).
class OrderDetailScreen : public QWidget
{
    Q_OBJECT

public:
    OrderDetailScreen(ProviderContainer &container, AppRouter &router, QString orderId,
        QWidget *parent = nullptr);
    ~OrderDetailScreen() override;

    QString orderId() const { return m_orderId; }
    // The order on screen now, or null while it loads or after a failed load.
    const Order *shownOrder() const;

    StateView *stateView() const;
    QToolButton *qrButton() const;
    QToolButton *menuButton() const;
    PopupMenu *openMenu();

private:
    // A failed load (failure) or one under way (none).
    void showState(const std::exception_ptr &failure);
    void showOrder(const Order &order);
    void buildBody();

    class Private;
    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_orderId;
    Private *d = nullptr;
};

} // namespace lapidor
