/*
 * Runs the order payments card in a real screen against a fake backend and checks what it shows
 * and sends: totals, rows, voiding, the add dialog and the payroll freeze. A test sets the canned
 * answers, calls start() to open a page holding just the card, waits for it to load, then clicks
 * and types as a user would. Results are read back from widgets found by object name, from the
 * requests the backend recorded and from the recorded freeze calls. The backend handlers look up
 * the canned answers at request time, so a test can change one between two requests. A test that
 * needs a second screen stops the app, calls init() again and starts anew.
 */
#include "core/app/payroll_freeze.h"
#include "core/theme/kit_colors.h"
#include "core/utils/uuid.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/themed_label.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/data/payments_local_datasource.h"
#include "features/orders/presentation/order_payments_card.h"
#include "support/app_screen_fixture.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <mutex>

#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_payments_card {

namespace {

// Must agree with the path opened in start() and with the order served in
// realFreezeInMarginMode().
const QString orderId = u"o-1"_s;

// Builds one payment as the server sends it. Amount and currency are Json rather than plain types
// so that a test can also pass null, as rows() does for the currency.
Json row(const QString &id, const Json &amount, const QString &status,
    const Json &currency = "BYN", const QString &method = u"CASH"_s)
{
    // The late hour is deliberate: 22:30 UTC on 1 March is 01:30 on 2 March in Minsk, so a day
    // taken without conversion to local time would show up as wrong.
    return Json { { "id", id }, { "orderId", orderId }, { "amount", amount }, { "method", method },
        { "status", status }, { "currency", currency }, { "reference", nullptr },
        { "paidAt", "2026-03-01T22:30:00.000Z" }, { "createdAt", "2026-03-01T22:30:00.000Z" },
        { "updatedAt", "2026-03-01T22:30:00.000Z" } };
}

// Wraps rows in the server's page envelope. Without a total the count of rows is used, which makes
// the list complete; a larger total, such as 730 for one row, makes it a list that lacks payments.
Json listOf(Json rows, std::optional<qint64> total = {})
{
    // Counted before the move: the braces are evaluated from left to right, so asking for the size
    // after "items" would read a moved-from value.
    const qint64 count = qint64(rows.size());
    return Json { { "items", std::move(rows) }, { "page", 1 }, { "pageSize", 500 },
        { "total", total.value_or(count) }, { "pages", 1 } };
}

// The freeze an owner's save starts: what it was given.
struct FreezeCalls
{
    // Order id first, then the id of the payment that caused the freeze, in the order the calls
    // came.
    QList<std::pair<QString, std::optional<QString>>> calls;
};

} // namespace

// Holds the app under test, the canned answers and the helpers for finding widgets. The answers
// are members because the backend handlers capture this and read them when a request arrives.
class TestOrderPaymentsCard : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Held by the backend handlers while they copy or take an answer, and while they read or write
    // the frozen margins.
    std::mutex m_lock;
    // Copied for each read of the list, so it serves until a test replaces it, and a refresh after
    // the change gets the new one.
    FakeReply m_list;
    QList<FakeReply> m_creates; // answers of the next creations, in turn
    // Answers a status change of whichever payment is named in the path.
    FakeReply m_void;
    // Shared with the freeze override, which keeps its own reference; init() puts a new one here,
    // so calls from an earlier start are not counted.
    std::shared_ptr<FreezeCalls> m_freeze;

    // The defaults describe an online owner with a Russian screen and an order of 1000 BYN, so
    // start({}) covers the common case and a test names just what differs.
    struct Start
    {
        QString role = u"ADMIN"_s;
        bool online = true;
        QLocale locale = QLocale(QLocale::Russian);
        QString currency = u"BYN"_s;
        // Empty means the order has no total and takes no payment, while 0 is a total that leaves
        // no remainder to show.
        std::optional<double> total = 1000.0;
        // When false, no override is made and the provider's own freeze runs.
        bool withFreeze = true;
        // Payments to put in the local store, for the offline case.
        QList<Json> cached;
    };

    // Call it after init() and after setting m_list, since the card's first read takes whatever
    // answer is there at that moment.
    void start(const Start &how)
    {
        AppScreenFixture::Options options;
        options.role = how.role;
        options.online = how.online;
        options.locale = how.locale;
        // Currency and total are copied out of the argument because the route lambda outlives this
        // call, and the argument is often a temporary, as in start({}).
        const QString currency = how.currency;
        const std::optional<double> total = how.total;
        // The route stands in for the order screen with a page that has nothing but the card. The
        // order id is the fixed constant and is not taken from the path.
        options.routes = [currency, total](ScreenRegistry &registry) {
            registry.registerScreen(u"order-detail"_s, [currency, total](const PageContext &c) {
                auto *page = new QWidget;
                auto *column = new QVBoxLayout(page);
                auto *card = new OrderPaymentsCard(c.container, orderId, page);
                card->setOrderTotals(currency, total);
                column->addWidget(card);
                column->addStretch(1);
                return page;
            });
        };
        if (how.withFreeze) {
            // A copy of the shared pointer lets the recorder be captured by value, without tying
            // the override to this object.
            auto calls = m_freeze;
            // Records its arguments in place of doing payroll work. The share it returns is not
            // checked by a test.
            options.overrides.push_back(payrollFreezeOnPaymentProvider.overrideWithValue(
                PayrollFreezeOnPayment([calls](QString order, std::optional<QString> payment)
                                           -> QCoro::Task<std::optional<double>> {
                    calls->calls.append({ order, payment });
                    co_return 0.12;
                })));
        }
        const QList<Json> cached = how.cached;
        // Stores each cached row under its own id, so rows given together need different ids or
        // one would stand in for another.
        options.prepare = [cached](ProviderContainer &container) {
            for (const Json &payment : cached)
                runTask(container.read(paymentsLocalDatasourceProvider)
                            ->cachePayment(asString(payment["id"]), payment));
        };
        m_app.start(u"/orders/o-1"_s, options);
    }

    // Looked up anew on each call and null while the page has no card, so loaded() checks it
    // before asking for parts.
    OrderPaymentsCard *card() const { return m_app.view->findChild<OrderPaymentsCard *>(); }
    // Finds a part of the card by object name, or null when there is none. The card itself must
    // exist already.
    template <class T = QLabel> T *part(const QString &name) const
    {
        return card()->findChild<T *>(name);
    }
    // Gives an empty string both for an empty label and for a missing one, so comparing with an
    // empty text also accepts a label that is absent.
    QString text(const QString &name) const
    {
        auto *label = part<QLabel>(name);
        return label ? label->text() : QString();
    }
    // True once the card shows one of its three outcomes: a total, the empty notice or an error.
    // Tests wait for this and not for the request, as the widgets appear after the answer.
    bool loaded() const
    {
        return card() && (part<QWidget>(u"order-payments-total"_s) || part<QWidget>(u"order-payments-empty"_s)
                   || part<QWidget>(u"order-payments-error"_s));
    }
    // The whole log since the fake backend was set up, so tests compare its size before and after
    // an action.
    QList<RecordedRequest> listReads() const
    {
        return m_app.backend->requests(u"GET"_s, u"/api/finance/payments"_s);
    }
    QList<RecordedRequest> creations() const
    {
        return m_app.backend->requests(u"POST"_s, u"/api/finance/payments"_s);
    }
    // Searches the whole window, since the dialogs are not inside the card. Hidden ones are
    // skipped, so a dialog that is closed but not yet deleted counts as gone.
    InWindowDialog *dialog(const QString &name) const
    {
        for (auto *d : m_app.view->window()->findChildren<InWindowDialog *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Finds the plain confirmation by its general object name. The add and excess dialogs carry
    // names of their own and do not match.
    InWindowDialog *shownDialog() const
    {
        for (auto *d : m_app.view->window()->findChildren<InWindowDialog *>())
            if (d->isVisible() && d->objectName() == u"in-window-dialog")
                return d;
        return nullptr;
    }
    // Matches the whole caption. That matters for voiding, where "Отмена" and "Отменить платёж"
    // begin alike, and it ties callers to the language of the screen.
    static QPushButton *button(QWidget *root, const QString &text)
    {
        for (QPushButton *b : root->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QString snack() const { return latestSnackText(m_app.view.get()); }

    // Opens the add dialog the way a user does and returns null if a wait runs out, so callers
    // verify the pointer before using it. It needs a started app.
    InWindowDialog *openDialog()
    {
        // Waits for the button to be enabled as well, because click() on a disabled button does
        // nothing and the next wait would then run out.
        if (!waitUntil([this] { return loaded() && card()->addButton()->isEnabled(); }))
            return nullptr;
        card()->addButton()->click();
        if (!waitUntil([this] { return dialog(u"add-payment-dialog"_s) != nullptr; }))
            return nullptr;
        return dialog(u"add-payment-dialog"_s);
    }
    static QLineEdit *amountEdit(InWindowDialog *d)
    {
        return d->findChild<QLineEdit *>(u"add-payment-amount"_s);
    }

private Q_SLOTS:
    // Runs once before all tests and fixes the zone, so the expected days do not depend on the
    // machine.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Minsk");
        // Makes the C library take up the changed TZ.
        tzset();
    }

    // Qt Test calls this before each test function and each data row; some tests also call it by
    // hand after m_app.stop() to get a second screen in one function. It resets the answers, so a
    // test sets its own afterwards.
    void init()
    {
        m_app.init();
        m_freeze = std::make_shared<FreezeCalls>();
        m_list = FakeReply::json(listOf(Json::array()));
        m_creates.clear();
        m_void = FakeReply::json(row(u"p-1"_s, 100, u"REFUNDED"_s));
        // Reads m_list at the time of the request, so replacing the member is enough and the
        // handler need not be registered again.
        m_app.backend->on(u"GET"_s, u"/api/finance/payments"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return m_list;
        });
        m_app.backend->on(u"POST"_s, u"/api/finance/payments"_s, [this](const RecordedRequest &r) {
            const std::lock_guard lock(m_lock);
            // Queued answers go first, one per request; after that creations succeed. With a
            // single 500 queued, the first save fails and the second gets a payment.
            if (!m_creates.isEmpty())
                return m_creates.takeFirst();
            // Echoes the amount that was sent. The id "p-new" is what the freeze tests expect to
            // be passed on.
            Json created = row(u"p-new"_s, r.json()["amount"], u"COMPLETED"_s);
            return FakeReply::json(created, 201);
        });
        // The pattern takes any single path segment as the payment id; tests check the exact id
        // through the recorded path.
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/finance/payments/[^/]+/status$"_s),
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_void;
            });
    }

    // Runs after a failed test too, so the next one does not start with this app still open.
    void cleanup() { m_app.stop(); }

    // The paid totals in kopecks, other currencies on their own lines, and the remainder with
    // its colour and bar.
    void totals_data()
    {
        // An empty remainder means that neither the label nor the bar is there, and the bar is
        // then given as -1. Otherwise the bar counts in thousandths: 40% is 400.
        QTest::addColumn<Json>("rows");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("remainder");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QStringList>("others");

        // 100.005 + 0.004 is 100.009, which shows as 100,01; cutting the digits off would give
        // 100,00. The total of 0 leaves no remainder line.
        QTest::newRow("kopecks, no total") << Json::array(
            { row(u"a"_s, 100.005, u"COMPLETED"_s), row(u"b"_s, 0.004, u"COMPLETED"_s) })
                                           << 0.0 << u"Итого оплачено: 100,01 BYN"_s << QString()
                                           << QString() << -1 << QStringList();
        // The refunded 900 does not count, and "usd " is expected as USD on a line of its own, not
        // added to the BYN. That leaves 400 of 1000 paid: 600 to go, 40%, bar at 400.
        QTest::newRow("prepaid, another currency apart")
            << Json::array({ row(u"a"_s, 400, u"COMPLETED"_s),
                   row(u"b"_s, 50, u"COMPLETED"_s, "usd "), row(u"c"_s, 900, u"REFUNDED"_s) })
            << 1000.0 << u"Итого оплачено: 400,00 BYN"_s
            << u"Остаток к оплате: 600,00 BYN  ·  предоплата 40%"_s << u"primary"_s << 400
            << QStringList { u"Итого оплачено: 50,00 USD"_s };
        // 1000.004 comes to 1000,00 in kopecks, equal to the total, so it must not be shown as an
        // overpayment.
        QTest::newRow("a fraction of a kopeck over is paid in full")
            << Json::array({ row(u"a"_s, 1000.004, u"COMPLETED"_s) }) << 1000.0
            << u"Итого оплачено: 1\u00A0000,00 BYN"_s << u"Оплачено полностью (100%)"_s
            << u"positive"_s << 1000 << QStringList();
        // 600 + 400.01 is one kopeck over. The text names the excess and the tone changes, while
        // the bar stays at its full 1000.
        QTest::newRow("overpaid") << Json::array(
            { row(u"a"_s, 600, u"COMPLETED"_s), row(u"b"_s, 400.01, u"COMPLETED"_s) })
                                  << 1000.0 << u"Итого оплачено: 1\u00A0000,01 BYN"_s
                                  << u"Оплачено полностью (100%)  ·  +0,01 BYN"_s << u"pending"_s
                                  << 1000 << QStringList();
    }

    void totals()
    {
        QFETCH(Json, rows);
        QFETCH(double, total);
        m_list = FakeReply::json(listOf(rows));
        Start how;
        how.total = total;
        start(how);
        QVERIFY(waitUntil([this] { return loaded(); }));
        QTEST(text(u"order-payments-total"_s), "paid");
        QFETCH(QString, remainder);
        // For the row without a remainder this passes because text() gives an empty string for a
        // missing label.
        QCOMPARE(text(u"order-payments-remainder"_s), remainder);
        if (!remainder.isEmpty()) {
            QFETCH(QString, tone);
            auto *label = part<ThemedLabel>(u"order-payments-remainder"_s);
            // "primary" stands for a label without a tone of its own, hence the null pointer in
            // the last branch.
            const ThemedLabel::Tone expected = tone == u"positive" ? &kit::positiveColor
                : tone == u"pending"                              ? &kit::pendingColor
                                                                  : nullptr;
            QVERIFY(label->tone() == expected);
            QTEST(part<QProgressBar>(u"order-payments-bar"_s)->value(), "bar");
        } else {
            QVERIFY(!part<QProgressBar>(u"order-payments-bar"_s));
        }
        QStringList others;
        // The currency is in the middle of the object name, so the labels are picked by prefix and
        // suffix.
        for (QLabel *label : card()->findChildren<QLabel *>())
            if (label->objectName().startsWith(u"order-payments-other-") && label->objectName().endsWith(u"-text"))
                others << label->text();
        QTEST(others, "others");
        // listOf() gave a total equal to the count of rows, so nothing may be reported as missing.
        QVERIFY(!part<QWidget>(u"order-payments-truncated"_s));
    }

    // Each row: the method, amount and currency; the paid day in local time or the status; a
    // chip of the status, an unknown code as it is.
    void rows()
    {
        // The last row has an unknown method, an unknown status and a null currency. The codes
        // must appear as they are, and the amount falls back to the order's BYN.
        m_list = FakeReply::json(listOf(Json::array({ row(u"a"_s, 150, u"COMPLETED"_s, "BYN", u"CARD"_s),
            row(u"b"_s, 20, u"REFUNDED"_s), row(u"c"_s, 5, u"ON_HOLD"_s, nullptr, u"BARTER"_s) })));
        start({});
        QVERIFY(waitUntil([this] { return loaded(); }));
        QStringList titles, subtitles, chips;
        for (QLabel *l : card()->findChildren<QLabel *>(u"order-payment-title"_s))
            titles << l->text();
        for (QLabel *l : card()->findChildren<QLabel *>(u"order-payment-subtitle"_s))
            subtitles << l->text();
        for (Pill *p : card()->findChildren<Pill *>(u"order-payment-status"_s))
            chips << p->text();
        QCOMPARE(titles,
            (QStringList {
                u"Карта — 150,00 BYN"_s, u"Наличные — 20,00 BYN"_s, u"BARTER — 5,00 BYN"_s }));
        // 22:30 UTC is the next day in Minsk.
        QCOMPARE(subtitles, (QStringList { u"Оплачено: 02.03.2026"_s, u"Возврат"_s, u"ON_HOLD"_s }));
        QCOMPARE(chips, (QStringList { u"Оплачено"_s, u"Возврат"_s, u"ON_HOLD"_s }));
    }

    // A list that lacks payments says so: fewer rows than the server's total. The cache
    // offline is shown as it is, not as truncated; a server fault shows without the cache.
    void incompleteAndFailedLists()
    {
        // One row against a total of 730 tells the card that its sums may be too low.
        m_list = FakeReply::json(listOf(Json::array({ row(u"a"_s, 10, u"COMPLETED"_s) }), 730));
        start({});
        QVERIFY(waitUntil([this] { return loaded(); }));
        QCOMPARE(text(u"order-payments-truncated-text"_s),
            u"Список платежей усечён — итоги могут быть занижены"_s);
        // The second and third cases each need a new app: stop first, then init(), then the
        // answers, then start().
        m_app.stop();
        init();
        // Offline the server is out of reach too.
        m_list = FakeReply::json(Json { { "message", "unavailable" } }, 503);
        Start offline;
        offline.online = false;
        // Both rows come from the local store, since the server answers 503: 30 + 20 gives the
        // 50,00 expected below.
        offline.cached = { row(u"k1"_s, 30, u"COMPLETED"_s), row(u"k2"_s, 20, u"COMPLETED"_s) };
        start(offline);
        QVERIFY(waitUntil([this] { return loaded(); }));
        QCOMPARE(card()->findChildren<QWidget *>(u"order-payment-row"_s).size(), 2);
        QVERIFY(!part<QWidget>(u"order-payments-truncated"_s));
        QCOMPARE(text(u"order-payments-total"_s), u"Итого оплачено: 50,00 BYN"_s);
        // Offline: no adding, no voiding even for the owner.
        QVERIFY(!card()->addButton()->isEnabled());
        QCOMPARE(card()->addButton()->toolTip(),
            u"Добавление платежа недоступно офлайн. Подключитесь к сети и повторите."_s);
        QVERIFY(!part<QToolButton>(u"order-payment-menu"_s));
        m_app.stop();
        init();
        m_list = FakeReply::json(Json { { "message", "boom" } }, 500);
        start({});
        QVERIFY(waitUntil([this] { return loaded(); }));
        QVERIFY(text(u"order-payments-error"_s).startsWith(u"Произошла ошибка: "_s));
        QVERIFY(!part<QWidget>(u"order-payment-row"_s));
        // Refresh asks again.
        const qsizetype before = listReads().size();
        m_list = FakeReply::json(listOf(Json::array()));
        card()->refreshButton()->click();
        QVERIFY(waitUntil([this] { return part<QWidget>(u"order-payments-empty"_s) != nullptr; }));
        QVERIFY(listReads().size() > before);
        QCOMPARE(text(u"order-payments-remainder"_s), u"Остаток к оплате: 1\u00A0000,00 BYN"_s);
    }

    // Only an owner may void, and only completed payments that have an id.
    void voidMenuByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("menus");
        QTest::newRow("owner") << u"ADMIN"_s << 1;
        QTest::newRow("manager") << u"MANAGER"_s << 0;
    }

    void voidMenuByRole()
    {
        QFETCH(QString, role);
        // Three reasons in one list: the first row can be voided, the second is not completed, and
        // the third is completed but its id is blank. The owner therefore gets one menu.
        m_list = FakeReply::json(listOf(Json::array({ row(u"a"_s, 10, u"COMPLETED"_s),
            row(u"b"_s, 10, u"PENDING"_s), row(u"  "_s, 10, u"COMPLETED"_s) })));
        Start how;
        how.role = role;
        start(how);
        QVERIFY(waitUntil([this] { return loaded(); }));
        // QTEST needs the same type as the column, and size() returns qsizetype, hence the cast to
        // int.
        QTEST(int(card()->findChildren<QToolButton *>(u"order-payment-menu"_s).size()), "menus");
    }

    // Voiding asks first; a "no" sends nothing; a "yes" refunds, reloads and says so; a refusal
    // is told with its reason.
    void voiding()
    {
        m_list = FakeReply::json(listOf(Json::array({ row(u"p-1"_s, 100, u"COMPLETED"_s) })));
        start({});
        QVERIFY(waitUntil([this] { return loaded(); }));
        // One full round through menu and confirmation, ending with the given answer. It needs a
        // completed payment on the card, as otherwise there is no menu button.
        const auto voidVia = [this](bool yes) {
            auto *more = part<QToolButton>(u"order-payment-menu"_s);
            QVERIFY(more && more->isEnabled());
            more->click();
            PopupMenu *menu = nullptr;
            QVERIFY(waitUntil([&] { return (menu = m_app.view->window()->findChild<PopupMenu *>()) != nullptr; }));
            QCOMPARE(menu->texts(), QStringList { u"Отменить платёж"_s });
            // Sends the menu's signal with the id of the action instead of clicking the entry; the
            // entry's text was checked just before.
            Q_EMIT menu->chosen(u"void"_s);
            QVERIFY(waitUntil([this] { return shownDialog() != nullptr; }));
            InWindowDialog *confirm = shownDialog();
            QCOMPARE(confirm->title(), u"Отменить платёж?"_s);
            QVERIFY(confirm->text().startsWith(u"Платёж 100,00 BYN будет помечен как возврат"_s));
            button(confirm, yes ? u"Отменить платёж"_s : u"Отмена"_s)->click();
        };

        voidVia(false);
        QVERIFY(waitUntil([this] { return !shownDialog(); }));
        // Gives a request sent by mistake time to arrive before its absence is checked.
        QTest::qWait(20);
        QVERIFY(m_app.backend->requests(u"PUT"_s, u"/api/finance/payments/p-1/status"_s).isEmpty());

        const qsizetype reads = listReads().size();
        voidVia(true);
        QVERIFY(waitUntil([this] { return snack() == u"Платёж отменён"_s; }));
        const auto puts = m_app.backend->requests(u"PUT"_s, u"/api/finance/payments/p-1/status"_s);
        // The log covers both rounds, so a count of one also confirms that the refused round sent
        // nothing.
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].json()["status"], Json("REFUNDED"));
        // m_list still has the payment as completed, so the reload brings the menu back, and the
        // third round depends on that.
        QVERIFY(waitUntil([&] { return listReads().size() > reads && loaded(); }));
        QVERIFY(!card()->isVoiding());

        m_void = FakeReply::json(Json { { "message", "Нет прав" } }, 403);
        voidVia(true);
        QVERIFY(waitUntil([this] { return snack().startsWith(u"Не удалось отменить платёж: "_s); }));
        // After a refusal the menu must be usable again, so that the user can retry.
        QVERIFY(waitUntil([this] { return part<QToolButton>(u"order-payment-menu"_s)->isEnabled(); }));
    }

    // What the amount field keeps of what is typed, and what it says about it.
    void amountInput_data()
    {
        // An empty error means that the field shows none. Text the field keeps may still be unfit
        // to save, as with a comma alone.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("two decimals at most") << u"12,345"_s << u"12,34"_s << QString() << true;
        QTest::newRow("a letter") << u"1a"_s << u"1"_s << QString() << true;
        QTest::newRow("a comma alone") << u","_s << u","_s << u"Введите число"_s << false;
        QTest::newRow("a point alone") << u"."_s << u"."_s << u"Введите число"_s << false;
        QTest::newRow("zero") << u"0,00"_s << u"0,00"_s << u"Сумма должна быть больше 0"_s << false;
        QTest::newRow("no minus") << u"-5"_s << u"5"_s << QString() << true;
    }

    void amountInput()
    {
        QFETCH(QString, typed);
        start({});
        InWindowDialog *d = openDialog();
        QVERIFY(d);
        QLineEdit *edit = amountEdit(d);
        // Keys go in one at a time, so the field judges each as it comes: in "12,345" the 5 is
        // refused and "12,34" stays.
        QTest::keyClicks(edit, typed);
        QTEST(edit->text(), "kept");
        auto *field = d->findChild<FormTextField *>();
        QTEST(field->errorText().value_or(QString()), "error");
        QTEST(d->findChild<QPushButton *>(u"add-payment-save"_s)->isEnabled(), "canSave");
        // The methods offered, cash first.
        auto *method = d->findChild<QComboBox *>(u"add-payment-method"_s);
        QCOMPARE(method->count(), 4);
        QCOMPARE(method->currentText(), u"Наличные"_s);
    }

    // Within the total nothing is asked; the amount goes out as typed, with the method chosen,
    // and the owner's freeze starts with the new payment's id.
    void saveWithinTotal()
    {
        // 600 paid and 399.5 typed make 999.5, under the total of 1000, so the save goes through
        // without a question.
        m_list = FakeReply::json(listOf(Json::array({ row(u"a"_s, 600, u"COMPLETED"_s) })));
        start({});
        InWindowDialog *d = openDialog();
        QVERIFY(d);
        QTest::keyClicks(amountEdit(d), u"399,5"_s);
        d->findChild<QComboBox *>(u"add-payment-method"_s)->setCurrentIndex(2);
        // Set up before the click, since a spy does not see signals sent before it existed.
        QSignalSpy added(card(), &OrderPaymentsCard::paymentAdded);
        d->findChild<QPushButton *>(u"add-payment-save"_s)->click();
        QVERIFY(waitUntil([this] { return creations().size() == 1; }));
        QVERIFY(waitUntil([&] { return !dialog(u"add-payment-dialog"_s) && added.size() == 1; }));
        const Json body = creations()[0].json();
        // Typed with a comma, the amount must go out as a JSON number.
        QCOMPARE(body["amount"], Json(399.5));
        QCOMPARE(body["method"], Json("CARD"));
        QCOMPARE(body["currency"], Json("BYN"));
        QCOMPARE(body["orderId"], Json("o-1"));
        QVERIFY(isUuid(asString(body["clientRequestId"])));
        // Waited for separately, as the dialog being closed does not by itself show that the
        // freeze has run.
        QVERIFY(waitUntil([this] { return m_freeze->calls.size() == 1; }));
        QCOMPARE(m_freeze->calls[0].first, orderId);
        QCOMPARE(m_freeze->calls[0].second, std::optional<QString>(u"p-new"_s));
    }

    // Over the total, or with the paid sum unknown, the user confirms; a "no" keeps the dialog,
    // and every save of one dialog carries the same request id.
    void excessConfirmation_data()
    {
        QTest::addColumn<Json>("list");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("warning");
        // 400.01 + 600 is 1000.01, one kopeck over the total of 1000, and the question spells out
        // that sum.
        QTest::newRow("over the total")
            << listOf(Json::array({ row(u"a"_s, 600, u"COMPLETED"_s) })) << u"400,01"_s
            << u"Платёж (400,01 + 600,00 = 1\u00A0000,01 BYN (+0,01)) больше суммы заказа (1\u00A0000,00 BYN). Всё равно сохранить?"_s
            << false;
        // One row against a total of 900 means the paid sum cannot be known. The visible 600 + 10
        // would be under 1000, yet the user is asked all the same, with a warning and without the
        // sum in the question.
        QTest::newRow("paid sum unknown")
            << listOf(Json::array({ row(u"a"_s, 600, u"COMPLETED"_s) }), 900) << u"10"_s
            << u"Платёж (10,00 BYN) больше суммы заказа (1\u00A0000,00 BYN). Всё равно сохранить?"_s
            << true;
    }

    void excessConfirmation()
    {
        QFETCH(Json, list);
        QFETCH(QString, amount);
        m_list = FakeReply::json(list);
        // Just the first request fails; the next one finds the queue empty and gets the default
        // success.
        m_creates = { FakeReply::json(Json { { "message", "сбой" } }, 500) };
        start({});
        InWindowDialog *d = openDialog();
        QVERIFY(d);
        QTest::keyClicks(amountEdit(d), amount);
        auto *save = d->findChild<QPushButton *>(u"add-payment-save"_s);

        // Waits for the question, checks its text and whether the warning is there, then presses
        // the button with the given caption.
        const auto confirmWith = [this](const QString &answer) {
            InWindowDialog *ask = nullptr;
            QVERIFY(waitUntil([&] { return (ask = dialog(u"add-payment-excess"_s)) != nullptr; }));
            QCOMPARE(ask->title(), u"Сумма превышает итог заказа"_s);
            QTEST(ask->text(), "question");
            QTEST(ask->findChild<QLabel *>(u"add-payment-excess-warning"_s) != nullptr, "warning");
            button(ask, answer)->click();
        };
        save->click();
        confirmWith(u"Отмена"_s);
        // Saving must be possible again after a "no", since the same dialog is used for the next
        // two attempts.
        QVERIFY(waitUntil([&] { return save->isEnabled(); }));
        QVERIFY(dialog(u"add-payment-dialog"_s));
        QVERIFY(creations().isEmpty());

        // A failed creation keeps the dialog and what was typed.
        save->click();
        confirmWith(u"Сохранить"_s);
        QVERIFY(waitUntil([this] { return snack().startsWith(u"Произошла ошибка: "_s); }));
        QVERIFY(waitUntil([&] { return save->isEnabled(); }));
        QCOMPARE(amountEdit(d)->text(), amount);

        save->click();
        confirmWith(u"Сохранить"_s);
        QVERIFY(waitUntil([this] { return !dialog(u"add-payment-dialog"_s); }));
        const auto sent = creations();
        // Three saves were pressed but two requests went out: the first was refused at the
        // question, the second failed and the third succeeded.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].json()["clientRequestId"], sent[1].json()["clientRequestId"]);
    }

    // The freeze is the owner's; without a payroll store nobody's save starts one.
    void freezeOnlyForOwners()
    {
        Start how;
        how.role = u"MANAGER"_s;
        start(how);
        InWindowDialog *d = openDialog();
        QVERIFY(d);
        QTest::keyClicks(amountEdit(d), u"5"_s);
        d->findChild<QPushButton *>(u"add-payment-save"_s)->click();
        QVERIFY(waitUntil([this] { return !dialog(u"add-payment-dialog"_s); }));
        QCOMPARE(creations().size(), 1);
        // Time for a freeze started by mistake to show itself before the list is checked to be
        // empty.
        QTest::qWait(20);
        QVERIFY(m_freeze->calls.isEmpty());
        m_app.stop();
        init();
        // An owner this time, with the provider's own freeze and no payroll answers set up. The
        // payment must still go through and close the dialog.
        Start none;
        none.withFreeze = false;
        start(none);
        d = openDialog();
        QVERIFY(d);
        QTest::keyClicks(amountEdit(d), u"5"_s);
        d->findChild<QPushButton *>(u"add-payment-save"_s)->click();
        QVERIFY(waitUntil([this] { return !dialog(u"add-payment-dialog"_s); }));
        QCOMPARE(creations().size(), 1);
    }

    // The real freeze over the payroll store: in margin mode an owner's payment freezes the
    // order's share with the new payment's id, once; the next payment finds it frozen.
    void realFreezeInMarginMode()
    {
        // The fake payroll store, shared by the two handlers below: the POST writes a share under
        // the order id and the GET returns what has been written so far.
        auto frozen = std::make_shared<Json>(Json::object());
        m_app.backend->on(u"GET"_s, u"/api/settings/payroll"_s,
            FakeReply::json(Json {
                { "value", Json { { "managerPercent", 5 }, { "managerBase", "margin" } } } }));
        m_app.backend->on(
            u"GET"_s, u"/api/payroll/margins"_s, [this, frozen](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return FakeReply::json(Json { { "margins", *frozen } });
            });
        m_app.backend->on(
            u"POST"_s, u"/api/payroll/margin/freeze"_s, [this, frozen](const RecordedRequest &r) {
                const std::lock_guard lock(m_lock);
                (*frozen)[asString(r.json()["orderId"]).toStdString()]
                    = Json { { "share", r.json()["share"] } };
                return FakeReply::json(Json::object());
            });
        // Two pieces at 500 that cost 300 leave a margin of 400 on a total of 1000, which gives
        // the share of 0.4 expected below. Amounts are strings here, while the share is compared
        // as a number.
        m_app.backend->on(u"GET"_s, u"/api/orders/o-1"_s,
            FakeReply::json(Json { { "id", "o-1" }, { "orderNumber", "ORD-1" },
                { "customerId", "c1" }, { "status", "PREPAID" }, { "totalAmount", "1000" },
                { "createdAt", "2026-02-01T10:00:00Z" }, { "updatedAt", "2026-02-02T10:00:00Z" },
                { "items",
                    Json::array({ Json { { "id", "l1" }, { "orderId", "o-1" },
                        { "catalogItemId", "cat-1" }, { "code", "PM-1" }, { "name", "Стела" },
                        { "uom", "pcs" }, { "qty", "2" }, { "unitPrice", "500" },
                        { "totalPrice", "1000" }, { "costPrice", "300" } } }) } }));
        Start how;
        how.withFreeze = false;
        start(how);
        // The list answer stays empty throughout, so the paid sum is 0 both times and 100 never
        // brings up the excess question.
        const auto pay = [this] {
            InWindowDialog *d = openDialog();
            QVERIFY(d);
            QTest::keyClicks(amountEdit(d), u"100"_s);
            d->findChild<QPushButton *>(u"add-payment-save"_s)->click();
            QVERIFY(waitUntil([this] { return !dialog(u"add-payment-dialog"_s); }));
        };
        const auto freezes = [this] {
            return m_app.backend->requests(u"POST"_s, u"/api/payroll/margin/freeze"_s);
        };
        pay();
        QVERIFY(waitUntil([&] { return freezes().size() == 1; }));
        QCOMPARE(freezes()[0].json(),
            (Json { { "orderId", "o-1" }, { "share", 0.4 }, { "paymentId", "p-new" } }));
        pay();
        // The second read of the margins shows that the second payment has reached the freeze
        // check; counting freezes before that would prove nothing.
        QVERIFY(waitUntil([this] {
            return m_app.backend->requests(u"GET"_s, u"/api/payroll/margins"_s).size() == 2;
        }));
        QVERIFY(waitUntil([this] { return creations().size() == 2; }));
        // The first payment's share was already in the store, so the second payment must not send
        // another.
        QCOMPARE(freezes().size(), 1);
    }

    // An order without a total takes no payment: the notice says why, no dialog opens.
    void noTotalNoDialog()
    {
        Start how;
        how.total = std::nullopt;
        start(how);
        // The button stays enabled without a total, because the click is what brings up the
        // explanation.
        QVERIFY(waitUntil([this] { return loaded() && card()->addButton()->isEnabled(); }));
        QVERIFY(!part<QWidget>(u"order-payments-remainder"_s));
        card()->addButton()->click();
        QVERIFY(waitUntil([this] {
            return snack() == u"Сумма заказа не задана. Укажите итог заказа, чтобы добавить платёж."_s;
        }));
        QVERIFY(!dialog(u"add-payment-dialog"_s));
        QVERIFY(card()->addButton()->isEnabled());
    }

    // Checks the same card with another locale: the captions, the method name and the field's
    // error change, while the amount and date formats expected here match the Russian ones.
    void dutch()
    {
        m_list = FakeReply::json(listOf(Json::array({ row(u"a"_s, 400, u"COMPLETED"_s, "BYN", u"BANK_TRANSFER"_s) })));
        Start how;
        how.locale = QLocale(QLocale::Dutch);
        start(how);
        QVERIFY(waitUntil([this] { return loaded(); }));
        QVERIFY(labelTexts(card()).contains(u"Betalingen"_s));
        QCOMPARE(text(u"order-payments-total"_s), u"Totaal betaald: 400,00 BYN"_s);
        QCOMPARE(
            text(u"order-payments-remainder"_s), u"Resterend: 600,00 BYN  ·  aanbetaling 40%"_s);
        QCOMPARE(text(u"order-payment-title"_s), u"Overboeking — 400,00 BYN"_s);
        QCOMPARE(text(u"order-payment-subtitle"_s), u"Betaald: 02.03.2026"_s);
        InWindowDialog *d = openDialog();
        QVERIFY(d);
        QCOMPARE(d->title(), u"Betaling toevoegen"_s);
        QTest::keyClicks(amountEdit(d), u","_s);
        QCOMPARE(d->findChild<FormTextField *>()->errorText(), std::optional<QString>(u"Voer een getal in"_s));
    }
};

LAPIDOR_TEST_MAIN(TestOrderPaymentsCard)
} // namespace tst_order_payments_card
#include "tst_order_payments_card.moc"
