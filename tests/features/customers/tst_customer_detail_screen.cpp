/*
 * Drives the customer detail screen with real widgets and mouse clicks, over a fake backend, a
 * real repository and a real router. A test first sets up server routes and feature entries, then
 * builds container, router, window and screen, mostly through open(), which waits for the page to
 * load. Answers and new widgets arrive through the event loop, so checks wait with waitUntil or
 * process events before they look. Widgets are found by object name, and outcomes are read from
 * visible labels, the router's location, the link launcher and the requests the server recorded.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/platform/url_launcher_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/customers/data/customers_backend_datasource.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/data/customers_repository_impl.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customer_orders_section.h"
#include "features/customers/presentation/order_status_labels.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_customer_detail_screen {

namespace {

// Used twice: the secure store gives it to the client and the server demands it, so both must come
// from the same constant.
const QString token = u"access-1"_s;

// phone and notes may be absent, but their keys are still written, so the screen gets a record of
// the same shape each time.
Json customerJson(const QString &id, const std::optional<QString> &phone,
    const std::optional<QString> &notes = {})
{
    return Json { { "id", id }, { "fullName", "Иванова Мария Петровна" },
        { "phone", toJson(phone) }, { "email", "maria@example.com" },
        { "address", "Минск, ул. Садовая, 5" }, { "notes", toJson(notes) },
        { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } };
}

// Builds records d0, d1 and so on. The first has only a death date, the second has both dates and
// a cemetery, and later ones have neither, so a list of two already covers both ways of printing
// dates.
Json deceasedList(int count)
{
    // Starting from an array makes a count of 0 answer an empty list.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        Json record { { "id", "d" + std::to_string(i) }, { "customerId", "c1" },
            { "fullName", "Усопший " + std::to_string(i) }, { "createdAt", "2024-01-05T10:00:00Z" },
            { "updatedAt", "2024-01-06T10:00:00Z" } };
        if (i == 0)
            record["deathDate"] = "2020-03-05T00:00:00.000Z"; // no birth date
        if (i == 1) {
            record["birthDate"] = "1941-06-22T00:00:00.000Z";
            record["deathDate"] = "2019-11-30T00:00:00.000Z";
            record["cemetery"] = "Северное";
        }
        list.push_back(record);
    }
    return list;
}

// The orders a registered fake source answers.
struct OrdersSource
{
    CustomerOrdersPage page;
    // Looked at each time the source is asked, so a test can let the first load fail and the next
    // succeed.
    bool fail = false;
    // Customer ids in the order they were asked for; its length is the number of loads.
    QStringList askedFor;
};

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// could outlive the lambda call that started it.
QCoro::Task<CustomerOrdersPage> answerOrders(
    std::shared_ptr<OrdersSource> source, QString customerId)
{
    source->askedFor << customerId;
    if (source->fail)
        throw StateError(u"Заказы не загрузились"_s);
    // Hands out a copy, so the source can answer again with the same page.
    co_return CustomerOrdersPage(source->page);
}

// An amount without a value makes an order that shows no amount label. The number is the id with
// "№ " before it, so "o1" reads "№ o1".
CustomerOrderSummary order(const QString &id, const QString &status, std::optional<double> amount)
{
    return CustomerOrderSummary { id, u"№ "_s + id, status, amount, u"BYN"_s };
}

// Collects the texts of labels with this object name that would show if root were shown. A label
// that exists but is hidden counts as absent, which is why tests compare these lists instead of
// only finding the widget.
QStringList shownTexts(const QWidget *root, const QString &name)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>(name)) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    return texts;
}

} // namespace

class TestCustomerDetailScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeUrlLauncher> m_launcher;
    // The container gets this same object through an override, so callbacks a test sets here are
    // seen by the screen. init leaves them empty, which stands for features that are not there.
    std::shared_ptr<FeatureEntries> m_entries;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window or the page view, not by this class, so it must not be used once the
    // page is gone.
    CustomerDetailScreen *m_screen = nullptr;

    // The client, the repository and the provider overrides share one store, one clock and one
    // base URL, so code that goes through the repository and code that reads a provider see the
    // same session.
    void makeContainer()
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        auto repository = std::make_shared<CustomersRepositoryImpl>(
            std::make_shared<CustomersBackendDatasource>(client), nullptr, true, m_clock);
        // With noRetry given to the container, a failed load stays failed until something asks
        // again. Tests that line up one reply per load depend on that.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
                secureStorageProvider.overrideWithValue(store),
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                authProvider.overrideWith(
                    [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
                customersRepositoryProvider.overrideWithValue(
                    std::shared_ptr<CustomersRepository>(repository)),
                featureEntriesProvider.overrideWithValue(
                    std::shared_ptr<const FeatureEntries>(m_entries)),
                urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(m_launcher)),
            },
            &noRetry);
    }

    // Call this before the page opens. Even without deceased records the second route is needed,
    // because settle() waits for that section's answer.
    void serveCustomer(const Json &customer, int deceased = 0)
    {
        m_backend->on(u"GET"_s, u"/api/customers/c1"_s, FakeReply::json(customer));
        m_backend->on(
            u"GET"_s, u"/api/customers/c1/deceased"_s, FakeReply::json(deceasedList(deceased)));
    }

    // The customer's page, over the customers list unless alone.
    void open(bool alone = false)
    {
        makeContainer();
        // The registry can stay empty, because the screen is built by hand below and the router is
        // used for its location and its stack of pages.
        m_router = std::make_shared<AppRouter>(*m_container, std::make_shared<ScreenRegistry>(),
            alone ? u"/customers/c1"_s : u"/customers"_s);
        // Pushing over the list gives the page somewhere to return to; opened alone, it is the
        // bottom of the stack.
        if (!alone)
            m_router->push(u"/customers/c1"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 900);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new CustomerDetailScreen(*m_container, *m_router, u"c1"_s, m_window.get());
        layout->addWidget(m_screen);
        m_window->show();
        // The menu button is hidden until the customer has loaded, so its appearance marks the end
        // of the first request.
        QVERIFY(waitUntil([this] { return m_screen->menuButton()->isVisible(); }));
        settle();
    }

    // Lets the sections' answers from the loopback server arrive.
    void settle()
    {
        QVERIFY(waitUntil([this] {
            // While loading, the title is the bare word "Усопшие"; once loaded, a count follows,
            // as in "Усопшие (2)", and it no longer ends with the word. A failed load keeps the
            // bare title, so the error widget is looked for first.
            return m_screen->findChild<QWidget *>(u"deceased-error"_s)
                || !shownTexts(m_screen, u"deceased-title"_s).value(0).endsWith(u"Усопшие"_s);
        }));
        // One more turn for events that were posted while the last answer was handled.
        QCoreApplication::processEvents();
    }

    void tap(QWidget *widget)
    {
        // A disabled widget ignores a click without any sign, so the state is checked first.
        QVERIFY(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // entry is the object name of the menu row, not the text it shows.
    void chooseFromMenu(const QString &entry)
    {
        tap(m_screen->menuButton());
        // Searched from the window down rather than from the button or the screen.
        tap(requireChild<QWidget>(m_window.get(), entry));
        QCoreApplication::processEvents(); // the choice arrives queued, the dialog a frame later
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // The container is not built here: a test sets routes, the launcher and feature entries first
    // and then calls open() or makeContainer().
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        // The extra values card asks for the organisation's fields: none here.
        m_backend->on(u"GET"_s, QRegularExpression(u"^/api/custom-fields/.*"_s),
            FakeReply::json(Json::array()));
        m_launcher = std::make_shared<FakeUrlLauncher>();
        m_entries = std::make_shared<FeatureEntries>();
    }

    void cleanup()
    {
        // The window goes first, since the screen was built with references to the container and
        // the router. The container goes before the backend that its client calls.
        m_window.reset();
        m_screen = nullptr;
        m_router.reset();
        m_container.reset();
        m_backend.reset();
    }

    void routeReachesTheScreen()
    {
        makeContainer();
        auto registry = std::make_shared<ScreenRegistry>();
        // Registers the application's own screens, so this test covers the path from the address
        // to the real screen class. The page is not shown and no answer is awaited, so the
        // customer needs no route.
        registerAppScreens(*registry);
        AppRouter router(*m_container, registry, u"/customers/c1"_s);
        QCOMPARE(router.current().name, u"customer-detail"_s);
        const PageContext context { *m_container, router, router.current() };
        // The created page has no parent, so the pointer here owns it.
        std::unique_ptr<QWidget> page(registry->createScreen(context));
        auto *screen = qobject_cast<CustomerDetailScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->customerId(), u"c1"_s);
    }

    void contactButtons_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<QString>("shown"); // empty: no contact row
        QTest::addColumn<QString>("chat"); // empty: buttons disabled
        QTest::addColumn<QString>("call");
        // The shown text loses its leading space. The chat link keeps digits only, 375291234567,
        // while the call link keeps the leading plus as well, +375291234567.
        QTest::newRow("plus, spaces, dashes")
            << std::optional<QString>(u" +375 (29) 123-45-67"_s) << u"+375 (29) 123-45-67"_s
            << u"https://wa.me/375291234567"_s << u"tel:+375291234567"_s;
        // Shown in one form however it was stored; the buttons use it as stored.
        QTest::newRow("bare digits")
            << std::optional<QString>(u"8029 1234567"_s) << u"+375 (29) 123-45-67"_s
            << u"https://wa.me/80291234567"_s << u"tel:80291234567"_s;
        // The digit of the extension is kept too: "8 029 123-45-67 доб. 2" gives 802912345672 in
        // both links, with no plus added, and the text is shown as it was typed.
        QTest::newRow("no plus") << std::optional<QString>(u"8 029 123-45-67 доб. 2"_s)
                                 << u"8 029 123-45-67 доб. 2"_s << u"https://wa.me/802912345672"_s
                                 << u"tel:802912345672"_s;
        // The text is still shown, but without a digit there is nothing to dial, so the buttons
        // are there and disabled.
        QTest::newRow("no digit") << std::optional<QString>(u"нет, звонить сыну"_s)
                                  << u"нет, звонить сыну"_s << QString() << QString();
        QTest::newRow("no phone") << std::optional<QString>() << QString() << QString()
                                  << QString();
        // A phone made of spaces counts as no phone: there is no contact row at all.
        QTest::newRow("blank phone")
            << std::optional<QString>(u"  "_s) << QString() << QString() << QString();
    }

    void contactButtons()
    {
        QFETCH(std::optional<QString>, phone);
        QFETCH(QString, shown);
        QFETCH(QString, chat);
        QFETCH(QString, call);
        serveCustomer(customerJson(u"c1"_s, phone));
        open();

        const bool row = !shown.isEmpty();
        QCOMPARE(
            shownTexts(m_screen, u"customer-phone"_s), row ? QStringList { shown } : QStringList());
        auto *whatsApp = m_screen->findChild<QPushButton *>(u"contact-whatsapp"_s);
        auto *callButton = m_screen->findChild<QPushButton *>(u"contact-call"_s);
        // Without a phone the buttons are not created, which differs from being disabled; that is
        // why their presence is compared first.
        QCOMPARE(bool(whatsApp), row);
        if (!row)
            return;
        QCOMPARE(whatsApp->isEnabled(), !chat.isEmpty());
        QCOMPARE(callButton->isEnabled(), !chat.isEmpty());
        if (chat.isEmpty())
            return;
        tap(whatsApp);
        tap(callButton);
        // The links are handed over asynchronously, so both launches are awaited before the order
        // and the addresses are compared.
        QVERIFY(waitUntil([this] { return m_launcher->launched().size() == 2; }));
        QCOMPARE(m_launcher->launched(), (QList<QUrl> { QUrl(chat), QUrl(call) }));
        // A link that opened leaves no notice.
        QCOMPARE(latestSnackText(m_window.get()), QString());
    }

    void aLinkThatCannotOpenSaysSo_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("refused") << false;
        QTest::newRow("failed") << true;
    }

    void aLinkThatCannotOpenSaysSo()
    {
        QFETCH(bool, throws);
        serveCustomer(customerJson(u"c1"_s, u"+375291234567"_s));
        open();
        // The launcher can fail in two ways, by throwing or by answering false, and both have to
        // end in the same notice.
        if (throws)
            m_launcher->setFailure(u"no handler"_s);
        else
            m_launcher->setResult(false);
        tap(requireChild<QPushButton>(m_screen, u"contact-call"_s));
        QVERIFY(waitUntil([this] { return !latestSnackText(m_window.get()).isEmpty(); }));
        QCOMPARE(latestSnackText(m_window.get()), u"Не удалось открыть ссылку"_s);
        // Addresses that are not calls or web pages never reach the system.
        m_screen->openLink(u"file:///etc/passwd"_s);
        m_screen->openLink(u"http://wa.me/1"_s);
        QCoreApplication::processEvents();
        // The one launch is the call tapped above; the file address and the plain http address
        // were both turned away. The chat link gets through elsewhere because it uses https.
        QCOMPARE(m_launcher->launched().size(), 1);
    }

    void deceasedSection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("note");
        // 100 is the boundary: a list of 100 shows "100+" and the note about the first 100
        // records, while 99 shows the exact number and no note.
        QTest::newRow("100") << 100 << u"Усопшие (100+)"_s << true;
        QTest::newRow("99") << 99 << u"Усопшие (99)"_s << false;
        QTest::newRow("none") << 0 << u"Усопшие (0)"_s << false;
    }

    void deceasedSection()
    {
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(bool, note);
        serveCustomer(customerJson(u"c1"_s, std::nullopt), count);
        open();

        QCOMPARE(shownTexts(m_screen, u"deceased-title"_s), QStringList { title });
        QCOMPARE(shownTexts(m_screen, u"deceased-note"_s),
            note ? QStringList { u"Показаны первые 100 записей"_s } : QStringList());
        if (count == 0) {
            // An empty list is a normal answer with its own text; the title still carries the
            // count, "(0)".
            QCOMPARE(shownTexts(m_screen, u"deceased-empty-text"_s),
                QStringList { u"Нет добавленных усопших"_s });
            return;
        }
        QCOMPARE(shownTexts(m_screen, u"deceased-name"_s).size(), count);
        // Even with 99 or 100 records only two date labels are expected, since records from d2 on
        // have no dates. A birth date that is not known is printed as a question mark.
        QCOMPARE(shownTexts(m_screen, u"deceased-dates"_s),
            (QStringList { u"? — 05.03.2020"_s, u"22.06.1941 — 30.11.2019"_s }));
        QCOMPARE(shownTexts(m_screen, u"deceased-cemetery"_s), QStringList { u"Северное"_s });

        auto *card = requireChild<QWidget>(m_screen, u"deceased-card-d1"_s);
        QVERIFY(waitUntil([card] { return card->height() > 0; })); // laid out a turn later
        tap(card);
        QCOMPARE(m_router->location(), u"/customers/deceased/d1"_s);
        // Goes back to the customer's page before the next tap, as a user would have to.
        m_router->pop();
        tap(requireChild<QPushButton>(m_screen, u"deceased-add"_s));
        QCOMPARE(m_router->location(), u"/customers/c1/deceased/create"_s);
    }

    void deceasedErrorKeepsTheCardUsableAndRetries()
    {
        m_backend->on(
            u"GET"_s, u"/api/customers/c1"_s, FakeReply::json(customerJson(u"c1"_s, std::nullopt)));
        m_backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, FakeReply::json(deceasedList(2)));
        // Holds back the second answer, so the page can be looked at while the retry is still
        // under way.
        auto gate = std::make_shared<FakeGate>();
        m_backend->onSequence(u"GET"_s, u"/api/customers/c1/deceased"_s,
            { FakeReply::json(Json { { "message", "Нет прав" } }, 403),
                FakeReply::json(deceasedList(2)).heldBy(gate) });
        open();
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"deceased-error"_s); }));
        // In the error state the title has no count, because none is known.
        QCOMPARE(shownTexts(m_screen, u"deceased-title"_s), QStringList { u"Усопшие"_s });
        QVERIFY(shownTexts(m_screen, u"deceased-error-text"_s)
                    .value(0)
                    .startsWith(u"Ошибка загрузки усопших: "_s));
        // The customer's own record did load, so the menu stays available in spite of the
        // section's failure.
        QVERIFY(m_screen->menuButton()->isVisible());

        // The error stays until the retry's answer.
        tap(requireChild<QPushButton>(m_screen, u"deceased-retry"_s));
        // The count reaches 1 once the retry's request is held at the gate, so the next check
        // really sees the page in the middle of the retry.
        QVERIFY(waitUntil([gate] { return gate->waiting() == 1; }));
        QVERIFY(m_screen->findChild<QWidget *>(u"deceased-error"_s)->isVisible());
        gate->open();
        QVERIFY(waitUntil([this] { return shownTexts(m_screen, u"deceased-name"_s).size() == 2; }));
        QCOMPARE(shownTexts(m_screen, u"deceased-title"_s), QStringList { u"Усопшие (2)"_s });
    }

    void ordersSectionNeedsTheOrdersFeature()
    {
        serveCustomer(customerJson(u"c1"_s, std::nullopt));
        open();
        // init left customerOrders empty. The section must not exist at all, so presence is tested
        // and not visibility.
        QVERIFY(!m_screen->findChild<QWidget *>(u"customer-orders"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"orders-create"_s));
    }

    void ordersSection_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("note");
        // The note compares the cards shown with the total the source reports: 3 of 140 gives the
        // note, 3 of 3 gives none.
        QTest::newRow("first 3 of 140") << 140 << u"Показаны первые 3 из 140 заказов"_s;
        QTest::newRow("all") << 3 << QString();
    }

    void ordersSection()
    {
        QFETCH(int, total);
        QFETCH(QString, note);
        auto source = std::make_shared<OrdersSource>();
        source->page.orders = { order(u"o1"_s, u"NEW"_s, 1250),
            order(u"o2"_s, u"PRODUCING"_s, 99.5), order(u"o3"_s, u"CANCELLED"_s, std::nullopt) };
        source->page.total = total;
        // The lambda shares ownership of the source, so it lives as long as the entry does, and
        // the test can still read askedFor after the load.
        m_entries->customerOrders = [source](ProviderContainer &, QString customerId) {
            return answerOrders(source, std::move(customerId));
        };
        serveCustomer(customerJson(u"c1"_s, std::nullopt));
        open();
        // open() waits for the customer and the deceased but not for the orders, so the last card
        // is awaited here.
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"order-card-o3"_s); }));

        // One id means the section loaded once and asked for this customer.
        QCOMPARE(source->askedFor, QStringList { u"c1"_s });
        QCOMPARE(shownTexts(m_screen, u"order-number"_s),
            (QStringList { u"№ o1"_s, u"№ o2"_s, u"№ o3"_s }));
        // Two labels for three orders, since the cancelled one has no amount. 1250 is printed as
        // "1 250,00 BYN" with a no-break space between the thousands, and 99.5 gets its second
        // decimal.
        QCOMPARE(shownTexts(m_screen, u"order-amount"_s),
            (QStringList { u"1\u00A0250,00 BYN"_s, u"99,50 BYN"_s }));
        QStringList labels;
        // The status is read from the accessible name, so the check covers what a screen reader is
        // told.
        for (const QWidget *chip : m_screen->findChildren<QWidget *>(u"order-status"_s))
            labels << chip->accessibleName();
        QCOMPARE(labels, (QStringList { u"Новый"_s, u"Производство"_s, u"Отменён"_s }));
        QCOMPARE(shownTexts(m_screen, u"orders-note"_s),
            note.isEmpty() ? QStringList() : QStringList { note });

        tap(requireChild<QWidget>(m_screen, u"order-card-o2"_s));
        QCOMPARE(m_router->location(), u"/orders/o2"_s);
        m_router->pop();
        tap(requireChild<QPushButton>(m_screen, u"orders-create"_s));
        // The new order form gets the customer through the query, so that it can start with this
        // customer.
        QCOMPARE(m_router->location(), u"/orders/create?customerId=c1"_s);
    }

    void ordersErrorAndEmpty()
    {
        auto source = std::make_shared<OrdersSource>();
        source->fail = true;
        m_entries->customerOrders = [source](ProviderContainer &, QString customerId) {
            return answerOrders(source, std::move(customerId));
        };
        serveCustomer(customerJson(u"c1"_s, std::nullopt));
        open();
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"orders-error"_s); }));
        // The text of the thrown StateError follows the section's own heading, so the user sees
        // the cause.
        QCOMPARE(shownTexts(m_screen, u"orders-error-text"_s),
            QStringList { u"Ошибка загрузки заказов: Заказы не загрузились"_s });

        source->fail = false;
        // Makes the provider ask the source again, this time with fail switched off. The source's
        // page has no orders, so the empty text takes the place of the error.
        m_container->invalidate(customerOrdersProvider(u"c1"_s));
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"orders-empty"_s); }));
        QCoreApplication::processEvents(); // new rows show a turn later
        QCOMPARE(shownTexts(m_screen, u"orders-empty-text"_s), QStringList { u"Нет заказов"_s });
    }

    void statusLabels()
    {
        // The first twelve codes have a label of their own. ARCHIVED has none and comes back
        // unchanged, so an unknown status still shows something.
        const QStringList codes { u"NEW"_s, u"QUOTE"_s, u"CONTRACT"_s, u"PREPAID"_s, u"PRODUCING"_s,
            u"READY"_s, u"INSTALLING"_s, u"COMPLETED"_s, u"WARRANTY"_s, u"SERVICE"_s, u"CLOSED"_s,
            u"CANCELLED"_s, u"ARCHIVED"_s };
        QStringList labels;
        for (const QString &code : codes)
            labels << orderStatusLabel(code);
        QCOMPARE(labels,
            (QStringList { u"Новый"_s, u"КП"_s, u"Договор"_s, u"Предоплата"_s, u"Производство"_s,
                u"Готов"_s, u"Установка"_s, u"Завершён"_s, u"Гарантия"_s, u"Сервис"_s, u"Закрыт"_s,
                u"Отменён"_s, u"ARCHIVED"_s }));
    }

    void notesAndLoadFailure()
    {
        // Three loads take these replies in turn: opening the page gets the refusal, the retry
        // button gets notes made of spaces, and the invalidated provider gets real notes.
        m_backend->onSequence(u"GET"_s, u"/api/customers/c1"_s,
            { FakeReply::json(Json { { "message", "Нет прав" } }, 403),
                FakeReply::json(customerJson(u"c1"_s, std::nullopt, u"   "_s)),
                FakeReply::json(customerJson(u"c1"_s, std::nullopt, u"Звонить после 18:00"_s)) });
        m_backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, FakeReply::json(deceasedList(0)));
        // Built by hand, because open() waits for the menu button, which does not appear while the
        // first load has failed.
        makeContainer();
        m_router = std::make_shared<AppRouter>(
            *m_container, std::make_shared<ScreenRegistry>(), u"/customers/c1"_s);
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_screen = new CustomerDetailScreen(*m_container, *m_router, u"c1"_s, m_window.get());
        layout->addWidget(m_screen);
        m_window->show();

        // No menu without the customer.
        QVERIFY(waitUntil(
            [this] { return m_screen->stateView()->state() == StateView::State::Error; }));
        QVERIFY(m_screen->stateView()->title().startsWith(u"Ошибка загрузки: "_s));
        QVERIFY(!m_screen->menuButton()->isVisible());

        tap(m_screen->stateView()->retryButton());
        QVERIFY(waitUntil([this] { return m_screen->menuButton()->isVisible(); }));
        QCOMPARE(
            shownTexts(m_screen, u"customer-name"_s), QStringList { u"Иванова Мария Петровна"_s });
        QCOMPARE(shownTexts(m_screen, u"customer-email"_s), QStringList { u"maria@example.com"_s });
        // The notes widget exists even when there is nothing to show, so its visibility is
        // checked; notes made of spaces count as none.
        QVERIFY(!m_screen->findChild<QWidget *>(u"customer-notes"_s)->isVisibleTo(m_screen));

        // Loads the customer again without rebuilding the screen, so the notes have to appear in
        // the widgets already there.
        m_container->invalidate(customerProvider(u"c1"_s));
        QVERIFY(waitUntil([this] { return !shownTexts(m_screen, u"customer-notes"_s).isEmpty(); }));
        QCOMPARE(
            shownTexts(m_screen, u"customer-notes"_s), QStringList { u"Звонить после 18:00"_s });
        QCOMPARE(shownTexts(m_screen, u"customer-notes-title"_s), QStringList { u"Заметки"_s });
    }

    void menuEntries_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::newRow("with the lead feed") << true;
        QTest::newRow("without it") << false;
    }

    void menuEntries()
    {
        QFETCH(bool, feed);
        QStringList feedsOpened;
        // The menu offers the feed only if this callback is set. It captures a local by reference,
        // which holds because the menu choices that call it are made within this function.
        if (feed)
            m_entries->customerLeadFeedScreen
                = [&feedsOpened](ProviderContainer &, QString id, QString title) {
                      feedsOpened << id + u": "_s + title;
                      auto *page = new QWidget;
                      page->setObjectName(u"lead-feed-page"_s);
                      return page;
                  };
        serveCustomer(customerJson(u"c1"_s, std::nullopt));
        open();

        PopupMenu *menu = m_screen->openMenu();
        const QStringList withFeed { u"Редактировать"_s, u"Лента обращений"_s, u"Скрыть"_s };
        const QStringList without { u"Редактировать"_s, u"Скрыть"_s };
        QCOMPARE(menu->texts(), feed ? withFeed : without);
        // Closed so that chooseFromMenu can open a menu of its own.
        menu->close();

        chooseFromMenu(u"customer-edit"_s);
        QCOMPARE(m_router->location(), u"/customers/c1/edit"_s);
        if (!feed)
            return;
        chooseFromMenu(u"customer-feed"_s);
        // The feed gets the customer's id and the title "Лента клиента", which differs from the
        // menu row's text "Лента обращений".
        QCOMPARE(feedsOpened, QStringList { u"c1: Лента клиента"_s });
        // The feed page is found below the screen itself, so it opens inside the customer's page.
        QVERIFY(requireChild<QWidget>(m_screen, u"lead-feed-page"_s)->isVisible());
    }

    void hideIsBusyThenLeavesWithANotice()
    {
        serveCustomer(customerJson(u"c1"_s, std::nullopt));
        auto gate = std::make_shared<FakeGate>();
        // The held answer keeps the request open, which makes the dialog's busy state last until
        // the test releases it.
        m_backend->on(u"DELETE"_s, u"/api/customers/c1"_s, FakeReply::empty(204).heldBy(gate));
        makeContainer();
        auto registry = std::make_shared<ScreenRegistry>();
        // Unlike in open(), the pages come from the registry through a RouterView, so that leaving
        // the customer really changes the page. A plain widget is enough for the list.
        registry->registerScreen(u"customers"_s, [](const PageContext &) {
            auto *page = new QWidget;
            page->setObjectName(u"customers-page"_s);
            return page;
        });
        registry->registerScreen(u"customer-detail"_s, [](const PageContext &c) {
            return new CustomerDetailScreen(
                c.container, c.router, c.match.arguments.id.value_or(QString()));
        });
        m_router = std::make_shared<AppRouter>(*m_container, registry, u"/customers"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 900);
        auto *layout = new QVBoxLayout(m_window.get());
        auto *view = new RouterView(m_router, m_window.get());
        layout->addWidget(view);
        m_window->show();
        m_router->push(u"/customers/c1"_s);
        // The assignment inside the condition stores the screen as soon as the view has created
        // it.
        QVERIFY(
            waitUntil([&] { return (m_screen = m_window->findChild<CustomerDetailScreen *>()); }));
        QVERIFY(waitUntil([this] { return m_screen->menuButton()->isVisible(); }));

        chooseFromMenu(u"customer-hide"_s);
        auto *dialog = requireChild<InWindowDialog>(m_window.get(), u"customer-hide-dialog"_s);
        QCOMPARE(dialog->title(), u"Скрыть клиента?"_s);
        auto *confirm = requireChild<QPushButton>(dialog, u"customer-hide-confirm"_s);
        auto *cancel = requireChild<QPushButton>(dialog, u"customer-hide-cancel"_s);
        tap(confirm);
        // Waits until the request is at the gate, so the checks that follow run while the hide is
        // still in progress.
        QVERIFY(waitUntil([gate] { return gate->waiting() == 1; }));
        QVERIFY(dialog->isBusy());
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!cancel->isEnabled());
        // A second press and Escape change nothing while it works.
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());

        gate->open();
        QVERIFY(waitUntil([this] { return m_router->location() == u"/customers"_s; }));
        // The notice is looked up on the view, because it has to outlast the customer's page it
        // was caused by.
        QVERIFY(waitUntil([view] { return !latestSnackText(view).isEmpty(); }));
        QCOMPARE(latestSnackText(view), u"Клиент скрыт"_s);
        QVERIFY(SnackBar::current(view)->isVisible());
        // The confirm button was pressed twice, but a single request was sent.
        QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/customers/c1"_s).size(), 1);
        QVERIFY(waitUntil([this] { return !m_window->findChild<InWindowDialog *>(); }));
        // The page has been left, so the pointer may no longer refer to a live screen.
        m_screen = nullptr;
    }

    void hideOnTheOnlyPageOrFailing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("hidden") << 204 << u"Клиент скрыт"_s;
        QTest::newRow("refused") << 409 << u"Ошибка: "_s;
    }

    void hideOnTheOnlyPageOrFailing()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        serveCustomer(customerJson(u"c1"_s, std::nullopt));
        m_backend->on(u"DELETE"_s, u"/api/customers/c1"_s,
            status == 204
                ? FakeReply::empty(204)
                : FakeReply::json(Json { { "message", "Есть открытые заказы" } }, status));
        // The row that succeeds opens the page alone, with nothing to go back to. The refused one
        // opens it over the list, so staying there can only come from the refusal.
        open(status == 204);

        chooseFromMenu(u"customer-hide"_s);
        tap(requireChild<QPushButton>(m_window.get(), u"customer-hide-confirm"_s));
        QVERIFY(waitUntil([this] { return !latestSnackText(m_window.get()).isEmpty(); }));
        // Compares the beginning only, as the refused row names just the prefix and the rest of
        // the error text follows it.
        QVERIFY(latestSnackText(m_window.get()).startsWith(notice));
        // The dialog closes after a refusal as well as after success, leaving the notice as the
        // only trace.
        QVERIFY(waitUntil([this] { return !m_window->findChild<InWindowDialog *>(); }));
        // The page stays: alone, or after a refusal.
        QCOMPARE(m_router->location(), u"/customers/c1"_s);
        QVERIFY(m_screen->isVisible());
    }
};

// Widgets need a QApplication, so this test cannot use the variant of the macro without a GUI.
LAPIDOR_TEST_MAIN(TestCustomerDetailScreen)
} // namespace tst_customer_detail_screen
#include "tst_customer_detail_screen.moc"
