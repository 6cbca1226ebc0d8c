/*
 * Builds the dashboard and keeps it in step with four observed providers: the chosen period, the
 * summary, the sales chart and the funnel. Choosing a chip only updates the period provider; the
 * observer then brings the new period back to the chips, the sales title and m_period. Each data
 * observer replaces the content of its own section with a loading view, the data or a failure.
 * Refresh and export run as detached coroutines, guarded by a flag against a second start and by a
 * QPointer against the screen going away while they wait.
 */
#include "features/analytics/presentation/dashboard_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/platform/folder_opener.h"
#include "core/platform/share_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/utils/money_text.h"
#include "core/widgets/chip.h"
#include "core/widgets/page_header.h"
#include "core/widgets/saved_file_notice.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/analytics/data/analytics_providers.h"
#include "features/analytics/presentation/dashboard_csv_export.h"
#include "features/analytics/presentation/figure_card.h"
#include "features/analytics/presentation/funnel_card.h"
#include "features/analytics/presentation/sales_chart.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace lapidor {

namespace {

using namespace std::chrono_literals;

// The codes in chip order. A click passes through sanitizeDashboardPeriod, so a code added here
// must be accepted there too, or its chip would select "30d".
const QStringList periods { QStringLiteral("7d"), QStringLiteral("30d"), QStringLiteral("90d") };

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A section whose content is replaced as a whole.
QWidget *section(const QString &name, QWidget *parent)
{
    auto *host = new QWidget(parent);
    host->setObjectName(name);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    return host;
}

// Takes ownership of content and destroys the old content at once, so pointers into a section must
// not outlive a call. m_ordersCard is a QPointer for this reason: it turns null when the summary
// grid holding it is deleted.
void setContent(QWidget *host, QWidget *content)
{
    QLayout *layout = host->layout();
    // A layout item does not own its widget, so both have to be deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    content->setParent(host);
    layout->addWidget(content);
    content->show();
}

// The view has no parent yet; setContent gives it one.
StateView *loadingView(int height, const QString &name)
{
    auto *view = new StateView;
    view->setObjectName(name);
    view->setFixedHeight(height);
    view->showLoading();
    return view;
}

} // namespace

DashboardScreen::DashboardScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_s(container.read(sProvider))
{
    setObjectName(QStringLiteral("dashboard-screen"));

    auto *appBar = new PageHeader(QStringLiteral("Обзор"), false, this);
    m_export = iconButton(QStringLiteral("download"), QStringLiteral("Экспорт CSV"),
        QStringLiteral("dashboard-export"), appBar);
    auto *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("dashboard-refresh"), appBar);
    QObject::connect(m_export, &QToolButton::clicked, this, [this] { exportCsv(); });
    QObject::connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    appBar->addAction(m_export);
    appBar->addAction(refreshButton);
    // Pull to refresh on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is on this screen or one of its children, so other screens can
    // use the same key.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);

    auto *chipRow = new QHBoxLayout;
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    for (const QString &code : periods) {
        auto *chip = new Chip(dashboardPeriodLabel(code), Chip::Kind::Choice, body);
        chip->setObjectName(QStringLiteral("period-") + code);
        chip->setProperty("period", code);
        chip->setCheckable(true);
        m_chips->addButton(chip);
        // Uses clicked, which setChecked does not emit, so showPeriod can update the chips without
        // starting another selection.
        QObject::connect(chip, &Chip::clicked, this, [this, code] { selectPeriod(code); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    column->addLayout(chipRow);

    m_summary = section(QStringLiteral("dashboard-summary"), body);
    column->addWidget(m_summary);
    const auto entries = m_container.read(featureEntriesProvider);
    // Cards contributed by other features go between the key figures and the sales chart. A
    // factory may return null to add nothing.
    for (const auto &makeCard : entries->dashboardCards)
        if (QWidget *card = makeCard(m_container, this))
            column->addWidget(card);
    // Created without text because showPeriod writes the title, which contains the period.
    m_salesTitle = heading(QString(), body);
    m_salesTitle->setObjectName(QStringLiteral("dashboard-sales-title"));
    column->addWidget(m_salesTitle);
    m_sales = section(QStringLiteral("dashboard-sales"), body);
    // The same height as the sales loading view, so the funnel below does not move when the chart
    // replaces it.
    m_sales->setFixedHeight(200);
    column->addWidget(m_sales);
    column->addWidget(heading(
        m_s->pick(QStringLiteral("Воронка заказов"), QStringLiteral("Bestellingen-trechter"),
            QStringLiteral("Orders funnel")),
        body));
    m_funnel = section(QStringLiteral("dashboard-funnel"), body);
    column->addWidget(m_funnel);
    column->addStretch();
    scroll->setWidget(body);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addWidget(scroll, 1);

    // The period is observed ahead of the data, since showSummary and showSales compare with
    // m_period and record it.
    observe(this, m_container, dashboardPeriodProvider,
        [this](const QString &period) { showPeriod(period); });
    observe(this, m_container, dashboardProvider,
        [this](const AsyncValue<DashboardSummary> &value) { showSummary(value); });
    observe(this, m_container, salesChartProvider,
        [this](const AsyncValue<QList<SalesPoint>> &value) { showSales(value); });
    observe(this, m_container, funnelProvider,
        [this](const AsyncValue<QList<FunnelStep>> &value) { showFunnel(value); });
}

DashboardScreen::~DashboardScreen() = default;

// Codes are sanitized before the comparison, so an unknown one such as "365d" counts as "30d" and
// changes nothing if that is already selected.
void DashboardScreen::selectPeriod(const QString &period)
{
    const QString sanitized = sanitizeDashboardPeriod(period);
    if (sanitized == m_container.read(dashboardPeriodProvider)) {
        showPeriod(sanitized); // a click on the selected chip keeps it selected
        return;
    }
    // The chips and m_period are not touched here; they follow when the provider reports the new
    // period to showPeriod.
    m_container.read(dashboardPeriodProvider.notifier())->select(sanitized);
}

void DashboardScreen::showPeriod(const QString &period)
{
    m_period = period;
    // In an exclusive group the checked chip cannot be unchecked directly; it is released when
    // another one gets checked. The loop therefore gives the right result in whatever order the
    // chips come.
    for (QAbstractButton *chip : m_chips->buttons())
        chip->setChecked(chip->property("period").toString() == period);
    m_salesTitle->setText(
        QStringLiteral("Продажи (") + dashboardPeriodLabel(period) + QLatin1Char(')'));
}

// The missing tenant is tested first and gets no retry connection, so the given step can only run
// from the error view. The returned view has no parent until setContent adopts it.
StateView *DashboardScreen::failureView(const std::exception_ptr &error, std::function<void()> retry)
{
    auto *view = new StateView;
    if (m_container.read(dashboardTenantMissingProvider)) {
        view->setObjectName(QStringLiteral("dashboard-tenant-notice"));
        view->showEmpty(QString(), m_s->tenantMissingNotice(), QStringLiteral("lock"));
        return view;
    }
    view->setObjectName(QStringLiteral("dashboard-error"));
    view->showError(m_s->pick(QStringLiteral("Не удалось загрузить данные"),
                        QStringLiteral("Kan de gegevens niet laden"),
                        QStringLiteral("Could not load the data")),
        userErrorText(error));
    QObject::connect(view, &StateView::retryRequested, this, std::move(retry));
    return view;
}

// m_summaryFor decides whether a loading state is visible. With "30d" on screen, a refresh reports
// loading while both periods are "30d", and the figures stay. After a switch to "90d" the two
// differ, so the loading view replaces the old period's figures.
void DashboardScreen::showSummary(const AsyncValue<DashboardSummary> &value)
{
    // A refresh keeps what is shown; a new period starts from its loading view.
    if (value.isLoading() && m_summaryFor == m_period)
        return;
    // The three callbacks handle data, failure and loading, in that order.
    value.when(
        [this](const DashboardSummary &summary) {
            auto *grid = new QWidget;
            auto *layout = new QGridLayout(grid);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            // "всего" counts every order, as the funnel does: both read the funnel's sum, so
            // the two cards never disagree; the summary gives the period's count.
            m_ordersCard = new FigureCard(QStringLiteral("receipt"), QColor(0x21, 0x96, 0xF3),
                QStringLiteral("Заказы (всего)"), ordersTotalText(),
                QStringLiteral("за период: ") + formatAnalyticsCount(summary.recentOrders), grid);
            layout->addWidget(m_ordersCard, 0, 0);
            layout->addWidget(new FigureCard(QStringLiteral("payments"), QColor(0x4C, 0xAF, 0x50),
                                  QStringLiteral("Оплачено за период"),
                                  formatMoneyExact(summary.revenue), QString(), grid),
                0, 1);
            layout->addWidget(new FigureCard(QStringLiteral("book"), QColor(0xFF, 0x98, 0x00),
                                  QStringLiteral("Позиций каталога (всего)"),
                                  formatAnalyticsCount(summary.totalCatalogItems), QString(), grid),
                1, 0);
            layout->addWidget(new FigureCard(QStringLiteral("people"), QColor(0x9C, 0x27, 0xB0),
                                  QStringLiteral("Клиентов (всего)"),
                                  formatAnalyticsCount(summary.totalCustomers), QString(), grid),
                1, 1);
            // By now m_ordersCard points to the card in the new grid, so deleting the old grid
            // here does not clear it.
            setContent(m_summary, grid);
            m_summaryFor = m_period;
        },
        [this](const std::exception_ptr &error) {
            setContent(m_summary,
                failureView(error, [this] { m_container.invalidate(dashboardProvider); }));
            // A failure counts as shown content too, so after a retry it stays visible until the
            // new answer arrives.
            m_summaryFor = m_period;
        },
        [this] {
            setContent(m_summary, loadingView(200, QStringLiteral("dashboard-summary-loading")));
            // Nothing is on screen for a period while loading, so the key is cleared; otherwise it
            // could still name a period whose figures are gone.
            m_summaryFor.reset();
        });
}

// Follows the same rule as showSummary but with its own key, because the two loads finish
// independently and one section may have its content while the other is still waiting.
void DashboardScreen::showSales(const AsyncValue<QList<SalesPoint>> &value)
{
    if (value.isLoading() && m_salesFor == m_period)
        return;
    value.when(
        [this](const QList<SalesPoint> &points) {
            setContent(m_sales, new SalesChart(points));
            m_salesFor = m_period;
        },
        [this](const std::exception_ptr &error) {
            setContent(m_sales,
                failureView(error, [this] { m_container.invalidate(salesChartProvider); }));
            m_salesFor = m_period;
        },
        [this] {
            setContent(m_sales, loadingView(200, QStringLiteral("dashboard-sales-loading")));
            m_salesFor.reset();
        });
}

// Gated by a flag instead of a period: once steps or a failure have been shown, no later loading
// state replaces them, not even after a change of period.
void DashboardScreen::showFunnel(const AsyncValue<QList<FunnelStep>> &value)
{
    if (value.isLoading() && m_funnelShown)
        return;
    value.when(
        [this](const QList<FunnelStep> &steps) {
            setContent(m_funnel, new FunnelCard(steps));
            m_funnelShown = true;
            // Summed in 64 bits, since the single counts are int and their sum could exceed that
            // range.
            qint64 total = 0;
            for (const FunnelStep &step : steps)
                total += step.count;
            m_ordersTotal = total;
            // The summary and the funnel may arrive in either order. If the card exists, its value
            // is updated here; if not, showSummary reads the stored total when it builds the card.
            if (m_ordersCard)
                m_ordersCard->setValue(ordersTotalText());
        },
        [this](const std::exception_ptr &error) {
            // The total is dropped along with the steps, so the orders card returns to the dash
            // instead of keeping a sum the funnel no longer shows.
            m_ordersTotal.reset();
            if (m_ordersCard)
                m_ordersCard->setValue(ordersTotalText());
            StateView *view = failureView(error, [this] { retryFunnel(); });
            view->retryButton()->setObjectName(QStringLiteral("dashboard-funnel-retry"));
            setContent(m_funnel, view);
            m_funnelShown = true;
        },
        [this] {
            setContent(m_funnel, loadingView(200, QStringLiteral("dashboard-funnel-loading")));
        });
}

QString DashboardScreen::ordersTotalText() const
{
    return m_ordersTotal ? formatAnalyticsCount(*m_ordersTotal) : QStringLiteral("—");
}

// The timer only invalidates the provider; the new result comes back through the observer to
// showFunnel.
void DashboardScreen::retryFunnel()
{
    // Taps in quick succession make one new request.
    m_funnelRetry = m_clock->singleShot(400ms, [this] { m_container.invalidate(funnelProvider); });
}

// The flag stays set through the cooldown that follows the loads, so isRefreshing() is still true
// for 500 ms after the last one has ended.
void DashboardScreen::refresh()
{
    if (m_refreshing)
        return;
    launchDetached(runRefresh(), QStringLiteral("dashboard refresh"));
}

QCoro::Task<void> DashboardScreen::runRefresh()
{
    if (m_refreshing)
        co_return;
    // The coroutine is detached and the screen may be destroyed during an await, so this pointer
    // is what tells the code afterwards whether members may still be used.
    const QPointer<DashboardScreen> self(this);
    m_refreshing = true;
    m_cooldown.cancel();
    ProviderContainer *container = &m_container;
    // Contributed cards refresh through their own hook, which may be unset.
    if (const auto entries = container->read(featureEntriesProvider); entries->dashboardRefresh)
        entries->dashboardRefresh(*container);
    // All three start before any is awaited; each section shows its own failure.
    container->invalidate(dashboardProvider);
    container->invalidate(salesChartProvider);
    container->invalidate(funnelProvider);
    // The futures are read after the invalidation so that they stand for the new loads and not for
    // results already there.
    auto summary = container->read(dashboardProvider.future());
    auto sales = container->read(salesChartProvider.future());
    auto funnel = container->read(funnelProvider.future());
    // Each await has its own try, so a failed load does not cut short the wait for the others. The
    // exceptions can be dropped because the observers already put the failures into their
    // sections.
    try {
        co_await std::move(summary);
    } catch (...) {
    }
    try {
        co_await std::move(sales);
    } catch (...) {
    }
    try {
        co_await std::move(funnel);
    } catch (...) {
    }
    // Members such as m_clock and m_cooldown belong to the screen and must not be touched once it
    // is gone.
    if (!self)
        co_return;
    // Taps during the refresh and for a moment after it are ignored.
    m_cooldown = m_clock->singleShot(500ms, [this] { m_refreshing = false; });
}

void DashboardScreen::exportCsv()
{
    if (m_exporting)
        return;
    launchDetached(runExport(), QStringLiteral("dashboard export"));
}

QCoro::Task<void> DashboardScreen::runExport()
{
    if (m_exporting)
        co_return;
    const QPointer<DashboardScreen> self(this);
    m_exporting = true;
    // The button shows that an export is running, while m_exporting also stops calls that reach
    // exportCsv() without it.
    m_export->setEnabled(false);
    // Taken once at the start: the chips stay usable during the export, and a later choice does
    // not affect the running one.
    const QString period = m_period;
    QString message;
    QString savedPath;
    // The providers are read inside the try as well, so an exception there also ends in a notice
    // and cannot leave the button disabled.
    try {
        const auto datasource = m_container.read(analyticsDatasourceProvider);
        const auto share = m_container.read(shareServiceProvider);
        const DashboardCsvExportResult result
            = co_await exportDashboardCsv(datasource, share, period);
        message = dashboardCsvExportMessage(result);
        savedPath = result.savedPath;
    } catch (...) {
        // Reached when the fetch throws; a failed save normally comes back as a result with its
        // own text.
        message = QStringLiteral("Не удалось экспортировать CSV");
    }
    // Must come before the notice and the reset below, as both use the screen.
    if (!self)
        co_return;
    // A saved file is confirmed in the same notice, with its folder on request.
    if (!savedPath.isEmpty())
        showSavedFileNotice(this, savedPath, m_clock, m_container.read(folderOpenerProvider), message);
    else
        SnackBar::show(this, message, *m_clock);
    // Success, cancellation and failure all pass through here, so the next export can start after
    // each of them.
    m_exporting = false;
    m_export->setEnabled(true);
}

} // namespace lapidor
