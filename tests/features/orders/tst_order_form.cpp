/*
 * Drives the order form, for new orders and for edits, through a whole app with a scripted backend
 * and a clock that the tests move by hand. A test sets the parked lines, the network state and the
 * kind of session, opens the form on top of the order list, fills fields and presses buttons, then
 * checks the location, the messages and the recorded requests. Those settings are read once when
 * the app starts, so they must come before it opens the form. Delays such as the search pause and
 * the life of a snack pass only when the clock is advanced. The offline case reads the queue
 * straight from the database file.
 */
#include "core/widgets/banner.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/suggestion_popup.h"
#include "features/auth/presentation/login_screen.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/presentation/order_form_customer_create.h"
#include "features/orders/presentation/order_form_customer_field.h"
#include "features/orders/presentation/order_form_save.h"
#include "features/orders/presentation/order_form_screen.h"
#include "support/app_screen_fixture.h"
#include "support/database_file.h"
#include "support/queued_work.h"
#include "support/sign_in_session.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <atomic>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_form {

namespace {

// The address is null unless given, so choosing such a customer has nothing to put into the
// order's address.
Json customerJson(const QString &id, const QString &name, const Json &address = nullptr)
{
    return Json { { "id", id }, { "fullName", name }, { "phone", "+375 29 111-22-33" }, { "address", address },
        { "createdAt", "2025-01-05T10:00:00Z" }, { "updatedAt", "2025-01-06T10:00:00Z" } };
}

// One full page whose total equals the number of items, so nothing is left to load from a second
// page.
Json customersPage(const Json &items)
{
    return Json { { "items", items }, { "page", 1 }, { "pageSize", 30 }, { "total", items.size() }, { "pages", 1 } };
}

// The customer is c1 in each order, the same one init() registers, so an edited order finds its
// customer and the deceased list. Tests vary the currency and the deceased id.
Json orderJson(const QString &id, const QString &currency = u"BYN"_s, const Json &deceasedId = nullptr)
{
    return Json { { "id", id }, { "orderNumber", u"ORD-"_s + id }, { "customerId", "c1" },
        { "deceasedId", deceasedId }, { "status", "NEW" }, { "currency", currency },
        { "address", "г. Минск, ул. Кальварийская, 5" }, { "cemetery", "Северное кладбище" },
        { "desiredDate", "2026-05-01T00:00:00.000" }, { "notes", "Позвонить заранее" },
        { "totalAmount", "0.00" }, { "createdAt", "2026-01-10T10:00:00Z" }, { "updatedAt", "2026-01-10T10:00:00Z" },
        { "customer", customerJson(u"c1"_s, u"Иванов Иван"_s) } };
}

Json lineJson(const QString &orderId, int n)
{
    return Json { { "id", u"item-%1"_s.arg(n) }, { "orderId", orderId }, { "catalogItemId", "cat-1" },
        { "code", "PM-1" }, { "name", "Стела" }, { "uom", "pcs" }, { "qty", "1" }, { "unitPrice", "100" },
        { "totalPrice", "100" } };
}

// The status is the one part that varies: the currency rule counts a completed payment and passes
// over pending and refunded ones.
Json paymentJson(const QString &status)
{
    return Json { { "id", "p1" }, { "orderId", "o1" }, { "amount", "40.00" }, { "method", "CASH" },
        { "status", status }, { "currency", "EUR" }, { "reference", nullptr }, { "paidAt", "2026-01-10T08:00:00.000Z" },
        { "createdAt", "2026-01-10T08:00:00.000Z" }, { "updatedAt", "2026-01-10T08:00:00.000Z" } };
}

// Name and code stay optional, as the display rule tells an absent name from a blank one. Without
// a catalogue id one is made from the name: "Позиция 2" gives "cat-Позиция 2", and no name gives
// "cat-x".
AddOrderItemDto parkedLine(const std::optional<QString> &name, const std::optional<QString> &code = {},
    const QString &catalogId = QString())
{
    AddOrderItemDto line;
    line.catalogItemId = catalogId.isEmpty() ? u"cat-"_s + name.value_or(u"x"_s) : catalogId;
    line.quantity = 1;
    line.name = name;
    line.code = code;
    line.unitPrice = 100;
    return line;
}

// Numbered from 1, so the second request for a line belongs to "Позиция 2", the name the message
// about failed lines must show.
QList<AddOrderItemDto> parkedLines(int count)
{
    QList<AddOrderItemDto> lines;
    for (int i = 1; i <= count; ++i)
        lines.append(parkedLine(u"Позиция %1"_s.arg(i)));
    return lines;
}

} // namespace

// init() puts the plain defaults and common replies back before each test; a test then changes the
// fields, replaces replies for the paths it cares about and calls open().
class TestOrderForm : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Read by start(), so a change after open() has no effect on the form already on screen.
    QList<AddOrderItemDto> m_parked;
    bool m_online = true;
    bool m_realSession = false;

    void start()
    {
        AppScreenFixture::Options options;
        options.online = m_online;
        options.realSession = m_realSession;
        // A copy goes into the callback, which then does not depend on the member while the app
        // starts.
        const QList<AddOrderItemDto> parked = m_parked;
        // The lines are parked in the container while the app is prepared, before a form exists to
        // take them. With no lines the provider is left untouched.
        options.prepare = [parked](ProviderContainer &container) {
            if (!parked.isEmpty())
                container.read(pendingOrderLinesProvider.notifier())->set(parked);
        };
        // The list and the detail are not under test: bare pages stand in.
        options.routes = AppScreenFixture::barePages({ u"orders"_s, u"order-detail"_s });
        // The app starts on the list and the form is pushed over it, so leaving the form has a
        // page to go back to.
        m_app.start(u"/orders"_s, options);
    }

    // Opens the form and returns once it has stopped loading. It returns a pointer, so it stops
    // with qFatal where a void test would use QVERIFY. A failed load also ends the loading state,
    // so loadFailureOffersRetry() can use it too.
    OrderFormScreen *open(const QString &location)
    {
        start();
        m_app.router->push(location);
        QCoreApplication::processEvents();
        auto *form = m_app.view->findChild<OrderFormScreen *>();
        if (!form)
            qFatal("the form did not open");
        if (!waitUntil([form] { return !form->isLoadingOrder(); }))
            qFatal("the order did not load");
        settle();
        return form;
    }

    // Runs the work that is queued but not yet done. Called after steps whose effects, such as
    // focus, dialogs or navigation, arrive through the event loop.
    void settle()
    {
        runQueuedWork(m_app.clock.get());
    }

    // Looks the form up each time, since a test may leave one form and open another. It gives null
    // when there is none.
    OrderFormScreen *form() const { return m_app.view->findChild<OrderFormScreen *>(); }
    // Judges by the router and not by the widget, so the answer does not hang on when a closed
    // form is deleted. "/orders/create?customerId=c1" and "/orders/o1/edit" count as open,
    // "/orders/o-new" does not.
    bool formOpen() const
    {
        const QString at = m_app.router->location();
        return at.startsWith(u"/orders/create"_s) || at.endsWith(u"/edit"_s);
    }
    QWidget *host() const { return m_app.view.get(); }
    QLineEdit *line(const QString &name) const { return requireChild<QLineEdit>(form(), name); }
    QPlainTextEdit *area(const QString &name) const { return requireChild<QPlainTextEdit>(form(), name); }
    QPushButton *submitButton() const { return requireChild<QPushButton>(form(), u"order-form-submit"_s); }

    // Fills the two fields that saving requires besides the customer.
    void fillPlace()
    {
        area(u"order-form-address"_s)->setPlainText(u"г. Минск, ул. Притыцкого, 10"_s);
        line(u"order-form-cemetery"_s)->setText(u"Северное кладбище"_s);
    }

    // Does not settle, unlike back(), so a test can look at the form while the save is still
    // running.
    void submit()
    {
        QTest::mouseClick(submitButton(), Qt::LeftButton);
    }

    void back()
    {
        QTest::mouseClick(requireChild<QToolButton>(form(), u"order-form-back"_s), Qt::LeftButton);
        settle();
    }

    // Gives null when no question is open, so tests use it both to demand the dialog and to rule
    // it out.
    InWindowDialog *leaveDialog() const
    {
        return m_app.view->findChild<InWindowDialog *>(u"order-form-leave-dialog"_s);
    }

    int count(const QString &method, const QString &path) const
    {
        return int(m_app.requests(method, path).size());
    }

    // Checks both ends of a message's life. For 8 s the clock first moves 7.9 s, when the text
    // must be unchanged, then 0.2 s more, when it must be gone at 8.1 s. It moves the app's clock,
    // so it belongs at the end of a test.
    bool snackGoneAfter(std::chrono::milliseconds shown)
    {
        const QString text = latestSnackText(host());
        m_app.clock->advance(shown - 100ms);
        settle();
        if (latestSnackText(host()) != text)
            return false;
        m_app.clock->advance(200ms);
        settle();
        return latestSnackText(host()).isEmpty();
    }

private Q_SLOTS:
    // The replies are defaults that a test replaces by registering the same method and path again:
    // one customer without deceased, an empty search, an order that is created as o-new, and no
    // payments.
    void init()
    {
        m_app.init();
        m_parked.clear();
        m_online = true;
        m_realSession = false;
        m_app.backend->on(u"GET"_s, u"/api/customers/c1"_s, FakeReply::json(customerJson(u"c1"_s, u"Иванов Иван"_s)));
        m_app.backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, FakeReply::json(Json::array()));
        m_app.backend->on(u"GET"_s, u"/api/customers"_s, FakeReply::json(customersPage(Json::array())));
        m_app.backend->on(u"POST"_s, u"/api/orders"_s, FakeReply::json(orderJson(u"o-new"_s), 201));
        m_app.backend->on(u"GET"_s, u"/api/finance/payments"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "page", 1 }, { "pageSize", 500 }, { "total", 0 } }));
    }

    void cleanup() { m_app.stop(); }

    void currencyNote_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("hasPayments");
        QTest::addColumn<bool>("checkFailed");
        QTest::addColumn<QString>("note");
        // The expected notes are put together from the same sentences in different orders. The EUR
        // text ends with a space, so the closing sentence follows it directly.
        const QString byn = u"Заказы ведутся в BYN: цены каталога и платежи — в той же валюте, конвертации в приложении нет."_s;
        const QString eur = u"Валюта заказа (EUR) не поддерживается: позиции каталога и платежи по такому заказу недоступны. "_s;
        const QString paid = u"По заказу есть платежи: валюту менять нельзя — договор, счёт и акт печатаются в валюте заказа."_s;
        const QString unread = u"Не удалось проверить платежи по заказу — смена валюты заблокирована. Повторите позже."_s;
        QTest::newRow("BYN") << u"BYN"_s << false << false << byn;
        QTest::newRow("EUR unpaid") << u"EUR"_s << false << false << eur + u"Переведите заказ на BYN."_s;
        // The payments text comes first, and the ending changes from "move the order to BYN" to
        // "ask the administrator", because the currency can no longer be changed here.
        QTest::newRow("EUR paid") << u"EUR"_s << true << false
                                  << paid + u" "_s + eur + u"Смена валюты заблокирована — обратитесь к администратору."_s;
        // hasPayments is true here as well, yet the text about existing payments does not appear:
        // the failed check wins over it.
        QTest::newRow("BYN unread") << u"BYN"_s << true << true << unread + u" "_s + byn;
    }

    void currencyNote()
    {
        QFETCH(QString, currency);
        QFETCH(bool, hasPayments);
        QFETCH(bool, checkFailed);
        QFETCH(QString, note);
        QCOMPARE(orderCurrencyNote(currency, hasPayments, checkFailed), note);
    }

    // The name is trimmed and comes first. A name that is present but blank skips the code and
    // falls to the catalogue id; the code is used only when there is no name at all.
    void lineNames_data()
    {
        QTest::addColumn<AddOrderItemDto>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << parkedLine(u" Стела "_s, u"PM-1"_s) << u"Стела"_s;
        QTest::newRow("blank name wins over code") << parkedLine(u"  "_s, u"PM-1"_s, u"cat-9"_s) << u"cat-9"_s;
        QTest::newRow("code without name") << parkedLine(std::nullopt, u"PM-1"_s, u"cat-9"_s) << u"PM-1"_s;
        QTest::newRow("catalogue id") << parkedLine(std::nullopt, std::nullopt, u"cat-9"_s) << u"cat-9"_s;
    }

    void lineNames()
    {
        QFETCH(AddOrderItemDto, line);
        QFETCH(QString, name);
        QCOMPARE(pendingLineDisplayName(line), name);
    }

    // Three parked lines, the second refused: the order is made, two lines land, the form goes
    // to the order and says so for 8 seconds; the failed line is not kept.
    void createWithSomeLinesFailing()
    {
        m_parked = parkedLines(3);
        // Atomic because the backend's handler counts while the test reads. The count starts at 1
        // with the first request, so n == 2 refuses exactly the second line.
        std::atomic<int> posted = 0;
        m_app.backend->on(u"POST"_s, u"/api/orders/o-new/items"_s, [&posted](const RecordedRequest &) {
            const int n = ++posted;
            return n == 2 ? FakeReply::json(Json { { "message", "boom" } }, 500) : FakeReply::json(lineJson(u"o-new"_s, n), 201);
        });
        OrderFormScreen *screen = open(u"/orders/create?customerId=c1"_s);
        // The preset customer fills the search field and leaves the form clean.
        QVERIFY(waitUntil([screen] { return screen->customerId() == u"c1"_s; }));
        QCOMPARE(line(u"order-form-customer"_s)->text(), u"Иванов Иван"_s);
        QVERIFY(!screen->isDirty());
        auto *notice = requireChild<Banner>(screen, u"order-form-pending"_s);
        QCOMPARE(notice->text(), u"После создания в заказ будет добавлено позиций: 3"_s);
        QCOMPARE(submitButton()->text(), u"Создать заказ"_s);
        // Parked lines fix the currency of the new order.
        QVERIFY(!requireChild<QComboBox>(screen, u"order-form-currency"_s)->isEnabled());

        fillPlace();
        submit();
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/orders/o-new"_s; }));
        settle();
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), 1);
        // Three posts show that the form went on to the third line after the second was refused.
        QCOMPARE(posted.load(), 3);
        // Reads the recorded body, so it tests what left the app and not what the form displays.
        const Json sent = m_app.requests(u"POST"_s, u"/api/orders"_s).constFirst().json();
        QCOMPARE(sent["customerId"], "c1");
        QCOMPARE(sent["cemetery"], "Северное кладбище");
        QCOMPARE(sent["currency"], "BYN");
        // The counts and the name belong together: 3 lines sent, 1 refused, so 2 of 3, and
        // "Позиция 2" is named because nothing keeps it for another try.
        QCOMPARE(latestSnackText(host()), u"Заказ создан, добавлено позиций: 2 из 3. Не добавлены: Позиция 2"_s);
        QVERIFY(snackGoneAfter(8s));
    }

    // Every line refused: the form stays with the lines; the next press adds them to the same
    // order and then goes to it.
    void allLinesFailThenRetry()
    {
        m_parked = parkedLines(2);
        // Switched off later in the test, so the same handler refuses the first round and accepts
        // the second.
        std::atomic<bool> refuse = true;
        m_app.backend->on(u"POST"_s, u"/api/orders/o-new/items"_s, [&refuse](const RecordedRequest &) {
            return refuse ? FakeReply::json(Json { { "message", "boom" } }, 500)
                          : FakeReply::json(lineJson(u"o-new"_s, 1), 201);
        });
        OrderFormScreen *screen = open(u"/orders/create?customerId=c1"_s);
        QVERIFY(waitUntil([screen] { return screen->customerId().has_value(); }));
        fillPlace();
        submit();
        // The form stays open here, so the end of the save is the thing to wait for and not a
        // change of location.
        QVERIFY(waitUntil([screen] { return !screen->isSaving(); }));
        settle();
        // The form remembers the order it has made. Without this id the next press would create a
        // second order for the same lines.
        QCOMPARE(screen->createdOrderId(), u"o-new"_s);
        QCOMPARE(screen->pendingLines().size(), 2);
        QCOMPARE(m_app.router->location(), u"/orders/create?customerId=c1"_s);
        QCOMPARE(submitButton()->text(), u"Повторить добавление позиций"_s);
        // The banner that announced the lines before the save now carries the error, so the user
        // sees it after the snack has gone.
        auto *notice = requireChild<Banner>(screen, u"order-form-pending"_s);
        QCOMPARE(notice->tone(), Banner::Tone::Error);
        QVERIFY(notice->text().startsWith(u"Заказ создан, но позиции не добавлены: 2. "_s));
        QCOMPARE(latestSnackText(host()),
            u"Заказ создан, но не удалось добавить позиции: Позиция 1, Позиция 2. Позиции сохранены в форме — нажмите "
            u"«Повторить добавление позиций»."_s);

        // Leaving now names the lost lines of the existing order.
        back();
        QVERIFY(leaveDialog());
        QCOMPARE(leaveDialog()->title(), u"Выйти без добавления позиций?"_s);
        QCOMPARE(leaveDialog()->text(),
            u"Заказ создан, но не добавлено позиций: 2. Они нигде больше не сохранены — при выходе их придётся собирать заново."_s);
        // Choosing to stay must leave the lines and the order id in place, as the retry below
        // depends on both.
        QTest::mouseClick(requireChild<QPushButton>(leaveDialog(), u"order-form-leave-stay"_s), Qt::LeftButton);
        settle();

        refuse = false;
        submit();
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/orders/o-new"_s; }));
        settle();
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), 1);
        // Two refused posts from the first press and two accepted ones from the retry make 4,
        // while the order itself was posted once.
        QCOMPARE(count(u"POST"_s, u"/api/orders/o-new/items"_s), 4);
        QCOMPARE(latestSnackText(host()), u"Позиции добавлены в заказ: 2"_s);
        // Plain success is shown for 4 seconds, half as long as the message that names a lost
        // line.
        QVERIFY(snackGoneAfter(4s));
    }

    // The cemetery is empty in each row and so always counts. "nothing" adds customer and address
    // for 3; a typed name with an address gives 2, as does a chosen customer without address; the
    // last row leaves 1, which also needs the singular "поле".
    void saveNeedsCustomerAndPlace_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("summary");
        QTest::newRow("nothing") << false << QString() << u"order-form-customer"_s
                                 << u"Исправьте 3 поля"_s;
        QTest::newRow("a typed name is no customer")
            << false << u"г. Минск"_s << u"order-form-customer"_s << u"Исправьте 2 поля"_s;
        QTest::newRow("customer chosen")
            << true << QString() << u"order-form-address"_s << u"Исправьте 2 поля"_s;
        QTest::newRow("cemetery only")
            << true << u"г. Минск"_s << u"order-form-cemetery"_s << u"Исправьте 1 поле"_s;
    }

    // Every rule runs, the first field in error takes the focus, and the line under the button
    // counts them; once all pass the order is created.
    void saveNeedsCustomerAndPlace()
    {
        QFETCH(bool, customer);
        QFETCH(QString, address);
        QFETCH(QString, first);
        QFETCH(QString, summary);
        OrderFormScreen *screen = open(u"/orders/create"_s);
        auto *customerField = screen->findChild<OrderFormCustomerField *>();
        if (customer)
            customerField->setCustomer(u"c1"_s, u"Иванов Иван"_s);
        else
            line(u"order-form-customer"_s)->setText(u"Иванов"_s);
        // The customer is set either as a real choice or as typed text alone. The text "Иванов"
        // carries no id, so the form must still ask for a customer.
        area(u"order-form-address"_s)->setPlainText(address);
        submit();
        settle();
        // The fields are taken in their order on the form: customer, address, cemetery. The first
        // one in error has the focus, although the others show their messages too.
        QVERIFY(requireChild<QWidget>(screen, first)->hasFocus());
        QCOMPARE(requireChild<QLabel>(screen, u"order-form-summary"_s)->text(), summary);
        QCOMPARE(customerField->searchField()->errorText(),
            customer ? std::nullopt : std::optional<QString>(u"Выберите клиента"_s));
        // The error widget is read through its text property, so the test does not need to know
        // its class.
        QCOMPARE(requireChild<QWidget>(screen, u"order-form-cemetery-error"_s)
                     ->property("text")
                     .toString(),
            u"Укажите кладбище"_s);
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), 0);

        // Choosing the customer takes its message away at once.
        customerField->setCustomer(u"c1"_s, u"Иванов Иван"_s);
        // Checked before the next press: the message goes with the choice and does not wait for
        // another validation.
        QVERIFY(!customerField->searchField()->errorText());
        // No parked lines: "Заказ создан" and the order.
        fillPlace();
        submit();
        // Read straight after the click, so the old count must vanish as soon as validation passes
        // and not when the server answers.
        QVERIFY(requireChild<QLabel>(screen, u"order-form-summary"_s)->isHidden());
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/orders/o-new"_s; }));
        settle();
        QCOMPARE(latestSnackText(host()), u"Заказ создан"_s);
    }

    // Tells when the currency of an edited order may change: it must differ from BYN, and the
    // payments must have been read in full with no completed one among them.
    void currencyField_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<Json>("payments");
        QTest::addColumn<int>("paymentsStatus");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("noteStart");
        const Json none = Json { { "items", Json::array() }, { "total", 0 } };
        QTest::newRow("EUR, no payments") << u"EUR"_s << none << 200 << true << u"Валюта заказа (EUR)"_s;
        // Money that has not arrived or has gone back does not fix the currency, so the box stays
        // enabled with two payments on the order.
        QTest::newRow("EUR, pending and refunded only")
            << u"EUR"_s << Json { { "items", { paymentJson(u"PENDING"_s), paymentJson(u"REFUNDED"_s) } }, { "total", 2 } }
            << 200 << true << u"Валюта заказа (EUR)"_s;
        QTest::newRow("EUR, completed") << u"EUR"_s << Json { { "items", { paymentJson(u"COMPLETED"_s) } }, { "total", 1 } }
                                        << 200 << false << u"По заказу есть платежи"_s;
        // One item is listed but the total says 7. The other six could include a completed
        // payment, so the form locks the currency as if there were one.
        QTest::newRow("EUR, list cut short") << u"EUR"_s << Json { { "items", { paymentJson(u"PENDING"_s) } }, { "total", 7 } }
                                             << 200 << false << u"По заказу есть платежи"_s;
        // When the payments cannot be read the form locks the currency too, with a note of its
        // own, so a failed check is not mistaken for "no payments".
        QTest::newRow("EUR, payments unread") << u"EUR"_s << Json::object() << 403 << false << u"Не удалось проверить"_s;
        QTest::newRow("BYN") << u"BYN"_s << none << 200 << false << u"Заказы ведутся в BYN"_s;
    }

    // The currency of an edited order, by its payments; choosing BYN leaves only BYN.
    void currencyField()
    {
        QFETCH(QString, currency);
        QFETCH(Json, payments);
        QFETCH(int, paymentsStatus);
        QFETCH(bool, enabled);
        QFETCH(QString, noteStart);
        // Both replies must be registered before open(), which loads the order and waits for it.
        m_app.backend->on(u"GET"_s, u"/api/orders/o1"_s, FakeReply::json(orderJson(u"o1"_s, currency)));
        m_app.backend->on(u"GET"_s, u"/api/finance/payments"_s, FakeReply::json(payments, paymentsStatus));
        OrderFormScreen *screen = open(u"/orders/o1/edit"_s);
        auto *box = requireChild<QComboBox>(screen, u"order-form-currency"_s);
        QCOMPARE(box->currentText(), currency == u"BYN"_s ? u"BYN — белорусский рубль"_s : currency);
        // A foreign currency adds itself to the box beside BYN, giving 2 entries; a BYN order has
        // a single one.
        QCOMPARE(box->count(), currency == u"BYN"_s ? 1 : 2);
        QCOMPARE(box->isEnabled(), enabled);
        QVERIFY2(requireChild<QWidget>(screen, u"order-form-currency-note"_s)->property("text").toString().startsWith(noteStart),
            qPrintable(requireChild<QWidget>(screen, u"order-form-currency-note"_s)->property("text").toString()));
        // The currency may travel if the order is in BYN or if it can still be changed. An EUR
        // order with a completed payment or an unread list leaves the key out, so saving the other
        // fields does not touch it.
        QCOMPARE(screen->updateBody().contains("currency"), paymentsStatus == 200 && noteStart.startsWith(u"Валюта"_s)
                || currency == u"BYN"_s);
        // What follows is the switch to BYN, which exists for rows with an enabled box only.
        if (!enabled)
            return;
        // Emits the signal Qt sends when a user picks an entry, so the form's own handler runs.
        // Entry 0 is BYN.
        box->activated(0);
        QCOMPARE(screen->currency(), u"BYN"_s);
        // The switch goes one way: EUR leaves the list, one entry remains, and the box locks
        // itself.
        QCOMPARE(box->count(), 1);
        QVERIFY(!box->isEnabled());
        QVERIFY(screen->isDirty());
    }

    // A new order offers BYN alone, so the box is disabled even without parked lines, and the
    // banner for parked lines stays hidden.
    void createFormCurrency()
    {
        OrderFormScreen *screen = open(u"/orders/create"_s);
        auto *box = requireChild<QComboBox>(screen, u"order-form-currency"_s);
        QCOMPARE(box->currentText(), u"BYN — белорусский рубль"_s);
        QVERIFY(!box->isEnabled());
        QCOMPARE(requireChild<QWidget>(screen, u"order-form-currency-note"_s)->property("text").toString(),
            u"Заказы ведутся в BYN: цены каталога и платежи — в той же валюте, конвертации в приложении нет."_s);
        QVERIFY(!requireChild<Banner>(screen, u"order-form-pending"_s)->isVisible());
    }

    // Unsaved input asks before leaving; typing and deleting is not unsaved.
    void leaveWithChanges()
    {
        // An untouched form closes without a question, which is the baseline for the cases below.
        QVERIFY(open(u"/orders/create"_s));
        back();
        QVERIFY(!leaveDialog());
        QVERIFY(!formOpen());

        // The first form has been left, so a new one is pushed in the same running app. open()
        // would start the app again.
        m_app.router->push(u"/orders/create"_s);
        settle();
        QVERIFY(form());
        QPlainTextEdit *notes = area(u"order-form-notes"_s);
        notes->setFocus();
        typeText(notes, u"Срочно"_s);
        back();
        QVERIFY(leaveDialog());
        QCOMPARE(leaveDialog()->title(), u"Выйти без сохранения?"_s);
        QCOMPARE(leaveDialog()->text(),
            u"Данные заказа (клиент, адрес, кладбище, дата, заметки) ещё не сохранены — при выходе их придётся вводить заново."_s);
        // Escape means staying, so the form and the notes pointer taken above remain usable.
        QTest::keyClick(leaveDialog(), Qt::Key_Escape);
        settle();
        QVERIFY(formOpen());
        // Emptying the notes brings the form back to its starting values. Dirty is judged by
        // comparing values and not by whether something was typed.
        notes->setPlainText(QString());
        back();
        QVERIFY(!leaveDialog());
        QVERIFY(!formOpen());
    }

    // The server refuses the session while a new order is half typed: the sign-in page covers
    // the form, and the same user's sign-in brings back the order as it was, lines included.
    void sessionRefusalKeepsTheNewOrder()
    {
        // A real session is needed here: sign-in, renewal and refusal must run through the app's
        // own code, with the backend playing the server.
        m_realSession = true;
        m_parked = parkedLines(2);
        m_app.backend->on(
            u"POST"_s, u"/api/auth/refresh"_s, SignInSession::tokenReply(u"anna@acme.by"_s));
        m_app.backend->on(
            u"GET"_s, u"/api/users/me"_s, FakeReply::json(Json { { "active", true } }));
        // Kept as a value since it is registered twice, before the refusal and again after the new
        // sign-in.
        const FakeReply deceased = FakeReply::json(Json::array({ Json { { "id", "d1" },
            { "customerId", "c1" }, { "fullName", "Петров Пётр" },
            { "createdAt", "2025-01-05T10:00:00Z" }, { "updatedAt", "2025-01-05T10:00:00Z" } } }));
        m_app.backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, deceased);
        // Uses start() and not open(): the form must not be pushed before the session is live.
        start();
        auto auth = m_app.container->read(authProvider.notifier());
        QVERIFY(waitUntil([&] { return auth->state().authenticated; }));
        m_app.router->push(u"/orders/create?customerId=c1"_s);
        settle();
        // A guarded pointer turns null if the form is destroyed. The checks below can then tell a
        // form that was kept and hidden from one built anew.
        QPointer<OrderFormScreen> screen = form();
        QVERIFY(screen);
        auto *choice = requireChild<QComboBox>(screen, u"order-form-deceased"_s);
        // Two entries are the empty choice and d1, so index 1 below picks the person.
        QVERIFY(waitUntil([choice] { return choice->count() == 2; }));
        choice->activated(1);
        fillPlace();
        area(u"order-form-notes"_s)->setPlainText(u"Срочно"_s);

        const FakeReply refused = FakeReply::json(Json { { "message", "Unauthorized" } }, 401);
        m_app.backend->on(u"POST"_s, u"/api/orders"_s, refused);
        m_app.backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, refused);
        // The renewal is refused along with the order. If it still worked, the app could renew the
        // session and the sign-in page would not be needed.
        m_app.backend->on(u"POST"_s, u"/api/auth/refresh"_s, refused);
        submit();
        LoginScreen *signIn = nullptr;
        QVERIFY(waitUntil([&] {
            signIn = m_app.view->findChild<LoginScreen *>();
            return signIn && signIn->isVisible();
        }));
        QVERIFY(!auth->state().authenticated);
        // The form is alive but hidden, and the location has not moved: the sign-in page lies over
        // the app and is not a page the router went to.
        QVERIFY(screen && !screen->isVisible());
        QCOMPARE(m_app.router->location(), u"/orders/create?customerId=c1"_s);

        // The working replies must be back before the sign-in button is pressed, because the form
        // loads again as soon as the session returns.
        m_app.backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, deceased);
        m_app.backend->on(
            u"POST"_s, u"/api/auth/login"_s, SignInSession::tokenReply(u"anna@acme.by"_s));
        m_app.backend->on(
            u"POST"_s, u"/api/auth/refresh"_s, SignInSession::tokenReply(u"anna@acme.by"_s));
        m_app.backend->on(u"POST"_s, u"/api/orders"_s, FakeReply::json(orderJson(u"o-new"_s), 201));
        m_app.backend->on(
            u"POST"_s, u"/api/orders/o-new/items"_s, FakeReply::json(lineJson(u"o-new"_s, 1), 201));
        requireChild<QLineEdit>(signIn, u"login-email-field"_s)->setText(u"anna@acme.by"_s);
        requireChild<QLineEdit>(signIn, u"login-password-field"_s)->setText(u"secret1"_s);
        QTest::mouseClick(requireChild<QPushButton>(signIn, u"login-submit"_s), Qt::LeftButton);
        // Waits on the same guarded pointer, so it succeeds only if the original form comes back
        // into view.
        QVERIFY(waitUntil([&] { return screen && screen->isVisible(); }));
        settle();
        QCOMPARE(m_app.router->location(), u"/orders/create?customerId=c1"_s);
        QCOMPARE(screen->customerId(), u"c1"_s);
        // The choice is held by id, so it survives even though the list of people was refused in
        // between.
        QCOMPARE(screen->deceasedId(), u"d1"_s);
        // What failed to load while signed out loads again for the live session.
        QVERIFY(waitUntil([choice] { return choice->isVisible(); }));
        QCOMPARE(choice->currentText(), u"Петров Пётр"_s);
        QCOMPARE(area(u"order-form-address"_s)->toPlainText(), u"г. Минск, ул. Притыцкого, 10"_s);
        QCOMPARE(line(u"order-form-cemetery"_s)->text(), u"Северное кладбище"_s);
        QCOMPARE(area(u"order-form-notes"_s)->toPlainText(), u"Срочно"_s);

        // The user goes on where they stopped: the order and its parked lines land.
        submit();
        QVERIFY(waitUntil([this] { return !formOpen(); }));
        // The refused attempt was recorded as well, so the last post is the one that made the
        // order.
        const QList<RecordedRequest> posts = m_app.requests(u"POST"_s, u"/api/orders"_s);
        QCOMPARE(posts.last().json()["deceasedId"], "d1");
        QCOMPARE(posts.last().json()["notes"], "Срочно");
        QCOMPARE(count(u"POST"_s, u"/api/orders/o-new/items"_s), 2);
    }

    // Parked lines ask even on an untouched form; staying keeps them, leaving drops them.
    void leaveWithParkedLines()
    {
        // One line is enough, and it also checks the singular wording of the question.
        m_parked = parkedLines(1);
        OrderFormScreen *screen = open(u"/orders/create"_s);
        // The form's own fields are clean, so the question that follows can come from the parked
        // line alone.
        QVERIFY(!screen->isDirty());
        back();
        QVERIFY(leaveDialog());
        QCOMPARE(leaveDialog()->title(), u"Выйти без создания заказа?"_s);
        QCOMPARE(leaveDialog()->text(),
            u"В заказ должна быть добавлена 1 позиция. Она нигде больше не сохранена — при выходе её придётся собирать заново."_s);
        auto *leave = requireChild<QPushButton>(leaveDialog(), u"order-form-leave-confirm"_s);
        QCOMPARE(leave->text(), u"Выйти и потерять позиции"_s);
        QTest::mouseClick(requireChild<QPushButton>(leaveDialog(), u"order-form-leave-stay"_s), Qt::LeftButton);
        settle();
        // Staying must not use up the line: it still belongs to the form and would go into the
        // order on save.
        QCOMPARE(screen->pendingLines().size(), 1);
        back();
        QTest::mouseClick(requireChild<QPushButton>(leaveDialog(), u"order-form-leave-confirm"_s), Qt::LeftButton);
        settle();
        QVERIFY(!formOpen());
        // After leaving, the provider is empty too. A line left there would turn up in the next
        // new order.
        QVERIFY(m_app.container->read(pendingOrderLinesProvider.notifier())->take().isEmpty());
    }

    // A save in flight: back closes at once and the order still lands.
    void leaveDuringSave()
    {
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"POST"_s, u"/api/orders"_s, FakeReply::json(orderJson(u"o-new"_s), 201).heldBy(gate));
        OrderFormScreen *screen = open(u"/orders/create?customerId=c1"_s);
        QVERIFY(waitUntil([screen] { return screen->customerId().has_value(); }));
        fillPlace();
        submit();
        // The save has reached the backend and is held there. Going back any earlier could close
        // the form before a request exists.
        QVERIFY(waitUntil([gate] { return gate->waiting() > 0; }));
        back();
        // The form holds input, yet no question comes up: what would be lost is already on its way
        // to the server.
        QVERIFY(!leaveDialog());
        QVERIFY(!formOpen());
        // The save still ends its work: the lists of the order are read afresh.
        bool refreshed = false;
        // The listener is in place before the gate opens, so the refresh cannot slip past. It uses
        // the lists of customer c1, to whom the new order belongs.
        ProviderSubscription watch = m_app.container->listen(
            ordersByCustomerProvider(u"c1"_s), [&refreshed](const auto *, const auto &) { refreshed = true; }, false);
        gate->open();
        QVERIFY(waitUntil([&refreshed] { return refreshed; }));
        settle();
        // The save that ends late must not pull the user to the new order after they have chosen
        // to go back.
        QCOMPARE(m_app.router->location(), u"/orders"_s);
    }

    // Two letters and a third within 300 ms: one search, for the three letters; choosing fills
    // the empty address and searches no more.
    void customerSearch()
    {
        // The first customer's address has blanks at both ends, which shows that it is trimmed on
        // its way into the order. The second has no address.
        m_app.backend->on(u"GET"_s, u"/api/customers"_s,
            FakeReply::json(customersPage(Json::array({ customerJson(u"c1"_s, u"Иванов Иван"_s, "  г. Минск, ул. Сурганова, 7 "),
                customerJson(u"c2"_s, u"Иванова Анна"_s) }))));
        OrderFormScreen *screen = open(u"/orders/create"_s);
        QLineEdit *search = line(u"order-form-customer"_s);
        search->setFocus();
        typeText(search, u"Ив"_s);
        // The pause restarts with each keystroke. The third letter comes at 200 ms, so at 499 ms
        // nothing has been sent and at 500 ms the search goes out. Without the restart a request
        // for "Ив" would have left at 300 ms.
        m_app.clock->advance(200ms);
        typeText(search, u"а"_s);
        m_app.clock->advance(299ms);
        settle();
        QCOMPARE(count(u"GET"_s, u"/api/customers"_s), 0);
        m_app.clock->advance(1ms);
        QVERIFY(waitUntil([this] { return count(u"GET"_s, u"/api/customers"_s) == 1; }));
        const RecordedRequest request = m_app.requests(u"GET"_s, u"/api/customers"_s).constFirst();
        // The request carries the text as it stands when the pause ends.
        QCOMPARE(request.queryValue(u"search"_s), u"Ива"_s);
        QCOMPARE(request.queryValue(u"pageSize"_s), u"30"_s);
        auto *field = screen->findChild<OrderFormCustomerField *>();
        QVERIFY(waitUntil([field] { return field->options() && field->options()->items().size() == 2; }));

        // Emits the popup's signal for row 0, as if the row had been picked.
        Q_EMIT field->options()->chosen(0);
        settle();
        QCOMPARE(screen->customerId(), u"c1"_s);
        QCOMPARE(search->text(), u"Иванов Иван"_s);
        QCOMPARE(area(u"order-form-address"_s)->toPlainText(), u"г. Минск, ул. Сурганова, 7"_s);
        // Choosing writes the customer's name into the search field. Letting 400 ms pass, longer
        // than the 300 ms pause, proves that this text does not start a search of its own.
        m_app.clock->advance(400ms);
        settle();
        QCOMPARE(count(u"GET"_s, u"/api/customers"_s), 1);

        // A typed address is never overwritten; typing drops the customer.
        area(u"order-form-address"_s)->setPlainText(u"Своё"_s);
        search->setFocus();
        typeText(search, u"а"_s);
        // The id must go with the first changed letter; otherwise the order could be saved for a
        // customer whose name is no longer in the field.
        QVERIFY(!screen->customerId());
        m_app.clock->advance(300ms);
        QVERIFY(waitUntil([this] { return count(u"GET"_s, u"/api/customers"_s) == 2; }));
        // Waits for the new popup content, because row 1 has to exist before it can be chosen.
        QVERIFY(waitUntil([field] { return field->options()->items().size() == 2; }));
        Q_EMIT field->options()->chosen(1);
        settle();
        QCOMPARE(screen->customerId(), u"c2"_s);
        QCOMPARE(area(u"order-form-address"_s)->toPlainText(), u"Своё"_s);
    }

    // A refused search must not look like "nobody found": the error is kept on the field and shown
    // beneath it, behind a fixed prefix.
    void customerSearchFailure()
    {
        m_app.backend->on(u"GET"_s, u"/api/customers"_s, FakeReply::json(Json { { "message", "no" } }, 403));
        OrderFormScreen *screen = open(u"/orders/create"_s);
        typeText(line(u"order-form-customer"_s), u"Ив"_s);
        m_app.clock->advance(300ms);
        auto *field = screen->findChild<OrderFormCustomerField *>();
        QVERIFY(waitUntil([field] { return !field->searchError().isEmpty(); }));
        QVERIFY(requireChild<QWidget>(screen, u"order-form-customer-error"_s)->property("text").toString()
                    .startsWith(u"Ошибка поиска клиентов: "_s));
    }

    // The inline form checks with the customer form's rules and chooses what it made.
    void inlineCustomer()
    {
        // Echoes the posted customer and adds the id and dates a server would supply. The name and
        // phone shown later are therefore the ones the form sent.
        m_app.backend->on(u"POST"_s, u"/api/customers"_s, [](const RecordedRequest &r) {
            Json made = r.json();
            made["id"] = "c-new";
            made["createdAt"] = "2026-01-15T09:00:00Z";
            made["updatedAt"] = "2026-01-15T09:00:00Z";
            return FakeReply::json(made, 201);
        });
        OrderFormScreen *screen = open(u"/orders/create"_s);
        // Blanks in the search field do not count as a name: the inline form still reports the
        // name as not given.
        typeText(line(u"order-form-customer"_s), u"  "_s);
        QTest::mouseClick(requireChild<QPushButton>(screen, u"order-form-customer-toggle"_s), Qt::LeftButton);
        settle();
        auto *create = requireChild<OrderFormCustomerCreate>(screen, u"order-customer-new"_s);
        QCOMPARE(requireChild<QPushButton>(screen, u"order-form-customer-toggle"_s)->text(), u"Скрыть форму клиента"_s);
        // Four digits are too few for a phone. With the name empty as well, the form must show
        // both errors in one go.
        line(u"order-customer-new-phone"_s)->setText(u"1234"_s);
        QTest::mouseClick(requireChild<QPushButton>(create, u"order-customer-new-create"_s), Qt::LeftButton);
        settle();
        QCOMPARE(create->nameField()->errorText(), u"Укажите ФИО"_s);
        QCOMPARE(requireChild<QWidget>(create, u"order-customer-new-phone-error"_s)->property("text").toString(),
            u"Введите корректный телефон"_s);
        // Checked before the valid attempt, so the request read later can only come from the
        // second press.
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s), 0);

        // The name is sent without its outer blanks, while the phone keeps the spaces and brackets
        // the user typed.
        line(u"order-customer-new-fullName"_s)->setText(u" Петров Пётр "_s);
        line(u"order-customer-new-phone"_s)->setText(u"+375 (29) 123-45-67"_s);
        QTest::mouseClick(requireChild<QPushButton>(create, u"order-customer-new-create"_s), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return screen->customerId() == u"c-new"_s; }));
        settle();
        const Json sent = m_app.requests(u"POST"_s, u"/api/customers"_s).constFirst().json();
        QCOMPARE(sent["fullName"], "Петров Пётр");
        QCOMPARE(sent["phone"], "+375 (29) 123-45-67");
        // A field left empty travels as null and not as an empty string.
        QCOMPARE(sent["email"], nullptr);
        QCOMPARE(line(u"order-form-customer"_s)->text(), u"Петров Пётр"_s);
        QCOMPARE(latestSnackText(host()), u"Клиент «Петров Пётр» создан и выбран"_s);
        // Success closes the inline form and selects the new customer, so the user goes on with
        // the order without searching.
        QVERIFY(!screen->findChild<OrderFormCustomerField *>()->isCreateFormOpen());
        QVERIFY(area(u"order-form-address"_s)->toPlainText().isEmpty());
    }

    // An edited order whose deceased person is gone: "Не указан", the choice cleared, told once.
    void staleDeceased()
    {
        // The order points to d-gone, while the customer's list holds d1 and d2 alone. The form
        // can find this out only after both have been loaded.
        m_app.backend->on(u"GET"_s, u"/api/orders/o1"_s, FakeReply::json(orderJson(u"o1"_s, u"BYN"_s, "d-gone")));
        m_app.backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s,
            FakeReply::json(Json::array({ Json { { "id", "d1" }, { "customerId", "c1" }, { "fullName", "Петров Пётр" },
                                              { "birthDate", "1940-03-01T00:00:00.000" },
                                              { "deathDate", "2020-06-01T00:00:00.000" },
                                              { "createdAt", "2025-01-05T10:00:00Z" }, { "updatedAt", "2025-01-05T10:00:00Z" } },
                Json { { "id", "d2" }, { "customerId", "c1" }, { "fullName", "Петрова Анна" },
                    { "deathDate", "2019-02-01T00:00:00.000" }, { "createdAt", "2025-01-05T10:00:00Z" },
                    { "updatedAt", "2025-01-05T10:00:00Z" } } })));
        OrderFormScreen *screen = open(u"/orders/o1/edit"_s);
        auto *choice = requireChild<QComboBox>(screen, u"order-form-deceased"_s);
        // Three entries are the empty choice and the two people. Waiting for them makes sure the
        // list has arrived before the choice is judged.
        QVERIFY(waitUntil([choice] { return choice->count() == 3; }));
        settle();
        // Both years are shown when both dates are known; with the date of death alone, as for d2,
        // the brackets hold one year.
        QCOMPARE(choice->itemText(1), u"Петров Пётр (1940 – 2020)"_s);
        QCOMPARE(choice->itemText(2), u"Петрова Анна (2019)"_s);
        QCOMPARE(choice->currentText(), u"Не указан"_s);
        // The id is cleared along with the text. If it stayed, saving would send d-gone while the
        // form shows that nobody is chosen.
        QVERIFY(!screen->deceasedId());
        QCOMPARE(latestSnackText(host()), u"Ранее выбранная запись об усопшем недоступна — выберите заново"_s);

        // The edit body: the cleared choice and an emptied address travel as null.
        choice->activated(1);
        QCOMPARE(screen->deceasedId(), u"d1"_s);
        choice->activated(0);
        area(u"order-form-address"_s)->setPlainText(QString());
        const Json body = screen->updateBody();
        QCOMPARE(body["deceasedId"], nullptr);
        QCOMPARE(body["address"], nullptr);
        // The date goes back exactly as the order delivered it, with no shift by time zone.
        QCOMPARE(body["desiredDate"], "2026-05-01T00:00:00.000");
        QCOMPARE(body["currency"], "BYN");
    }

    // An edit sends the header and closes; with a completed payment the currency stays out.
    void editSends_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::newRow("no payments") << false;
        QTest::newRow("completed payment") << true;
    }

    void editSends()
    {
        QFETCH(bool, paid);
        // The GET feeds the form and the PUT accepts the save; both answer with the same order,
        // since the test looks at the request and not at the reply.
        m_app.backend->on(u"GET"_s, u"/api/orders/o1"_s, FakeReply::json(orderJson(u"o1"_s)));
        m_app.backend->on(u"PUT"_s, u"/api/orders/o1"_s, FakeReply::json(orderJson(u"o1"_s)));
        // Replaces the empty payment list from init(). A total of 1 matches the one item, so the
        // completed payment is what decides here.
        if (paid)
            m_app.backend->on(u"GET"_s, u"/api/finance/payments"_s,
                FakeReply::json(Json { { "items", { paymentJson(u"COMPLETED"_s) } }, { "total", 1 } }));
        OrderFormScreen *screen = open(u"/orders/o1/edit"_s);
        QCOMPARE(line(u"order-form-customer"_s)->text(), u"Иванов Иван"_s);
        // Filling the form from the loaded order does not count as a change by the user.
        QVERIFY(!screen->isDirty());
        line(u"order-form-cemetery"_s)->setText(u"Восточное кладбище"_s);
        submit();
        QVERIFY(waitUntil([this] { return count(u"PUT"_s, u"/api/orders/o1"_s) == 1; }));
        QVERIFY(waitUntil([this] { return !formOpen(); }));
        settle();
        const Json body = m_app.requests(u"PUT"_s, u"/api/orders/o1"_s).constFirst().json();
        // The keys are compared as one joined list, which is not alphabetical, so the test fixes
        // the order of the keys as well as their presence.
        QStringList keys;
        for (const auto &[key, value] : body.items())
            keys.append(QString::fromStdString(key));
        QCOMPARE(keys.join(u','),
            paid ? u"customerId,deceasedId,address,cemetery,notes,desiredDate"_s
                 : u"customerId,deceasedId,address,cemetery,notes,desiredDate,currency"_s);
        QCOMPARE(body["cemetery"], "Восточное кладбище");
        QCOMPARE(latestSnackText(host()), u"Заказ обновлён"_s);
    }

    void loadFailureOffersRetry()
    {
        // The first request fails and the second succeeds, so the same path serves both the error
        // and the retry.
        m_app.backend->onSequence(u"GET"_s, u"/api/orders/o1"_s,
            { FakeReply::json(Json { { "message", "no" } }, 404), FakeReply::json(orderJson(u"o1"_s)) });
        OrderFormScreen *screen = open(u"/orders/o1/edit"_s);
        auto *state = requireChild<StateView>(screen, u"order-form-state"_s);
        QVERIFY(state->isVisible());
        QCOMPARE(state->title(), u"Не удалось загрузить заказ"_s);
        QVERIFY(state->text().endsWith(u"Редактирование недоступно: сохранение пустой формы стёрло бы данные заказа."_s));
        // The button stays disabled because the fields are empty: a save from here would send them
        // in place of the order's real data.
        QVERIFY(!submitButton()->isEnabled());
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([screen] { return !screen->isLoadingOrder(); }));
        settle();
        // After the retry the button works again and the fields hold the order, so the form has
        // fully recovered from the error.
        QVERIFY(submitButton()->isEnabled());
        QCOMPARE(line(u"order-form-cemetery"_s)->text(), u"Северное кладбище"_s);
    }

    // Offline, the order and its lines go to the queue of the database file; the customer is
    // made inline, also offline.
    void offlineCreationQueues()
    {
        // Set before open(), because the app learns about the network when it starts.
        m_online = false;
        m_parked = parkedLines(2);
        OrderFormScreen *screen = open(u"/orders/create"_s);
        QTest::mouseClick(requireChild<QPushButton>(screen, u"order-form-customer-toggle"_s), Qt::LeftButton);
        settle();
        line(u"order-customer-new-fullName"_s)->setText(u"Сидоров Семён"_s);
        QTest::mouseClick(requireChild<QPushButton>(screen, u"order-customer-new-create"_s), Qt::LeftButton);
        // The customer gets an id on the device, as no server can be asked for one.
        QVERIFY(waitUntil([screen] { return screen->customerId().has_value(); }));
        const QString customer = *screen->customerId();
        fillPlace();
        submit();
        // The order's id is made locally and not known beforehand, so the test waits for an order
        // address that is not the create page.
        QVERIFY(waitUntil([this] { return m_app.router->location().startsWith(u"/orders/"_s)
                                       && !m_app.router->location().startsWith(u"/orders/create"_s); }));
        settle();
        QCOMPARE(latestSnackText(host()), u"Заказ создан, добавлено позиций: 2"_s);
        // Not one request was tried: the queue is written directly and not after a failed attempt.
        QCOMPARE(m_app.backend->requestCount(), 0);
        // Reads the file itself, so the test shows that the work has reached the disk and would
        // outlast the running app.
        const QList<QueueFileRow> rows = readQueueRows(m_app.dir->filePath(u"lapidor.db"_s));
        QStringList kinds;
        for (const QueueFileRow &row : rows)
            kinds.append(row.entityType + u':'  + row.operation);
        // The order of the rows matters for sending them later: the customer comes before the
        // order that names it, and the order before its two lines.
        QCOMPARE(kinds, (QStringList { u"customer:CREATE"_s, u"order:CREATE"_s, u"order_item:CREATE"_s, u"order_item:CREATE"_s }));
        const QString orderId = rows.at(1).entityId;
        QCOMPARE(m_app.router->location(), u"/orders/"_s + orderId);
        // The order's payload holds the customer's local id and the line's payload holds the
        // order's. These ids are what ties the queued rows together.
        QVERIFY(rows.at(1).payload->contains(customer));
        QVERIFY(rows.at(2).payload->contains(orderId));
    }
};

LAPIDOR_TEST_MAIN(TestOrderForm)
} // namespace tst_order_form
#include "tst_order_form.moc"
