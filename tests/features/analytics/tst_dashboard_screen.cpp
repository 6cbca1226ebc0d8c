/*
 * Drives the real dashboard screen against a fake HTTP backend, with the clock, the secure store
 * and the share service replaced through provider overrides. Before each test, init() registers
 * good replies and builds the container; a test may then replace replies or the container, but
 * must do so before it creates the screen. The tests act through child widgets found by object
 * name and check both what is displayed and which requests reached the server. They cover loading,
 * period changes, chart label layout, failures, the refresh cool-down and CSV export.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/platform/share_service_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/chip.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/analytics/data/analytics_providers.h"
#include "features/analytics/presentation/dashboard_screen.h"
#include "features/analytics/presentation/sales_chart.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_share_service.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_dashboard_screen {

namespace {

// init() registers replies for the first three paths. The CSV path gets its reply in the export
// test, the one place that asks for it.
const QString dashboardPath = u"/api/analytics/dashboard"_s;
const QString chartPath = u"/api/analytics/sales/chart"_s;
const QString funnelPath = u"/api/analytics/orders/funnel"_s;
const QString csvPath = u"/api/analytics/export/csv"_s;

// Keeps what it was handed: the file itself is gone once the export returns.
class RecordingShareService : public FakeShareService
{
public:
    // Reads the file before handing over to the base class, while it still exists. The base class
    // then records the path and decides the outcome, so results and failures set on the fake still
    // apply.
    QCoro::Task<bool> shareFile(QString filePath) override
    {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly))
            contents.append(QString::fromUtf8(file.readAll()));
        co_return co_await FakeShareService::shareFile(filePath);
    }
    // One entry for each file that could be opened, in call order. It stays empty when nothing was
    // handed over, which makes it a check on the content and not just on the call.
    QStringList contents;
};

} // namespace

class TestDashboardScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Shared with the container, so a test can advance the same clock the screen's providers read.
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<RecordingShareService> m_share;
    // Declared before the screen, which is built on a reference to it, so that even plain member
    // destruction takes the screen down first.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<DashboardScreen> m_screen;

    // Shows the screen and waits for the second funnel row and the chart. The funnel reply must
    // therefore hold at least two steps. The summary is not waited for, so a test that reads its
    // figures has to wait for them itself.
    void open()
    {
        m_screen = std::make_unique<DashboardScreen>(*m_container);
        m_screen->resize(720, 1000);
        m_screen->show();
        QVERIFY(waitUntil([&] { return m_screen->findChild<QWidget *>(u"funnel-row-1"_s)
                                    && m_screen->findChild<SalesChart *>(); }));
    }

    // Gives an empty text when no snack bar exists, so a missing notice shows up as a failed
    // comparison and not as a null dereference.
    QString snackText() const
    {
        auto *bar = m_screen->findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        // The mixed types are deliberate test input: a count as text, a real number of customers
        // and a null, so the loose parsing is exercised through the screen as well.
        m_server->on(u"GET"_s, dashboardPath,
            FakeReply::json(Json::parse(R"({"orders":{"total":"12"},"customers":3.9,
                "catalogItems":null,"payments":{"totalAmount":"1500.5"},"period":"30d"})")));
        // The last point has no ISO date and no amount. It must still get a bar, labelled with its
        // raw text.
        m_server->on(u"GET"_s, chartPath,
            FakeReply::json(Json::parse(R"([{"date":"2024-05-17T00:00:00Z","amount":120},
                {"date":"2024-05-18T00:00:00Z","amount":"80.5"},{"date":"17.05"}])")));
        // NEW has a translated label and ODD has none, so one reply covers both cases. The counts
        // 3 and 1 give round shares of 75% and 25%.
        m_server->on(u"GET"_s, funnelPath,
            FakeReply::json(Json::parse(R"([{"status":"NEW","count":3},{"status":"ODD","count":1}])")));
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        m_share = std::make_shared<RecordingShareService>();
        // No tenant is overridden here. That is why failing requests lead to the organisation
        // notice in tests that keep this container, and why the error test builds its own.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(m_clock),
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
        });
    }

    // The order matters: the screen refers to the container, and the container's providers talk to
    // the server, so each goes before what it depends on.
    void cleanup()
    {
        m_screen.reset();
        m_container.reset();
        m_server.reset();
    }

    void showsFiguresChartAndFunnel()
    {
        open();
        // open() returns once the funnel and the chart are there, so the summary may still be on
        // its way. Its order count of 12 marks its arrival.
        QVERIFY(waitUntil([&] { return labelTexts(m_screen.get()).contains(u"за период: 12"_s); }));
        const QStringList texts = labelTexts(m_screen.get());
        QVERIFY2(texts.contains(u"1\u00A0500,50 BYN"_s), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(u"3"_s));
        QVERIFY(texts.contains(u"0"_s));
        QVERIFY(texts.contains(u"Продажи (30 дней)"_s));
        // All orders: the funnel's 3 + 1, the same count the funnel shows.
        const QList<QLabel *> values = m_screen->findChildren<QLabel *>(u"figure-value"_s);
        QVERIFY(!values.isEmpty());
        // The first figure comes from the funnel and not from the summary, whose order total is
        // 12. The two differ on purpose, so mixing up the sources fails here.
        QCOMPARE(values.first()->text(), u"4"_s);
        QCOMPARE(requireChild<Chip>(m_screen.get(), u"period-90d"_s)->text(), u"90 дней"_s);
        QVERIFY(texts.contains(u"Воронка заказов"_s));
        // The share is taken of the funnel's sum: 3 of 3 + 1 is 75%, and 1 of 4 is 25%.
        QCOMPARE(requireChild<QLabel>(m_screen.get(), u"funnel-row-0"_s)->text(), u"3 (75%)"_s);
        QCOMPARE(requireChild<QLabel>(m_screen.get(), u"funnel-row-1"_s)->text(), u"1 (25%)"_s);
        QVERIFY(texts.contains(u"Новые"_s) && texts.contains(u"ODD"_s));
        const QStringList bars = m_screen->findChild<SalesChart *>()->barLabels();
        // ISO dates shrink to month and day; the third label is not such a date and stays as it
        // came.
        QCOMPARE(bars, (QStringList { u"05-17"_s, u"05-18"_s, u"17.05"_s }));
        QVERIFY(renderToPng(m_screen.get(), QDir::temp().filePath(u"dashboard_screen.png"_s)));

        // A new period fetches the summary and the chart again, not the funnel.
        m_server->clearRequests();
        // The log was cleared just before this click, so the first request found for each path
        // below is the one made for the new period.
        requireChild<Chip>(m_screen.get(), u"period-7d"_s)->click();
        QVERIFY(m_server->waitForRequests(2));
        QCOMPARE(m_container->read(dashboardPeriodProvider), u"7d"_s);
        QCOMPARE(m_server->requests(u"GET"_s, dashboardPath).first().rawQuery, u"period=7d"_s);
        QCOMPARE(m_server->requests(u"GET"_s, chartPath).first().rawQuery, u"period=7d"_s);
        // The new title proves that the period change has reached the chart card before the
        // funnel's silence is checked.
        QVERIFY(
            waitUntil([&] { return labelTexts(m_screen.get()).contains(u"Продажи (7 дней)"_s); }));
        QVERIFY(m_server->requests(u"GET"_s, funnelPath).isEmpty());
        QVERIFY(m_server->unexpectedRequests().isEmpty());
    }

    // However narrow the chart and however many days, the date labels neither overlap nor
    // leave the chart, and the value axis has room for its widest label.
    void chartLabelsKeepTheirRoom_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("peak");
        // The rows combine few and many days with wide and narrow charts and with short and long
        // axis labels: labels get crowded by many days, and the axis grows with large sums.
        QTest::newRow("a week, wide") << 7 << 1200 << 1200.0;
        QTest::newRow("a quarter, narrow") << 90 << 400 << 1200.0;
        QTest::newRow("a quarter, large sums") << 90 << 700 << 12345678.0;
        QTest::newRow("one day, small") << 1 << 120 << 5.0;
    }
    void chartLabelsKeepTheirRoom()
    {
        QFETCH(int, days);
        QFETCH(int, width);
        QFETCH(double, peak);
        QList<SalesPoint> points;
        // Gives the middle day the peak and the others 10. For 7 days that is index 3, for 90 it
        // is 45, and for a single day index 0, so the lone bar is the peak itself.
        for (int i = 0; i < days; ++i)
            points.append({ QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate),
                i == days / 2 ? peak : 10.0 });
        SalesChart chart(points);
        chart.resize(width, 200);
        chart.show();
        // The label rectangles depend on the final size, so they are read after the window is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        auto *bars = requireChild<SalesBars>(&chart, u"sales-chart"_s);
        const auto dates = bars->dateLabelRects();
        QVERIFY(!dates.isEmpty());
        // Each entry pairs a day index with its rectangle. Labels may be thinned out when days
        // crowd together, but the first day keeps its label.
        QCOMPARE(dates.first().first, 0);
        // Measures with the font of the bars at 10 pixels. If the chart draws its labels at
        // another size, this has to change with it, or the width check below compares the wrong
        // thing.
        const QFontMetrics metrics = [&] {
            QFont f = bars->font();
            f.setPixelSize(10);
            return QFontMetrics(f);
        }();
        // Comparing each label with its predecessor is enough as long as the list runs from left
        // to right.
        for (qsizetype i = 0; i < dates.size(); ++i) {
            const QRect rect = dates.at(i).second;
            QVERIFY2(bars->rect().contains(rect), qPrintable(QString::number(i)));
            // The whole label, not an elided one.
            QVERIFY(
                rect.width() >= metrics.horizontalAdvance(chart.barLabels().at(dates.at(i).first)));
            if (i > 0)
                QVERIFY(!rect.intersects(dates.at(i - 1).second));
        }
        // A value label may neither stick out on the left nor reach into the first bar, which is
        // the one nearest to the axis.
        for (const auto &[text, rect] : bars->valueLabelRects()) {
            QVERIFY2(rect.left() >= 0, qPrintable(text));
            QVERIFY(!rect.intersects(bars->barRect(0).toAlignedRect()));
        }
        // The axis ends a fifth above the peak, cut to a whole number: 1200 gives 1440, 5 gives 6,
        // and 12345678 gives 14814813 from 14814813.6.
        QCOMPARE(bars->valueLabelRects().last().first, formatAnalyticsCount(qint64(peak * 1.2)));
    }

    void failuresReadAsPlainRussianWithARetry()
    {
        // Replaces two of the replies set by init() and leaves the chart's good one, so exactly
        // two error views are expected below.
        m_server->on(u"GET"_s, dashboardPath,
            FakeReply::json(Json { { "message", "secret detail" } }, 500));
        m_server->on(u"GET"_s, funnelPath,
            FakeReply::json(Json { { "message", "secret detail" } }, 500));
        // Signed in to an organisation: the failures are not the missing-tenant notice.
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        // Replacing the container is possible here because no screen refers to the old one yet.
        // The share service is left out, as this test exports nothing.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(m_clock),
            currentTenantIdProvider.overrideWithValue(std::optional<QString>(u"t-1"_s)),
        });
        m_screen = std::make_unique<DashboardScreen>(*m_container);
        m_screen->resize(720, 1000);
        m_screen->show();
        QVERIFY(waitUntil([&] { return m_screen->findChild<QPushButton *>(u"dashboard-funnel-retry"_s); }));
        // The retry button above proves just the funnel's failure. The summary fails on its own
        // schedule, so both views are awaited before the loop looks at them.
        QVERIFY(waitUntil([&] { return m_screen->findChildren<StateView *>(u"dashboard-error"_s).size() == 2; }));
        for (StateView *view : m_screen->findChildren<StateView *>(u"dashboard-error"_s)) {
            QCOMPARE(view->state(), StateView::State::Error);
            QVERIFY(!view->text().isEmpty());
            // None of the server's message, an exception name or the status code may leak into the
            // text the user reads.
            for (const char *raw : { "secret", "Exception", "500" })
                QVERIFY2(!view->text().contains(QLatin1String(raw)), qPrintable(view->text()));
        }

        // Repairs the funnel alone; the summary keeps answering 500, so the retry has to work for
        // its own section.
        m_server->on(u"GET"_s, funnelPath,
            FakeReply::json(Json::parse(R"([{"status":"NEW","count":3}])")));
        m_server->clearRequests();
        requireChild<QPushButton>(m_screen.get(), u"dashboard-funnel-retry"_s)->click();
        m_clock->advance(400ms);
        // The reply now has a single step, so row 0 is the one to wait for; open() could not be
        // used with it.
        QVERIFY(waitUntil([&] { return m_screen->findChild<QWidget *>(u"funnel-row-0"_s) != nullptr; }));
        QVERIFY(!m_server->requests(u"GET"_s, funnelPath).isEmpty());
    }

    void failuresWithoutOrganisationShowTheNotice()
    {
        // With no tenant in the container, a 400 on each of the three paths must read as a missing
        // organisation and not as a server error.
        for (const QString &path : { dashboardPath, chartPath, funnelPath })
            m_server->on(u"GET"_s, path, FakeReply::json(Json { { "message", "no tenant" } }, 400));
        m_screen = std::make_unique<DashboardScreen>(*m_container);
        m_screen->resize(720, 1000);
        m_screen->show();
        // One notice for each failed section: summary, chart and funnel.
        QVERIFY(waitUntil([&] { return m_screen->findChildren<StateView *>(u"dashboard-tenant-notice"_s).size() == 3; }));
        for (StateView *view : m_screen->findChildren<StateView *>(u"dashboard-tenant-notice"_s)) {
            QCOMPARE(view->state(), StateView::State::Empty);
            QVERIFY(view->text().startsWith(u"Не удалось определить организацию"_s));
            // The notice is an empty state without a retry button, unlike the error view of the
            // previous test.
            QVERIFY(!view->retryButton()->isVisible());
        }
        QVERIFY(m_screen->findChildren<StateView *>(u"dashboard-error"_s).isEmpty());
    }

    // The taps are timed on the fake clock: those at 0 and 400 ms after the cool-down starts are
    // ignored, and the one at 600 ms works. A full refresh costs three requests, one per section,
    // so the count goes from 3 to 6.
    void refreshIgnoresTapsDuringCoolDown()
    {
        open();
        // Drops the three requests of the first load, so the counts below belong to refreshes
        // alone.
        m_server->clearRequests();
        auto *refresh = requireChild<QToolButton>(m_screen.get(), u"dashboard-refresh"_s);
        refresh->click();
        QVERIFY(m_server->waitForRequests(3));
        // Having received the requests is not enough: the cool-down begins after the answers are
        // in, and advancing the clock earlier would not count towards it.
        QVERIFY(waitUntil([&] {
            return !m_container->read(dashboardProvider).isLoading()
                && !m_container->read(salesChartProvider).isLoading()
                && !m_container->read(funnelProvider).isLoading();
        }));
        // The refresh resumes after the last answer and starts its cool-down.
        QVERIFY(waitForTasksNamed(u"dashboard refresh"_s));
        refresh->click();
        refresh->click();
        m_clock->advance(400ms);
        refresh->click();
        // A real pause, not clock time: it gives a wrongly started request the chance to reach the
        // server before the count is taken.
        QTest::qWait(50);
        QCOMPARE(m_server->requestCount(), 3);
        // Brings the total to 600 ms, past the end of the cool-down.
        m_clock->advance(200ms);
        QVERIFY(!m_screen->isRefreshing());
        refresh->click();
        QVERIFY(m_server->waitForRequests(6));
    }

    // The rows follow the export through its possible ends. "handedOver" tells whether the share
    // service was called at all: a cancelled or failed save still counts, while a missing CSV or a
    // failed fetch stops before it.
    void exportsThroughShareService_data()
    {
        QTest::addColumn<QString>("csvReply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("shareMode"); // 0 saved, 1 cancelled, 2 fails
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("handedOver");
        const QString csv = uR"({"csv":"date,amount\n2024-05-17,120\n2024-05-18,80\n"})"_s;
        // A saved file is confirmed by name in the same notice, its folder offered.
        QTest::newRow("saved") << csv << 200 << 0
                               << u"Экспорт: 2 строк. Файл сохранён: analytics-30d.csv"_s << true;
        QTest::newRow("cancelled") << csv << 200 << 1 << u"Экспорт отменён"_s << true;
        QTest::newRow("save fails") << csv << 200 << 2 << u"Не удалось сохранить CSV"_s << true;
        // An answer of 200 without a "csv" field means there is nothing to export, which reads
        // differently from a failed request.
        QTest::newRow("no csv") << u"{}"_s << 200 << 0 << u"Нет данных для экспорта"_s << false;
        QTest::newRow("fetch fails") << u"{}"_s << 500 << 0 << u"Не удалось экспортировать CSV"_s
                                     << false;
    }
    void exportsThroughShareService()
    {
        QFETCH(QString, csvReply);
        QFETCH(int, status);
        QFETCH(int, shareMode);
        QFETCH(QString, notice);
        QFETCH(bool, handedOver);
        m_server->on(u"GET"_s, csvPath,
            FakeReply::json(Json::parse(csvReply.toStdString()), status));
        // Mode 1 makes the service return false, which the screen takes as a cancellation. Mode 2
        // leaves the result true and adds a failure, and the expected notice shows that the
        // failure prevails.
        m_share->setResult(shareMode != 1);
        if (shareMode == 2)
            m_share->setFailure(u"disk full"_s);
        open();
        auto *button = requireChild<QToolButton>(m_screen.get(), u"dashboard-export"_s);
        button->click();
        // Checked straight after the click, before the event loop runs: the button must be
        // disabled at once, so that a second tap cannot start another export.
        QVERIFY(!button->isEnabled());
        QVERIFY(waitUntil([&] { return !m_screen->isExporting(); }));
        QCOMPARE(snackText(), notice);
        const SnackBar *bar = SnackBar::current(m_screen.get());
        // The folder action belongs to a successful save alone. The leading checks cover a missing
        // bar or button, both of which count as no action offered.
        QCOMPARE(bar && bar->actionButton() && bar->actionButton()->text() == u"Открыть папку"_s,
            shareMode == 0 && handedOver);
        QVERIFY(button->isEnabled());
        QCOMPARE(m_server->requests(u"GET"_s, csvPath).first().rawQuery, u"period=30d"_s);
        QCOMPARE(m_share->sharedFiles().size(), handedOver ? 1 : 0);
        if (handedOver) {
            // Checks the end of the path, since the directory in front of the name depends on the
            // machine.
            QVERIFY(m_share->sharedFiles().first().endsWith(u"/analytics-30d.csv"_s));
            QCOMPARE(m_share->contents,
                QStringList { u"date,amount\n2024-05-17,120\n2024-05-18,80\n"_s });
            // The export removes its file when it is done, which is why the content above is
            // compared with the copy read during sharing.
            QVERIFY(!QFile::exists(m_share->sharedFiles().first()));
        }
    }
};

LAPIDOR_TEST_MAIN(TestDashboardScreen)
} // namespace tst_dashboard_screen
#include "tst_dashboard_screen.moc"
