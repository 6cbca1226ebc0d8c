#pragma once

#include "features/services/domain/service_records.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;

namespace lapidor {

class ProviderContainer;
class ThemedLabel;
struct AddOrderItemDto;

// The order line of `quantity` of the service at its price, unit as stored.
AddOrderItemDto serviceOrderLine(const CatalogService &service, double quantity);

// Puts one service on an order: asks for the quantity, then hands the one line to the orders'
// add-to-order flow, which reports its own outcome. Busy from the press until every way out, so
// a second press while the first add runs opens no second dialog. A failure is told on the
// anchor's window; a 403 reads by where the add started.
class ServiceOrderAdder : public QObject
{
    Q_OBJECT

public:
    enum class Origin { ListCard, CardScreen };

    ServiceOrderAdder(ProviderContainer &container, QWidget *anchor, Origin origin);

    void setService(const CatalogService &service) { m_service = service; }
    bool isBusy() const { return m_busy; }
    // Does nothing while busy.
    void start();
    // The same, to be awaited.
    QCoro::Task<void> add();

    // The failure text of an add by its origin.
    static QString failureText(const std::exception_ptr &error, Origin origin);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    ProviderContainer &m_container;
    QPointer<QWidget> m_anchor;
    Origin m_origin;
    CatalogService m_service;
    bool m_busy = false;
};

// The foot of the service card: one line on the service (inactive, no price, or its tariff)
// and "Добавить в заказ", enabled for an active service while no add of this section runs.
//
// Object names: "service-add-note", "service-add-to-order".
class AddToOrderSection : public QWidget
{
    Q_OBJECT

public:
    AddToOrderSection(
        ProviderContainer &container, const CatalogService &service, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    QString noteText() const;
    ServiceOrderAdder *adder() const { return m_adder; }

    // The line over the button: the inactive or zero-price warning, or the tariff.
    static QString noteFor(const CatalogService &service);

private:
    void refresh();

    CatalogService m_service;
    ServiceOrderAdder *m_adder;
    ThemedLabel *m_note;
    QPushButton *m_button;
};

} // namespace lapidor
