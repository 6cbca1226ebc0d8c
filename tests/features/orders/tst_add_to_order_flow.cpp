/*
 * Tests adding catalogue lines to an order, from the status and currency rules and the parked
 * lines to the whole flow with its sheet, notices and navigation. init() builds a window and a
 * provider container with a fake clock, repository and sign-in. A flow test fills the repository,
 * calls start(), works the sheet as a user would and then reads the FlowRun, the repository's
 * records and the notices. The flow runs as a coroutine beside the test, so settle() must follow
 * each click or clock step before results are checked. Time moves only when a test advances the
 * fake clock.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/router/app_router_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/presentation/add_to_order_flow.h"
#include "features/orders/presentation/add_to_order_sheet.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_add_to_order_flow {

namespace {

// Builds the smallest order these tests need. createdDay is a day of January 2026 and matters
// where the sheet's sorting is checked; elsewhere the default will do.
Order order(const QString &id, const QString &number, OrderStatus status,
    const QString &currency = u"BYN"_s, int createdDay = 1)
{
    Order o;
    o.id = id;
    o.orderNumber = number;
    o.customerId = u"c-"_s + id;
    o.status = status;
    o.currency = currency;
    o.createdAt = DateTime::utc(2026, 1, createdDay, 10);
    o.updatedAt = o.createdAt;
    return o;
}

AddOrderItemDto line(const std::optional<QString> &name, const std::optional<QString> &code = {})
{
    AddOrderItemDto dto;
    // The id comes from the name, else the code, else "x": a line with only the code K-2 gets
    // "cat-K-2". An empty name still counts as a name and gives "cat-".
    dto.catalogItemId = u"cat-"_s + name.value_or(code.value_or(u"x"_s));
    dto.quantity = 1;
    dto.name = name;
    dto.code = code;
    dto.unitPrice = 100;
    return dto;
}

// Names count from 1 while onAddLine counts from 0, so a failure at index 1 hits "Позиция 2".
QList<AddOrderItemDto> lines(int count)
{
    QList<AddOrderItemDto> all;
    for (int i = 1; i <= count; ++i)
        all.append(line(u"Позиция %1"_s.arg(i)));
    return all;
}

// The recognisers go by the text of the error, so the wording here is part of what is tested.
// Changing it may stop the flow from seeing a lock.
const QString lockedText = u"Заказ ORD-7: позиции не редактируются в этом статусе"_s;
const QString mismatchText = u"Order currency mismatch: order is in EUR, line priced in BYN"_s;

// The flow running on its own: the test works the sheet meanwhile.
struct FlowRun
{
    // Both stay empty while the flow is running. Afterwards one of them is set: the result if the
    // flow returned, the error if it threw.
    std::optional<AddToOrderResult> result;
    std::exception_ptr error;
};

// The parameters are taken by value so that they live in the coroutine's own frame. References
// could dangle once start() has returned and the flow is still waiting on the sheet.
QCoro::Task<void> drive(QCoro::Task<AddToOrderResult> flow, std::shared_ptr<FlowRun> run)
{
    try {
        run->result = co_await std::move(flow);
    } catch (...) {
        // A thrown error is kept here instead of leaving the coroutine, so a test sees it as a
        // missing result when it checks run->result.
        run->error = std::current_exception();
    }
}

} // namespace

class TestAddToOrderFlow : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeOrdersRepository> m_repository;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<QWidget> m_window;
    // Holds the running flows for the length of a test. cleanup() clears it after the window has
    // gone and the flows have had a chance to end.
    std::vector<QCoro::Task<void>> m_flows;

    // Runs the work that is queued, with the fake clock in hand. Coroutine steps and sheet changes
    // are not finished when a click or advance() returns, so checks made before this would see the
    // old state.
    void settle()
    {
        runQueuedWork(m_clock.get());
    }

    // Returns once the flow can go no further by itself: normally with the sheet open and no
    // result yet, or already finished when no lines were given.
    std::shared_ptr<FlowRun> start(QList<AddOrderItemDto> given)
    {
        auto run = std::make_shared<FlowRun>();
        m_flows.push_back(drive(showAddToOrderFlow(m_window.get(), *m_container, std::move(given)), run));
        settle();
        return run;
    }

    // A closed sheet may still be a child of the window, hence the isOpen() test. Gives null when
    // none is open, and needs a living m_window.
    BottomSheet *sheet() const
    {
        const QList<BottomSheet *> open = m_window->findChildren<BottomSheet *>();
        for (BottomSheet *s : open)
            if (s->isOpen())
                return s;
        return nullptr;
    }

    ListTile *orderTile(const QString &id) const
    {
        // The tiles share one object name and cannot be told apart by it. The order's id is on the
        // card around the tile, so the search starts there.
        auto *card = requireChild<QWidget>(sheet(), u"add-to-order-card-"_s + id);
        return requireChild<ListTile>(card, u"add-to-order-order"_s);
    }

    // The titles come in the order findChildren() meets the tiles, which the sorting check in
    // sheetListsOpenOrders() relies on.
    QStringList listedNumbers() const
    {
        QStringList numbers;
        for (ListTile *tile : sheet()->findChildren<ListTile *>(u"add-to-order-order"_s))
            numbers.append(tile->title());
        return numbers;
    }

    // Picks by keyboard: the tile takes the focus and Return activates it. Needs an open sheet
    // that lists the order.
    void pick(const QString &orderId)
    {
        ListTile *tile = orderTile(orderId);
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_Return);
        settle();
    }

    QString notice() const { return shownSnackText(m_window.get()); }

    // Closes the notice on show and lets the next one come up. Tests that expect two notices in a
    // row call this between their checks.
    void closeNotice()
    {
        SnackBar *bar = SnackBar::current(m_window.get());
        QVERIFY(bar);
        requireChild<QPushButton>(bar, u"snack-bar-close"_s)->click();
        settle();
    }

    // The notice is still there just before its time runs out and gone at its end.
    void expectNoticeLasts(std::chrono::milliseconds duration)
    {
        const QString text = notice();
        QVERIFY(!text.isEmpty());
        // Stops one millisecond short of the end. For 8s the clock goes to 7999 ms, where the text
        // must still be there, and then to 8000 ms.
        m_clock->advance(duration - 1ms);
        settle();
        QCOMPARE(notice(), text);
        m_clock->advance(1ms);
        settle();
        // Compares with the old text instead of asking for an empty one, so a further notice
        // taking its place is accepted.
        QVERIFY(notice() != text);
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_repository = std::make_shared<FakeOrdersRepository>();
        // The overrides have to be given when the container is made, before the first read, so
        // that the flow meets the fakes from the start.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(m_clock),
                authProvider.overrideWith(
                    [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
                ordersRepositoryProvider.overrideWithValue(m_repository),
                appRouterProvider.overrideWith([](Ref &ref) {
                    // An empty screen registry is enough, as the tests look at the router's
                    // location and not at the screens it would show.
                    return std::make_shared<AppRouter>(ref.container(), std::make_shared<ScreenRegistry>());
                }),
            },
            &noRetry);
        m_router = m_container->read(appRouterProvider);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 700);
        // The window has to be shown, because key presses and focus need a visible widget to act
        // on.
        m_window->show();
        QCoreApplication::processEvents();
    }

    void cleanup()
    {
        // The window goes first: closing it makes a flow still waiting on its sheet end as
        // cancelled, and settle() lets that happen while the container and the clock are alive.
        // Only then are the flows, the router and the container released. Another order could
        // leave a flow resuming on objects already gone.
        m_window.reset();
        settle();
        m_flows.clear();
        m_router.reset();
        m_container.reset();
    }

    // --- the shared rules

    void lineLockAndCurrency_data()
    {
        QTest::addColumn<OrderStatus>("status");
        QTest::addColumn<bool>("editable");
        // Takes the rows from the full list of statuses, so a status added later is tested as
        // locked until it is named among the editable ones.
        for (const OrderStatus status : allOrderStatuses()) {
            const bool editable = status == OrderStatus::newOrder || status == OrderStatus::quote
                || status == OrderStatus::contract;
            // The name goes in through "%s" because addRow() expects a format string.
            QTest::addRow("%s", qPrintable(orderStatusWireName(status))) << status << editable;
        }
    }

    void lineLockAndCurrency()
    {
        QFETCH(OrderStatus, status);
        QFETCH(bool, editable);
        QCOMPARE(orderIsLineEditable(status), editable);
    }

    void catalogueLinesNeedBynOrders_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("BYN") << u"BYN"_s << true;
        // Case and surrounding blanks do not count: " byn " is the same currency as "BYN".
        QTest::newRow("lower case with blanks") << u" byn "_s << true;
        QTest::newRow("empty means BYN") << QString() << true;
        QTest::newRow("blank means BYN") << u"  "_s << true;
        QTest::newRow("EUR") << u"EUR"_s << false;
        QTest::newRow("usd") << u"usd"_s << false;
    }

    void catalogueLinesNeedBynOrders()
    {
        QFETCH(QString, currency);
        QFETCH(bool, accepts);
        // The status stays at quote in every row, so the currency alone decides the answer.
        QCOMPARE(orderAcceptsCatalogLines(order(u"o1"_s, u"ORD-1"_s, OrderStatus::quote, currency)),
            accepts);
    }

    void reasonTexts()
    {
        QCOMPARE(orderLinesLockedReason(order(u"o1"_s, u"ORD-12"_s, OrderStatus::prepaid)),
            u"Заказ ORD-12 в статусе «Предоплата»: состав позиций зафиксирован — сумма заказа уже "
            u"ушла в документы. Позиции меняются до перехода в «Предоплата»."_s);
        // The currency is tidied for display as well: " eur" has to appear as EUR in the sentence.
        QCOMPARE(orderForeignCurrencyReason(order(u"o1"_s, u"ORD-12"_s, OrderStatus::quote, u" eur"_s)),
            u"Заказ ORD-12 — в EUR, а цены каталога в BYN: сумма заказа не пересчитывается между "
            u"валютами."_s);
    }

    void refusalRecognisers_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("mismatch");
        // A lock is recognised by type and text together: the same words in an ArgumentError, in
        // the next row, are not taken for one.
        QTest::newRow("lock as state error") << std::make_exception_ptr(StateError(lockedText)) << true << false;
        QTest::newRow("lock text in another kind")
            << std::make_exception_ptr(ArgumentError(lockedText)) << false << false;
        QTest::newRow("other state error")
            << std::make_exception_ptr(StateError(u"Нет связи"_s)) << false << false;
        // A mismatch goes by its text whatever carries it: a state error, an argument error or the
        // body of a server answer.
        QTest::newRow("mismatch as state error")
            << std::make_exception_ptr(StateError(mismatchText)) << false << true;
        QTest::newRow("mismatch as argument error")
            << std::make_exception_ptr(ArgumentError(mismatchText)) << false << true;
        QTest::newRow("mismatch in a server answer")
            << std::make_exception_ptr(BackendApiException(409, u"{\"message\":\""_s + mismatchText + u"\"}"_s))
            << false << true;
        // A null pointer is a legal question and the answer is no. It has to be caught before any
        // rethrow, since rethrowing a null exception_ptr is undefined.
        QTest::newRow("none") << std::exception_ptr() << false << false;
    }

    void refusalRecognisers()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, locked);
        QFETCH(bool, mismatch);
        QCOMPARE(isOrderLinesLockedError(error), locked);
        QCOMPARE(isOrderCurrencyMismatchError(error), mismatch);
    }

    // --- parked lines

    void parkedLinesAreTakenOnce_data()
    {
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<bool>("otherTenant");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("at once") << qint64(0) << false << true;
        // The limit is inclusive: at 300000 ms the lines are still handed over, at 301000 ms they
        // are dropped.
        QTest::newRow("exactly five minutes") << qint64(300'000) << false << true;
        QTest::newRow("five minutes and a second") << qint64(301'000) << false << false;
        QTest::newRow("another organisation") << qint64(0) << true << false;
    }

    void parkedLinesAreTakenOnce()
    {
        QFETCH(qint64, waitMs);
        QFETCH(bool, otherTenant);
        QFETCH(bool, handedOver);
        auto pending = m_container->read(pendingOrderLinesProvider.notifier());
        const QList<AddOrderItemDto> parked = lines(2);
        pending->set(parked);
        // Reading the provider only looks at the lines. take() is what removes them, so this check
        // does not spoil the one below.
        QCOMPARE(m_container->read(pendingOrderLinesProvider), parked);
        m_clock->advance(std::chrono::milliseconds(waitMs));
        if (otherTenant) {
            // The tenant changes after the lines were parked. take() must compare against who is
            // signed in now and hand nothing over.
            AuthState other = signedInAs(u"MANAGER"_s);
            other.tenantId = u"t-2"_s;
            m_container->read(authProvider.notifier())->setState(other);
        }
        QCOMPARE(pending->take(), handedOver ? parked : QList<AddOrderItemDto>());
        // Handed over or dropped: either way they are gone.
        QVERIFY(m_container->read(pendingOrderLinesProvider).isEmpty());
        // A second take() gives nothing, so the same lines cannot end up in two orders.
        QVERIFY(pending->take().isEmpty());
    }

    void parkedLinesGoAtSignOut()
    {
        m_container->read(pendingOrderLinesProvider.notifier())->set(lines(1));
        // Clearing the tenant's providers must drop the parked lines at once, without waiting for
        // their five minutes to pass.
        invalidateTenantScopedProviders(*m_container);
        QVERIFY(m_container->read(pendingOrderLinesProvider.notifier())->take().isEmpty());
    }

    // --- the sheet

    void noLinesNoSheet()
    {
        // With nothing to add, the flow ends before it opens a sheet or asks for a single list.
        auto run = start({});
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::cancelled);
        QVERIFY(!sheet());
        QCOMPARE(m_repository->listRequests, 0);
    }

    void dismissedSheetCancels()
    {
        m_repository->listed[OrderStatus::quote] = { order(u"o1"_s, u"ORD-1"_s, OrderStatus::quote) };
        auto run = start(lines(1));
        QVERIFY(sheet());
        // The flow must still be waiting here; a result this early would mean it did not wait for
        // the choice.
        QVERIFY(!run->result);
        QTest::keyClick(sheet(), Qt::Key_Escape);
        settle();
        QVERIFY(!sheet());
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::cancelled);
        QVERIFY(m_repository->addedLines.isEmpty());
    }

    void closedWindowCancels()
    {
        m_repository->listed[OrderStatus::quote] = { order(u"o1"_s, u"ORD-1"_s, OrderStatus::quote) };
        auto run = start(lines(1));
        QVERIFY(sheet());
        // Destroys the sheet along with its window. The flow has to finish as cancelled instead of
        // waiting for an answer that can no longer come. sheet() must not be called after this.
        m_window.reset();
        settle();
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::cancelled);
        QVERIFY(m_repository->addedLines.isEmpty());
    }

    void sheetListsOpenOrders()
    {
        // The orders are dated 3, 2, 1 and 5 January across three statuses, so neither the order
        // of the requests nor that within one answer matches the expected sorting.
        Order usd = order(u"o-usd"_s, u"ORD-USD"_s, OrderStatus::contract, u"usd"_s, 3);
        usd.customer = Customer {};
        usd.customer->id = usd.customerId;
        usd.customer->fullName = u"Иванов Иван"_s;
        Order moved = order(u"o-moved"_s, u"ORD-MOVED"_s, OrderStatus::newOrder, u"BYN"_s, 2);
        m_repository->listed[OrderStatus::newOrder]
            = { order(u"o-new"_s, u"ORD-NEW"_s, OrderStatus::newOrder, u"BYN"_s, 1), moved };
        // Its status changed between the two requests: it comes back under QUOTE too.
        Order movedLater = moved;
        movedLater.status = OrderStatus::quote;
        m_repository->listed[OrderStatus::quote]
            = { movedLater, order(u"o-quote"_s, u"ORD-QUOTE"_s, OrderStatus::quote, u"BYN"_s, 5) };
        m_repository->listed[OrderStatus::contract] = { usd };
        auto run = start(lines(1));
        QVERIFY(sheet());
        QCOMPARE(sheet()->title(), u"Добавить в заказ"_s);
        QCOMPARE(requireChild<QLabel>(sheet(), u"add-to-order-subtitle"_s)->text(),
            u"Выберите заказ или создайте новый"_s);
        // One request for each open status: new, quote and contract.
        QCOMPARE(m_repository->listRequests, 3);
        // Newest first: day 5, 3, 2, then 1. ORD-MOVED came back twice but is listed once.
        QCOMPARE(listedNumbers(),
            (QStringList { u"ORD-QUOTE"_s, u"ORD-USD"_s, u"ORD-MOVED"_s, u"ORD-NEW"_s }));
        // The copy found first is kept: the subtitle shows the new status, not the later QUOTE.
        QCOMPARE(orderTile(u"o-moved"_s)->subtitle(), u"Новый"_s);

        ListTile *foreign = orderTile(u"o-usd"_s);
        QVERIFY(!foreign->isEnabled());
        QCOMPARE(foreign->subtitle(),
            u"Иванов Иван • "_s + orderStatusLabel(OrderStatus::contract)
                + u"\nВалюта заказа — USD, цены каталога в BYN"_s);
        QCOMPARE(foreign->sizeHint().height(), 88);
        // The tile is disabled for its currency, so a click must neither close the sheet nor add a
        // line.
        QTest::mouseClick(foreign, Qt::LeftButton);
        settle();
        QVERIFY(sheet());
        QVERIFY(!run->result);
        QVERIFY(m_repository->addedLines.isEmpty());
    }

    void sheetStates_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("failingStatuses");
        QTest::addColumn<bool>("withOrders");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownText");
        // The subtitle depends on the number of lines: with two or three it tells the count, while
        // a single line gets the invitation checked in sheetListsOpenOrders().
        QTest::newRow("no open orders") << 3 << 0 << false << u"add-to-order-empty"_s
                                        << u"Нет открытых заказов.\nСоздайте новый."_s;
        QTest::newRow("every status failed") << 2 << 3 << false << u"add-to-order-error"_s
                                             << u"Ошибка: "_s;
        // An empty name stands for the list itself: one failed status must not hide the orders the
        // others returned.
        QTest::newRow("one status failed, orders left") << 2 << 1 << true << QString() << QString();
    }

    void sheetStates()
    {
        QFETCH(int, lineCount);
        QFETCH(int, failingStatuses);
        QFETCH(bool, withOrders);
        QFETCH(QString, shownName);
        QFETCH(QString, shownText);
        const QList<OrderStatus> open { OrderStatus::newOrder, OrderStatus::quote, OrderStatus::contract };
        for (int i = 0; i < failingStatuses; ++i) {
            // Failures fill the statuses from the front. With one failure it is newOrder that
            // fails, and the order under contract can still be listed.
            m_repository->listFailures[open[i]]
                = std::make_exception_ptr(NetworkException(NetworkException::Kind::Timeout, u"timed out"_s));
        }
        if (withOrders)
            m_repository->listed[OrderStatus::contract] = { order(u"o1"_s, u"ORD-1"_s, OrderStatus::contract) };
        auto run = start(lines(lineCount));
        QVERIFY(sheet());
        QCOMPARE(requireChild<QLabel>(sheet(), u"add-to-order-subtitle"_s)->text(),
            u"Позиций к добавлению: %1"_s.arg(lineCount));
        if (shownName.isEmpty()) {
            QCOMPARE(listedNumbers(), QStringList { u"ORD-1"_s });
        } else {
            const QString text = requireChild<QLabel>(sheet(), shownName)->text();
            QVERIFY2(text.startsWith(shownText), qPrintable(text));
            // The exception's own words must not reach the user; the label shows a readable reason
            // after the prefix.
            QVERIFY(!text.contains(u"timed out"_s));
        }
        // The new order stays open to choose whatever the list shows.
        requireChild<QPushButton>(sheet(), u"add-to-order-new"_s)->click();
        settle();
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::stagedForNewOrder);
    }

    void newOrderParksLinesAndOpensTheForm()
    {
        const QList<AddOrderItemDto> given = lines(2);
        auto run = start(given);
        QVERIFY(sheet());
        requireChild<QPushButton>(sheet(), u"add-to-order-new"_s)->click();
        settle();
        QVERIFY(!sheet());
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::stagedForNewOrder);
        // There is no order to report yet: it is created later in the form.
        QVERIFY(!run->result->order);
        QCOMPARE(m_router->location(), u"/orders/create"_s);
        // The lines travel to the form by way of the parked lines, unchanged and in the given
        // order. Nothing is added to an existing order on this path.
        QCOMPARE(m_container->read(pendingOrderLinesProvider.notifier())->take(), given);
        QVERIFY(m_repository->addedLines.isEmpty());
    }

    // --- adding to an open order

    void addedLinesTellAndOpenTheOrder()
    {
        // The slash in the id is there for the route: it must be encoded, or "/orders/o/1" would
        // have one segment too many.
        const Order quote = order(u"o/1"_s, u"ORD-1"_s, OrderStatus::quote);
        m_repository->listed[OrderStatus::quote] = { quote };
        auto run = start(lines(1));
        pick(quote.id);
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::addedToExisting);
        QCOMPARE(run->result->order->id, quote.id);
        QCOMPARE(m_repository->addedLines.size(), 1);
        QCOMPARE(m_repository->addedLines[0].orderId, quote.id);
        QCOMPARE(notice(), u"Позиция добавлена в заказ"_s);
        // It stays until used.
        m_clock->advance(10min);
        settle();
        QCOMPARE(notice(), u"Позиция добавлена в заказ"_s);
        QPushButton *open = SnackBar::current(m_window.get())->actionButton();
        QVERIFY(open);
        QCOMPARE(open->text(), u"Открыть"_s);
        open->click();
        settle();
        QCOMPARE(m_router->location(), u"/orders/o%2F1"_s);
        // Using the action also closes the notice.
        QVERIFY(notice().isEmpty());
    }

    void oneFailedLineIsSkipped()
    {
        const Order quote = order(u"o1"_s, u"ORD-1"_s, OrderStatus::quote);
        m_repository->listed[OrderStatus::quote] = { quote };
        m_repository->onAddLine = [](int index, const AddOrderItemDto &) {
            // Only the second line fails, and by a timeout, which is no refusal of the order. The
            // flow therefore carries on with the third.
            if (index == 1)
                throw NetworkException(NetworkException::Kind::Timeout, u"timed out"_s);
        };
        auto run = start(lines(3));
        pick(quote.id);
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::addedToExisting);
        // The repository records attempts, so the failed line is counted here too. The notice
        // below tells of the two that went in.
        QCOMPARE(m_repository->addedLines.size(), 3);
        QCOMPARE(notice(), u"Добавлено позиций: 2"_s);
        QVERIFY(SnackBar::current(m_window.get())->actionButton());
        // The notices come one after another: success first, and the failure only once that one is
        // closed.
        closeNotice();
        QCOMPARE(notice(), u"Не удалось добавить 1: Позиция 2. Причина: Сервер не ответил вовремя. Повторите попытку позже."_s);
        expectNoticeLasts(8s);
    }

    void failedLinesAreNamed()
    {
        const Order quote = order(u"o1"_s, u"ORD-1"_s, OrderStatus::newOrder);
        m_repository->listed[OrderStatus::newOrder] = { quote };
        m_repository->onAddLine = [](int, const AddOrderItemDto &) {
            throw BackendApiException(500, u"{}"_s);
        };
        // Covers each way to name a line: by name, by code when there is no name, and by a dash
        // when there is neither. Empty texts and a fifth line make the list longer than the
        // message.
        auto run = start({ line(u"Стела"_s), line(std::nullopt, u"K-2"_s), line(std::nullopt),
            line(u""_s, u""_s), line(u"Цветник"_s) });
        pick(quote.id);
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::cancelled);
        // Ordinary failures do not stop the run: all five lines are tried, though none goes in and
        // the outcome is cancelled.
        QCOMPARE(m_repository->addedLines.size(), 5);
        // Counts all five but names just the first three, so the message stays short.
        QCOMPARE(notice(), u"Не удалось добавить 5: Стела, K-2, —. Причина: Сервер временно не может выполнить запрос. Повторите попытку позже."_s);
    }

    // A gate refuses the first line: the reason is told from the order as it stands now.
    void refusedLinesStop_data()
    {
        QTest::addColumn<std::exception_ptr>("refusal");
        QTest::addColumn<OrderStatus>("storedStatus");
        QTest::addColumn<QString>("storedCurrency");
        QTest::addColumn<bool>("rereadFails");
        QTest::addColumn<QString>("expected");
        const auto locked = std::make_exception_ptr(StateError(lockedText));
        const auto mismatch = std::make_exception_ptr(ArgumentError(mismatchText));
        QTest::newRow("locked, now prepaid")
            << locked << OrderStatus::prepaid << u"BYN"_s << false
            << u"Заказ ORD-7 в статусе «Предоплата»: состав позиций зафиксирован — сумма заказа уже "
               u"ушла в документы. Позиции меняются до перехода в «Предоплата». Позиции не добавлены."_s;
        QTest::newRow("currency, now in EUR")
            << mismatch << OrderStatus::quote << u"EUR"_s << false
            << u"Заказ ORD-7 — в EUR, а цены каталога в BYN: сумма заказа не пересчитывается между "
               u"валютами. Позиции не добавлены."_s;
        // When the order cannot be read again, the text is built from the order as the sheet
        // listed it, still a quote.
        QTest::newRow("locked, order cannot be read")
            << locked << OrderStatus::prepaid << u"BYN"_s << true
            << orderLinesLockedReason(order(u"o7"_s, u"ORD-7"_s, OrderStatus::quote))
                + u" Позиции не добавлены."_s;
    }

    void refusedLinesStop()
    {
        QFETCH(std::exception_ptr, refusal);
        QFETCH(OrderStatus, storedStatus);
        QFETCH(QString, storedCurrency);
        QFETCH(bool, rereadFails);
        QFETCH(QString, expected);
        const Order listed = order(u"o7"_s, u"ORD-7"_s, OrderStatus::quote);
        m_repository->listed[OrderStatus::quote] = { listed };
        // The sheet sees the listed order while a later read gets the stored one. The gap between
        // them plays the change made by someone else in the meantime.
        m_repository->stored[listed.id] = order(listed.id, listed.orderNumber, storedStatus, storedCurrency);
        if (rereadFails)
            m_repository->getOrderFailure
                = std::make_exception_ptr(NetworkException(NetworkException::Kind::Socket, u"down"_s));
        // Captures the exception pointer by value, so the callback does not depend on this
        // function's local variable.
        m_repository->onAddLine = [refusal](int, const AddOrderItemDto &) { std::rethrow_exception(refusal); };
        auto run = start(lines(3));
        pick(listed.id);
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::cancelled);
        // Three lines were given but one attempt was made: a refusal applies to the whole order,
        // so trying the rest would be pointless.
        QCOMPARE(m_repository->addedLines.size(), 1);
        // The order is read again exactly once, to explain the refusal.
        QCOMPARE(m_repository->readOrders, QList<QString> { listed.id });
        QCOMPARE(notice(), expected);
        expectNoticeLasts(8s);
    }

    void refusalAfterSomeLinesCountsThem()
    {
        const Order listed = order(u"o7"_s, u"ORD-7"_s, OrderStatus::contract);
        m_repository->listed[OrderStatus::contract] = { listed };
        m_repository->stored[listed.id] = order(listed.id, listed.orderNumber, OrderStatus::prepaid);
        m_repository->onAddLine = [](int index, const AddOrderItemDto &) {
            // The first line goes in before the lock is met at the second, so the order has
            // changed and the outcome is addedToExisting.
            if (index == 1)
                throw StateError(lockedText);
        };
        auto run = start(lines(3));
        pick(listed.id);
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::addedToExisting);
        // Two attempts: one that went in and one refused. The third line is not tried.
        QCOMPARE(m_repository->addedLines.size(), 2);
        QCOMPARE(notice(), u"Позиция добавлена в заказ"_s);
        closeNotice();
        // The reason speaks of the stored order, now prepaid, and the count is of the lines given:
        // 1 of 3.
        QCOMPARE(notice(),
            orderLinesLockedReason(m_repository->stored[listed.id])
                + u" Добавлено позиций: 1 из 3, остальные не добавлены."_s);
        expectNoticeLasts(8s);
    }

    // An order listed as open whose lines are locked by now never gets a line.
    void lockedListedOrderIsRefusedBeforeAdding()
    {
        const Order prepaid = order(u"o8"_s, u"ORD-8"_s, OrderStatus::prepaid);
        // The repository hands out a prepaid order under the quote request, as if its status had
        // changed while the list was being put together.
        m_repository->listed[OrderStatus::quote] = { prepaid };
        auto run = start(lines(2));
        pick(prepaid.id);
        QVERIFY(run->result);
        QCOMPARE(run->result->outcome, AddToOrderOutcome::cancelled);
        // The order's own status is checked before the first line, so the repository sees no
        // attempt at all.
        QVERIFY(m_repository->addedLines.isEmpty());
        QCOMPARE(notice(), orderLinesLockedReason(prepaid) + u" Позиции не добавлены."_s);
        expectNoticeLasts(8s);
    }

    void addingRefreshesTheOpenOrders()
    {
        const Order quote = order(u"o1"_s, u"ORD-1"_s, OrderStatus::quote);
        m_repository->listed[OrderStatus::quote] = { quote };
        // Keeps the list of open orders in use from outside the sheet. Without a listener there
        // would be nothing to refresh once the sheet has closed.
        auto watch = m_container->listen(openOrdersForAddProvider, [](const AsyncValue<QList<Order>> &) {});
        settle();
        QCOMPARE(m_repository->listRequests, 3);
        auto run = start(lines(1));
        QCOMPARE(m_repository->listRequests, 3); // the sheet reads what is already there
        pick(quote.id);
        QVERIFY(run->result);
        settle();
        // Three requests for the first read and three more after the line was added, one for each
        // open status again.
        QCOMPARE(m_repository->listRequests, 6);
    }
};

LAPIDOR_TEST_MAIN(TestAddToOrderFlow)
} // namespace tst_add_to_order_flow
#include "tst_add_to_order_flow.moc"
