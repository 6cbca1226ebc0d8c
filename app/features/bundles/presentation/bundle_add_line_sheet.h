#pragma once

#include "core/async/clock.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/presentation/bundle_screen_texts.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class SegmentedButton;
class StateView;
struct CatalogService;

// The catalogue's active products, 50 a page, for the sheet's query. A query change waits
// 250 ms of quiet, then page 1 is read again; scrolling within 200 px of the end reads the
// next page. Every page-1 read counts as a new request, and an answer of an older one is
// dropped, so a slow answer never replaces the list of a newer query.
//
// Object names: "bundle-products" with "bundle-products-state", "bundle-products-list",
// rows "bundle-pick-row" (see BundleServicesTab) and "bundle-products-more".
class BundleProductsTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr int pageSize = 50;
    static constexpr Milliseconds queryDelay = Milliseconds(250);
    static constexpr int loadAheadDistance = 200;

    BundleProductsTab(ProviderContainer &container, const BundleFormTexts &texts, QWidget *parent);
    ~BundleProductsTab() override;

    void setQuery(const QString &query);
    int itemCount() const { return int(m_items.size()); }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    QScrollArea *list() const { return m_list; }

Q_SIGNALS:
    void picked(const lapidor::BundleLineItem &line);

private:
    QCoro::Task<void> loadFirstPage();
    QCoro::Task<void> loadMore();
    void nearEnd();
    void showState();
    void appendRows(qsizetype from);

    ProviderContainer &m_container;
    BundleFormTexts m_texts;
    std::shared_ptr<Clock> m_clock;
    QString m_query;
    QList<CatalogItem> m_items;
    std::optional<int> m_nextPage;
    bool m_hasMore = false;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::exception_ptr m_error;
    int m_generation = 0;
    TimerHandle m_debounce;
    StateView *m_state;
    QScrollArea *m_list;
    QVBoxLayout *m_rows;
    QWidget *m_moreRow = nullptr;
};

// The active services, narrowed to those whose name or code holds the query (any case).
//
// Object names: "bundle-services" with "bundle-services-state" and "bundle-services-list";
// rows "bundle-pick-row" with "bundle-pick-title", "bundle-pick-subtitle" and
// "bundle-pick-add".
class BundleServicesTab : public QWidget
{
    Q_OBJECT

public:
    BundleServicesTab(ProviderContainer &container, const BundleFormTexts &texts, QWidget *parent);

    void setQuery(const QString &query);

Q_SIGNALS:
    void picked(const lapidor::BundleLineItem &line);

private:
    void show();

    BundleFormTexts m_texts;
    QString m_query;
    std::optional<QList<CatalogService>> m_services;
    std::exception_ptr m_error;
    StateView *m_state;
    QScrollArea *m_list;
    QVBoxLayout *m_rows;
};

// The sheet's body: a search field shared by both tabs, the tabs "Товары" and "Услуги".
//
// Object names: "bundle-add-line" with "bundle-add-line-search", "bundle-add-line-clear" and
// "bundle-add-line-tabs".
class AddLineItemSheet : public QWidget
{
    Q_OBJECT

public:
    AddLineItemSheet(
        ProviderContainer &container, const BundleFormTexts &texts, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    SegmentedButton *tabs() const { return m_tabs; }
    BundleProductsTab *productsTab() const { return m_products; }
    BundleServicesTab *servicesTab() const { return m_services; }

Q_SIGNALS:
    void picked(const lapidor::BundleLineItem &line);

private:
    QLineEdit *m_search;
    QToolButton *m_clear;
    SegmentedButton *m_tabs;
    QStackedWidget *m_pages;
    BundleProductsTab *m_products;
    BundleServicesTab *m_services;
};

// Opens the sheet over the anchor's window: the line chosen, or none when it was dismissed.
QCoro::Task<std::optional<BundleLineItem>> pickBundleLineInSheet(
    QWidget *anchor, ProviderContainer &container, BundleFormTexts texts);

} // namespace lapidor
