#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/analytics/domain/analytics_records.h"
#include "features/analytics/presentation/figure_card.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace lapidor {

class ProviderContainer;
class S;
class StateView;

// The organisation at a glance for the chosen period: key figures, sales per day and the
// orders per status, with a CSV export.
//
// Object names: "dashboard-export", "dashboard-refresh", "period-<code>" for the chips,
// "dashboard-summary", "dashboard-sales", "dashboard-funnel" for the sections,
// "dashboard-error" (a section's failure, a StateView), "dashboard-tenant-notice",
// "dashboard-funnel-retry", "dashboard-sales-title".
class DashboardScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~DashboardScreen() override;

    bool isRefreshing() const { return m_refreshing; }
    bool isExporting() const { return m_exporting; }

    void selectPeriod(const QString &period);
    void refresh();
    void exportCsv();
    void retryFunnel();

private:
    void showPeriod(const QString &period);
    void showSummary(const AsyncValue<DashboardSummary> &value);
    void showSales(const AsyncValue<QList<SalesPoint>> &value);
    void showFunnel(const AsyncValue<QList<FunnelStep>> &value);
    // The count of all orders: the funnel's sum, "—" until it has loaded.
    QString ordersTotalText() const;
    // The tenant notice, or the failure in plain Russian with a retry that runs the given step.
    StateView *failureView(const std::exception_ptr &error, std::function<void()> retry);
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runExport();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    const S *m_s = nullptr;
    QString m_period;
    bool m_refreshing = false;
    bool m_exporting = false;
    TimerHandle m_cooldown;
    TimerHandle m_funnelRetry;
    // The period whose figures (or failure) the summary and sales sections show.
    std::optional<QString> m_summaryFor;
    std::optional<QString> m_salesFor;
    bool m_funnelShown = false;
    std::optional<qint64> m_ordersTotal;
    QPointer<FigureCard> m_ordersCard;

    QToolButton *m_export = nullptr;
    QButtonGroup *m_chips = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_salesTitle = nullptr;
    QWidget *m_sales = nullptr;
    QWidget *m_funnel = nullptr;
};

} // namespace lapidor
