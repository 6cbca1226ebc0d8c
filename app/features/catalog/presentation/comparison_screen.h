#pragma once

#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedWidget;

namespace lapidor {

class AppRouter;
class ComparisonTable;
class PageHeader;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// The page of "/catalog/compare": the marked catalogue items side by side, with the rows whose
// values differ tinted. Items leave the comparison from their column, or all at once.
class ComparisonScreen : public QWidget
{
    Q_OBJECT

public:
    enum class View { FewerThanTwo, Loading, Error, Table };

    ComparisonScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~ComparisonScreen() override;

    View view() const { return m_view; }
    PageHeader *header() const { return m_header; }
    QPushButton *clearButton() const { return m_clear; }
    // The fewer-than-two, loading and error views.
    StateView *stateView() const { return m_state; }
    // Null unless the table is shown.
    ComparisonTable *table() const;

private:
    void showList(const QStringList &ids);
    void showItems(const AsyncValue<QList<CatalogItem>> &items);
    void showState(View view);
    void showTable(const QList<CatalogItem> &items);

    ProviderContainer &m_container;
    AppRouter &m_router;
    PageHeader *m_header;
    QPushButton *m_clear;
    QStackedWidget *m_pages;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QPointer<ComparisonTable> m_table;
    View m_view = View::Loading;
    // The marked ids the shown table or error belongs to: a refresh or retry of the same list
    // keeps it on screen, a changed list loads anew.
    std::optional<QStringList> m_shownFor;
};

} // namespace lapidor
