#pragma once

#include "features/services/domain/service_records.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace lapidor {

class Card;
class ElidedLabel;
class ProviderContainer;
class StateView;
class ThemedLabel;
template <typename T> class AsyncValue;

// One row of the services list: a category's header (no service) or a service.
struct ServiceRow
{
    QString categoryKey;
    std::optional<CatalogService> service;

    // "cat:" and the category, or "svc:" and the service id: a row keeps its widget by it.
    QString key() const;
    friend bool operator==(const ServiceRow &, const ServiceRow &) = default;
};

// The services grouped by their category text: the seven categories in their declared order,
// then any other text in the order first met; each group a header row and its services in
// the list's order.
QList<ServiceRow> calculatorServiceRows(const QList<CatalogService> &services);

// Minus, the quantity (a press asks for a typed one) and plus; it only reports the wanted
// quantity, the owner stores it.
//
// Object names: "quantity-minus", "quantity-value", "quantity-plus".
class QuantitySelector : public QWidget
{
    Q_OBJECT

public:
    QuantitySelector(const QString &unit, QWidget *parent = nullptr);

    void setQuantity(double quantity);
    double quantity() const { return m_quantity; }
    void setUnit(const QString &unit) { m_unit = unit; }

Q_SIGNALS:
    void quantityWanted(double quantity);

private:
    QCoro::Task<void> askQuantity();

    QToolButton *m_minus;
    QPushButton *m_value;
    QToolButton *m_plus;
    double m_quantity = 1;
    QString m_unit;
};

// A service with its check box; while chosen, its quantity. It follows only its own pair
// (chosen, quantity) of the calculation, so a change of another service leaves it alone.
//
// Object names: "service-tile" (accessible name: the service's name), "service-check",
// "service-title", "service-price", and the QuantitySelector.
class ServiceCheckTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 64;

    ServiceCheckTile(
        ProviderContainer &container, const CatalogService &service, QWidget *parent = nullptr);

    void setService(const CatalogService &service);
    const CatalogService &service() const { return m_service; }
    QCheckBox *check() const { return m_check; }
    QuantitySelector *selector() const { return m_selector; }
    // How often its pair was applied: once when made, then once per change of its own pair.
    int updates() const { return m_updates; }

private:
    void applyPair(bool selected, double quantity);

    ProviderContainer &m_container;
    CatalogService m_service;
    QCheckBox *m_check;
    ElidedLabel *m_title;
    ThemedLabel *m_price;
    QuantitySelector *m_selector;
    int m_updates = 0;
};

// The rows of the services list, made only near the view of the page's scroll area: the
// rows have fixed heights, so the list takes its full height at once and places each row made
// at its spot. A row keeps its widget while its key stays in the list.
//
// Object names: "service-rows"; headers "category-header-<key>".
class ServiceRowsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int headerHeight = 40;
    static constexpr int aheadDistance = 600; // px beyond the view still worth making

    ServiceRowsView(ProviderContainer &container, QWidget *parent = nullptr);

    void setRows(const QList<ServiceRow> &rows);
    const QList<ServiceRow> &rows() const { return m_rows; }
    // The widget of a row made so far, else null.
    QWidget *rowWidget(const QString &key) const { return m_built.value(key); }
    int builtCount() const { return int(m_built.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static int heightOf(const ServiceRow &row);
    void follow();
    void buildNearView();
    void place();

    ProviderContainer &m_container;
    QList<ServiceRow> m_rows;
    QList<int> m_tops;
    int m_total = 0;
    QHash<QString, QWidget *> m_built;
    QPointer<QScrollArea> m_scroll;
};

// The services offered by the calculator: a card while they load, a card with the failure by
// cause and "Повторить", "Нет доступных услуг", else the grouped rows.
//
// Object names: "services-section", "services-state" (loading, empty, failure), and the
// ServiceRowsView.
class ServicesSection : public QWidget
{
    Q_OBJECT

public:
    ServicesSection(ProviderContainer &container, QWidget *parent = nullptr);

    ServiceRowsView *rowsView() const { return m_rows; }
    StateView *stateView() const { return m_state; }

private:
    void show(const AsyncValue<QList<CatalogService>> &value);

    ProviderContainer &m_container;
    Card *m_stateCard;
    StateView *m_state;
    ServiceRowsView *m_rows;
};

} // namespace lapidor
