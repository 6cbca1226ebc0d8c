#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/customers/domain/customer_list_response.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lapidor {

class AppRouter;
class PageHeader;
class PagedResults;
class PhoneKeyBackfillButton;
class ProviderContainer;
class S;

// The card index of customers ("/customers", inside the navigation frame): a search by name
// or phone, the customers of the current page and a paging bar. The query and page live in the
// customers providers, so coming back finds them as they were. F5 refreshes like the bar's
// button.
//
// Object names: "customers-search" (with the action "customers-search-clear"),
// "customers-refresh", "customers-state" (progress and error), "customers-empty",
// "customers-list", "customers-paging" ("customers-prev", "customers-page-label",
// "customers-next"), "customers-add".
class CustomersScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 350 };

    CustomersScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~CustomersScreen() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using ListValue = AsyncValue<CustomerListResponse>;
    struct ListKey
    {
        std::optional<QString> query;
        int page = 1;
        friend bool operator==(const ListKey &, const ListKey &) = default;
    };

    void onSearchChanged(const QString &text);
    void clearSearch();
    void syncClearButton(const QString &text);
    void reload();
    void showValue(const ListValue &value);
    void showData(const CustomerListResponse &response);
    void showFailure(const std::exception_ptr &error);
    ListKey currentKey() const;
    void setPage(int page);
    void placeAddButton();

    ProviderContainer &m_container;
    AppRouter &m_router;
    const S &m_s;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_searchTimer;
    bool m_hasText = false;
    // A refresh or retry of this search and page keeps what is shown until its answer.
    std::optional<ListKey> m_keepShownFor;
    bool m_showsOutcome = false;

    PageHeader *m_header;
    PhoneKeyBackfillButton *m_backfill;
    QToolButton *m_refresh;
    QLineEdit *m_search;
    QAction *m_clear;
    PagedResults *m_body;
    QPushButton *m_add;
};

} // namespace lapidor
