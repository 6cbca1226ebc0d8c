/*
 * Drives the stock screen inside a started app against a fake server and checks what its two tabs
 * and the material picker show, log and request. A test queues replies with answer, calls start
 * and waits for a page, because loads finish later; the number of requests then tells whether a
 * list was shared, kept or fetched again. The init slot has to run before start, since it creates
 * the server, clock and links that start wires in. Time limits are crossed by moving the virtual
 * clock. A process-wide message handler gathers log lines under its own lock.
 */
#include "core/async/detached.h"
#include "core/network/http_limits.h"
#include "core/platform/connectivity_service.h"
#include "core/widgets/banner.h"
#include "core/widgets/card.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/inventory/presentation/inventory_empty_page.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "features/inventory/presentation/inventory_tab_bar.h"
#include "features/inventory/presentation/materials_tab.h"
#include "features/inventory/presentation/stock_providers.h"
#include "features/inventory/presentation/stock_tab.h"
#include "features/production/presentation/material_picker_dialog.h"
#include "support/app_screen_fixture.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_stock_screen {

namespace {

// Both tabs and the picker load from this one path, so counting its GET requests shows how often
// the list was really fetched.
const QString materialsPath = u"/api/inventory/materials"_s;

// Five materials read every way the server writes them.
Json stockDocuments()
{
    // Each document deviates in its own way: a comma in a quantity or a cost, a numeric code, a
    // null materialId, "stock" without "available", a cost of "inf", and a reserve that is a sum
    // of two reals. tabsShowTheOneList expects the results in this order, so a change here needs
    // one there.
    return Json::array({
        Json { { "id", "m1" }, { "materialId", "m1" }, { "code", "GR-1" },
            { "name", "Гранит чёрный" }, { "uom", "sqm" }, { "available", "1,5" }, { "reserved", 2 },
            { "minStock", 1 }, { "unitCost", "12.5" } },
        Json { { "id", "m2" }, { "code", 12 }, { "name", "Цемент" }, { "uom", "кг" },
            { "available", 3 }, { "reserved", 0 }, { "minStock", 5 }, { "unitCost", "12,5" } },
        Json { { "id", "m3" }, { "materialId", nullptr }, { "code", "SH" }, { "name", "Щебень" },
            { "uom", "т" }, { "stock", 10 }, { "minStock", 1 } },
        Json { { "id", "m4" }, { "code", "P" }, { "name", "Песок" }, { "uom", "т" },
            { "available", 6 }, { "minStock", 5 }, { "needsRestock", "нет" },
            { "unitCost", "inf" } },
        Json { { "id", "m5" }, { "code", "K" }, { "name", "Клей" }, { "uom", "л" },
            { "available", 1.3664 }, { "reserved", 0.1 + 0.186 }, { "needsRestock", 2 },
            { "unitCost", 0.125 } },
    });
}

// Without a materialId the item takes its id, and without a minimum it gets no restock mark, so
// these cards differ only in code and name.
Json material(const QString &id, const QString &code, const QString &name)
{
    return Json { { "id", id }, { "code", code }, { "name", name }, { "uom", "шт" },
        { "available", 1 } };
}

// Category and text are copied into strings, because the log context belongs to the message call
// and must not be kept after it.
struct LogLine
{
    QString category;
    QtMsgType type;
    QString text;
};

// Guards logLines, since Qt may call a message handler from any thread that logs.
std::mutex logLock;
QList<LogLine> logLines;
QtMessageHandler previousHandler = nullptr;

// Records a message and then passes it on, so the test run still prints it as usual.
void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        // The lock ends with this block, before the previous handler is called. The mutex is not
        // recursive, so a handler that logged again would otherwise block on it.
        const std::lock_guard lock(logLock);
        logLines.append(
            { QString::fromUtf8(context.category ? context.category : ""), type, text });
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// Returns the texts with exactly this category and type in the order they arrived, as a copy that
// later messages do not change.
QStringList logged(const QString &category, QtMsgType type)
{
    const std::lock_guard lock(logLock);
    QStringList found;
    for (const LogLine &line : std::as_const(logLines)) {
        if (line.category == category && line.type == type)
            found.append(line.text);
    }
    return found;
}

// How a test starts the screen: with or without an organisation, and providers of its own.
struct Start
{
    // Tests fill this by position, as in start({ true, { ... } }), so the order of the two members
    // matters.
    bool tenant = true;
    std::vector<Override> overrides;
};

} // namespace

class TestStockScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the running app through a provider override, so changeLinks acts on a screen
    // that is already open.
    std::shared_ptr<FakeConnectivity> m_links;
    // Guards m_replies, which answer replaces and the server's handler takes from.
    std::mutex m_lock;
    QList<FakeReply> m_replies; // one per request; the last one answers all further requests

    // Replaces the whole queue, including what is left of it. The list needs at least one reply,
    // because the handler repeats the last one and never empties the queue.
    void answer(QList<FakeReply> replies)
    {
        const std::lock_guard lock(m_lock);
        m_replies = std::move(replies);
    }

    // Starts the app on the stock screen. It uses the server address and clock of the fixture, so
    // m_app.init has to come first; replies are best queued before the call, as the first request
    // follows from it.
    void start(Start how = {})
    {
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        // Requests held at the server outlast the client's own time limit in virtual time.
        auto store = std::make_shared<FakeSecureStore>();
        // The client is built here by hand to get its own time limit, so it also needs a store
        // that already holds an access token.
        store->set(storagekeys::backendAccessToken, u"token-1"_s);
        HttpLimits limits;
        // guardHoldsForSixtySeconds moves the clock by 60 s while a request is held. With a limit
        // below that, the request would time out and end the very reload the test needs pending.
        limits.timeout = 10min;
        options.overrides.push_back(
            backendApiClientProvider.overrideWithValue(std::make_shared<BackendApiClient>(
                m_app.backend->baseUrl(), store, m_app.clock, limits)));
        options.overrides.push_back(connectivityServiceProvider.overrideWithValue(
            std::shared_ptr<ConnectivityService>(m_links)));
        // The user stays signed in and only the organisation is taken away, which is the case the
        // tenant text explains.
        if (!how.tenant) {
            AuthState state = signedInAs(u"ADMIN"_s);
            state.tenantId.reset();
            // The state is captured by value, since the provider may call the lambda after this
            // block has ended.
            options.overrides.push_back(
                authProvider.overrideWith([state] { return std::make_shared<FixedAuth>(state); }));
        }
        // The parameter is a copy of its own, so the overrides can be moved out of it.
        for (Override &o : how.overrides)
            options.overrides.push_back(std::move(o));
        m_app.start(u"/inventory"_s, options);
    }

    // Looked up anew each time, because the widget goes when the route is left. Null means there
    // is no screen, which is what the tests wait for after going to /home.
    InventoryScreen *screen() const { return m_app.view->findChild<InventoryScreen *>(); }
    StockTab *stockTab() const { return screen() ? screen()->stockTab() : nullptr; }
    MaterialsTab *materialsTab() const { return screen() ? screen()->materialsTab() : nullptr; }
    // A running total within a test, so the expected numbers grow: 1 after the first load, 2 after
    // one reload.
    int listRequests() const { return int(m_app.requests(u"GET"_s, materialsPath).size()); }

    // Gives the page that is current inside the tab. This works for the tab in the background too,
    // where asking for visibility would not.
    static QWidget *shownPage(QWidget *tab)
    {
        auto *pages = tab->findChild<QStackedWidget *>();
        return pages ? pages->currentWidget() : nullptr;
    }
    // Finds cards by object name in child order, which the tests compare with the order of the
    // documents. Hidden cards are found as well, so the tab need not be the current one.
    static QList<QWidget *> cards(QWidget *tab, const QString &name)
    {
        QList<QWidget *> found;
        for (QWidget *card : tab->findChildren<QWidget *>(name))
            found.append(card);
        return found;
    }
    static QString text(QWidget *root, const QString &name)
    {
        if (auto *elided = root->findChild<ElidedLabel *>(name))
            return elided->fullText();
        auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : u"<none>"_s;
    }
    // False while the screen or its page does not exist yet, so it can be polled right after
    // start.
    bool stockShows(const QString &name) const
    {
        return stockTab() && shownPage(stockTab()) && shownPage(stockTab())->objectName() == name;
    }
    bool materialsShow(const QString &name) const
    {
        return materialsTab() && shownPage(materialsTab())
            && shownPage(materialsTab())->objectName() == name;
    }
    // Sends F5 the way a user would, through the focus widget, which Qt reports only while a
    // window of the application is active.
    void pressF5()
    {
        m_app.view->activateWindow();
        if (!QTest::qWaitForWindowActive(m_app.view.get()))
            qWarning("the window did not become active");
        // Focus goes to the tab bar, so the key arrives at a child of the screen whichever tab or
        // button was used last.
        screen()->tabBar()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    }

private Q_SLOTS:
    // Installed once for all tests; init empties the recorded lines, so each test sees only its
    // own messages.
    void initTestCase() { previousHandler = qInstallMessageHandler(recordLog); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init()
    {
        {
            const std::lock_guard lock(logLock);
            logLines.clear();
        }
        // Creates the server that the handler below is registered on, so it has to come before
        // that.
        m_app.init();
        m_links = std::make_shared<FakeConnectivity>();
        // The default for tests that queue nothing themselves: every request gets the five
        // materials.
        answer({ FakeReply::json(stockDocuments()) });
        m_app.backend->on(u"GET"_s, materialsPath, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            // With two replies the first request takes the first, and the second, third and later
            // ones all get the last. A gate on that last reply therefore holds all of those
            // requests.
            return m_replies.size() > 1 ? m_replies.takeFirst() : m_replies.first();
        });
    }

    void cleanup()
    {
        // Qt Test calls cleanup after a failed test as well, so the app is stopped even when a
        // check ended the test early.
        m_app.stop();
        m_links.reset();
    }

    // Both tabs read the one list: levels, reserves and restock marks, codes and unit costs.
    void tabsShowTheOneList()
    {
        start();
        // The materials tab has to be filled too, although the stock tab is the one in front.
        QVERIFY(waitUntil(
            [this] { return stockShows(u"stock-list"_s) && materialsShow(u"materials-list"_s); }));
        QCOMPARE(text(screen(), u"inventory-title"_s), u"Склад"_s);
        QCOMPARE(text(screen(), u"inventory-subtitle"_s), u"только просмотр"_s);
        InventoryTabBar *tabs = screen()->tabBar();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->label(0), u"Остатки"_s);
        QCOMPARE(tabs->label(1), u"Материалы"_s);

        // Cards are compared by position from here on, so the count is checked before any of them
        // is indexed.
        const QList<QWidget *> stock = cards(stockTab(), u"stock-card"_s);
        QCOMPARE(stock.size(), 5);
        struct Expected
        {
            QString title, subtitle, quantity, uom;
            bool restock;
        };
        // Reserves show only when they are not 0. SH states "stock" but no available amount, so it
        // shows 0 and is marked against its minimum of 1. P is above its minimum of 5 and also
        // carries "нет". K has no minimum, and its 2 in needsRestock sets the mark.
        const QList<Expected> expected {
            // A unit code shows by its label.
            { u"GR-1 — Гранит чёрный"_s, u"На складе: 1,5 м² (резерв: 2)"_s, u"1,5"_s, u"м²"_s,
                false },
            { u"12 — Цемент"_s, u"На складе: 3 кг"_s, u"3"_s, u"кг"_s, true },
            { u"SH — Щебень"_s, u"На складе: 0 т"_s, u"0"_s, u"т"_s, true },
            { u"P — Песок"_s, u"На складе: 6 т"_s, u"6"_s, u"т"_s, false },
            // Quantities as the orders show them: no binary noise of a sum, three places.
            { u"K — Клей"_s, u"На складе: 1,366 л (резерв: 0,286)"_s, u"1,366"_s, u"л"_s, true },
        };
        for (int i = 0; i < expected.size(); ++i) {
            QWidget *card = stock[i];
            QCOMPARE(text(card, u"stock-card-title"_s), expected[i].title);
            QCOMPARE(text(card, u"stock-card-subtitle"_s), expected[i].subtitle);
            QCOMPARE(text(card, u"stock-card-quantity"_s), expected[i].quantity);
            QCOMPARE(text(card, u"stock-card-uom"_s), expected[i].uom);
            QCOMPARE(text(card, u"stock-card-restock"_s),
                expected[i].restock ? u"Нужен дозаказ"_s : u"<none>"_s);
            QCOMPARE(card->findChild<QWidget *>(u"stock-card-warning"_s) != nullptr,
                expected[i].restock);
            // The tint is a pointer, and null stands for a card in its usual colour. The cast
            // relies on every widget named stock-card being a Card.
            QCOMPARE(static_cast<Card *>(card)->tint() != nullptr, expected[i].restock);
        }

        const QList<QWidget *> documents = cards(materialsTab(), u"material-card"_s);
        QCOMPARE(documents.size(), 5);
        const QStringList titles { u"GR-1 — Гранит чёрный"_s, u"12 — Цемент"_s, u"SH — Щебень"_s,
            u"P — Песок"_s, u"K — Клей"_s };
        // A decimal comma, "inf" and a missing cost read as 0; 0.125 rounds up.
        const QStringList subtitles { u"12,50 BYN/м²"_s, u"0,00 BYN/кг"_s, u"0,00 BYN/т"_s,
            u"0,00 BYN/т"_s, u"0,13 BYN/л"_s };
        for (int i = 0; i < documents.size(); ++i) {
            QCOMPARE(text(documents[i], u"material-card-title"_s), titles[i]);
            QCOMPARE(text(documents[i], u"material-card-subtitle"_s), subtitles[i]);
        }
        // Two tabs are filled by one request; a tab that loaded for itself would make it 2.
        QCOMPARE(listRequests(), 1);

        // Choosing a tab shows it; a sideways swipe goes back.
        QTest::keyClick(tabs, Qt::Key_Right);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(materialsTab()->isVisible());
        // The wheel event carries only a horizontal angle of 300, and a positive value leads to
        // the tab before. sendEvent delivers it directly, so the index can be checked on the next
        // line without waiting.
        QWheelEvent swipe(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(300, 0), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(screen(), &swipe);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(stockTab()->isVisible());
    }

    void emptyTextsByCause_data()
    {
        QTest::addColumn<bool>("tenant");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("stockText");
        QTest::addColumn<bool>("stockMuted");
        QTest::addColumn<QString>("materialsText");
        QTest::addColumn<bool>("materialsMuted");
        // Both tabs share this text, because without an organisation neither has a list to
        // explain.
        const QString tenantText
            = u"Не удалось определить организацию (tenant). Попробуйте выйти и войти "
              u"заново — возможно, сессия устарела."_s;
        // Both causes hold in this row, and the missing organisation wins: links coming back would
        // not help.
        QTest::newRow("no organisation, offline too")
            << false << true << tenantText << false << tenantText << false;
        QTest::newRow("offline")
            << true << true
            << u"Нет подключения к интернету. Данные склада появятся после "
               u"восстановления связи."_s
            << false
            << u"Нет подключения к интернету. Список материалов появится после "
               u"восстановления связи."_s
            << false;
        // The only muted texts are in this row, where nothing went wrong and an empty list is the
        // normal state.
        QTest::newRow("kept elsewhere")
            << true << false
            << u"Остатки ведутся вне приложения: материалы и движения "
               u"заводятся в админке. Раздел доступен только для просмотра."_s
            << true
            << u"Материалы добавляются через админку. Потяните вниз для "
               u"обновления"_s
            << true;
    }

    void emptyTextsByCause()
    {
        QFETCH(bool, tenant);
        QFETCH(bool, offline);
        QFETCH(QString, stockText);
        QFETCH(bool, stockMuted);
        QFETCH(QString, materialsText);
        QFETCH(bool, materialsMuted);
        // The server answers with an empty list in the offline row too. Being offline is only what
        // the links report, so the cause shown cannot come from a failed request.
        answer({ FakeReply::json(Json::array()) });
        start({ tenant, {} });
        // The links change after the start, so the screen has to follow the change rather than
        // read the state once.
        if (offline)
            m_links->changeLinks({ LinkKind::None });
        QVERIFY(waitUntil([this] {
            return stockShows(u"stock-empty"_s) && materialsShow(u"materials-empty"_s);
        }));
        auto *stockEmpty = requireChild<InventoryEmptyPage>(stockTab(), u"stock-empty"_s);
        auto *materialsEmpty
            = requireChild<InventoryEmptyPage>(materialsTab(), u"materials-empty"_s);
        // The empty pages can appear before the change of links has reached them, so the texts are
        // waited for separately.
        QVERIFY(waitUntil([&] {
            return stockEmpty->text() == stockText && materialsEmpty->text() == materialsText;
        }));
        QCOMPARE(text(stockEmpty, u"stock-empty-title"_s), u"Нет данных об остатках"_s);
        QCOMPARE(text(materialsEmpty, u"materials-empty-title"_s), u"Нет материалов"_s);
        QCOMPARE(stockEmpty->isTextMuted(), stockMuted);
        QCOMPARE(materialsEmpty->isTextMuted(), materialsMuted);
        QCOMPARE(stockEmpty->refreshButton()->text(), u"Обновить"_s);
        // Links coming back change the explanation.
        if (offline && tenant) {
            // Only the plain offline row gets here. Without an organisation the explanation would
            // stay the same, and waiting for muted text would fail.
            m_links->changeLinks({ LinkKind::Wifi });
            QVERIFY(waitUntil(
                [&] { return stockEmpty->isTextMuted() && materialsEmpty->isTextMuted(); }));
        }
    }

    // Skipped documents: a banner over the rest, or the empty page says so; both are logged.
    void skippedDocuments()
    {
        // The reader is called directly, with no app running. The bare 5 is not an object and is
        // skipped, while the third document has no code or name and is still kept, so 2 items
        // remain.
        const StockLoadResult read = readStockDocuments(
            { Json { { "id", "a" }, { "code", "A" } }, Json(5), Json { { "id", "b" } } });
        QCOMPARE(read.items.size(), 2);
        QCOMPARE(read.skipped, 1);
        const QStringList warnings = logged(u"inventory_screen"_s, QtWarningMsg);
        // One warning for the skipped document and one for the total.
        QCOMPARE(warnings.size(), 2);
        // A number has no id to show, so that place stays blank. Only the start is compared, which
        // leaves the error text behind it open.
        QVERIFY(warnings[0].startsWith(u"inventory: пропущен битый документ склада id=: "_s));
        QCOMPARE(warnings[1],
            u"inventory: всего пропущено 1 из 3 документов склада (ошибки StockItem.fromJson)"_s);

        // The result is put in place of the load, with a skipped count of 2 instead of the 1 read
        // above, so the banner has to take its number from the result it is given.
        start({ true, { stockProvider.overrideWithValue(StockLoadResult { read.items, 2 }) } });
        QVERIFY(waitUntil([this] { return stockShows(u"stock-list"_s); }));
        auto *banner = requireChild<Banner>(stockTab(), u"stock-skipped-banner"_s);
        QCOMPARE(banner->text(),
            u"Пропущено 2 некорректных записей склада — они не показаны в списке. "
            u"Подробности в логах (inventory_screen)."_s);
        QCOMPARE(cards(stockTab(), u"stock-card"_s).size(), 2);
        m_app.stop();

        // A second app within one test. This is the fixture's init and not the slot, so the
        // request handler and the links have to be set up again; cleanup stops this app later.
        m_app.init();
        m_app.backend->on(u"GET"_s, materialsPath, FakeReply::json(Json::array()));
        m_links = std::make_shared<FakeConnectivity>();
        // With nothing to list there is no place for a banner above it, so the empty page carries
        // the count. It is not muted, unlike the normal empty text.
        start({ true, { stockProvider.overrideWithValue(StockLoadResult { {}, 3 }) } });
        QVERIFY(waitUntil([this] { return stockShows(u"stock-empty"_s); }));
        auto *empty = requireChild<InventoryEmptyPage>(stockTab(), u"stock-empty"_s);
        QCOMPARE(empty->text(),
            u"Пропущено 3 некорректных записей склада — показать нечего. Проверьте данные на сервере."_s);
        QVERIFY(!empty->isTextMuted());
    }

    // A failed load says so in each tab and in the severe log; "Повторить" loads again.
    void failedLoad()
    {
        // Both tabs hang on the same request, so a single 503 is enough to fail them both; the
        // reply after it is for the retry.
        answer({ FakeReply::json(Json { { "message", "down" } }, 503),
            FakeReply::json(stockDocuments()) });
        start();
        // The state page may be current while loading too, so the wait also asks each tab for its
        // error state.
        QVERIFY(waitUntil([this] {
            return stockShows(u"stock-state"_s) && materialsShow(u"materials-state"_s)
                && requireChild<StateView>(stockTab(), u"stock-state"_s)->state()
                == StateView::State::Error
                && requireChild<StateView>(materialsTab(), u"materials-state"_s)->state()
                == StateView::State::Error;
        }));
        auto *stockState = requireChild<StateView>(stockTab(), u"stock-state"_s);
        // Why, where it is known: here the server failed.
        QCOMPARE(stockState->text(),
            u"Не удалось загрузить остатки склада: Сервер временно не может выполнить запрос. "
            u"Повторите попытку позже."_s);
        QCOMPARE(stockState->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(requireChild<StateView>(materialsTab(), u"materials-state"_s)->text(),
            u"Не удалось загрузить список материалов: Сервер временно не может выполнить запрос. "
            u"Повторите попытку позже."_s);
        const QStringList severe = logged(u"inventory_screen"_s, QtCriticalMsg);
        // One request failed, but each tab logs its own line exactly once; a line repeated on
        // every redraw would raise the count.
        QCOMPARE(severe.filter(u"inventory: не удалось загрузить остатки склада"_s).size(), 1);
        QCOMPARE(severe.filter(u"inventory: не удалось загрузить список материалов"_s).size(), 1);
        // The screen only names the reason in words, so the log has to keep the status code.
        for (const QString &line : severe)
            QVERIFY2(line.contains(u"503"_s), qPrintable(line));

        // Only the stock tab is asked to retry, yet the materials come back as well, because they
        // share the list. That is also why the total is 2 and not 3.
        QTest::mouseClick(stockState->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil(
            [this] { return stockShows(u"stock-list"_s) && materialsShow(u"materials-list"_s); }));
        QCOMPARE(listRequests(), 2);
        QVERIFY(waitUntil([this] { return !stockTab()->isRefreshing(); }));
        // Token 0 means that nobody holds the guard. A retry that kept it would block the next
        // refresh.
        QCOMPARE(m_app.container->read(materialsRefreshGuardProvider)->activeToken(), 0);
    }

    void failedReloadKeepsTheLists_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 503
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps both lists on screen, the very cards, and says why above
    // them; the banner's retry reads them again and goes once they come.
    void failedReloadKeepsTheLists()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        start();
        QTRY_VERIFY(stockShows(u"stock-list"_s) && materialsShow(u"materials-list"_s));
        // These pointers are kept to be compared after the failed reload. Cards that were rebuilt
        // with the same content would be different widgets and fail that check.
        const QList<QWidget *> stock = cards(stockTab(), u"stock-card"_s);
        QVERIFY(!stock.isEmpty());
        // The banners are there from the start and only hidden, so they can be fetched before
        // anything fails.
        auto *stockFailed = requireChild<ReloadFailureBanner>(stockTab(), u"stock-reload-failed"_s);
        auto *materialsFailed
            = requireChild<ReloadFailureBanner>(materialsTab(), u"materials-reload-failed"_s);
        QVERIFY(!stockFailed->isVisible());

        if (offline)
            m_app.backend->stopListening();
        else
            answer({ FakeReply::json(Json { { "message", "down" } }, 503) });
        // Starts the reload from outside the tabs, without a button or a key.
        m_app.container->invalidate(materialsPageProvider);
        QTRY_VERIFY(stockFailed->isVisible());
        QCOMPARE(stockFailed->text(), u"Не удалось загрузить остатки склада: "_s + reason);
        QCOMPARE(stockFailed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(materialsFailed->text(), u"Не удалось загрузить список материалов: "_s + reason);
        // The materials tab is not in front, so isVisible would be false for its banner in either
        // case. isHidden asks for the banner's own setting.
        QVERIFY(!materialsFailed->isHidden());
        QCOMPARE(cards(stockTab(), u"stock-card"_s), stock);
        QVERIFY(stockShows(u"stock-list"_s) && materialsShow(u"materials-list"_s));
        QVERIFY(stock.first()->isVisible());

        if (offline)
            m_app.backend->startListening();
        // The retry brings an empty list on purpose: the change to the empty page shows that new
        // data replaced the cards that were kept.
        answer({ FakeReply::json(Json::array()) });
        QTest::mouseClick(stockFailed->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(stockShows(u"stock-empty"_s));
        QVERIFY(!stockFailed->isVisible());
        QVERIFY(materialsFailed->isHidden());
    }

    // A second "Обновить" while the first reload is unconfirmed starts nothing until 60 s have
    // passed since it began; at exactly 60 s it still waits.
    void guardHoldsForSixtySeconds()
    {
        // Holds a reply at the server until it is opened, which keeps a reload unconfirmed for as
        // long as the test needs.
        auto gate = std::make_shared<FakeGate>();
        answer({ FakeReply::json(Json::array()), FakeReply::json(Json::array()).heldBy(gate) });
        start();
        QVERIFY(waitUntil([this] { return stockShows(u"stock-empty"_s); }));
        auto *refresh
            = requireChild<InventoryEmptyPage>(stockTab(), u"stock-empty"_s)->refreshButton();
        auto guard = m_app.container->read(materialsRefreshGuardProvider);

        QTest::mouseClick(refresh, Qt::LeftButton);
        // The request has to arrive before the clock moves, so the 60 s are measured from a reload
        // that is under way.
        QVERIFY(waitUntil([this] { return listRequests() == 2; }));
        // Identifies the reload that holds the guard. The tab and the guard have to agree on it,
        // and a second click that is refused leaves it unchanged.
        const qint64 first = stockTab()->pendingToken();
        QVERIFY(first != 0);
        QCOMPARE(guard->activeToken(), first);
        QVERIFY(stockTab()->isRefreshing());
        QVERIFY(!requireChild<QWidget>(stockTab(), u"stock-progress"_s)->isHidden());

        QTest::mouseClick(refresh, Qt::LeftButton);
        m_app.clock->advance(60s);
        QTest::mouseClick(refresh, Qt::LeftButton);
        // Runs the events that are waiting, so that work queued by the two refused clicks gets its
        // turn before the counts are checked.
        QCoreApplication::processEvents();
        QCOMPARE(stockTab()->pendingToken(), first);
        QCOMPARE(listRequests(), 2);

        // Now 60.001 s have passed. The click at exactly 60 s was refused, so the guard gives way
        // only to more than 60 s.
        m_app.clock->advance(1ms);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listRequests() == 3; }));
        // A later reload gets a higher token, so the one that was overtaken can be told from it.
        QVERIFY(stockTab()->pendingToken() > first);

        // Requests 2 and 3 both got the last reply in the queue and wait at this gate, so opening
        // it lets both finish.
        gate->open();
        QVERIFY(
            waitUntil([&] { return !stockTab()->isRefreshing() && guard->activeToken() == 0; }));
        QCOMPARE(stockTab()->pendingToken(), 0);
        QVERIFY(requireChild<QWidget>(stockTab(), u"stock-progress"_s)->isHidden());
        QCOMPARE(listRequests(), 3);
    }

    // A page left while its reload is unconfirmed gives the guard back.
    void leavingReleasesTheGuard()
    {
        // The gate stays closed until after the checks, so the guard can be released only by
        // leaving the page and not by an answer.
        auto gate = std::make_shared<FakeGate>();
        answer({ FakeReply::json(Json::array()), FakeReply::json(Json::array()).heldBy(gate) });
        start();
        QVERIFY(waitUntil([this] { return stockShows(u"stock-empty"_s); }));
        QTest::mouseClick(
            requireChild<InventoryEmptyPage>(stockTab(), u"stock-empty"_s)->refreshButton(),
            Qt::LeftButton);
        auto guard = m_app.container->read(materialsRefreshGuardProvider);
        QVERIFY(guard->activeToken() != 0);
        m_app.router->go(u"/home"_s);
        QVERIFY(waitUntil([this] { return !screen(); }));
        QCOMPARE(guard->activeToken(), 0);
        // Lets the held reply go, so that no request is still waiting when the app is stopped.
        gate->open();
    }

    // F5 while a guarded reload runs waits for it instead of asking again, and its spinner goes
    // with that reload; on its own F5 loads the list again.
    void pullToRefresh()
    {
        auto gate = std::make_shared<FakeGate>();
        // One reply for each step: the first load, the reload that is held, and the list for the
        // F5 pressed on its own.
        answer({ FakeReply::json(Json::array()), FakeReply::json(Json::array()).heldBy(gate),
            FakeReply::json(stockDocuments()) });
        start();
        QVERIFY(waitUntil([this] { return stockShows(u"stock-empty"_s); }));
        QTest::mouseClick(
            requireChild<InventoryEmptyPage>(stockTab(), u"stock-empty"_s)->refreshButton(),
            Qt::LeftButton);
        QVERIFY(waitUntil([this] { return listRequests() == 2; }));
        // The button's reload still holds the guard, so this key must not send a request; the
        // total stays at 2 after the gate opens.
        pressF5();
        QCoreApplication::processEvents();
        QVERIFY(stockTab()->isRefreshing());
        gate->open();
        QVERIFY(waitUntil([this] { return !stockTab()->isRefreshing(); }));
        QCOMPARE(listRequests(), 2);

        pressF5();
        // Checked without waiting: F5 has to set the refreshing state while the key is being
        // handled.
        QVERIFY(stockTab()->isRefreshing());
        QVERIFY(waitUntil(
            [this] { return stockShows(u"stock-list"_s) && !stockTab()->isRefreshing(); }));
        QCOMPARE(listRequests(), 3);
        QCOMPARE(m_app.container->read(materialsRefreshGuardProvider)->activeToken(), 0);

        // The materials tab refreshes its own way.
        QTest::keyClick(screen()->tabBar(), Qt::Key_Right);
        // F5 goes to the tab in front, now the materials. The queue is down to its last reply, so
        // the fourth request gets the five materials again.
        pressF5();
        QVERIFY(materialsTab()->isRefreshing());
        QVERIFY(waitUntil([this] { return !materialsTab()->isRefreshing(); }));
        QCOMPARE(listRequests(), 4);
    }

    // Back within two minutes: the list at once, no request; later it is fetched again.
    void keptForTwoMinutes()
    {
        start();
        QVERIFY(waitUntil([this] { return stockShows(u"stock-list"_s); }));
        m_app.router->go(u"/home"_s);
        QVERIFY(waitUntil([this] { return !screen(); }));
        // One second short of the two minutes, so the list is still kept.
        m_app.clock->advance(119s);
        m_app.router->go(u"/inventory"_s);
        QVERIFY(waitUntil([this] { return stockShows(u"stock-list"_s); }));
        QCOMPARE(cards(stockTab(), u"stock-card"_s).size(), 5);
        QCOMPARE(listRequests(), 1);

        // Together 121 s since the first leaving, but none since the second. The new request shows
        // that coming back in between did not start the two minutes afresh.
        m_app.clock->advance(2s);
        m_app.router->go(u"/home"_s);
        QVERIFY(waitUntil([this] { return !screen(); }));
        // Runs what leaving the page has queued before the screen is opened again.
        QCoreApplication::processEvents();
        m_app.router->go(u"/inventory"_s);
        QVERIFY(waitUntil([this] { return stockShows(u"stock-list"_s); }));
        QCOMPARE(listRequests(), 2);
    }

    // The kept list belongs to its organisation: the next one's session loads its own.
    void anotherOrganisationLoadsItsOwn()
    {
        // The server hands these out by order of request and does not look at the organisation.
        // Seeing "Второй" therefore means that a second request was made.
        answer({ FakeReply::json(Json::array({ material(u"a1"_s, u"A-1"_s, u"Первой"_s) })),
            FakeReply::json(Json::array({ material(u"b1"_s, u"B-1"_s, u"Второй"_s) })) });
        start();
        QVERIFY(waitUntil([this] { return stockShows(u"stock-list"_s); }));
        QCOMPARE(text(cards(stockTab(), u"stock-card"_s).value(0), u"stock-card-title"_s),
            u"A-1 — Первой"_s);
        m_app.router->go(u"/home"_s);
        QVERIFY(waitUntil([this] { return !screen(); }));

        // The organisation is held both in the session and in its user, so both are changed to
        // keep the state consistent.
        AuthState other = signedInAs(u"ADMIN"_s);
        other.tenantId = u"t-2"_s;
        other.user->tenantId = u"t-2"_s;
        m_app.container->read(authProvider.notifier())->setState(other);
        // The clock has not moved, so by time alone the first list would still be kept. Only the
        // change of organisation can cause the second load.
        m_app.router->go(u"/inventory"_s);
        QVERIFY(waitUntil([this] {
            return stockShows(u"stock-list"_s)
                && text(cards(stockTab(), u"stock-card"_s).value(0), u"stock-card-title"_s)
                == u"B-1 — Второй"_s;
        }));
        QCOMPARE(listRequests(), 2);
    }

    // The picker offers the stock without the materials already chosen; the search finds part
    // of a name or code in any letter case, and a tap is the choice.
    void pickerExcludesAndSearches()
    {
        answer({ FakeReply::json(Json::array(
            { material(u"m1"_s, u"AB-12"_s, u"Гранит"_s), material(u"m2"_s, u"ab-7"_s, u"Мрамор"_s),
                material(u"m3"_s, u"CD-1"_s, u"Цемент"_s) })) });
        start();
        QVERIFY(waitUntil([this] { return stockShows(u"stock-list"_s); }));
        // The outer optional says whether the dialog has ended, the inner one whether a material
        // was chosen. It is shared, so the coroutine can still write to it if a failed check has
        // ended the test.
        auto chosen = std::make_shared<std::optional<std::optional<StockItem>>>();
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the lambda even if the dialog
        // were still open.
        auto pick =
            [](QWidget *host, ProviderContainer *container,
                std::shared_ptr<std::optional<std::optional<StockItem>>> out) -> QCoro::Task<void> {
            *out = co_await showMaterialPickerDialog(host, *container, { u"m1"_s });
        };
        launchDetached(pick(m_app.view.get(), m_app.container.get(), chosen), u"pick"_s);
        auto *body = m_app.view->findChild<MaterialPickerBody *>();
        QVERIFY(waitUntil([&] {
            // The body is looked up again on each try, since the dialog may not exist yet right
            // after the launch, and its items may follow later still.
            return (body = m_app.view->findChild<MaterialPickerBody *>())
                && !body->shownItems().isEmpty();
        }));
        auto ids = [&] {
            QStringList found;
            for (const StockItem &item : body->shownItems())
                found.append(item.materialId);
            return found;
        };
        // m1 was passed in as already chosen, so it is left out before anything is typed.
        QCOMPARE(ids(), (QStringList { u"m2"_s, u"m3"_s }));
        QVERIFY(body->search()->hasFocus());
        QCOMPARE(
            requireChild<ListTile>(body, u"material-picker-row-0"_s)->subtitle(), u"ab-7 · шт"_s);

        // The query is trimmed and put in lower case, so " AB " becomes "ab" and finds "ab-7". The
        // code "AB-12" would match too, but it belongs to m1, which is excluded.
        typeText(body->search(), u" AB "_s);
        QCOMPARE(body->query(), u"ab"_s);
        QCOMPARE(ids(), QStringList { u"m2"_s });
        // Finds Цемент by the start of its name, which needs case folding for Cyrillic and not
        // only for Latin letters.
        retypeText(body->search(), u"цем"_s);
        QCOMPARE(ids(), QStringList { u"m3"_s });
        // Only Гранит would match, and that is m1. The empty result shows that a search does not
        // bring an excluded material back.
        retypeText(body->search(), u"гран"_s);
        QVERIFY(body->shownItems().isEmpty());
        QCOMPARE(text(body, u"material-picker-empty"_s),
            u"Нет подходящих материалов. Заведите материал в разделе «Склад»."_s);
        QVERIFY(requireChild<QWidget>(body, u"material-picker-empty"_s)->isVisible());

        // Clearing the search restores m2 and m3, so row 1 is m3.
        retypeText(body->search(), QString());
        QTest::mouseClick(requireChild<ListTile>(body, u"material-picker-row-1"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return chosen->has_value(); }));
        QVERIFY(chosen->value().has_value());
        QCOMPARE(chosen->value()->materialId, u"m3"_s);
        // The picker worked from the list the screen had loaded and sent no request of its own.
        QCOMPARE(listRequests(), 1);
    }

    // A stock list that fails to load says so in the picker; cancelling gives no material.
    void pickerWithoutStock()
    {
        // The same 403 answers every further request too, so the picker cannot get a list by
        // asking again.
        answer({ FakeReply::json(Json { { "message", "no" } }, 403) });
        // Nothing is waited for here; the picker opens while the load may still be running and has
        // to show the error once it fails.
        start();
        auto chosen = std::make_shared<std::optional<std::optional<StockItem>>>();
        auto pick =
            [](QWidget *host, ProviderContainer *container,
                std::shared_ptr<std::optional<std::optional<StockItem>>> out) -> QCoro::Task<void> {
            *out = co_await showMaterialPickerDialog(host, *container, {});
        };
        launchDetached(pick(m_app.view.get(), m_app.container.get(), chosen), u"pick"_s);
        QVERIFY(waitUntil([this] {
            auto *error = m_app.view->findChild<QWidget *>(u"material-picker-error"_s);
            return error && error->isVisible();
        }));
        QCOMPARE(text(m_app.view.get(), u"material-picker-error"_s),
            u"Справочник материалов не загрузился"_s);
        // Escape is typed into the search field, so it has to close the dialog from there and not
        // be swallowed by the field.
        QTest::keyClick(m_app.view->findChild<MaterialPickerBody *>()->search(), Qt::Key_Escape);
        // The outer value is set even on cancelling, which tells a closed dialog from one that is
        // still open; the inner value stays empty.
        QVERIFY(waitUntil([&] { return chosen->has_value(); }));
        QVERIFY(!chosen->value().has_value());
    }
};

LAPIDOR_TEST_MAIN(TestStockScreen)
} // namespace tst_stock_screen
#include "tst_stock_screen.moc"
