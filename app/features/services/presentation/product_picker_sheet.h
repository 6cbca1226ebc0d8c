#pragma once

#include "core/async/clock.h"
#include "core/state/providers.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QToolButton;

namespace lapidor {

class Banner;
class LazyColumn;
class StateView;

// The products the picker offers for one search: active catalogue items outside the group
// "services", read in pages of 300 up to 5 pages.
struct PickerItems
{
    QList<CatalogItem> items;
    bool truncated = false; // the fifth page still reported more
    bool incomplete = false; // more reported but no next page given: the paging broke off
    int loadedCount = 0; // catalogue entries received, services included

    friend bool operator==(const PickerItems &, const PickerItems &) = default;
};

inline constexpr int productPickerPageSize = 300;
inline constexpr int productPickerMaxPages = 5;

// Keyed by the trimmed search text (none sent when empty); disposed when no sheet watches it.
extern const ProviderFamily<FutureProvider<PickerItems>, QString>
    calculatorProductPickerItemsProvider;

// The picker's notice of an incomplete list: a warning when the paging broke off, information
// when it stopped at its page limit; none for a whole list.
struct IncompleteResultsNotice
{
    bool warning = false;
    QString text;
};
std::optional<IncompleteResultsNotice> incompleteResultsNotice(const PickerItems &items);

// The body of the product picker: a search field (300 ms after the last key the text is
// searched), the notice of an incomplete list and one row per product; a row's press emits
// picked.
//
// Object names: "picker-search", "picker-clear", "picker-banner", "picker-state" (loading,
// empty, failure), "picker-list", rows "picker-row" with "picker-row-title" and
// "picker-row-subtitle", "picker-clear-filter".
class ProductPickerSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay = Milliseconds(300);

    ProductPickerSheet(ProviderContainer &container, QWidget *parent = nullptr);
    ~ProductPickerSheet() override;

    QString query() const { return m_query; }
    QLineEdit *searchField() const { return m_search; }

Q_SIGNALS:
    void picked(const lapidor::CatalogItem &item);

private:
    void searchTyped(const QString &text);
    void clearSearch();
    void setQuery(const QString &query);
    void show(const AsyncValue<PickerItems> &value);
    QWidget *makeRow(const CatalogItem &item);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    QString m_query;
    TimerHandle m_debounce;
    QLineEdit *m_search;
    QToolButton *m_clear;
    Banner *m_banner;
    StateView *m_state;
    QWidget *m_clearFilter;
    LazyColumn *m_list;
    QPointer<QObject> m_watch; // owns the subscription of the current query
    QList<CatalogItem> m_items;
};

// Opens the picker in a sheet over the context's window: the product pressed, or none when the
// sheet is dismissed.
QCoro::Task<std::optional<CatalogItem>> showProductPickerSheet(
    QWidget *context, ProviderContainer &container);

} // namespace lapidor
