#pragma once

#include <QString>
#include <QWidget>

namespace lapidor {

class AppRouter;
class ProviderContainer;
struct Order;

// One order ("/orders/:id"): header, progress, lines, documents and the cards of the order's
// work, all drawn from orderProvider; every write ends by invalidating it.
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

private:
    class Private;
    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_orderId;
    Private *d = nullptr;
};

} // namespace lapidor
