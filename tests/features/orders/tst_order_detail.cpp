/*
 * Opens the order detail screen over a fake orders repository, a fake HTTP backend and a fake
 * clock, and checks its states, texts, buttons, dialogs and notices. A test prepares the order,
 * the role and the feature entries, then calls open(), which builds the container, router, window
 * and screen in that order. settle() carries queued work forward, while delays and notice times
 * pass when the test advances the clock; answers over HTTP are awaited with waitUntil(). To change
 * an order already on screen, a test replaces it in the repository and invalidates orderProvider.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/socket_io/socket_io_client.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_theme.h"
#include "core/utils/errors.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/order_realtime.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/presentation/engraving_signs_button.h"
#include "features/orders/presentation/order_detail_actions.h"
#include "features/orders/presentation/order_detail_documents.h"
#include "features/orders/presentation/order_detail_lines.h"
#include "features/orders/presentation/order_detail_screen.h"
#include "features/orders/presentation/order_qr_dialog.h"
#include "features/orders/presentation/order_stages_card.h"
#include "features/payroll/presentation/order_manager_card.h"
#include "features/services/data/service_providers.h"
#include "features/services/domain/service_repository.h"
#include "features/site_visits/domain/visit_checklist.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

// Test columns travel in a QVariant, so these types have to be known to Qt's meta type system. The
// macro must stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(std::optional<lapidor::OrderCount>)
Q_DECLARE_METATYPE(QList<lapidor::AddOrderItemDto>)
namespace tst_order_detail {

namespace {

// Goes to two places that have to agree: init() makes the backend demand it, and makeContainer()
// puts it into the secure store the client reads.
const QString token = u"access-1"_s;
// Expected routes, request paths and texts spell this id out as "o-1", so it cannot be changed
// here alone.
const QString orderId = u"o-1"_s;
// What the repository throws when the lines are locked. The user must not see it word for word:
// deleteLine() expects a notice of its own that keeps the name of the status.
const QString lockRefusal = u"Заказ в статусе «Предоплата» закрыт: позиции не редактируются"_s;
// What the repository throws when an order has another currency. The expected notice is not taken
// from it but from orderForeignCurrencyReason() for the order as re-read.
const QString mismatchRefusal = u"Order currency mismatch for order o-1: order is EUR"_s;

// The fake repository with slow reads and line deletes.
class DetailOrdersRepository : public FakeOrdersRepository
{
public:
    // init() sets it to the test's clock. It has to be there before a read with a delay, which
    // waits on it.
    std::shared_ptr<Clock> clock;
    std::chrono::milliseconds readDelay { 0 };
    // Null means that the delete succeeds.
    std::exception_ptr deleteFailure;
    QStringList deletedLines;

    QCoro::Task<Order> getOrder(QString id) override
    {
        // The wait comes before the base class reads, so a failure set in getOrderFailure also
        // arrives only after the delay. That gives a test time to see the loading state before the
        // error.
        if (readDelay > 0ms)
            co_await clock->delay(readDelay);
        co_return co_await FakeOrdersRepository::getOrder(id);
    }

    QCoro::Task<void> deleteOrderItem(QString, QString itemId) override
    {
        // Recorded before the failure is thrown, so a refused delete is in the list as well. The
        // stored order keeps its lines, and a re-read after a delete brings the same ones back.
        deletedLines.append(itemId);
        if (deleteFailure)
            std::rethrow_exception(deleteFailure);
        co_return;
    }
};

// The unit price is worked out from the total, 1850 for 2 pieces giving 925, so qty must not be
// zero.
OrderItem line(const QString &id, const QString &name, double qty = 1, double total = 100)
{
    OrderItem item;
    item.id = id;
    item.orderId = orderId;
    item.catalogItemId = u"cat-"_s + id;
    item.code = u"C-"_s + id;
    item.name = name;
    item.uom = u"шт"_s;
    item.qty = qty;
    item.unitPrice = total / qty;
    item.totalPrice = total;
    return item;
}

// An empty price list: every work of a visit becomes a line of its own.
class NoServices final : public ServiceRepository
{
public:
    QCoro::Task<QList<CatalogService>> getServices(ServiceListQuery) override { co_return {}; }
    QCoro::Task<CatalogService> getService(QString) override { co_return {}; }
    QCoro::Task<CatalogService> createService(CreateCatalogServiceDto) override { co_return {}; }
    QCoro::Task<CatalogService> updateService(QString, Json) override { co_return {}; }
    QCoro::Task<void> deleteService(QString) override { co_return; }
    void invalidateCache() override { }
};

// One line, and no total, progress, counters or people; header() fills those in where a row needs
// them. The number differs from the id, so a text that shows one in place of the other is noticed.
Order order(OrderStatus status = OrderStatus::newOrder, const QString &currency = u"BYN"_s)
{
    Order o;
    o.id = orderId;
    o.orderNumber = u"ORD-2026-0007"_s;
    o.customerId = u"c-1"_s;
    o.status = status;
    o.currency = currency;
    o.createdAt = DateTime::utc(2026, 3, 1, 10);
    o.updatedAt = o.createdAt;
    o.items = { line(u"l1"_s, u"Стела гранитная"_s) };
    return o;
}

// Name, code and catalogue id are set separately because a refused line is named by one of them,
// and addedLinesNotices_data() tries each case.
AddOrderItemDto chosen(const std::optional<QString> &name, const std::optional<QString> &code = {},
    const QString &catalogItemId = u"cat-x"_s)
{
    AddOrderItemDto dto;
    dto.catalogItemId = catalogItemId;
    dto.quantity = 1;
    dto.name = name;
    dto.code = code;
    dto.unitPrice = 50;
    return dto;
}

// Lets an ordinary lambda serve as the visitEstimate hook, which has to return a task. The value
// is taken by copy and lives in the coroutine.
QCoro::Task<std::optional<int>> visitAnswer(std::optional<int> added)
{
    co_return added;
}

} // namespace

// The members are built anew for each data row: init() makes the fakes, open() the rest, and
// cleanup() takes them down in a set order.
class TestOrderDetail : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<DetailOrdersRepository> m_repository;
    std::shared_ptr<FeatureEntries> m_entries;
    std::shared_ptr<ScreenRegistry> m_registry;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<QWidget> m_window;
    // The window owns the screen, and two tests delete it themselves. The guarded pointer becomes
    // null then, so it never points at a deleted screen.
    QPointer<OrderDetailScreen> m_screen;
    // Holds the tasks started by run() until cleanup(), so they are not dropped while still under
    // way.
    std::vector<QCoro::Task<void>> m_work;
    // Put behind the usual overrides by makeContainer(); a test has to fill it before open().
    std::vector<Override> m_extraOverrides;
    // Read once, when the container is made, so a test that needs the owner's view sets "ADMIN"
    // before open().
    QString m_role = u"MANAGER"_s;

    void makeContainer()
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        // A local copy lets the lambda below hold the repository itself instead of the test
        // object.
        auto repository = m_repository;
        std::vector<Override> overrides {
            backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith(
                [role = m_role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
            ordersRepositoryProvider.overrideWith(
                [repository](Ref &) -> std::shared_ptr<OrdersRepository> { return repository; }),
            featureEntriesProvider.overrideWithValue(
                std::shared_ptr<const FeatureEntries>(m_entries)),
            // No socket server here: the connection fails and retries on the fake clock.
            orderSocketFactoryProvider.overrideWithValue(
                [clock = m_clock](const QString &, const SocketIoOptions &options) {
                    return std::make_shared<SocketIoClient>(
                        QUrl(u"http://127.0.0.1:1"_s), options, clock);
                }),
        };
        overrides.insert(overrides.end(), m_extraOverrides.begin(), m_extraOverrides.end());
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), &noRetry);
    }

    void open(const Order &shown)
    {
        // Stored before the container and the screen exist, so that their first read finds it.
        m_repository->stored.insert(shown.id, shown);
        makeContainer();
        // The router keeps the location here and does not build the page: m_registry is empty
        // unless a test registers something, and the screen is created by hand below. The way
        // through the real registry is covered by routeReachesTheScreen().
        m_router = std::make_shared<AppRouter>(*m_container, m_registry, u"/orders"_s);
        m_router->push(u"/orders/"_s + shown.id);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 900);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new OrderDetailScreen(*m_container, *m_router, shown.id, m_window.get());
        layout->addWidget(m_screen);
        m_window->show();
        // Without a readDelay the order is on screen when open() returns, and tests read its
        // labels right away.
        settle();
    }

    void settle()
    {
        // Does not let a delay run out by itself: after open() with a read of 500 ms the screen is
        // still loading until the test advances the clock.
        runQueuedWork(m_clock.get());
    }

    template <class T> T *child(const QString &name) const
    {
        return requireChild<T>(m_screen.data(), name);
    }
    QString labelText(const QString &name) const { return child<QLabel>(name)->text(); }
    bool stagesShown() const
    {
        const auto *stages = m_screen->findChild<OrderStagesCard *>();
        return stages && stages->isVisibleTo(m_screen);
    }
    // False for a widget that does not exist as well as for a hidden one. isVisibleTo() asks about
    // the chain up to the screen, so the state of the window plays no part.
    bool shown(const QString &name) const
    {
        const QWidget *widget = m_screen->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(m_screen);
    }

    QString notice() const { return latestSnackText(m_window.get()); }

    // The notice is there just before its time runs out and gone at its end.
    void expectNoticeLasts(std::chrono::milliseconds duration)
    {
        // For 4 seconds the text has to stand at 3999 ms and be gone at 4000. This counts from the
        // call, so the clock must not have moved since the notice appeared. A failed check leaves
        // only this helper; the calling test goes on, already marked as failed.
        const QString text = notice();
        QVERIFY(!text.isEmpty());
        m_clock->advance(duration - 1ms);
        settle();
        QCOMPARE(notice(), text);
        m_clock->advance(1ms);
        settle();
        QVERIFY(notice() != text);
    }

    // Starts a coroutine that the test does not await itself: the task is kept in m_work and
    // settle() carries it forward.
    void run(QCoro::Task<void> work)
    {
        m_work.push_back(std::move(work));
        settle();
    }

    InWindowDialog *openDialog() const
    {
        // Only a visible dialog counts, so one that was closed but still hangs on the window is
        // not taken for an open one. Null means that none is open.
        for (InWindowDialog *dialog : m_window->findChildren<InWindowDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    QPushButton *dialogButton(InWindowDialog *dialog, const QString &text) const
    {
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Tests take this number before an action and compare it afterwards to learn whether the order
    // was read again.
    int reads() const { return int(m_repository->readOrders.count(orderId)); }

private Q_SLOTS:
    void initTestCase()
    {
        // Creation dates are shown in the machine's zone: fix one east of UTC.
        qputenv("TZ", "Europe/Minsk");
        // Makes the C library take up the new zone. The expected dates rest on UTC+3: 22:30 UTC on
        // 1 March is 01:30 on 2 March.
        tzset();
        AppTheme::apply(AppTheme::light());
    }

    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        // The page may ask for custom fields whatever the test is about; an empty list keeps them
        // out of the way.
        m_backend->on(u"GET"_s, QRegularExpression(u"^/api/custom-fields/.*"_s),
            FakeReply::json(Json::array()));
        m_repository = std::make_shared<DetailOrdersRepository>();
        m_repository->clock = m_clock;
        // Starts without any entry, so a feature's button or card appears only in a test that
        // registers it.
        m_entries = std::make_shared<FeatureEntries>();
        m_registry = std::make_shared<ScreenRegistry>();
        // These two are not touched by cleanup(), so the values of the previous test are cleared
        // here.
        m_extraOverrides.clear();
        m_role = u"MANAGER"_s;
    }

    void cleanup()
    {
        // The screen was built with references to the container and the router, so it goes first.
        // The settle after it lets running work come to an end before its tasks are dropped, and
        // the router goes before the container it was made from.
        m_window.reset();
        settle();
        m_work.clear();
        m_router.reset();
        m_container.reset();
        // The materials load of a page goes on over the closed client and the cache.
        QVERIFY(drainDatabaseWork());
        // Kept until the database work has drained, since loads begun by the page may still be
        // running up to that point.
        m_backend.reset();
    }

    void routeReachesTheScreen()
    {
        m_repository->stored.insert(orderId, order());
        makeContainer();
        // A registry of its own, filled with the application's real screens, since m_registry is
        // left empty for the other tests.
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        AppRouter router(*m_container, registry, u"/orders/o-1"_s);
        QCOMPARE(router.current().name, u"order-detail"_s);
        const PageContext context { *m_container, router, router.current() };
        // Declared after the router, so the page is destroyed before the router it refers to.
        std::unique_ptr<QWidget> page(registry->createScreen(context));
        auto *screen = qobject_cast<OrderDetailScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->orderId(), orderId);
    }

    // Loading, a failed load with its retry, the loaded order; the realtime room is held only
    // while the screen is there.
    void statesAndSubscriptions()
    {
        // The delay and the failure are both set before open(), so the very first read is slow and
        // then fails.
        m_repository->readDelay = 500ms;
        m_repository->getOrderFailure = std::make_exception_ptr(StateError(u"Заказ не найден"_s));
        open(order());
        QCOMPARE(m_screen->stateView()->state(), StateView::State::Loading);
        QVERIFY(!m_screen->qrButton()->isVisibleTo(m_screen)
            && !m_screen->menuButton()->isVisibleTo(m_screen));
        QVERIFY(!m_screen->shownOrder());
        // The subscription is there while the order is still loading; it depends on the screen and
        // not on a successful read.
        QVERIFY(m_container->exists(orderRealtimeProvider(orderId)));

        m_clock->advance(500ms);
        settle();
        QCOMPARE(m_screen->stateView()->state(), StateView::State::Error);
        QCOMPARE(m_screen->stateView()->title(), u"Не удалось загрузить заказ"_s);
        QVERIFY(!m_screen->qrButton()->isVisibleTo(m_screen));
        QVERIFY(!m_screen->shownOrder());

        // The failure is cleared before the retry. The retry shows the loading state again and
        // takes another 500 ms of fake time.
        m_repository->getOrderFailure = nullptr;
        QPushButton *retry = m_screen->stateView()->retryButton();
        QCOMPARE(retry->text(), u"Повторить"_s);
        retry->click();
        settle();
        QCOMPARE(m_screen->stateView()->state(), StateView::State::Loading);
        m_clock->advance(500ms);
        settle();
        QVERIFY(m_screen->shownOrder());
        QCOMPARE(m_screen->shownOrder()->orderNumber, u"ORD-2026-0007"_s);
        QVERIFY(m_screen->qrButton()->isVisibleTo(m_screen)
            && m_screen->menuButton()->isVisibleTo(m_screen));
        QCOMPARE(labelText(u"order-header-number"_s), u"ORD-2026-0007"_s);

        // A refresh keeps the order on screen until the new one is there.
        m_container->invalidate(orderProvider(orderId));
        settle();
        QVERIFY(m_screen->shownOrder());
        QVERIFY(child<QScrollArea>(u"order-detail-scroll"_s)->isVisibleTo(m_screen));
        // Lets the second read finish before the screen is deleted.
        m_clock->advance(500ms);
        settle();

        // Only the screen is deleted; the window and the container stay. If the realtime provider
        // is gone after this, it was the screen alone that held it.
        delete m_screen.data();
        settle();
        QVERIFY(!m_container->exists(orderRealtimeProvider(orderId)));
    }

    void header_data()
    {
        // An absent total and a total of zero are different cases: without one the line is hidden,
        // while zero is shown as 0,00.
        QTest::addColumn<std::optional<double>>("total");
        QTest::addColumn<double>("progress");
        // The second of the three numbers is the one the tasks title shows: { 2, 3, 0 } gives 3.
        // Without any counters the title shows 0.
        QTest::addColumn<std::optional<OrderCount>>("count");
        QTest::addColumn<bool>("people");
        QTest::addColumn<QString>("created");
        // An empty text here, or in percentText, means that the widget must not be shown. The
        // thousands are separated by a non-breaking space, which looks like a plain one in a
        // failure message.
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("percentText");
        QTest::addColumn<QString>("createdText");
        QTest::addColumn<QString>("tasksText");

        // 22:30 UTC is already the next day in Minsk.
        QTest::newRow("full, late in the evening UTC")
            << std::optional<double>(1234.5) << 0.65
            << std::optional<OrderCount>(OrderCount { 2, 3, 0 }) << true
            << u"2026-03-01T22:30:00Z"_s << u"Сумма: 1\u00A0234,50 BYN"_s << u"65%"_s
            << u"Создан: 02.03.2026"_s << u"Задачи (3)"_s;
        // The time has no zone mark, so it is taken as local and stays on 1 March; read as UTC it
        // would become 2 March in Minsk.
        QTest::newRow("no sum, no progress, no counters; a time without zone as it stands")
            << std::optional<double>() << 0.0 << std::optional<OrderCount>() << false
            << u"2026-03-01T23:30:00"_s << QString() << QString() << u"Создан: 01.03.2026"_s
            << u"Задачи (0)"_s;
        // 0.125 is 12.5 per cent and shows as 13. The time is 23:59:59 in Minsk, the last second
        // that still belongs to 31 January.
        QTest::newRow("half a per cent rounds away from zero, a zero sum is shown")
            << std::optional<double>(0.0) << 0.125 << std::optional<OrderCount>(OrderCount {})
            << false << u"2026-01-31T20:59:59Z"_s << u"Сумма: 0,00 BYN"_s << u"13%"_s
            << u"Создан: 31.01.2026"_s << u"Задачи (0)"_s;
        // 99.999 is rounded to two decimals for display, which carries over to 100,00.
        QTest::newRow("finished") << std::optional<double>(99.999) << 1.0
                                  << std::optional<OrderCount>(OrderCount { 0, 12, 0 }) << true
                                  << u"2026-01-01T00:00:00Z"_s << u"Сумма: 100,00 BYN"_s
                                  << u"100%"_s << u"Создан: 01.01.2026"_s << u"Задачи (12)"_s;
    }

    void header()
    {
        QFETCH(std::optional<double>, total);
        QFETCH(double, progress);
        QFETCH(std::optional<OrderCount>, count);
        QFETCH(bool, people);
        QFETCH(QString, created);
        QFETCH(QString, totalText);
        QFETCH(QString, percentText);
        QFETCH(QString, createdText);
        QFETCH(QString, tasksText);

        // A signed contract is not in production yet, so the stages card must stay away even in
        // the rows with progress; the last check of this test relies on it.
        Order shownOrder = order(OrderStatus::contract);
        shownOrder.totalAmount = total;
        shownOrder.progress = progress;
        shownOrder.count = count;
        shownOrder.createdAt = DateTime::parse(created);
        if (people) {
            Customer customer;
            customer.id = u"c-1"_s;
            customer.fullName = u"Иванова Мария Петровна"_s;
            shownOrder.customer = customer;
            Deceased deceased;
            deceased.id = u"d-1"_s;
            deceased.customerId = u"c-1"_s;
            deceased.fullName = u"Иванов Пётр Семёнович"_s;
            shownOrder.deceased = deceased;
        }
        open(shownOrder);

        QCOMPARE(labelText(u"order-header-status"_s), u"Статус: Договор"_s);
        QCOMPARE(shown(u"order-header-customer"_s), people);
        QCOMPARE(shown(u"order-header-deceased"_s), people);
        if (people) {
            QCOMPARE(labelText(u"order-header-customer"_s), u"Клиент: Иванова Мария Петровна"_s);
            QCOMPARE(labelText(u"order-header-deceased"_s), u"Усопший: Иванов Пётр Семёнович"_s);
        }
        QCOMPARE(shown(u"order-header-total"_s), !totalText.isEmpty());
        if (!totalText.isEmpty())
            QCOMPARE(labelText(u"order-header-total"_s), totalText);
        QCOMPARE(shown(u"order-progress"_s), !percentText.isEmpty());
        if (!percentText.isEmpty()) {
            QCOMPARE(labelText(u"order-progress-percent"_s), percentText);
            QProgressBar *bar = child<QProgressBar>(u"order-progress-bar"_s);
            // Compares the share and not the raw value, so the range of the bar is free. It has to
            // be fine enough, though: with a maximum of 100 the row with 0.125 could only give
            // 0.12 or 0.13.
            QCOMPARE(double(bar->value()) / bar->maximum(), progress);
        }
        QCOMPARE(labelText(u"order-header-created"_s), createdText);
        QCOMPARE(labelText(u"order-tasks-title"_s), tasksText);
        QVERIFY(!stagesShown());
    }

    void stagesOnlyInProduction()
    {
        Order producing = order(OrderStatus::producing);
        producing.progress = 0.65;
        open(producing);
        QVERIFY(stagesShown());
        QVERIFY(shown(u"order-progress"_s));

        // A copy that differs only in its status. The progress stays at 0.65, so the stages card
        // cannot be following the progress.
        Order ready = producing;
        ready.status = OrderStatus::ready;
        m_repository->stored.insert(orderId, ready);
        m_container->invalidate(orderProvider(orderId));
        settle();
        QVERIFY(!stagesShown());
    }

    void lineCards()
    {
        Order shownOrder = order(OrderStatus::newOrder, u"EUR"_s);
        // Has a quantity with a fraction, shown as 1,5, and both kinds of signs; the card gathers
        // those in a second line for the engraver.
        OrderItem signedLine = line(u"l2"_s, u"Гравировка портрета"_s, 1.5, 270);
        signedLine.engravingPortraits = QStringList { u"30×40"_s };
        signedLine.engravingLetters = 12;
        OrderItem bare = line(u"l3"_s, u"Надпись на стеле"_s, 2, 80);
        shownOrder.items = { line(u"l1"_s, u"Стела гранитная"_s, 2, 1850), signedLine, bare };
        open(shownOrder);

        QCOMPARE(labelText(u"order-lines-title"_s), u"Позиции заказа (3)"_s);
        QVERIFY(!shown(u"order-lines-empty"_s));
        // The cards name their inner labels alike, so each label is looked up inside its own line
        // card.
        auto *stela = child<QWidget>(u"order-line-l1"_s);
        QCOMPARE(requireChild<QLabel>(stela, u"order-line-subtitle"_s)->text(), u"C-l1 • 2 шт"_s);
        QCOMPARE(
            requireChild<QLabel>(stela, u"order-line-total"_s)->text(), u"1\u00A0850,00 EUR"_s);
        // Neither the name nor the signs of this line speak of engraving, so it offers no button
        // for them.
        QVERIFY(!stela->findChild<EngravingSignsButton *>());
        auto *engraving = child<QWidget>(u"order-line-l2"_s);
        QCOMPARE(requireChild<QLabel>(engraving, u"order-line-subtitle"_s)->text(),
            u"C-l2 • 1,5 шт\nГравёру: портрет 30×40, знаков 12"_s);
        QVERIFY(engraving->findChild<EngravingSignsButton *>());
        // The name alone makes it an engraving line; it carries no signs yet.
        auto *inscription = child<QWidget>(u"order-line-l3"_s);
        QCOMPARE(requireChild<QLabel>(inscription, u"order-line-subtitle"_s)->text(),
            u"C-l3 • 2 шт\nГравёру: признаков нет"_s);
        QVERIFY(inscription->findChild<EngravingSignsButton *>());

        Order empty = shownOrder;
        empty.items.clear();
        m_repository->stored.insert(orderId, empty);
        m_container->invalidate(orderProvider(orderId));
        settle();
        QCOMPARE(labelText(u"order-lines-title"_s), u"Позиции заказа (0)"_s);
        QVERIFY(shown(u"order-lines-empty"_s));
        // The card of a removed line may be deleted or merely hidden; both are accepted.
        QVERIFY(!m_screen->findChild<QWidget *>(u"order-line-l1"_s)
            || !m_screen->findChild<QWidget *>(u"order-line-l1"_s)->isVisibleTo(m_screen));
    }

    // Two rules meet here. The status locks adding and deleting alike, while a foreign currency
    // stops adding only, so a line can still be removed from a new order in euro.
    void addAndDeleteButtons_data()
    {
        QTest::addColumn<OrderStatus>("status");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<QString>("addTip"); // "locked", "currency" or the text
        QTest::addColumn<bool>("canDelete");

        QTest::newRow("new, roubles") << OrderStatus::newOrder << u"BYN"_s << true
                                      << u"Добавить позицию из каталога"_s << true;
        // Blanks and lower case must not make roubles look like a foreign currency.
        QTest::newRow("contract, roubles in lower case")
            << OrderStatus::contract << u" byn "_s << true << u"Добавить позицию из каталога"_s
            << true;
        QTest::newRow("new, euro")
            << OrderStatus::newOrder << u"EUR"_s << false << u"currency"_s << true;
        QTest::newRow("quote, euro")
            << OrderStatus::quote << u"EUR"_s << false << u"currency"_s << true;
        QTest::newRow("prepaid") << OrderStatus::prepaid << u"BYN"_s << false << u"locked"_s
                                 << false;
        // Both rules apply, and the tip has to name the lock, since changing the currency would
        // not open the order.
        QTest::newRow("in production, euro: the lock speaks first")
            << OrderStatus::producing << u"EUR"_s << false << u"locked"_s << false;
        QTest::newRow("cancelled")
            << OrderStatus::cancelled << u"BYN"_s << false << u"locked"_s << false;
    }

    void addAndDeleteButtons()
    {
        QFETCH(OrderStatus, status);
        QFETCH(QString, currency);
        QFETCH(bool, canAdd);
        QFETCH(QString, addTip);
        QFETCH(bool, canDelete);

        const Order shownOrder = order(status, currency);
        open(shownOrder);
        // The table holds marker words, and the reasons come from the same functions the
        // application uses. What is checked is which reason appears, not how it is worded.
        const QString expectedTip = addTip == u"locked" ? orderLinesLockedReason(shownOrder)
            : addTip == u"currency"                     ? orderForeignCurrencyReason(shownOrder)
                                                        : addTip;
        QPushButton *add = child<QPushButton>(u"order-add-item"_s);
        QCOMPARE(add->text(), u"Добавить позицию"_s);
        QCOMPARE(add->isEnabled(), canAdd);
        QCOMPARE(add->toolTip(), expectedTip);

        // The delete button is searched for inside the card of its line, because each line has
        // one.
        QPushButton *remove
            = requireChild<QPushButton>(child<QWidget>(u"order-line-l1"_s), u"order-line-delete"_s);
        QCOMPARE(remove->isEnabled(), canDelete);
        QCOMPARE(remove->toolTip(),
            canDelete ? u"Удалить позицию"_s : orderLinesLockedReason(shownOrder));
    }

    // Four statuses point to a document: an estimate, a contract, an invoice once prepaid and an
    // act once completed. The last two rows make sure that the others highlight nothing.
    void suggestedDocument_data()
    {
        QTest::addColumn<OrderStatus>("status");
        QTest::addColumn<QString>("highlighted"); // the API value, empty for none

        QTest::newRow("quote") << OrderStatus::quote << u"quote"_s;
        QTest::newRow("contract") << OrderStatus::contract << u"contract"_s;
        QTest::newRow("prepaid") << OrderStatus::prepaid << u"invoice"_s;
        QTest::newRow("completed") << OrderStatus::completed << u"act"_s;
        QTest::newRow("new") << OrderStatus::newOrder << QString();
        QTest::newRow("in production") << OrderStatus::producing << QString();
    }

    void suggestedDocument()
    {
        QFETCH(OrderStatus, status);
        QFETCH(QString, highlighted);

        open(order(status));
        QStringList labels;
        for (const DocumentType type : allDocumentTypes()) {
            // Button names are built from the API value of the type, so a type without a button of
            // its own is noticed here.
            auto *button = child<QPushButton>(u"order-document-"_s + documentTypeApiValue(type));
            labels << button->text();
            const bool suggested = documentTypeApiValue(type) == highlighted;
            // Each button is checked, not just the suggested one, so a second highlighted button
            // would fail as well.
            QCOMPARE(
                button->property("variant").toString(), suggested ? u"tonal"_s : u"outlined"_s);
        }
        QCOMPARE(labels,
            QStringList({ u"Договор"_s, u"Смета"_s, u"Счёт"_s, u"Акт"_s, u"Договор юрлица"_s,
                u"Согласие на ПД"_s, u"Счёт-спецификация"_s }));

        // A new status moves the highlight with it.
        Order quoted = order(OrderStatus::quote);
        m_repository->stored.insert(orderId, quoted);
        m_container->invalidate(orderProvider(orderId));
        settle();
        // The loop covers the button that was highlighted before too, so a highlight left behind
        // from the old status is caught.
        for (const DocumentType type : allDocumentTypes())
            QCOMPARE(child<QPushButton>(u"order-document-"_s + documentTypeApiValue(type))
                         ->property("variant")
                         .toString(),
                type == DocumentType::quote ? u"tonal"_s : u"outlined"_s);
    }

    void addedLinesNotices_data()
    {
        QTest::addColumn<QList<AddOrderItemDto>>("lines");
        // Counted from 0, so 1 means the second line.
        QTest::addColumn<int>("refusedAt"); // -1: none
        QTest::addColumn<QString>("refusal"); // "currency", "other" or "every" (each line fails)
        // The number of lines handed to the repository, refused ones included: when the second of
        // three fails it is 3, although only 2 went in.
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("text"); // "%reason%" stands for the currency reason
        QTest::addColumn<int>("seconds");

        const QList<AddOrderItemDto> three { chosen(u"Стела"_s), chosen(u"Цветник"_s),
            chosen(u"Ваза"_s) };
        QTest::newRow("one added") << QList<AddOrderItemDto> { chosen(u"Стела"_s) } << -1
                                   << QString() << 1 << u"Позиция добавлена"_s << 4;
        QTest::newRow("three added")
            << three << -1 << QString() << 3 << u"Добавлено позиций: 3"_s << 4;
        // An ordinary failure does not stop the rest. The third line is still sent, and the notice
        // names only the one that failed. It stays 8 seconds instead of 4, as there is more to
        // read.
        QTest::newRow("the second fails")
            << three << 1 << u"other"_s << 3 << u"Добавлено 2 из 3. Не добавлены: Цветник. Причина: Недостаточно прав для этого действия"_s << 8;
        // Without a name the code is used, and without both the catalogue id. A name made of
        // blanks goes straight to the catalogue id, even though that line has a code.
        QTest::newRow("both fail, named by name, code or catalogue id")
            << QList<AddOrderItemDto> { chosen(std::nullopt, u"CV-2"_s),
                   chosen(std::nullopt, std::nullopt, u"cat-77"_s),
                   chosen(u"   "_s, u"CODE"_s, u"cat-blank"_s) }
            << 0 << u"every"_s << 3 << u"Не удалось добавить позиции: CV-2, cat-77, cat-blank. Причина: Недостаточно прав для этого действия"_s
            << 8;
        // The gate stops the rest; the reason names the currency of the order as re-read.
        QTest::newRow("currency gate on the second")
            << three << 1 << u"currency"_s << 2
            << u"%reason% Добавлено позиций: 1 из 3, остальные не добавлены."_s << 8;
        // One line is sent and refused, and the other two are not tried, since the currency would
        // refuse them as well. The notice then says that nothing was added instead of giving a
        // count.
        QTest::newRow("currency gate on the first")
            << three << 0 << u"currency"_s << 1 << u"%reason% Позиции не добавлены."_s << 8;
    }

    void addedLinesNotices()
    {
        QFETCH(QList<AddOrderItemDto>, lines);
        QFETCH(int, refusedAt);
        QFETCH(QString, refusal);
        QFETCH(int, sent);
        QFETCH(QString, text);
        QFETCH(int, seconds);

        const Order shownOrder = order();
        open(shownOrder);
        // Meanwhile the order went to euro on another device: the gate judges that copy.
        const Order euro = order(OrderStatus::newOrder, u"EUR"_s);
        // Called for each line as it is added. Throwing makes the repository refuse that line, and
        // returning lets it in.
        m_repository->onAddLine = [refusedAt, refusal](int index, const AddOrderItemDto &) {
            if (refusal == u"every" || (index == refusedAt && refusal == u"other"))
                // A worker may not change orders: the server says so.
                throw BackendApiException(
                    403, uR"({"message":"Недостаточно прав для этого действия"})"_s);
            if (index == refusedAt && refusal == u"currency")
                throw StateError(mismatchRefusal);
        };
        if (refusal == u"currency")
            m_repository->stored.insert(orderId, euro);
        // Taken after open(), so the first load of the screen does not count as the re-read
        // expected below.
        const int readsBefore = reads();

        run(addChosenOrderLines(m_screen.data(), *m_container, shownOrder, lines));
        QCOMPARE(m_repository->addedLines.size(), sent);
        // Only the currency rows contain the marker; the other texts pass through unchanged. The
        // reason is taken for the euro copy, while the order handed to the function is still in
        // roubles.
        text.replace(u"%reason%"_s, orderForeignCurrencyReason(euro));
        QCOMPARE(notice(), text);
        // Checks the expectation itself: the reason has to name the new currency, or the
        // comparison above would prove little.
        QVERIFY(text.contains(u"EUR"_s) || refusal != u"currency");
        // Whatever went in, the order is read again.
        QVERIFY(reads() > readsBefore);
        expectNoticeLasts(std::chrono::seconds(seconds));
    }

    void addedLinesNoticeNotShownAfterTheScreenLeft()
    {
        const Order shownOrder = order();
        open(shownOrder);
        QPointer<QWidget> gone = m_screen.data();
        // The first line deletes the screen in the middle of the work. For the second line the
        // guarded pointer is already null, and deleting null does nothing.
        m_repository->onAddLine = [this](int, const AddOrderItemDto &) { delete m_screen.data(); };
        run(addChosenOrderLines(
            gone, *m_container, shownOrder, { chosen(u"Стела"_s), chosen(u"Ваза"_s) }));
        // The work runs to its end; nobody is told.
        QCOMPARE(m_repository->addedLines.size(), 2);
        QVERIFY(notice().isEmpty());
    }

    void deleteLine_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        // Only a successful delete reads the order again; after a refusal the screen keeps what it
        // has.
        QTest::addColumn<bool>("refreshed");

        QTest::newRow("deleted") << std::exception_ptr() << u"Позиция удалена"_s << 4 << true;
        // A refusal by the line lock is recognised and gets its own wording and 8 seconds, while
        // any other failure is shown as a plain error for 4.
        QTest::newRow("refused by the line lock")
            << std::make_exception_ptr(StateError(lockRefusal))
            << u"Нельзя удалить позицию: состав заказа зафиксирован после перехода в «Предоплата»."_s
            << 8 << false;
        // The expected text is built with the function that words errors for the user, so this row
        // does not depend on its phrasing.
        const auto other = std::make_exception_ptr(std::runtime_error("socket closed"));
        QTest::newRow("other failure")
            << other << u"Ошибка: "_s + userErrorText(other) << 4 << false;
    }

    void deleteLine()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QFETCH(bool, refreshed);

        Order shownOrder = order(OrderStatus::contract);
        // The quotes inside the name show that the dialog puts the name into its question
        // unchanged.
        shownOrder.items = { line(u"l1"_s, u"Стела \"Волна\""_s) };
        open(shownOrder);
        m_repository->deleteFailure = failure;
        const int readsBefore = reads();

        requireChild<QPushButton>(child<QWidget>(u"order-line-l1"_s), u"order-line-delete"_s)
            ->click();
        settle();
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Удалить позицию?"_s);
        QCOMPARE(dialog->text(), u"Удалить \"Стела \"Волна\"\" из заказа?"_s);
        QVERIFY(dialogButton(dialog, u"Отмена"_s));
        // The dialog has to be gone before the notice is compared, whether the delete succeeds or
        // not.
        dialogButton(dialog, u"Удалить"_s)->click();
        settle();
        QVERIFY(!openDialog());
        // Exactly one request in each row, so a failed delete is not tried again.
        QCOMPARE(m_repository->deletedLines, QStringList { u"l1"_s });
        QCOMPARE(notice(), text);
        QCOMPARE(reads() > readsBefore, refreshed);
        expectNoticeLasts(std::chrono::seconds(seconds));
    }

    void deleteCancelled()
    {
        open(order());
        requireChild<QPushButton>(child<QWidget>(u"order-line-l1"_s), u"order-line-delete"_s)
            ->click();
        settle();
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Escape has to count as a refusal: nothing is deleted and no notice appears.
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
        QVERIFY(!openDialog());
        QVERIFY(m_repository->deletedLines.isEmpty());
        QVERIFY(notice().isEmpty());
    }

    void appBar()
    {
        open(order());
        m_screen->qrButton()->click();
        settle();
        auto *qr = m_window->findChild<OrderQrDialog *>();
        QVERIFY(qr);
        QCOMPARE(qr->link(), u"lapidor://order/o-1"_s);
        // Closes the dialog before the menu is opened.
        qr->reject();
        settle();

        PopupMenu *menu = m_screen->openMenu();
        QCOMPARE(menu->texts(), QStringList { u"Редактировать"_s });
        QTest::mouseClick(
            requireChild<QWidget>(m_window.get(), u"order-detail-edit"_s), Qt::LeftButton);
        settle();
        // The edit page is not registered in this test, so only the new location is checked and
        // not the page.
        QCOMPARE(m_router->location(), u"/orders/o-1/edit"_s);
    }

    // Entries of features that are not built yet stay out until they are registered.
    void entriesOnlyWhenRegistered()
    {
        open(order());
        // The widgets must not even be created; a hidden one would fail this check. The status
        // button is no feature entry and is there in any case.
        QVERIFY(!m_screen->findChild<QWidget *>(u"order-add-task"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"order-from-visit"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"manager-card"_s));
        QVERIFY(m_screen->findChild<QPushButton *>(u"order-change-status"_s));
    }

    void registeredEntries()
    {
        // The task button depends on this screen being registered, while the visit button and the
        // manager card depend on hooks in m_entries. All three have to be in place before open().
        m_registry->registerScreen(
            u"tasks-create"_s, [](const PageContext &) { return new QWidget; });
        // One answer for each of the three clicks below, taken from the front. The list is shared
        // so that every copy of the hook draws from the same one.
        auto visits = std::make_shared<QList<std::optional<int>>>(
            QList<std::optional<int>> { 4, 0, std::nullopt });
        auto asked = std::make_shared<QStringList>();
        m_entries->visitEstimate = [visits, asked](QWidget *, ProviderContainer &, QString id) {
            asked->append(id);
            return visitAnswer(visits->takeFirst());
        };
        m_entries->orderManagerCard = [](ProviderContainer &, QString id) {
            auto *card = new QLabel(u"Менеджер заказа "_s + id);
            card->setObjectName(u"manager-card"_s);
            return static_cast<QWidget *>(card);
        };
        open(order());
        QCOMPARE(labelText(u"manager-card"_s), u"Менеджер заказа o-1"_s);

        auto *fromVisit = child<QPushButton>(u"order-from-visit"_s);
        QCOMPARE(fromVisit->text(), u"Из выезда"_s);
        // An older notice is already on screen. The new one has to replace it at once, without the
        // clock moving, and then last its full 4 seconds.
        SnackBar::show(m_window.get(), u"Прежнее"_s, *m_clock);
        fromVisit->click();
        settle();
        QCOMPARE(*asked, QStringList { orderId });
        QCOMPARE(notice(), u"В смету добавлено строк: 4"_s);
        expectNoticeLasts(4s);
        // 0 or nothing added: no notice.
        fromVisit->click();
        settle();
        fromVisit->click();
        settle();
        // The hook was asked on each click, so the missing notice comes from its answers of 0 and
        // nothing and not from a click that was lost.
        QCOMPARE(asked->size(), 3);
        QVERIFY(notice().isEmpty());

        child<QPushButton>(u"order-add-task"_s)->click();
        settle();
        QCOMPARE(m_router->location(), u"/tasks/create?orderId=o-1"_s);
    }

    // The program's own estimate page: a done visit's lift goes into the order as a line of its
    // own, and the order page counts it.
    void applicationEstimateAddsAVisitsWork()
    {
        *m_entries = *defaultFeatureEntries();
        // With an empty price list the lift matches no service, so it goes in as a free line under
        // "custom:visit-lift".
        m_extraOverrides.push_back(serviceRepositoryProvider.overrideWithValue(
            std::shared_ptr<ServiceRepository>(std::make_shared<NoServices>())));
        // The lift is the only work ticked, hence the count of 1 on the visit's row.
        site_visits::VisitChecklist checklist;
        checklist.liftNeeded = true;
        // The visit is done and was planned a day before the fake clock's present time, so the
        // list does not depend on the machine's date.
        m_backend->on(u"GET"_s, u"/api/site-visits"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "V1" }, { "contactName", "Иванова" },
                    { "surveyor", "Олег" },
                    { "plannedAt", m_clock->now().toLocal().addDays(-1).toIso8601().toStdString() },
                    { "durationMin", 60 }, { "status", "DONE" }, { "statusLog", Json::array() },
                    { "checklist", checklist.toMap() } } }) } }));
        open(order());
        auto *fromVisit = child<QPushButton>(u"order-from-visit"_s);
        QCOMPARE(fromVisit->text(), u"Из выезда"_s);
        fromVisit->click();
        // The visits arrive over HTTP, so the row is waited for; settle() alone would not be
        // enough. The condition stores the tile as soon as it finds it.
        ListTile *row = nullptr;
        QVERIFY(waitUntil(
            [&] { return (row = m_window->findChild<ListTile *>(u"estimate-visit-V1"_s)); }));
        QCOMPARE(row->trailingText(), u"1 раб."_s);
        QTest::mouseClick(row, Qt::LeftButton);
        // The lift has no price of its own here, so one is typed in before the line is added.
        requireChild<QLineEdit>(m_window.get(), u"estimate-price-lift"_s)->setText(u"150"_s);
        QTest::mouseClick(
            requireChild<QPushButton>(m_window.get(), u"estimate-add"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return notice() == u"В смету добавлено строк: 1"_s; }));
        QCOMPARE(m_repository->addedLines.size(), 1);
        QCOMPARE(m_repository->addedLines.first().orderId, orderId);
        QCOMPARE(m_repository->addedLines.first().line.catalogItemId, u"custom:visit-lift"_s);
        // The estimate page has to be gone from the window once its line is in the order.
        QVERIFY(!m_window->findChild<QWidget *>(u"visit-estimate-screen"_s));
    }

    // At 480 px nothing makes the page wider than the window.
    void narrowWindow()
    {
        // Gathers what could widen the page: the stages card, the progress bar, a long line name,
        // a large sum and the button of an engraving line.
        Order shownOrder = order(OrderStatus::producing);
        shownOrder.progress = 0.7;
        shownOrder.totalAmount = 123456.78;
        shownOrder.items
            = { line(u"l1"_s, u"Стела гранитная 100×50×8 из габбро-диабаза с полировкой"_s, 1,
                    123456.78),
                  line(u"l2"_s, u"Гравировка портрета"_s) };
        open(shownOrder);
        // The window shrinks after it was laid out at 800 px, so the page has to give way and not
        // merely start narrow.
        m_window->resize(480, 800);
        settle();
        auto *scroll = child<QScrollArea>(u"order-detail-scroll"_s);
        // A scroll area cannot make its page narrower than the minimum size hint, so a larger hint
        // would mean scrolling sideways. Comparing the numbers catches this even if the scroll bar
        // were switched off.
        QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    // The payroll manager's card on the order page: owners only, by where the manager comes
    // from; nobody else sees it or makes it ask.
    void orderManagerCard_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("button");
        const QString none = u"Менеджер заказа: не назначен"_s;
        const QString unpaid = u"Оплаты по заказу никому не начисляются"_s;
        const QString fromLead = u"Ответственный обращения — меняется в обращении"_s;
        // An empty title in this table stands for no card and no request at all.
        QTest::newRow("not an owner")
            << u"MANAGER"_s << QByteArray("{}") << 200 << QString() << QString() << QString();
        // This row and the next two all mean that nobody is assigned: no member, a null, and an
        // empty id even though a name comes with it.
        QTest::newRow("no member")
            << u"ADMIN"_s << QByteArray("{}") << 200 << none << unpaid << u"Назначить"_s;
        QTest::newRow("null") << u"ADMIN"_s << QByteArray(R"({"manager":null})") << 200 << none
                              << unpaid << u"Назначить"_s;
        QTest::newRow("assigned without id")
            << u"ADMIN"_s << QByteArray(R"({"manager":{"managerId":"","managerName":"Борис"}})")
            << 200 << none << unpaid << u"Назначить"_s;
        QTest::newRow("lead") << u"ADMIN"_s
                              << QByteArray(
                                     R"({"manager":{"source":"lead","id":"u-5","name":"Вера"}})")
                              << 200 << u"Менеджер заказа: Вера"_s << fromLead << QString();
        // The source decides here: an answer from the lead counts as a manager even without id and
        // name. It offers no button, because such a manager is changed in the lead.
        QTest::newRow("lead without name")
            << u"ADMIN"_s << QByteArray(R"({"manager":{"source":"lead","id":null,"name":null}})")
            << 200 << u"Менеджер заказа: без имени"_s << fromLead << QString();
        // Without the name of whoever assigned the manager the text falls back to a general word,
        // and without a time it shows none.
        QTest::newRow("assigned, nothing more")
            << u"ADMIN"_s << QByteArray(R"({"manager":{"managerId":"u-2","managerName":"Борис"}})")
            << 200 << u"Менеджер заказа: Борис"_s << u"Назначил руководитель"_s << u"Сменить"_s;
        // A time with a zone shows on the local clock (UTC+3 here).
        QTest::newRow("assigned by, at")
            << u"ADMIN"_s
            << QByteArray(
                   R"({"manager":{"managerId":"u-2","managerName":"Борис","setByName":"Анна Петрова","setAt":"2026-03-02T09:30:00.000Z"}})")
            << 200 << u"Менеджер заказа: Борис"_s << u"Назначил Анна Петрова 02.03.2026 12:30"_s
            << u"Сменить"_s;
        // The reason from the server goes into the subtitle. There is no button, since it is not
        // known who would be replaced.
        QTest::newRow("refused") << u"ADMIN"_s << QByteArray(R"({"message":"Нет доступа"})") << 403
                                 << u"Менеджер заказа"_s << u"Не загрузился: Нет доступа"_s
                                 << QString();
    }

    void orderManagerCard()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, button);
        // Makes sure that the application itself fills this hook. The test then sets one that
        // creates the same card, as m_entries starts out empty.
        QVERIFY(defaultFeatureEntries()->orderManagerCard);
        m_entries->orderManagerCard = [](ProviderContainer &container, QString id) -> QWidget * {
            return new OrderManagerCard(container, std::move(id));
        };
        m_backend->on(u"GET"_s, u"/api/payroll/order-manager/o-1"_s,
            FakeReply::json(Json::parse(answer.toStdString()), status));
        m_role = role;
        open(order());
        auto *card = child<OrderManagerCard>(u"order-manager-card"_s);
        // For anyone but the owner the card exists but stays hidden, and it must not have sent a
        // request either. The remaining checks need an answer, so the test ends here.
        if (title.isEmpty()) {
            QVERIFY(!card->isVisibleTo(m_screen));
            QVERIFY(m_backend->requests(u"GET"_s, u"/api/payroll/order-manager/o-1"_s).isEmpty());
            return;
        }
        // The answer comes over HTTP, and a matching subtitle tells that it has arrived. The other
        // labels are compared only after that.
        QVERIFY(waitUntil([&] { return labelText(u"order-manager-subtitle"_s) == subtitle; }));
        QCOMPARE(shown(u"order-manager"_s), status == 200);
        QCOMPARE(labelText(u"order-manager-title"_s), title);
        QCOMPARE(labelText(u"order-manager-subtitle"_s), subtitle);
        auto *assign = child<QPushButton>(u"order-manager-assign"_s);
        QCOMPARE(assign->isVisibleTo(m_screen), !button.isEmpty());
        if (!button.isEmpty())
            QCOMPARE(assign->text(), button);
    }

    // Picking a colleague other than the current manager assigns him in the owner's name and
    // the card reads the order again; a refusal and an empty staff say so.
    void assignOrderManager()
    {
        m_entries->orderManagerCard = [](ProviderContainer &container, QString id) -> QWidget * {
            return new OrderManagerCard(container, std::move(id));
        };
        // The answers are given in turn: the first for opening the page, the second for the read
        // that follows the successful assignment. The refused attempt in between must not use one
        // up.
        m_backend->onSequence(u"GET"_s, u"/api/payroll/order-manager/o-1"_s,
            { FakeReply::json(
                  Json::parse(R"({"manager":{"managerId":"u-2","managerName":"Борис"}})")),
                FakeReply::json(Json::parse(
                    R"({"manager":{"managerId":"u-3","managerName":"","setByName":"Анна Петрова"}})")) });
        m_backend->on(u"GET"_s, u"/api/users"_s,
            FakeReply::json(Json::parse(
                R"({"items":[{"id":"u-2","fullName":"Борис"},{"id":"u-3","fullName":""},{"id":"u-1","fullName":"Анна Петрова"}]})")));
        // The first attempt is refused and the second accepted, so one test covers both notices.
        m_backend->onSequence(u"PUT"_s, u"/api/payroll/order-manager/o-1"_s,
            { FakeReply::json(Json { { "message", "Сотрудник не найден" } }, 400),
                FakeReply::json(Json::object()) });
        m_role = u"ADMIN"_s;
        open(order());
        QVERIFY(waitUntil([&] { return shown(u"order-manager"_s); }));

        // Presses the button and waits for the dialog, which appears only once the staff list has
        // been read. It gives null if no dialog comes up.
        const auto pick = [&]() -> InWindowDialog * {
            child<QPushButton>(u"order-manager-assign"_s)->click();
            InWindowDialog *dialog = nullptr;
            waitUntil([&] { return (dialog = openDialog()) != nullptr; });
            return dialog;
        };
        InWindowDialog *picker = pick();
        QVERIFY(picker);
        QCOMPARE(picker->title(), u"Менеджер заказа"_s);
        // The current manager is left out of the choice, as picking him again would change
        // nothing.
        QVERIFY(!picker->findChild<QWidget *>(u"order-manager-u-2"_s));
        QStringList names;
        for (ListTile *tile : picker->findChildren<ListTile *>())
            names.append(tile->objectName() + u" "_s + tile->title());
        QCOMPARE(names,
            (QStringList {
                u"order-manager-u-1 Анна Петрова"_s, u"order-manager-u-3 Без имени"_s }));
        QTest::mouseClick(requireChild<ListTile>(picker, u"order-manager-u-3"_s), Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return notice() == u"Менеджер не назначен: Сотрудник не найден"_s; }));
        // After a refusal the card still shows the manager it had.
        QCOMPARE(labelText(u"order-manager-title"_s), u"Менеджер заказа: Борис"_s);

        QTest::mouseClick(requireChild<ListTile>(pick(), u"order-manager-u-3"_s), Qt::LeftButton);
        // The chosen colleague has no name, so the notice ends after the colon and a space.
        QVERIFY(waitUntil([&] { return notice() == u"Менеджер назначен: "_s; }));
        const QList<RecordedRequest> puts
            = m_backend->requests(u"PUT"_s, u"/api/payroll/order-manager/o-1"_s);
        QCOMPARE(puts.size(), 2);
        // Compared as exact text, member order included. The empty name is sent as it is and not
        // as the words shown in the dialog, and "by" carries the signed-in owner.
        QCOMPARE(QString::fromUtf8(puts.last().body),
            uR"({"manager":{"id":"u-3","name":""},"by":{"id":"u-1","name":"Анна Петрова"}})"_s);
        // Shows the second answer of the sequence, which proves that the card read the server
        // again instead of filling in the choice itself.
        QVERIFY(waitUntil([&] {
            return labelText(u"order-manager-title"_s) == u"Менеджер заказа: без имени"_s;
        }));
        QCOMPARE(labelText(u"order-manager-subtitle"_s), u"Назначил Анна Петрова"_s);
    }

    void assignWithNobodyElse()
    {
        m_entries->orderManagerCard = [](ProviderContainer &container, QString id) -> QWidget * {
            return new OrderManagerCard(container, std::move(id));
        };
        m_backend->on(u"GET"_s, u"/api/payroll/order-manager/o-1"_s,
            FakeReply::json(
                Json::parse(R"({"manager":{"managerId":"u-2","managerName":"Борис"}})")));
        // The only person on the staff is the current manager, who is not offered, so the choice
        // is empty.
        m_backend->on(u"GET"_s, u"/api/users"_s,
            FakeReply::json(Json::parse(R"({"items":[{"id":"u-2","fullName":"Борис"}]})")));
        m_role = u"ADMIN"_s;
        open(order());
        QVERIFY(waitUntil([&] { return shown(u"order-manager"_s); }));
        child<QPushButton>(u"order-manager-assign"_s)->click();
        InWindowDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
        // The dialog opens all the same and says why there is nothing to pick, so the press on the
        // button does not go unanswered.
        QCOMPARE(dialog->text(), u"Других сотрудников в организации нет"_s);
        QVERIFY(dialog->findChildren<ListTile *>().isEmpty());
        dialogButton(dialog, u"Отмена"_s)->click();
        settle();
        QVERIFY(m_backend->requests(u"PUT"_s, u"/api/payroll/order-manager/o-1"_s).isEmpty());
    }
};

LAPIDOR_TEST_MAIN(TestOrderDetail)
} // namespace tst_order_detail
#include "tst_order_detail.moc"
