/*
 * Opens the customers list page in an app fixture with a fake HTTP backend and a clock moved by
 * hand, then checks what the page shows and which list requests it sends. Before each test a
 * single handler is registered that returns m_reply; a test swaps that reply with answer() and
 * opens the page with start(). Replies come from server threads, so results are awaited with
 * waitUntil and the reply is guarded by a lock. Where the moment between request and answer
 * matters, a gate holds the reply until the test lets it go.
 */
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/customer_card.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/customers/presentation/phone_key_backfill_button.h"
#include "support/app_screen_fixture.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_customers_list_screen {

namespace {

// The phone and email keys are written even when the argument is left out, so a bare customer
// differs from a full one in the values and not in the set of keys.
Json customerJson(const QString &id, const QString &name, const std::optional<QString> &phone = {},
    const std::optional<QString> &email = {})
{
    return Json { { "id", id }, { "fullName", name }, { "phone", toJson(phone) },
        { "email", toJson(email) }, { "createdAt", "2024-01-05T10:00:00Z" },
        { "updatedAt", "2024-01-06T10:00:00Z" } };
}

// Ids run from the prefix plus 1, so a count of 20 gives c1 to c20, and another prefix such as n
// gives cards that can't be mistaken for those of an earlier page. total counts the items of this
// page: page 1 of 3 with 20 items says 20.
Json pageJson(qint64 page, qint64 pages, int count, const QString &prefix = u"c"_s)
{
    Json items = Json::array();
    // The remainder keeps the phone's last group at two digits: i = 9 ends in 39 and i = 10 starts
    // again at 30, so customers 1 and 11 share a number.
    for (int i = 0; i < count; ++i)
        items.push_back(customerJson(prefix + QString::number(i + 1), u"Клиент "_s + QString::number(i + 1),
            u"+375 29 111-22-3"_s + QString::number(i % 10)));
    return Json { { "items", items }, { "page", page }, { "pageSize", 20 },
        { "total", count }, { "pages", pages } };
}

} // namespace

class TestCustomersListScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;

    // What GET /customers answers now; the server's threads read it.
    std::mutex m_lock;
    FakeReply m_reply;
    // Has to be set before start(), which copies it into the options. It puts provider values in
    // place before the page first reads them; init() clears it, so it doesn't carry over to the
    // next test.
    std::function<void(ProviderContainer &)> m_prepare;

    // Counts from the next request on, as the handler copies the reply out under the same lock. A
    // reply meant for the first read must be set before start(), because opening the page sends
    // that read.
    void answer(const FakeReply &reply)
    {
        const std::lock_guard lock(m_lock);
        m_reply = reply;
    }

    void start(const QString &role = u"ADMIN"_s, bool online = true,
        const QLocale &locale = QLocale(QLocale::Russian))
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.online = online;
        options.locale = locale;
        options.prepare = m_prepare;
        // The customer's page is not under test here.
        options.routes = [](ScreenRegistry &registry) {
            // The label's text is the id taken from the matched route, so a test can tell which
            // customer was opened; a route without an id gives an empty label.
            registry.registerScreen(u"customer-detail"_s, [](const PageContext &c) {
                auto *page = new QLabel(c.match.arguments.id.value_or(QString()));
                page->setObjectName(u"customer-detail-page"_s);
                return page;
            });
        };
        m_app.start(u"/customers"_s, options);
    }

    // Null until the page is built. The accessors below hand it straight to requireChild, so a
    // wait that may begin earlier tests screen() first and relies on && to stop there.
    CustomersScreen *screen() const { return m_app.view->findChild<CustomersScreen *>(); }
    QLineEdit *search() const { return requireChild<QLineEdit>(screen(), u"customers-search"_s); }
    StateView *state() const { return requireChild<StateView>(screen(), u"customers-state"_s); }
    QWidget *list() const { return requireChild<QWidget>(screen(), u"customers-list"_s); }

    // A visible list without a card doesn't count, so a page with no customers is not a list here;
    // showsData() covers that case through the empty label.
    bool showsList() const { return list()->isVisible() && screen()->findChild<CustomerCard *>(); }
    // A page has arrived and is shown, with customers or without.
    bool showsData() const
    {
        return screen() && (list()->isVisible() || requireChild<QLabel>(screen(), u"customers-empty"_s)->isVisible());
    }

    // Tests note its size before an action and compare afterwards, which keeps them independent of
    // how many reads the opening of the page took.
    QList<RecordedRequest> listRequests() const { return m_app.backend->requests(u"GET"_s, u"/api/customers"_s); }

    // Waits for the first page to be shown.
    void waitForList()
    {
        QVERIFY(waitUntil([this] { return screen() && showsList(); }));
    }

    // Sends key by key instead of setting the text, so the field goes through a burst of edits;
    // setting the text would be a single change and could not test the pause.
    void typeInSearch(const QString &text)
    {
        search()->setFocus();
        QTest::keyClicks(search(), text);
    }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first, since the handler is registered on its backend. m_reply is set
        // without the lock because the handler that reads it from server threads isn't registered
        // yet.
        m_app.init();
        m_prepare = nullptr;
        m_reply = FakeReply::json(pageJson(1, 3, 20));
        m_app.backend->on(u"GET"_s, u"/api/customers"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return m_reply;
        });
    }

    void cleanup() { m_app.stop(); }

    // Typing costs no time on the fake clock, so the whole burst sits at 0 ms. At 349 ms nothing
    // may have been sent; one more millisecond completes the pause of 350 and releases one
    // request, for page 1 and without the spaces around the text.
    void searchWaitsForAPauseAndTrims()
    {
        start();
        waitForList();
        const int before = int(listRequests().size());
        typeInSearch(u"  ivan "_s);
        m_app.clock->advance(std::chrono::milliseconds(349));
        QCoreApplication::processEvents();
        QCOMPARE(listRequests().size(), before);
        m_app.clock->advance(std::chrono::milliseconds(1));
        QVERIFY(waitUntil([&] { return listRequests().size() == before + 1; }));
        const RecordedRequest asked = listRequests().last();
        QCOMPARE(asked.queryValue(u"search"_s), std::optional<QString>(u"ivan"_s));
        QCOMPARE(asked.queryValue(u"page"_s), std::optional<QString>(u"1"_s));
        QCOMPARE(asked.queryValue(u"pageSize"_s), std::optional<QString>(u"20"_s));
        // Only the last text of a burst is searched.
        QCOMPARE(listRequests().size(), before + 1);
    }

    // The letter typed at 0 ms would be searched at 350, but the field is emptied at 200. The next
    // 1000 ms pass both that moment and 550, where a pause counted from the Backspace would end,
    // and still no read may follow.
    void textClearedInTimeIsNeverSearched()
    {
        start();
        waitForList();
        const int before = int(listRequests().size());
        typeInSearch(u"x"_s);
        m_app.clock->advance(std::chrono::milliseconds(200));
        QTest::keyClick(search(), Qt::Key_Backspace);
        m_app.clock->advance(std::chrono::milliseconds(1000));
        // A wait in real time, unlike the clock steps above: a request sent by mistake needs a
        // moment to reach the backend and be counted.
        QTest::qWait(50);
        QCOMPARE(listRequests().size(), before);
        QCOMPARE(m_app.container->read(customersSearchProvider).query, std::nullopt);
    }

    // Field, query and page must have changed by the time trigger() returns, so they are compared
    // without a wait. Only the reply from the server is waited for.
    void clearGoesToPageOneAtOnce()
    {
        // Coming back to the list: the query and page held from before.
        m_prepare = [](ProviderContainer &container) {
            container.read(customersSearchProvider.notifier())->setQuery(u"ivan"_s);
            container.read(customersPageProvider.notifier())->setPage(3);
        };
        start();
        waitForList();
        QCOMPARE(listRequests().last().queryValue(u"page"_s), std::optional<QString>(u"3"_s));
        QCOMPARE(search()->text(), u"ivan"_s);
        auto *clear = requireChild<QAction>(screen(), u"customers-search-clear"_s);
        QVERIFY(clear->isVisible());
        const int before = int(listRequests().size());
        clear->trigger();
        QVERIFY(!clear->isVisible());
        QCOMPARE(search()->text(), QString());
        QCOMPARE(m_app.container->read(customersSearchProvider).query, std::nullopt);
        QCOMPARE(m_app.container->read(customersPageProvider), 1);
        // Without any wait on the clock, page 1 of all customers is asked for.
        QVERIFY(waitUntil([this, before] {
            // Looks through the reads from index before onwards instead of taking the last one:
            // query and page are separate providers, so a change of one may send a read of its own
            // next to the wanted one.
            const QList<RecordedRequest> asked = listRequests();
            for (qsizetype i = before; i < asked.size(); ++i) {
                if (!asked[i].queryValue(u"search"_s) && asked[i].queryValue(u"page"_s) == u"1"_s)
                    return true;
            }
            return false;
        }));
        QVERIFY(waitUntil([this] { return showsList(); }));
        // Counted anew once the list is back. The 1000 ms then run well past the 350 ms pause, so
        // a search still scheduled by the emptied field would show up as an extra read.
        const int asked = int(listRequests().size());
        m_app.clock->advance(std::chrono::milliseconds(1000));
        QTest::qWait(50);
        QCOMPARE(listRequests().size(), asked);
    }

    // page, pages and count go into the server's reply, and the expected bar follows from them.
    // Page 0 of 2 reads as page 1 of 2, with next open and previous shut. Page 4 of 2 lies past
    // the end, so the label leaves out the total and the way back alone is open. A single page
    // needs no bar, and the test then ends before it looks at the buttons.
    void pagingBar_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label"); // empty: no bar
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");

        QTest::newRow("one page") << 1 << 1 << 5 << QString() << false << false;
        QTest::newRow("first of three") << 1 << 3 << 20 << u"Страница 1 из 3"_s << false << true;
        QTest::newRow("middle") << 2 << 3 << 20 << u"Страница 2 из 3"_s << true << true;
        QTest::newRow("beyond the last, empty") << 4 << 2 << 0 << u"Страница 4"_s << true << false;
        QTest::newRow("page 0 read as 1") << 0 << 1 << 3 << QString() << false << false;
        QTest::newRow("page 0 of 2") << 0 << 2 << 3 << u"Страница 1 из 2"_s << false << true;
    }

    void pagingBar()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(int, count);
        QFETCH(QString, label);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        answer(FakeReply::json(pageJson(page, pages, count)));
        start();
        QVERIFY(waitUntil([this] { return showsData(); }));
        auto *bar = requireChild<QWidget>(screen(), u"customers-paging"_s);
        QCOMPARE(bar->isVisible(), !label.isEmpty());
        auto *empty = requireChild<QLabel>(screen(), u"customers-empty"_s);
        QCOMPARE(empty->isVisible(), count == 0);
        if (count == 0)
            QCOMPARE(empty->text(), u"Нет клиентов"_s);
        if (label.isEmpty())
            return;
        QCOMPARE(requireChild<QLabel>(bar, u"customers-page-label"_s)->accessibleName(), label);
        auto *prev = requireChild<QToolButton>(bar, u"customers-prev"_s);
        auto *nextButton = requireChild<QToolButton>(bar, u"customers-next"_s);
        QCOMPARE(prev->isEnabled(), previous);
        QCOMPARE(nextButton->isEnabled(), next);
        // A step asks for its page and shows progress until it comes.
        const int before = int(listRequests().size());
        // The held reply has to be in place before the click, or the page could arrive before the
        // loading state is seen.
        auto gate = std::make_shared<FakeGate>();
        answer(FakeReply::json(pageJson(2, 3, 20)).heldBy(gate));
        QTest::mouseClick(next ? nextButton : prev, Qt::LeftButton);
        // Reply page 0 counts as 1 here too: page 0 of 2 asks for max(0, 1) + 1 = 2. The middle
        // row goes forward from 2 to 3, and page 4, where next is shut, steps back to 3.
        const int wanted = std::max(page, 1) + (next ? 1 : -1);
        QVERIFY(waitUntil([&] { return listRequests().size() == before + 1; }));
        QCOMPARE(listRequests().last().queryValue(u"page"_s), std::optional<QString>(QString::number(wanted)));
        QVERIFY(waitUntil([this] { return state()->isVisible(); }));
        QCOMPARE(state()->state(), StateView::State::Loading);
        gate->open();
        QVERIFY(waitUntil([this] { return showsList(); }));
    }

    // The server's body is the same in both rows, so the text shown has to come from the status:
    // 403 has a sentence of its own, 400 a general prefix followed by the reason.
    void errorTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << 403 << u"Недостаточно прав для просмотра клиентов"_s;
        QTest::newRow("400") << 400 << u"Ошибка загрузки: Сервер не принял данные."_s;
    }

    void errorTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        answer(FakeReply::text("nope", status));
        start();
        QVERIFY(waitUntil([this] { return screen() && state()->state() == StateView::State::Error; }));
        QCOMPARE(state()->title() + state()->text(), text);
        QCOMPARE(state()->retryButton()->text(), u"Повторить"_s);
        // The field and the add button stay usable.
        QVERIFY(search()->isEnabled());
        QVERIFY(requireChild<QPushButton>(screen(), u"customers-add"_s)->isEnabled());
    }

    // Unlike a step to another page, which shows the loading state, a retry leaves the error up
    // and a refresh leaves the cards up until the reply is in. Two gates hold the two reads so
    // that this can be seen.
    void retryAndRefreshKeepWhatIsShown()
    {
        answer(FakeReply::text("nope", 400));
        start();
        QVERIFY(waitUntil([this] { return screen() && state()->state() == StateView::State::Error; }));
        const QString shown = state()->title();

        auto gate = std::make_shared<FakeGate>();
        answer(FakeReply::json(pageJson(1, 3, 20)).heldBy(gate));
        QTest::mouseClick(state()->retryButton(), Qt::LeftButton);
        // The new read is under way, held at the gate.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QCOMPARE(state()->state(), StateView::State::Error);
        QCOMPARE(state()->title(), shown);
        gate->open();
        QVERIFY(waitUntil([this] { return showsList(); }));

        auto refreshGate = std::make_shared<FakeGate>();
        answer(FakeReply::json(pageJson(1, 1, 2, u"n"_s)).heldBy(refreshGate));
        QTest::mouseClick(requireChild<QToolButton>(screen(), u"customers-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return refreshGate->waiting() == 1; }));
        QVERIFY(showsList());
        QVERIFY(screen()->findChild<CustomerCard *>(u"customer-card-c1"_s));
        refreshGate->open();
        QVERIFY(waitUntil([this] { return screen()->findChild<CustomerCard *>(u"customer-card-n1"_s); }));
    }

    // A refresh the server refuses keeps the page's very cards, says why above them, and the
    // banner's retry reads the page again; the banner goes once it comes.
    void failedRefreshKeepsThePage()
    {
        start();
        waitForList();
        CustomerCard *first = screen()->findChild<CustomerCard *>(u"customer-card-c1"_s);
        QVERIFY(first);
        auto *failed = requireChild<ReloadFailureBanner>(screen(), u"customers-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        answer(FakeReply::text("nope", 400));
        QTest::mouseClick(
            requireChild<QToolButton>(screen(), u"customers-refresh"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Клиенты не загрузились: Сервер не принял данные."_s);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QVERIFY(showsList());
        // Compares addresses: a card rebuilt for the same customer would be found under this name
        // but would fail here.
        QCOMPARE(screen()->findChild<CustomerCard *>(u"customer-card-c1"_s), first);
        QVERIFY(!state()->isVisible());

        answer(FakeReply::json(pageJson(1, 1, 2, u"n"_s)));
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil(
            [this] { return screen()->findChild<CustomerCard *>(u"customer-card-n1"_s); }));
        QVERIFY(!failed->isVisible());
    }

    void cardShowsWhatIsKnownAndOpensTheCustomer()
    {
        // Count 0 supplies the page fields alone. The two customers are put in by hand, because
        // pageJson() gives its customers a phone and one of these must have neither phone nor
        // email.
        Json page = pageJson(1, 1, 0);
        page["items"] = Json::array({ customerJson(u"a-1"_s, u"Иванов Иван"_s),
            customerJson(u"b2"_s, u"Петров Пётр"_s, u"+375 29 1234567"_s, u"petrov@example.com"_s) });
        answer(FakeReply::json(page));
        start();
        waitForList();
        auto *bare = requireChild<CustomerCard>(screen(), u"customer-card-a-1"_s);
        QCOMPARE(labelTexts(bare), QStringList { u"Иванов Иван"_s });
        auto *full = requireChild<CustomerCard>(screen(), u"customer-card-b2"_s);
        QCOMPARE(labelTexts(full),
            (QStringList { u"Петров Пётр"_s, u"+375 (29) 123-45-67"_s, u"petrov@example.com"_s }));
        QTest::mouseClick(bare, Qt::LeftButton);
        QCOMPARE(m_app.router->location(), u"/customers/a-1"_s);
        QVERIFY(waitUntil([this] { return m_app.view->findChild<QLabel *>(u"customer-detail-page"_s); }));
        QCOMPARE(m_app.view->findChild<QLabel *>(u"customer-detail-page"_s)->text(), u"a-1"_s);
    }

    void addButtonOpensTheForm()
    {
        start();
        waitForList();
        QTest::mouseClick(requireChild<QPushButton>(screen(), u"customers-add"_s), Qt::LeftButton);
        QCOMPARE(m_app.router->location(), u"/customers/create"_s);
    }

    // The last row passes a German locale and expects the English texts, so it pins what a user
    // sees whose language is neither Russian nor Dutch.
    void textsFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("label");
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"Klanten"_s << u"Zoeken op naam of telefoon"_s
                            << u"Pagina 1 van 3"_s;
        QTest::newRow("en") << QLocale(QLocale::German) << u"Customers"_s << u"Search by name or phone"_s
                            << u"Page 1 of 3"_s;
    }

    void textsFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(QString, label);
        start(u"ADMIN"_s, true, locale);
        waitForList();
        QCOMPARE(screen()->findChild<PageHeader *>()->title(), title);
        QCOMPARE(search()->placeholderText(), hint);
        QCOMPARE(requireChild<QLabel>(screen(), u"customers-page-label"_s)->accessibleName(), label);
    }

    // The button exists for a manager too, but hidden. The visible refresh button shows that the
    // page's other controls are up, so the hidden state isn't just a page not yet drawn.
    void backfillOnlyForTheOwner()
    {
        start(u"MANAGER"_s);
        waitForList();
        QVERIFY(!requireChild<PhoneKeyBackfillButton>(screen(), QString())->isVisible());
        QVERIFY(requireChild<QToolButton>(screen(), u"customers-refresh"_s)->isVisible());
    }

    // Both rows end in a notice of failure, each with its own reason: online the backend storage
    // doesn't take this job, offline the check needs a connection.
    void backfillNotices_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("notice");
        QTest::newRow("online") << true
                                << u"Проверка телефонов не прошла: Backfill ключей телефона не применим к backend-хранилищу"_s;
        QTest::newRow("offline") << false
                                 << u"Проверка телефонов не прошла: Проверка телефонов клиентов — только при связи"_s;
    }

    void backfillNotices()
    {
        QFETCH(bool, online);
        QFETCH(QString, notice);
        start(u"ADMIN"_s, online);
        QVERIFY(waitUntil([this] { return showsData(); }));
        auto *backfill = requireChild<PhoneKeyBackfillButton>(screen(), QString());
        QVERIFY(backfill->isVisible());
        QCOMPARE(backfill->button()->toolTip(), u"Проверить телефоны клиентов"_s);

        // Cancelled: nothing runs.
        QTest::mouseClick(backfill->button(), Qt::LeftButton);
        auto *dialog = m_app.view->findChild<InWindowDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Проверить телефоны клиентов"_s);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Gives the event loop time to drop the dialog, and to show a notice if one were coming,
        // before its absence is checked and the next dialog is looked up by type alone.
        QTest::qWait(20);
        QVERIFY(!SnackBar::current(m_app.view.get()));
        QVERIFY(backfill->button()->isVisible());

        QTest::mouseClick(backfill->button(), Qt::LeftButton);
        dialog = m_app.view->findChild<InWindowDialog *>();
        QVERIFY(dialog);
        QPushButton *confirm = nullptr;
        // The confirm button is found by its Russian text, which works because start() keeps its
        // default locale here.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == u"Проверить"_s)
                confirm = button;
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return SnackBar::current(m_app.view.get()) != nullptr; }));
        QCOMPARE(SnackBar::current(m_app.view.get())->text(), notice);
        QVERIFY(!backfill->isBusy());
        QVERIFY(backfill->button()->isVisible());
        QVERIFY(backfill->button()->isEnabled());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included below it, at
// the end of this same source.
LAPIDOR_TEST_MAIN(TestCustomersListScreen)
} // namespace tst_customers_list_screen
#include "tst_customers_list_screen.moc"
