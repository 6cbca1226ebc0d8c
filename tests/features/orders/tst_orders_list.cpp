// The orders list and the order picker against the fake backend on loopback, through the real
// orders repository, in virtual time and the Minsk time zone.
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/paging_bar.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/orders/data/order_picker_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_card.h"
#include "features/orders/presentation/order_picker_sheet.h"
#include "features/orders/presentation/orders_screen.h"
#include "support/app_screen_fixture.h"
#include "support/queued_work.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

namespace tst_orders_list {

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The customer object nested in an order. Both of its timestamps are fixed, so a date shown on a
// card can only come from the order itself.
Json listCustomerJson(const QString &id, const QString &name)
{
    return Json { { "id", id }, { "fullName", name }, { "createdAt", "2025-12-01T10:00:00Z" },
        { "updatedAt", "2025-12-01T10:00:00Z" } };
}

// An order as the server lists it.
Json listOrderJson(const QString &id, const QString &number, const std::optional<QString> &customer,
    const QString &status = u"NEW"_s, const QString &createdAt = u"2026-01-10T10:00:00Z"_s)
{
    // customerId is filled in even for an order without a customer object, such as "c-o2" for
    // "o2", so a missing name is tested apart from a missing id.
    Json order { { "id", id }, { "orderNumber", number },
        { "customerId", u"c-"_s + id }, { "status", status }, { "createdAt", createdAt },
        { "updatedAt", createdAt } };
    // Without a name the "customer" key is left out altogether. A blank name still makes a
    // customer object, and the two cases are tested separately.
    if (customer)
        order["customer"] = listCustomerJson(u"c-"_s + id, *customer);
    return order;
}

// Wraps orders in the answer of GET /orders. The page and pages values are passed through
// unchecked and need not agree with the orders, which lets the pager test send page 0 or a page
// beyond the last.
Json listPage(Json orders, qint64 page, qint64 pages)
{
    // Counted before the return statement: the braces there are evaluated from left to right, so
    // orders has already been moved from by the time "total" is filled in.
    const auto total = qint64(orders.size());
    return Json { { "orders", std::move(orders) }, { "page", page }, { "pageSize", 20 },
        { "total", total }, { "pages", pages } };
}

// The picker's orders: ORD-1001 … ORD-1035, newest first as the server lists them. Ковалёва's
// order is among the first 30, Зайцев's (and a second order of Ковалёва) beyond them; the
// customer of ORD-1005 has the text "ORD-102" in its name, which a number search never sees.
Json pickerOrders()
{
    Json orders = Json::array();
    // The number is 1000 + n, so a window of 30 orders ends at ORD-1030. Orders 32 and 33 fall
    // outside it, while order 3 is inside.
    for (int n = 1; n <= 35; ++n) {
        const QString id = u"p"_s + QString::number(n);
        std::optional<QString> customer = u"Клиент "_s + QString::number(n);
        if (n == 3)
            customer = u"Ковалёва Наталья Сергеевна"_s;
        else if (n == 5)
            customer = u"ООО «ORD-102 Гранит»"_s;
        else if (n == 7)
            customer = std::nullopt;
        else if (n == 8)
            customer = u"   "_s;
        else if (n == 32)
            customer = u"Ковалёва Наталья Сергеевна"_s;
        else if (n == 33)
            customer = u"Зайцев Павел"_s;
        Json order = listOrderJson(id, u"ORD-"_s + QString::number(1000 + n), customer);
        // The blanks around the address are deliberate: the picker test expects them to be trimmed
        // in the row's subtitle.
        if (n == 3)
            order["address"] = "  г. Минск, ул. Кальварийская, 12  ";
        orders.push_back(order);
    }
    return orders;
}

// What a server that searches by the start of the order number answers.
FakeReply pickerAnswer(const RecordedRequest &request)
{
    // The list is built anew for each request, so the handler keeps no state between calls.
    const Json all = pickerOrders();
    // Both the search and the number are put in lower case before they are compared, so "ord-102"
    // finds ORD-1020 to ORD-1029. A missing parameter becomes an empty string, which matches every
    // order.
    const QString search = request.queryValue(u"search"_s).value_or(QString()).toLower();
    const int pageSize = request.queryValue(u"pageSize"_s).value_or(u"20"_s).toInt();
    Json orders = Json::array();
    for (const Json &order : all) {
        // The limit is checked before an order is added, so a pageSize of 30 with no search
        // returns ORD-1001 to ORD-1030 and stops there.
        if (int(orders.size()) >= pageSize)
            break;
        const QString number = QString::fromStdString(order["orderNumber"].get<std::string>()).toLower();
        // Only the start of the order number is compared. A customer's name therefore finds
        // nothing here, and the picker has to fall back on a request without a search.
        if (search.isEmpty() || number.startsWith(search))
            orders.push_back(order);
    }
    return FakeReply::json(listPage(std::move(orders), 1, 1));
}

} // namespace

class TestOrdersList : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // What GET /orders answers now; the server's threads call it.
    std::mutex m_lock;
    // Guarded by m_lock: the test thread replaces it while a server thread may be calling it.
    std::function<FakeReply(const RecordedRequest &)> m_answer;

    // Changes the answer for the requests that follow. The route handler holds the same lock while
    // it answers, so a request already being answered finishes with the old function.
    void answer(std::function<FakeReply(const RecordedRequest &)> answer)
    {
        const std::lock_guard lock(m_lock);
        m_answer = std::move(answer);
    }
    void answer(const FakeReply &reply)
    {
        // Wraps a fixed reply in a function that owns a copy of it, so the caller may pass a
        // temporary. The lock is left to the other overload: std::mutex is not recursive, and
        // taking it here as well would deadlock.
        answer([reply](const RecordedRequest &) { return reply; });
    }

    // Opens the app at the orders list as a manager. The list is read as soon as the screen opens,
    // so a test that needs another first answer must call answer() before this.
    void start()
    {
        AppScreenFixture::Options options;
        options.role = u"MANAGER"_s;
        // The pages the list leads to are not under test here.
        options.routes = [](ScreenRegistry &registry) {
            // The inner lambda captures the name by value because it runs when a page is opened,
            // long after this loop variable is gone.
            for (const QString &name : { u"order-detail"_s, u"orders-create"_s, u"qr-scanner"_s }) {
                registry.registerScreen(name, [name](const PageContext &) {
                    auto *page = new QLabel(name);
                    page->setObjectName(name + u"-page"_s);
                    return page;
                });
            }
        };
        m_app.start(u"/orders"_s, options);
    }

    // Null while no orders screen exists. The waits rely on this to notice the screen leaving and
    // coming back; the accessors below need a screen to be there.
    OrdersScreen *screen() const { return m_app.view->findChild<OrdersScreen *>(); }
    QLineEdit *search() const { return requireChild<QLineEdit>(screen(), u"orders-search"_s); }
    StateView *state() const { return requireChild<StateView>(screen(), u"orders-state"_s); }
    // The name is the one used in the chip's object name, which can differ from the status sent to
    // the server: the PRODUCING chip asks for IN_PROGRESS.
    Chip *chip(const QString &wireName) const
    {
        return requireChild<Chip>(screen(), u"orders-status-"_s + wireName);
    }
    // The picker reads the same path, so its requests are counted here too. Tests take the size
    // before a step and compare it afterwards, or clear the record first.
    QList<RecordedRequest> listRequests() const { return m_app.requests(u"GET"_s, u"/api/orders"_s); }

    // True once a read has ended well, with cards or with the empty text. It stays false during
    // the first load and on the error state, and also while there is no screen.
    bool showsData() const
    {
        return screen()
            && (requireChild<QWidget>(screen(), u"orders-list"_s)->isVisible()
                || requireChild<QLabel>(screen(), u"orders-empty"_s)->isVisible());
    }
    void waitForData() { QVERIFY(waitUntil([this] { return showsData(); })); }

    // Lets virtual time pass and the answers it asked for arrive.
    void advance(int ms)
    {
        m_app.clock->advance(std::chrono::milliseconds(ms));
        // Runs what the advanced clock has made due. Answers still travel over a real socket, so a
        // test that needs them calls settle() or waits for a condition next.
        QCoreApplication::processEvents();
    }
    // Waits until the reads the last step started have ended and what they brought is shown.
    void settle()
    {
        // The loads come first: a page that is already on show would satisfy the second wait at
        // once, before the new answer had arrived.
        QVERIFY(waitForLoads(*m_app.container));
        // An error counts as a result too, so a refused read does not hold the test up until the
        // timeout.
        QVERIFY(waitUntil([this] { return showsData() || state()->state() == StateView::State::Error; }));
    }

    QList<OrderCard *> cards() const
    {
        QList<OrderCard *> shown;
        // Hidden cards are skipped, so the result is what the user sees and not every card object
        // under the screen.
        for (OrderCard *card : screen()->findChildren<OrderCard *>())
            if (card->isVisible())
                shown.append(card);
        return shown;
    }

    // The picker over the shown window.
    QWidget *anchor() const { return m_app.view.get(); }
    // Looked up from the top-level window, which is wider than the screen's own subtree. Null
    // while no sheet is open.
    OrderPickerSheet *picker() const { return m_app.view->window()->findChild<OrderPickerSheet *>(); }
    QList<ListTile *> pickerRows() const
    {
        QList<ListTile *> rows;
        // The "order-picker-none" row is a ListTile as well; the name prefix keeps it out of the
        // order rows.
        for (ListTile *tile : picker()->findChildren<ListTile *>())
            if (tile->objectName().startsWith(u"order-picker-row-"_s))
                rows.append(tile);
        return rows;
    }
    QStringList pickerRowTitles() const
    {
        QStringList titles;
        for (ListTile *tile : pickerRows())
            titles.append(tile->title());
        return titles;
    }
    // True when the sheet has finished a read: rows, the empty text or an error. The state view
    // counts only in its Error state, because being visible alone does not mean the read has
    // ended.
    bool pickerShowsOutcome() const
    {
        auto *results = requireChild<QWidget>(picker(), u"order-picker-list"_s);
        auto *empty = requireChild<QLabel>(picker(), u"order-picker-empty"_s);
        auto *failure = requireChild<StateView>(picker(), u"order-picker-state"_s);
        return results->isVisible() || empty->isVisible()
            || (failure->isVisible() && failure->state() == StateView::State::Error);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Creation dates are read in the machine's zone: fix one that is not UTC.
        qputenv("TZ", "Europe/Minsk");
        // Makes the C library read TZ again. This runs once before all tests, so every date is
        // converted at UTC+3.
        tzset();
    }

    void init()
    {
        // Qt Test calls init() before each test and before each data row, so filters, requests and
        // answers do not carry over. The fixture is set up first because the route below is
        // registered on its backend.
        m_app.init();
        answer(FakeReply::json(listPage(Json::array({ listOrderJson(u"o1"_s, u"ORD-1001"_s, u"Иванов"_s) }), 1, 1)));
        // Registered once per test and looks up m_answer on each request, so a test can change the
        // answer midway without touching the route.
        m_app.backend->on(u"GET"_s, u"/api/orders"_s, [this](const RecordedRequest &request) {
            const std::lock_guard lock(m_lock);
            return m_answer(request);
        });
    }

    void cleanup() { m_app.stop(); }

    void searchIsWrittenOnceAfterThePause()
    {
        start();
        waitForData();
        // The load made by opening the screen is already recorded, so the checks compare against
        // this count and not against zero.
        const int before = int(listRequests().size());
        search()->setFocus();
        for (const QChar key : u"ORD-10"_s) {
            typeText(search(), QString(key));
            // 200 ms is shorter than the 350 ms pause, so each of the six keys must restart the
            // timer. A timer that kept running from the first key would fire while the text was
            // still being typed.
            advance(200);
        }
        QVERIFY(requireChild<QAction>(screen(), u"orders-search-clear"_s)->isVisible());
        advance(149); // 349 ms after the last key
        QCOMPARE(listRequests().size(), before);
        // The filter is checked along with the request count: the text must not reach the shared
        // filters before the pause ends either.
        QCOMPARE(m_app.container->read(ordersFiltersProvider).search, std::nullopt);
        advance(1);
        QCOMPARE(m_app.container->read(ordersFiltersProvider).search, std::optional<QString>(u"ORD-10"_s));
        settle();
        // Six keys lead to a single request, which carries the whole text and starts again at page
        // 1.
        QCOMPARE(listRequests().size(), before + 1);
        const RecordedRequest asked = listRequests().last();
        QCOMPARE(asked.queryValue(u"search"_s), std::optional<QString>(u"ORD-10"_s));
        QCOMPARE(asked.queryValue(u"page"_s), std::optional<QString>(u"1"_s));
        QCOMPARE(asked.queryValue(u"pageSize"_s), std::optional<QString>(u"20"_s));

        // Blanks alone are no search.
        retypeText(search(), u"   "_s);
        advance(350);
        settle();
        QCOMPARE(m_app.container->read(ordersFiltersProvider).search, std::nullopt);
        QCOMPARE(listRequests().size(), before + 2);
        // The parameter is missing, not sent as an empty string.
        QCOMPARE(listRequests().last().queryValue(u"search"_s), std::nullopt);
    }

    void clearingCancelsThePendingSearch()
    {
        start();
        waitForData();
        retypeText(search(), u"ORD-7"_s);
        advance(350);
        settle();
        // Taken after the search for "ORD-7" has been answered, so its request is not counted
        // below.
        const int before = int(listRequests().size());
        typeText(search(), u"7"_s);
        // Leaves the search for "ORD-77" pending, with 150 ms of its 350 still to go.
        advance(200);
        requireChild<QAction>(screen(), u"orders-search-clear"_s)->trigger();
        QCOMPARE(search()->text(), QString());
        QVERIFY(!requireChild<QAction>(screen(), u"orders-search-clear"_s)->isVisible());
        // The clock has not moved since the click: clearing writes the filter at once and does not
        // wait for the pause.
        QCOMPARE(m_app.container->read(ordersFiltersProvider).search, std::nullopt);
        // Far beyond the remaining 150 ms, so a timer that had survived the clearing would fire
        // here and add a second request.
        advance(1000);
        settle();
        // One request, without a search: "ORD-77" never reached the filters.
        QCOMPARE(listRequests().size(), before + 1);
        QCOMPARE(listRequests().last().queryValue(u"search"_s), std::nullopt);
    }

    void oneStatusRequestAfterSeveralChips()
    {
        start();
        waitForData();
        QVERIFY(requireChild<Chip>(screen(), u"orders-status-all"_s)->isChecked());
        const int before = int(listRequests().size());

        QTest::mouseClick(chip(u"QUOTE"_s), Qt::LeftButton);
        QVERIFY(chip(u"QUOTE"_s)->isChecked()); // the choice shows at once
        QCOMPARE(chip(u"QUOTE"_s)->text(), u"КП"_s);
        advance(200);
        QTest::mouseClick(chip(u"CONTRACT"_s), Qt::LeftButton);
        // The clicks fall at 0, 200 and 300 ms. Each restarts the 300 ms pause, so the filter is
        // written at 600 ms, with the last choice only.
        advance(100);
        QTest::mouseClick(chip(u"PRODUCING"_s), Qt::LeftButton);
        QVERIFY(chip(u"PRODUCING"_s)->isChecked());
        QCOMPARE(chip(u"PRODUCING"_s)->text(), u"Производство"_s);
        // 599 ms after the first click and 299 after the last: still nothing is written, although
        // the chip already shows the choice.
        advance(299);
        QCOMPARE(listRequests().size(), before);
        QCOMPARE(m_app.container->read(ordersFiltersProvider).status, std::nullopt);
        advance(1);
        settle();
        QCOMPARE(listRequests().size(), before + 1);
        // The server's name of the status.
        QCOMPARE(listRequests().last().queryValue(u"status"_s), std::optional<QString>(u"IN_PROGRESS"_s));
        QCOMPARE(listRequests().last().queryValue(u"page"_s), std::optional<QString>(u"1"_s));
        QVERIFY(chip(u"PRODUCING"_s)->isChecked());

        // The chosen chip tapped again stays chosen and asks for nothing new.
        QTest::mouseClick(chip(u"PRODUCING"_s), Qt::LeftButton);
        QVERIFY(chip(u"PRODUCING"_s)->isChecked());
        advance(300);
        // The absence of a request cannot be waited for directly. A condition that never holds
        // keeps the event loop running for the whole 100 ms, time enough for an unwanted request
        // to show up.
        waitUntil([] { return false; }, 100);
        QCOMPARE(listRequests().size(), before + 1);

        QTest::mouseClick(requireChild<Chip>(screen(), u"orders-status-all"_s), Qt::LeftButton);
        advance(300);
        settle();
        QCOMPARE(listRequests().size(), before + 2);
        QCOMPARE(listRequests().last().queryValue(u"status"_s), std::nullopt);
    }

    void filtersOutliveTheScreen()
    {
        start();
        waitForData();
        retypeText(search(), u"ORD-3"_s);
        QTest::mouseClick(chip(u"READY"_s), Qt::LeftButton);
        // Covers both pauses, 350 ms for the text and 300 ms for the chip, so both values are in
        // the filters before the screen goes away.
        advance(350);
        settle();
        // Leaving the section drops the screen; coming back makes a new one.
        m_app.router->go(u"/scan"_s);
        // Without this wait the old screen could satisfy the next one, and the checks would look
        // at the widgets the user had left.
        QVERIFY(waitUntil([this] { return !screen(); }));
        m_app.router->go(u"/orders"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        QCOMPARE(search()->text(), u"ORD-3"_s);
        QVERIFY(requireChild<QAction>(screen(), u"orders-search-clear"_s)->isVisible());
        QVERIFY(chip(u"READY"_s)->isChecked());
    }

    // The page and pages columns are what the server answers; the rest is what the bar makes of
    // them. One page or none hides the bar. A page beyond the last keeps it, drops the total from
    // the label and allows only a step back.
    void pager_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("page 0 is page 1, one page") << qint64(0) << qint64(1) << false << QString() << false << false;
        QTest::newRow("no pages") << qint64(1) << qint64(0) << false << QString() << false << false;
        QTest::newRow("first of three") << qint64(1) << qint64(3) << true << u"Страница 1 из 3"_s << false << true;
        QTest::newRow("middle") << qint64(2) << qint64(3) << true << u"Страница 2 из 3"_s << true << true;
        QTest::newRow("beyond the last") << qint64(3) << qint64(2) << true << u"Страница 3"_s << true << false;
    }

    void pager()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, pages);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        answer(FakeReply::json(listPage(Json::array({ listOrderJson(u"o1"_s, u"ORD-1001"_s, u"Иванов"_s) }), page, pages)));
        start();
        waitForData();
        auto *bar = requireChild<PagingBar>(screen(), u"orders-paging"_s);
        QCOMPARE(bar->isVisible(), shown);
        if (!shown)
            return;
        // The full text is compared because the painted one may be shortened to fit the width.
        QCOMPARE(requireChild<ElidedLabel>(bar, u"orders-page-label"_s)->fullText(), label);
        auto *prev = requireChild<QToolButton>(bar, u"orders-prev"_s);
        auto *nextButton = requireChild<QToolButton>(bar, u"orders-next"_s);
        QCOMPARE(prev->toolTip(), u"Предыдущая страница"_s);
        QCOMPARE(nextButton->toolTip(), u"Следующая страница"_s);
        QCOMPARE(prev->isEnabled(), previous);
        QCOMPARE(nextButton->isEnabled(), next);

        // A step asks for the neighbouring page of the shown one.
        QToolButton *step = next ? nextButton : prev;
        // Next is preferred where both steps are possible: page 2 of 3 asks for 3. In the row
        // beyond the last page only the step back is enabled, so page 3 asks for 2.
        const int wanted = int(page) + (next ? 1 : -1);
        QTest::mouseClick(step, Qt::LeftButton);
        settle();
        // The backend repeats the same page whatever is asked, so the proof is in the request and
        // not in the screen.
        QCOMPARE(listRequests().last().queryValue(u"page"_s), std::optional<QString>(QString::number(wanted)));
    }

    void failureTexts_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");
        // For 403 the screen has a text of its own and the server's "Forbidden" does not appear.
        // For 400 the server's message is shown after a prefix.
        QTest::newRow("403") << FakeReply::json(Json { { "message", "Forbidden" } }, 403)
                             << u"Недостаточно прав для просмотра заказов"_s;
        QTest::newRow("refused") << FakeReply::json(Json { { "message", "Неизвестный статус заказа" } }, 400)
                                 << u"Ошибка загрузки: Неизвестный статус заказа"_s;
    }

    void failureTexts()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        answer(reply);
        start();
        // waitForData() would not do here, since it does not accept an error. The null check
        // covers the time before the screen exists.
        QVERIFY(waitUntil([this] { return screen() && state()->isVisible() && state()->state() == StateView::State::Error; }));
        QCOMPARE(state()->title(), text);
        QCOMPARE(state()->retryButton()->text(), u"Повторить"_s);

        // Set before the click, so that the retry is the first read to get the good answer.
        answer(FakeReply::json(listPage(Json::array(), 1, 0)));
        const int before = int(listRequests().size());
        QTest::mouseClick(state()->retryButton(), Qt::LeftButton);
        waitForData();
        QCOMPARE(listRequests().size(), before + 1);
        QVERIFY(requireChild<QLabel>(screen(), u"orders-empty"_s)->isVisible());
        QCOMPARE(requireChild<QLabel>(screen(), u"orders-empty"_s)->text(), u"Нет заказов"_s);
    }

    // A refresh the server refuses keeps the page's very cards, says why above them, and the
    // banner's retry reads the page again; the banner goes once it comes.
    void failedRefreshKeepsThePage()
    {
        answer(FakeReply::json(
            listPage(Json::array({ listOrderJson(u"o1"_s, u"ORD-1001"_s, u"Иванов"_s) }), 1, 1)));
        start();
        waitForData();
        QCOMPARE(cards().size(), 1);
        // The pointer is kept to compare identity later: cards rebuilt with the same content would
        // not pass. value(0) gives null on an empty list instead of failing an assertion.
        OrderCard *first = cards().value(0);
        auto *failed = requireChild<ReloadFailureBanner>(screen(), u"orders-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        answer(FakeReply::json(Json { { "message", "Неизвестный статус заказа" } }, 400));
        QTest::mouseClick(requireChild<QToolButton>(screen(), u"orders-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Заказы не загрузились: Неизвестный статус заказа"_s);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(cards(), QList<OrderCard *> { first });
        QVERIFY(first->isVisible());
        // The full error state is for a screen with nothing to show; with a page to keep, the
        // banner alone reports the failure.
        QVERIFY(!state()->isVisible());

        // A different order is sent this time, so the wait below can tell the new page from the
        // card that was kept.
        answer(FakeReply::json(
            listPage(Json::array({ listOrderJson(u"o2"_s, u"ORD-1002"_s, u"Петров"_s) }), 1, 1)));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] {
            return cards().size() == 1 && cards().value(0)->objectName() == u"order-card-o2";
        }));
        QVERIFY(!failed->isVisible());
    }

    void cardRows()
    {
        Json full = listOrderJson(u"o1"_s, u"ORD-1001"_s, u"Ковалёва Наталья Сергеевна"_s, u"IN_PROGRESS"_s,
            u"2026-01-14T22:30:00Z"_s); // 01:30 on the 15th in Minsk
        full["cemetery"] = "  Северное кладбище ";
        // The amount arrives as text with one decimal. The card is expected to show two, a comma,
        // and a no-break space between the thousands.
        full["totalAmount"] = "1250.5";
        full["currency"] = "EUR";
        // If 23:30 were taken for UTC it would become 02:30 on the 15th in Minsk. The expected
        // 14.01.2026 shows that a time without a zone is not shifted.
        Json bare = listOrderJson(u"o2"_s, u"ORD-1002"_s, std::nullopt, u"CANCELLED"_s,
            u"2026-01-14T23:30:00"_s); // no zone: as it stands
        // A cemetery of blanks alone must count as none, so the card gets no row for it.
        bare["cemetery"] = "   ";
        answer(FakeReply::json(listPage(Json::array({ full, bare }), 1, 1)));
        start();
        waitForData();
        QVERIFY(waitUntil([this] { return cards().size() == 2; }));

        OrderCard *first = requireChild<OrderCard>(screen(), u"order-card-o1"_s);
        QCOMPARE(requireChild<ElidedLabel>(first, u"order-card-number"_s)->fullText(), u"ORD-1001"_s);
        QCOMPARE(requireChild<QWidget>(first, u"order-card-status"_s)->accessibleName(), u"Производство"_s);
        QCOMPARE(requireChild<ElidedLabel>(first, u"order-card-customer"_s)->fullText(), u"Ковалёва Наталья Сергеевна"_s);
        QCOMPARE(requireChild<ElidedLabel>(first, u"order-card-cemetery"_s)->fullText(), u"Северное кладбище"_s);
        QCOMPARE(requireChild<QWidget>(first, u"order-card-amount"_s)->accessibleName(), u"1\u00A0250,50 EUR"_s);
        QCOMPARE(requireChild<QLabel>(first, u"order-card-date"_s)->text(), u"15.01.2026"_s);

        OrderCard *second = requireChild<OrderCard>(screen(), u"order-card-o2"_s);
        QCOMPARE(requireChild<QWidget>(second, u"order-card-status"_s)->accessibleName(), u"Отменён"_s);
        // findChild() is used because null is the expected result: a row without a value is not
        // created at all, not merely hidden.
        QVERIFY(!second->findChild<QWidget *>(u"order-card-customer"_s));
        QVERIFY(!second->findChild<QWidget *>(u"order-card-cemetery"_s));
        QVERIFY(!second->findChild<QWidget *>(u"order-card-amount"_s));
        auto *date = requireChild<QLabel>(second, u"order-card-date"_s);
        QCOMPARE(date->text(), u"14.01.2026"_s);
        // Without the amount the date still sits at the right end.
        QVERIFY(date->geometry().right() > second->width() / 2);

        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/orders/o1"_s; }));
    }

    void actionsNavigate_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("location");
        QTest::newRow("create") << u"orders-create"_s << u"/orders/create"_s;
        QTest::newRow("scan") << u"orders-scan"_s << u"/scan"_s;
    }

    void actionsNavigate()
    {
        QFETCH(QString, button);
        QFETCH(QString, location);
        start();
        waitForData();
        // Looked up as QAbstractButton, so the test does not depend on which kind of button each
        // action uses.
        QTest::mouseClick(requireChild<QAbstractButton>(screen(), button), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_app.router->location() == location; }));
    }

    void refreshAsksForTheSamePage()
    {
        answer(FakeReply::json(listPage(Json::array({ listOrderJson(u"o1"_s, u"ORD-1001"_s, u"Иванов"_s) }), 2, 3)));
        start();
        waitForData();
        // The status goes first and the page second: a new status asks for page 1, so the other
        // order would lose page 2 before the refresh.
        QTest::mouseClick(chip(u"NEW"_s), Qt::LeftButton);
        advance(300);
        settle();
        m_app.container->read(ordersPageProvider.notifier())->setPage(2);
        settle();
        const int before = int(listRequests().size());
        QTest::mouseClick(requireChild<QToolButton>(screen(), u"orders-refresh"_s), Qt::LeftButton);
        settle();
        // Exactly one read, with both the page and the status kept.
        QCOMPARE(listRequests().size(), before + 1);
        QCOMPARE(listRequests().last().queryValue(u"page"_s), std::optional<QString>(u"2"_s));
        QCOMPARE(listRequests().last().queryValue(u"status"_s), std::optional<QString>(u"NEW"_s));
    }

    // The picker ----------------------------------------------------------------------------

    void pickerSearches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("searches"); // the search of each request, "-" for none
        QTest::addColumn<QString>("empty");
        // The number search finds rows, so no second request follows. ORD-1005 stays out although
        // "ORD-102" is part of its customer's name.
        QTest::newRow("number prefix, not the name")
            << u"ord-102"_s
            << QStringList { u"ORD-1020 · Клиент 20"_s, u"ORD-1021 · Клиент 21"_s, u"ORD-1022 · Клиент 22"_s,
                   u"ORD-1023 · Клиент 23"_s, u"ORD-1024 · Клиент 24"_s, u"ORD-1025 · Клиент 25"_s,
                   u"ORD-1026 · Клиент 26"_s, u"ORD-1027 · Клиент 27"_s, u"ORD-1028 · Клиент 28"_s,
                   u"ORD-1029 · Клиент 29"_s }
            << QStringList { u"ord-102"_s } << QString();
        // No number starts with this text, so the picker reads the latest 30 orders without a
        // search and matches names there, ignoring case. ORD-1032 has the same customer but lies
        // outside those 30, which leaves one row.
        QTest::newRow("name among the first 30, any case")
            << u"  кОВАЛ "_s << QStringList { u"ORD-1003 · Ковалёва Наталья Сергеевна"_s }
            << QStringList { u"кОВАЛ"_s, u"-"_s } << QString();
        // The only match is ORD-1033, outside the 30 orders read for names, so both requests come
        // to nothing and the hint quotes the query.
        QTest::newRow("name beyond the first 30")
            << u"Зайцев"_s << QStringList {} << QStringList { u"Зайцев"_s, u"-"_s }
            << u"По запросу «Зайцев» ничего не найдено.\n\nПоиск идёт по началу номера заказа. "
               u"По имени клиента — только среди последних 30 заказов, поэтому старый заказ лучше искать по номеру."_s;
    }

    void pickerSearches()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, searches);
        QFETCH(QString, empty);
        answer(pickerAnswer);
        start();
        waitForData();
        OrderPickerSheet::open(anchor(), *m_app.container, false);
        QVERIFY(picker());
        QVERIFY(waitUntil([this] { return pickerShowsOutcome(); }));
        QCOMPARE(pickerRows().size(), 30); // the first 30, newest first
        QVERIFY(m_app.view->window()->focusWidget() == requireChild<QLineEdit>(picker(), u"order-picker-search"_s));
        // Drops the reads made by the screen and by the opening sheet, so the counts below start
        // from zero and concern the search alone.
        m_app.backend->clearRequests();

        auto *field = requireChild<QLineEdit>(picker(), u"order-picker-search"_s);
        // A burst of keys gives one search, 350 ms after the last.
        for (const QChar key : typed) {
            typeText(field, QString(key));
            advance(100);
        }
        // Each key was followed by 100 ms, so this makes 349 ms since the last one and the next
        // millisecond completes the pause.
        advance(249);
        QCOMPARE(m_app.backend->requestCount(), 0);
        advance(1);
        QCOMPARE(picker()->query(), typed.trimmed());
        // The earlier rows may still be visible, so an outcome alone proves nothing: the expected
        // number of requests must have been made as well.
        QVERIFY(waitUntil([&] { return m_app.backend->requestCount() == int(searches.size()) && pickerShowsOutcome(); }));
        QVERIFY(waitUntil([this] { return pickerShowsOutcome(); }));
        QStringList asked;
        for (const RecordedRequest &request : listRequests()) {
            asked.append(request.queryValue(u"search"_s).value_or(u"-"_s));
            QCOMPARE(request.queryValue(u"pageSize"_s), std::optional<QString>(u"30"_s));
            QCOMPARE(request.queryValue(u"page"_s), std::optional<QString>(u"1"_s));
            QCOMPARE(request.queryValue(u"status"_s), std::nullopt);
            QCOMPARE(request.queryValue(u"customerId"_s), std::nullopt);
        }
        // Compares the order as well as the number of requests: the number search first, then the
        // one without a search.
        QCOMPARE(asked, searches);
        QCOMPARE(pickerRowTitles(), titles);
        auto *emptyLabel = requireChild<QLabel>(picker(), u"order-picker-empty"_s);
        QCOMPARE(emptyLabel->isVisible(), !empty.isEmpty());
        if (!empty.isEmpty())
            QCOMPARE(emptyLabel->text(), empty);
    }

    void pickerQueryIsTrimmedAndEnterSearchesAtOnce()
    {
        answer(pickerAnswer);
        start();
        waitForData();
        OrderPickerSheet::open(anchor(), *m_app.container, false);
        QVERIFY(waitUntil([this] { return picker() && pickerShowsOutcome(); }));
        auto *field = requireChild<QLineEdit>(picker(), u"order-picker-search"_s);
        typeText(field, u" ORD-1003  "_s);
        // The clock is not advanced before the checks below, so the query can only have been set
        // by the key itself.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(picker()->query(), u"ORD-1003"_s);
        QVERIFY(waitUntil([this] { return pickerRowTitles() == QStringList { u"ORD-1003 · Ковалёва Наталья Сергеевна"_s }; }));
        // Its address, trimmed, under the label.
        QCOMPARE(pickerRows().first()->subtitle(), u"г. Минск, ул. Кальварийская, 12"_s);
        // Counts every request so far, including those of the list behind the sheet; only the
        // difference matters later.
        const int before = m_app.backend->requestCount();
        // The same query without the blanks is the same key: nothing is asked again.
        retypeText(field, u"ORD-1003"_s);
        advance(350);
        waitUntil([] { return false; }, 100);
        QCOMPARE(m_app.backend->requestCount(), before);
        // The pending timer is dropped by Enter: one request for the new text.
        typeText(field, u"5"_s);
        // The text is now "ORD-10035". No order number starts with it, so the name window is read
        // as well.
        QTest::keyClick(field, Qt::Key_Return);
        // Well past 350 ms: had Enter left the timer running, it would fire within this time.
        advance(1000);
        QVERIFY(waitUntil([this] { return pickerRowTitles().isEmpty() && pickerShowsOutcome(); }));
        QCOMPARE(m_app.backend->requestCount(), before + 2); // the number search, then the name window
    }

    void pickerResultsEmptyAndFailure()
    {
        // The list and the picker share the endpoint, so both are refused. The test therefore
        // waits for the picker's outcome and not for the list's data.
        answer(FakeReply::json(Json { { "message", "Forbidden" } }, 403));
        start();
        OrderPickerSheet::open(anchor(), *m_app.container, false);
        QVERIFY(waitUntil([this] { return picker() && pickerShowsOutcome(); }));
        auto *failure = requireChild<StateView>(picker(), u"order-picker-state"_s);
        // The picker uses one general text here, unlike the list, which has its own wording for
        // 403.
        QCOMPARE(failure->title(), u"Не удалось загрузить заказы."_s);
        QCOMPARE(failure->retryButton()->text(), u"Повторить"_s);

        answer(FakeReply::json(listPage(Json::array(), 1, 0)));
        QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
        auto *empty = requireChild<QLabel>(picker(), u"order-picker-empty"_s);
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        // With no query typed the text says that there are no orders yet, not that a search found
        // nothing.
        QCOMPARE(empty->text(), u"Заказов пока нет."_s);
    }

    // Three results are told apart: no answer when the sheet is dismissed, an answer without an
    // order from the "none" row, and an answer with an order. Merging the first two would make
    // Escape look like choosing no order.
    void pickerChoice_data()
    {
        QTest::addColumn<bool>("allowNone");
        QTest::addColumn<QString>("action"); // "none", "row" or "escape"
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("orderId"); // empty: an answer without an order
        QTest::newRow("no-order row") << true << u"none"_s << true << QString();
        QTest::newRow("an order") << true << u"row"_s << true << u"p3"_s;
        QTest::newRow("dismissed, none allowed") << true << u"escape"_s << false << QString();
        QTest::newRow("dismissed, none not allowed") << false << u"escape"_s << false << QString();
        QTest::newRow("an order, none not allowed") << false << u"row"_s << true << u"p3"_s;
    }

    void pickerChoice()
    {
        QFETCH(bool, allowNone);
        QFETCH(QString, action);
        QFETCH(bool, answered);
        QFETCH(QString, orderId);
        answer(pickerAnswer);
        start();
        waitForData();
        // The task is kept and not awaited yet, because the test itself has to click in the open
        // sheet before there is a result.
        QCoro::Task<std::optional<OrderPick>> picking = showOrderPicker(anchor(), *m_app.container, allowNone);
        QVERIFY(waitUntil([this] { return picker() && pickerShowsOutcome(); }));
        // The row must be absent when it is not allowed, so a plain findChild() compared with null
        // covers both cases.
        QCOMPARE(picker()->findChild<ListTile *>(u"order-picker-none"_s) != nullptr, allowNone);
        if (allowNone)
            QCOMPARE(requireChild<ListTile>(picker(), u"order-picker-none"_s)->title(), u"— без заказа —"_s);

        if (action == u"none"_s)
            QTest::mouseClick(requireChild<ListTile>(picker(), u"order-picker-none"_s), Qt::LeftButton);
        else if (action == u"row"_s)
            QTest::mouseClick(requireChild<ListTile>(picker(), u"order-picker-row-p3"_s), Qt::LeftButton);
        else
            QTest::keyClick(requireChild<QLineEdit>(picker(), u"order-picker-search"_s), Qt::Key_Escape);

        // Ends once the sheet has been answered or dismissed; the action above must come first, or
        // nothing would complete the task.
        const std::optional<OrderPick> pick = runTask(std::move(picking));
        QCOMPARE(pick.has_value(), answered);
        if (!pick)
            return;
        QCOMPARE(pick->order.has_value(), !orderId.isEmpty());
        if (pick->order)
            QCOMPARE(pick->order->id, orderId);
    }

    void orderLabels_data()
    {
        QTest::addColumn<std::optional<QString>>("customer");
        QTest::addColumn<QString>("label");
        QTest::newRow("with a customer") << std::optional<QString>(u"Ковалёва Наталья"_s) << u"ORD-1001 · Ковалёва Наталья"_s;
        QTest::newRow("name trimmed") << std::optional<QString>(u"  Шмидт Андреас "_s) << u"ORD-1001 · Шмидт Андреас"_s;
        QTest::newRow("blank name") << std::optional<QString>(u"   "_s) << u"ORD-1001"_s;
        QTest::newRow("no customer") << std::optional<QString>() << u"ORD-1001"_s;
    }

    // Works on an Order built by hand, without starting the app. The label is the number, followed
    // by the trimmed name only when something is left of it after trimming.
    void orderLabels()
    {
        QFETCH(std::optional<QString>, customer);
        QFETCH(QString, label);
        Order order;
        order.orderNumber = u"ORD-1001"_s;
        // An absent customer leaves the field unset, while a blank name makes a customer with a
        // blank name. Both must give just the number.
        if (customer) {
            Customer record;
            record.fullName = *customer;
            order.customer = record;
        }
        QCOMPARE(orderLabel(order), label);
        // The separator is a middle dot between blanks.
        if (customer && !customer->trimmed().isEmpty())
            QVERIFY(orderLabel(order).contains(QStringLiteral(" \u00B7 ")));
    }
};

LAPIDOR_TEST_MAIN(TestOrdersList)
} // namespace tst_orders_list
#include "tst_orders_list.moc"
