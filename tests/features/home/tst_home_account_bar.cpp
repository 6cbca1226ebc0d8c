/*
 * Exercises HomeAccountBar on a bare page, with an action the test finishes by hand in place of a
 * real synchronisation. openBar gives the bar a callback that counts the run and puts a fresh
 * completer in m_run; a test then clicks, checks the running state and ends the run with a result
 * or an exception. What follows is read from the bar's labels and from the snack bar on the page.
 * init sets the clock and the run counter for each test or data row, and cleanup ends a pending
 * run before the widgets go.
 */
#include "core/async/shared_future.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"
#include "features/home/presentation/home_account_bar.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(lapidor::SyncResult)

namespace tst_home_account_bar {

namespace {

const QString partialNotice
    = u"Часть данных не синхронизирована. Проверьте соединение и повторите попытку."_s;

// Turns the completer's future into the task type the bar's action returns. The future is taken by
// value, so the coroutine frame keeps its own copy after the caller's temporary is gone.
QCoro::Task<SyncResult> awaitResult(SharedFuture<SyncResult> result)
{
    co_return co_await result;
}

} // namespace

class TestHomeAccountBar : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<QWidget> m_page;
    // Becomes null by itself when the page, or a test, deletes the bar.
    QPointer<HomeAccountBar> m_bar;
    // Empty until the first run starts. Each run replaces it, so a test can finish only the latest
    // one.
    std::optional<Completer<SyncResult>> m_run;
    int m_runs = 0;

    // A bar whose synchronisation waits for the test to finish m_run.
    HomeAccountBar *openBar(std::optional<QString> role = u"ADMIN"_s)
    {
        m_page = std::make_unique<QWidget>();
        m_page->resize(480, 200);
        m_page->setLocale(QLocale(QLocale::Russian));
        // The page owns the bar, so cleanup has to reset only the page.
        m_bar = new HomeAccountBar(
            u"Анна Петрова"_s, role,
            [this] {
                ++m_runs;
                m_run.emplace();
                return awaitResult(m_run->future());
            },
            m_clock, m_page.get(), m_page.get());
        m_bar->resize(480, 72);
        m_page->show();
        return m_bar;
    }

    QToolButton *button() { return requireChild<QToolButton>(m_bar, u"home-server-sync"_s); }
    QLabel *statusLabel() { return requireChild<QLabel>(m_bar, u"home-sync-status"_s); }
    QString snackText() const
    {
        SnackBar *bar = SnackBar::current(m_page.get());
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppTheme::light()); }

    void init()
    {
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 2, 7, 5, 30));
        m_runs = 0;
    }

    void cleanup()
    {
        // A test may leave its last run open, as showsTheOutcome does with its second click. It is
        // completed first, while the bar still exists; for a run the test has already finished
        // this is a second completion, which the completer has to accept.
        if (m_run)
            m_run->complete(SyncResult {});
        m_run.reset();
        m_page.reset();
    }

    void labelsRoles_data()
    {
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("ADMIN") << std::optional(u"ADMIN"_s) << u"Администратор"_s;
        QTest::newRow("MANAGER") << std::optional(u"MANAGER"_s) << u"Менеджер"_s;
        QTest::newRow("FOREMAN") << std::optional(u"FOREMAN"_s)
                                 << u"Бригадир — производство и монтаж"_s;
        QTest::newRow("WORKER") << std::optional(u"WORKER"_s) << u"Рабочий"_s;
        QTest::newRow("ACCOUNTANT") << std::optional(u"ACCOUNTANT"_s) << u"Бухгалтер"_s;
        QTest::newRow("PARTNER") << std::optional(u"PARTNER"_s) << u"Партнёр"_s;
        QTest::newRow("VIEWER") << std::optional(u"VIEWER"_s) << u"Наблюдатель"_s;
        // Role codes are matched with their case, and an unknown code gets the same label as no
        // role at all.
        QTest::newRow("lower case admin") << std::optional(u"admin"_s) << u"Роль не определена"_s;
        QTest::newRow("USER") << std::optional(u"USER"_s) << u"Роль не определена"_s;
        QTest::newRow("none") << std::optional<QString>() << u"Роль не определена"_s;
    }

    void labelsRoles()
    {
        QFETCH(std::optional<QString>, role);
        QFETCH(QString, label);
        QCOMPARE(homeRoleLabel(role), label);
        openBar(role);
        QCOMPARE(requireChild<QLabel>(m_bar, u"home-user-role"_s)->text(), label);
        QCOMPARE(requireChild<QLabel>(m_bar, u"home-user-name"_s)->text(), u"Анна Петрова"_s);
    }

    void showsTheOutcome_data()
    {
        QTest::addColumn<SyncResult>("result");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("errors");

        // Starts from a default SyncResult and applies one change, so a row differs from a blank
        // result only in the fields it names.
        const auto with = [](auto change) {
            SyncResult result;
            change(result);
            return result;
        };
        // Filled synced and counts fields are not errors. The clock stands at 07:05:30 and the
        // status says 07:05: the seconds are dropped, not rounded up.
        QTest::newRow("clean") << with([](SyncResult &r) {
            r.synced = 4;
            r.counts.insert(u"catalog_item"_s, 7);
        }) << u"Последний обмен: 07:05"_s
                               << false;
        QTest::newRow("only rejected operations") << with([](SyncResult &r) {
            r.rejected = 2;
            r.failed = 2;
        }) << u"Есть ошибки синхронизации"_s << true;
        QTest::newRow("a failed operation")
            << with([](SyncResult &r) { r.failed = 1; }) << u"Есть ошибки синхронизации"_s << true;
        QTest::newRow("an error entry")
            << with([](SyncResult &r) { r.errors.insert(u"queue_3"_s, u"x"_s); })
            << u"Есть ошибки синхронизации"_s << true;
        // hasErrors keeps its default here, so the bar has to look at the text as well as at the
        // flag.
        QTest::newRow("an error text without the flag")
            << with([](SyncResult &r) { r.error = u"x"_s; }) << u"Есть ошибки синхронизации"_s
            << true;
        QTest::newRow("the flag alone") << with([](SyncResult &r) { r.hasErrors = true; })
                                        << u"Есть ошибки синхронизации"_s << true;
    }

    void showsTheOutcome()
    {
        QFETCH(SyncResult, result);
        QFETCH(QString, status);
        QFETCH(bool, errors);
        openBar();
        QCOMPARE(statusLabel()->text(), u"Синхронизировать"_s);
        QCOMPARE(button()->toolTip(), u"Синхронизация с сервером"_s);

        QTest::mouseClick(button(), Qt::LeftButton);
        QVERIFY(m_bar->isSyncing());
        QCOMPARE(statusLabel()->text(), u"Синхронизация…"_s);
        QCOMPARE(button()->toolTip(), u"Синхронизация…"_s);
        QVERIFY(!button()->isEnabled());
        // A second press while running starts nothing.
        m_bar->startSync();
        // startSync was called directly because a disabled button ignores clicks; a count still at
        // 1 shows that the bar itself refuses the second run.
        QCOMPARE(m_runs, 1);

        m_run->complete(result);
        QTRY_VERIFY(!m_bar->isSyncing());
        QCOMPARE(statusLabel()->text(), status);
        QCOMPARE(m_bar->hasErrorMark(), errors);
        QCOMPARE(statusLabel()->palette().color(QPalette::WindowText),
            errors ? AppTheme::current().colors.error
                   : AppTheme::current().colors.onSurfaceVariant);
        QCOMPARE(button()->accessibleName(), status);
        QVERIFY(button()->isEnabled());
        QCOMPARE(snackText(), errors ? partialNotice : QString());

        // Every finished state allows a new run.
        QTest::mouseClick(button(), Qt::LeftButton);
        QCOMPARE(m_runs, 2);
    }

    // An exception fails the whole action, unlike a result that carries errors: it has a status
    // text of its own and sets the error mark, but raises no snack bar.
    void failedActionShowsNoNotice()
    {
        openBar();
        QTest::mouseClick(button(), Qt::LeftButton);
        m_run->completeError(std::make_exception_ptr(std::runtime_error("offline")));
        QTRY_VERIFY(!m_bar->isSyncing());
        QCOMPARE(statusLabel()->text(), u"Не удалось синхронизировать"_s);
        QVERIFY(m_bar->hasErrorMark());
        QCOMPARE(snackText(), QString());
    }

    // The page outlives the bar here, so a notice raised by the late result would still be found
    // on it. processEvents lets code that waited for the run resume before the check.
    void barGoneDuringRunIsLeftAlone()
    {
        openBar();
        QTest::mouseClick(button(), Qt::LeftButton);
        delete m_bar.data();
        m_run->complete(SyncResult::failedWith(u"late"_s));
        QCoreApplication::processEvents();
        QCOMPARE(snackText(), QString());
    }
};

LAPIDOR_TEST_MAIN(TestHomeAccountBar)
} // namespace tst_home_account_bar
#include "tst_home_account_bar.moc"
