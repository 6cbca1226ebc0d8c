#pragma once

#include "core/state/container.h"

#include <QString>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace lapidor {

template<typename T>
class AsyncValue;
struct DealMargin;
class ProviderContainer;
struct Order;

// The deal's margin over the lines whose cost is known; shown to owners only.
class OwnerDealMargin : public QWidget
{
    Q_OBJECT

public:
    explicit OwnerDealMargin(ProviderContainer &container, QWidget *parent = nullptr);
    ~OwnerDealMargin() override;

    void setOrder(const Order &order);

private:
    // Watches the margin of the order's lines while the user is an owner, and nothing else.
    void follow();
    void takeMargin(const AsyncValue<DealMargin> &value);
    void render();
    void clearBody();

    ProviderContainer &m_container;
    std::unique_ptr<Order> m_order;
    bool m_owner = false;
    ProviderSubscription m_margin;
    bool m_marginFollowed = false;
    std::unique_ptr<DealMargin> m_shown; // the last margin worth showing

    QVBoxLayout *m_rows;
    QWidget *m_body = nullptr;
};

} // namespace lapidor
