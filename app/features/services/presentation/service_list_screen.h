#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "core/widgets/pressable_card.h"
#include "features/services/domain/service_records.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class DebouncedSearch;

class AppRouter;
class Chip;
class LazyColumn;
class ProviderContainer;
class ServiceDriftReports;
class ServiceOrderAdder;
class ReloadFailureBanner;
class StateView;
class ThemedLabel;

// One service in the list: category badge, name, category and code, price; at the end the
// add-to-order button and the active mark. Activating it opens the service's card.
//
// Object names: "service-card-<id>", inside it "service-card-add" and "service-card-status".
class ServiceCard : public PressableCard
{
    Q_OBJECT

public:
    ServiceCard(
        ProviderContainer &container, const CatalogService &service, QWidget *parent = nullptr);

    const CatalogService &service() const { return m_service; }
    QToolButton *addButton() const { return m_add; }
    ServiceOrderAdder *adder() const { return m_adder; }
    QString titleText() const;
    QString categoryLine() const;
    QString priceLine() const;
    QString iconName() const { return m_iconName; }

    // "Уход  |  SV-01" and "80.00 BYN/ч".
    static QString categoryLineOf(const CatalogService &service);
    static QString priceLineOf(const CatalogService &service);

    // Logs an unrecognised category or price type once per organisation, value set and value
    // for the whole run. The set of logged combinations is emptied when it reaches 200.
    static void reportUnknownValues(
        ServiceDriftReports &reports, const CatalogService &service, const QString &tenantId);

Q_SIGNALS:
    void openRequested(const QString &id);

private:
    void refreshButton();

    CatalogService m_service;
    QString m_iconName;
    ThemedLabel *m_title;
    ThemedLabel *m_category;
    ThemedLabel *m_price;
    QToolButton *m_add;
    ServiceOrderAdder *m_adder;
};

// The organisation's services ("/services"): search after 400 ms of quiet, category chips,
// inactive services on request, one card per service, and a way to a new service. The filters
// belong to serviceFiltersProvider and outlive the screen.
//
// Object names: "service-list-screen", "service-list-refresh", "service-search",
// "service-chip-all", "service-chip-<category>", "service-chip-inactive", "service-list",
// "service-list-state", "service-list-empty" with "service-empty-text", "service-empty-reset",
// "service-empty-add", "service-empty-inactive", and "service-list-add".
class ServiceListScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 400 };

    ServiceListScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~ServiceListScreen() override;

    QLineEdit *searchField() const { return m_search; }
    LazyColumn *list() const { return m_list; }
    StateView *stateView() const { return m_state; }
    // The cards made so far, in list order.
    QList<ServiceCard *> cards() const;
    // The empty view's text; empty while it is not shown.
    QString emptyText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildChips(QWidget *row);
    void syncChips();
    void resetFilters();
    void refresh();
    void showServices(const AsyncValue<QList<CatalogService>> &value);
    void showEmpty();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    QLineEdit *m_search;
    DebouncedSearch *m_searchBox;
    Chip *m_all = nullptr;
    QList<Chip *> m_categoryChips;
    Chip *m_inactive = nullptr;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QWidget *m_empty;
    ThemedLabel *m_emptyText;
    QPushButton *m_emptyReset;
    QPushButton *m_emptyAdd;
    QPushButton *m_emptyInactive;
    LazyColumn *m_list;
    QPushButton *m_fab;
    // The list on screen (maybe empty): a reload keeps it.
    std::optional<QList<CatalogService>> m_shown;
};

} // namespace lapidor
