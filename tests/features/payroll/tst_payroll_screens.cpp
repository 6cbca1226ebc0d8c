/*
 * Drives the payroll screen against a fake HTTP backend whose state the tests can change, and
 * checks what it shows, sends and refuses. Requests from the screen reach handlers that read and
 * write one Server object under its mutex, so a saved rate, an approved month or a recomputed
 * margin share comes back on the next read. Engraving tasks, their orders and the live margin
 * share don't go through HTTP: provider overrides supply them. A test first fills the Server, then
 * opens the screen, waits for the load to settle, and afterwards changes the Server to steer later
 * requests.
 */
#include "core/platform/share_service_provider.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/switch_button.h"
#include "features/payroll/data/payroll_providers.h"
#include "features/payroll/presentation/payroll_rates_dialog.h"
#include "features/payroll/presentation/payroll_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fake_share_service.h"
#include "support/qtest_json.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <mutex>
#include <time.h>

// Lets an Accrual travel as a test data column in basis_data(). The macro specialises a Qt
// template, so it has to stand at global scope, before the test's own namespace opens.
Q_DECLARE_METATYPE(lapidor::Accrual)

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_payroll_screens {

namespace {

// What the payroll server holds; writes land in it, so a reload shows them.
struct Server
{
    // Guards the fields below. The route handlers take it for each request and edit() takes it for
    // changes made by a test.
    std::mutex mutex;
    // Null stands for rates never set: the settings route then answers with a null value, the case
    // noRates() starts from.
    Json rates = nullptr;
    Json payments = Json::array();
    // Order id → person. An order with no entry here is one without a manager, which is how o3
    // gets into the counter of openMonth().
    Json managers = Json::object();
    Json visits = Json::array();
    // Order id → object with the frozen "share"; a refreeze request overwrites that share.
    Json margins = Json::object();
    std::map<QString, Json> months; // ym → approved month
    // Keyed by "yyyy-MM". A month with no entry is answered at once.
    std::map<QString, std::shared_ptr<FakeGate>> gates; // payments of a period from that month
    // A status other than 200 makes its route answer with an error. For the two PUT routes the
    // error is returned before anything is stored, so a refused write leaves the old data in place
    // for the next read.
    int paymentsStatus = 200;
    int putMonthStatus = 200;
    int putRatesStatus = 200;
};

// The order number is derived from the id, so "o1" shows as "N-o1" in the expected lines. paidAt
// has to keep the form "2026-01-10T10:00:00", because the payments route compares it as text with
// the bounds of the period.
Json payment(const char *id, const char *order, double amount, const char *paidAt)
{
    return Json { { "id", id }, { "orderId", order }, { "orderNumber", QByteArray("N-") + order },
        { "amount", amount }, { "status", "COMPLETED" }, { "paidAt", paidAt } };
}

// The id becomes the key of the person's row: "m1" is found as payroll-m1.
Json person(const char *id, const char *name)
{
    return Json { { "id", id }, { "name", name } };
}

// Rates with round results for the January data: 5% of 1000 is 50, a visit is 40, 10% of 400 is
// 40, and a 30×40 portrait by the piece is 60. perElement is left null, and openMonth() still
// expects no tile about missing rates. No engraver is on piece rates at first.
Json fullRates()
{
    return Json { { "managerPercent", 5.0 }, { "managerBase", "revenue" },
        { "surveyorPerVisit", 40.0 }, { "engraverPercent", 10.0 }, { "installerPerJob", 120.0 },
        { "engraverPiece",
            Json { { "portraitBySize", Json { { "30×40", 60.0 } } }, { "perLetter", 1.5 },
                { "perElement", nullptr } } },
        { "pieceEngravers", Json::array() } };
}

// An engraving done on order e1 by Гена in January 2026.
Task engravingTask()
{
    // The loader in open() hands out this same task whatever period is asked for. The tests expect
    // no row for Гена in February, so the January completion date matters.
    Task task;
    task.id = u"t1"_s;
    task.orderId = u"e1"_s;
    task.orderNumber = u"N-e1"_s;
    task.type = u"ENGRAVING"_s;
    task.status = u"COMPLETED"_s;
    task.assigneeId = u"w1"_s;
    task.assigneeName = u"Гена"_s;
    task.completedAt = DateTime::local(2026, 1, 14, 15, 0);
    return task;
}

// Answers any id with the same single item, priced so that the two ways of paying an engraver
// differ: 10% of 400 gives 40,00, the 30×40 portrait rate gives 60,00. The id is taken by value
// because a coroutine's reference parameter can outlive what it refers to.
QCoro::Task<Order> engravingOrder(QString id)
{
    Order order;
    order.id = id;
    OrderItem item;
    item.name = u"Гравировка портрета"_s;
    item.qty = 1;
    item.totalPrice = 400;
    item.engravingPortraits = QStringList { u"30×40"_s };
    order.items.append(item);
    co_return order;
}

} // namespace

class TestPayrollScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the route handlers, which hold their own pointer to the same object.
    std::shared_ptr<Server> m_server;
    std::shared_ptr<FakeShareService> m_share;
    // Ancestor of the screen once open() has run, so resetting it destroys the screen too;
    // m_screen is a plain pointer that owns nothing.
    std::unique_ptr<QWidget> m_host;
    PayrollScreen *m_screen = nullptr;
    // The share a recompute would find now. The override in open() shares this pointer and reads
    // it at each call, so a test can change the value while the screen is open. An empty optional
    // means no live share.
    std::shared_ptr<std::optional<double>> m_liveShare;

    // Registers the routes of one test. The handlers look at the Server when a request arrives,
    // not when they are registered, so a change made through edit() after open() affects the next
    // request.
    void serveBackend()
    {
        // The handlers capture this pointer rather than the test object, so the state they use
        // lives as long as they do.
        auto server = m_server;
        FakeBackend &backend = *m_app.backend;
        backend.on(u"GET"_s, u"/api/settings/payroll"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            return FakeReply::json(Json { { "key", "payroll" }, { "value", server->rates } });
        });
        backend.on(u"PUT"_s, u"/api/settings/payroll"_s, [server](const RecordedRequest &request) {
            const std::lock_guard lock(server->mutex);
            // Refused before the assignment below, so the old rates survive. The message is the
            // tail of the texts expected in openMonth() and ratesDialog().
            if (server->putRatesStatus != 200)
                return FakeReply::json(Json { { "message", "Нет прав" } }, server->putRatesStatus);
            // The whole value is replaced, nothing is merged: a field the client leaves out of its
            // PUT is gone on the next read.
            server->rates = request.json()["value"];
            return FakeReply::json(Json::object());
        });
        backend.on(u"GET"_s, u"/api/payroll/payments"_s, [server](const RecordedRequest &request) {
            // A missing bound becomes an empty string. Without "to" no payment matches, since no
            // text sorts before an empty one.
            const QString from = request.queryValue(u"from"_s).value_or(QString());
            const QString to = request.queryValue(u"to"_s).value_or(QString());
            std::shared_ptr<FakeGate> gate;
            Json items = Json::array();
            int status = 200;
            {
                // Status, gate and items are taken together under the lock, and the reply is built
                // after it is released. A held answer therefore carries the payments as they were
                // when the request came in, not when the gate opens.
                const std::lock_guard lock(server->mutex);
                status = server->paymentsStatus;
                // The first seven characters of the lower bound name the month: a period starting
                // "2026-01-01" looks for the gate "2026-01".
                if (auto found = server->gates.find(from.left(7)); found != server->gates.end())
                    gate = found->second;
                for (const Json &item : server->payments) {
                    const QString paid = QString::fromStdString(item["paidAt"].get<std::string>());
                    // The period is half-open: a payment at exactly "to" belongs to the next one,
                    // so adjoining periods neither share nor lose it. Text order equals time order
                    // here because the dates are written year first with fixed widths.
                    if (paid >= from && paid < to)
                        items.push_back(item);
                }
            }
            if (status != 200)
                return FakeReply::json(Json { { "message", "сбой" } }, status);
            FakeReply reply = FakeReply::json(Json { { "items", items } });
            // A reply with a gate is held until the test opens that gate, which lets
            // latestLoadWins() decide which month is answered last.
            return gate ? reply.heldBy(gate) : reply;
        });
        backend.on(u"GET"_s, u"/api/payroll/managers"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            // The whole map goes out whatever the request asks for; matching managers to payments
            // is left to the client.
            return FakeReply::json(Json { { "managers", server->managers } });
        });
        backend.on(u"GET"_s, u"/api/payroll/visits"_s, [server](const RecordedRequest &request) {
            const QString from = request.queryValue(u"from"_s).value_or(QString());
            const QString to = request.queryValue(u"to"_s).value_or(QString());
            const std::lock_guard lock(server->mutex);
            Json items = Json::array();
            for (const Json &item : server->visits) {
                const QString at = QString::fromStdString(item["completedAt"].get<std::string>());
                // The same half-open bounds as for payments.
                if (at >= from && at < to)
                    items.push_back(item);
            }
            return FakeReply::json(Json { { "items", items } });
        });
        backend.on(u"GET"_s, u"/api/payroll/margins"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            return FakeReply::json(Json { { "margins", server->margins } });
        });
        backend.on(
            u"POST"_s, u"/api/payroll/margin/refreeze"_s, [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                const Json body = request.json();
                // Changes just the share of the named order, so the reload after a recompute gets
                // the new value. The name sent with the request isn't stored; frozenMargins()
                // checks it in the recorded request.
                server->margins[body["orderId"].get<std::string>()]["share"] = body["to"];
                return FakeReply::json(Json::object());
            });
        backend.on(u"GET"_s, QRegularExpression(u"^/api/payroll/month/([^/]+)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                // captures.value(0) is the first group of the pattern, the month such as
                // "2026-01". A month not approved yet is a normal answer with null data, not an
                // error status.
                const auto found = server->months.find(request.captures.value(0));
                return FakeReply::json(Json {
                    { "data", found == server->months.end() ? Json(nullptr) : found->second } });
            });
        backend.on(u"PUT"_s, QRegularExpression(u"^/api/payroll/month/([^/]+)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                // The refusal comes from putMonthStatus alone: this fake doesn't look whether the
                // month is already in the map.
                if (server->putMonthStatus != 200)
                    return FakeReply::json(
                        Json { { "message", "Ведомость за месяц уже утверждена" } },
                        server->putMonthStatus);
                // What the client sends becomes the approved month as it stands, so the next GET
                // returns exactly those lines.
                server->months[request.captures.value(0)] = request.json()["data"];
                return FakeReply::json(Json::object());
            });
        // The client computes every month.
        backend.on(u"GET"_s, u"/api/payroll/sheet"_s, FakeReply::json(Json::object()));
    }

    // The one way for tests to change the Server while requests may be running. The change runs at
    // once, before edit() returns, so capturing locals by reference is fine. It must not call
    // edit() again: the mutex isn't recursive.
    void edit(const std::function<void(Server &)> &change)
    {
        const std::lock_guard lock(m_server->mutex);
        change(*m_server);
    }

    // January 2026: Борис sold 1000 (N-o1), Алла 500 (N-o2), an order without manager 300;
    // Вера made a visit, Гена engraved order e1 (400 of engraving lines).
    void serveJanuary(Json rates)
    {
        // Assigns the rates, payments, managers and visits whole, so extra payments or managers
        // have to be added after this call or they are lost. Months, gates, margins and statuses
        // stay as they are. With fullRates() the four rows come to 25 + 50 + 40 + 40 = 155.
        edit([&](Server &server) {
            server.rates = std::move(rates);
            server.payments = Json::array({ payment("p1", "o1", 1000, "2026-01-10T10:00:00"),
                payment("p2", "o2", 500, "2026-01-12T10:00:00"),
                payment("p3", "o3", 300, "2026-01-13T10:00:00") });
            server.managers
                = Json { { "o1", person("m1", "Борис") }, { "o2", person("m2", "Алла") } };
            server.visits = Json::array({ Json { { "id", "v1" },
                { "completedAt", "2026-01-11T10:00:00" }, { "surveyor", "Вера" } } });
        });
    }

    // Shows the screen over a host of the given size. Statuses and gates meant for the first load
    // must be set before this call.
    void open(QSize size = { 800, 1000 })
    {
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        options.overrides.push_back(
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)));
        // Swaps just two sources of the loader, the task list and the order lookup, for the fixed
        // engraving. Payments, managers, visits, margins and months still come through the store,
        // and so through the fake backend.
        options.overrides.push_back(
            payrollLoaderProvider.overrideWith([](Ref &ref) -> PayrollLoader {
                std::shared_ptr<PayrollStore> store = ref.watch(payrollStoreProvider);
                return [store](DateTime start, DateTime end, bool margin) {
                    return loadPayrollSources(
                        store, start, end, margin,
                        []() -> QCoro::Task<QList<Task>> {
                            co_return QList<Task> { engravingTask() };
                        },
                        engravingOrder);
                };
            }));
        // Copies the pointer, not the number: frozenMargins() sets 0.4 and later 0.45 after the
        // provider has been overridden.
        auto live = m_liveShare;
        options.overrides.push_back(payrollLiveShareProvider.overrideWithValue(PayrollLiveShare(
            [live](QString) -> QCoro::Task<std::optional<double>> { co_return *live; })));
        // Has to run before the screen is made, because the screen is built on m_app's container.
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(size);
        m_host->show();
        m_screen = new PayrollScreen(*m_app.container);
        openPageOver(m_host.get(), m_screen);
    }

    // Waits until the loading mark is gone and the load has some outcome: the empty text, the
    // retry button or at least one row. A failed month counts as loaded too, so a test still has
    // to check which outcome it got.
    bool loaded()
    {
        return waitUntil([this] {
            return !m_screen->findChild<QWidget *>(u"payroll-loading"_s)
                && (m_screen->findChild<QWidget *>(u"payroll-empty"_s)
                    || m_screen->findChild<QWidget *>(u"payroll-retry"_s) || !rows().isEmpty());
        });
    }

    // The name prefix keeps out expansion cards that aren't people's rows. The order is that of
    // the widget tree, which the tests compare with the expected order by name.
    QList<ExpansionCard *> rows() const
    {
        QList<ExpansionCard *> found;
        for (ExpansionCard *card : m_screen->findChildren<ExpansionCard *>())
            if (card->objectName().startsWith(u"payroll-"_s))
                found.append(card);
        return found;
    }

    // The key is a person's id, such as "m1", or "name:Вера" for a surveyor known by name alone.
    // Gives null when there is no such row.
    ExpansionCard *row(const QString &key) const
    {
        return m_screen->findChild<ExpansionCard *>(u"payroll-"_s + key);
    }

    // "title | subtitle | trailing" of each line of a row, opened for it.
    QStringList linesOf(const QString &key)
    {
        // A missing row yields a readable entry instead of a null pointer, so a comparison fails
        // with "(no row)" and a polling wait can simply try again.
        ExpansionCard *card = row(key);
        if (!card)
            return { u"(no row)"_s };
        // The row is left open afterwards. openMonth() relies on that when it checks that the row
        // stays open through a reload, and approve() calls linesOf() just to open the row.
        card->setExpanded(true);
        QStringList lines;
        for (ListTile *tile : card->body()->findChildren<ListTile *>())
            lines.append(
                tile->title() + u" | "_s + tile->subtitle() + u" | "_s + tile->trailingText());
        return lines;
    }

    // An absent tile gives an empty string, which approve() uses to wait for the tile to appear.
    QString tileTitle(const QString &name) const
    {
        auto *tile = m_screen->findChild<ListTile *>(name);
        return tile ? tile->title() : QString();
    }

    // Names of the tiles outside the rows. The lines inside rows are list tiles as well and are
    // skipped by prefix, so the result doesn't depend on which rows are open.
    QStringList tiles() const
    {
        QStringList names;
        for (ListTile *tile : m_screen->findChildren<ListTile *>())
            if (!tile->objectName().startsWith(u"payroll-line-"_s))
                names.append(tile->objectName());
        return names;
    }

    InWindowDialog *dialog(const QString &name = QString())
    {
        return openDialogNamed(m_host.get(), name);
    }

    // Finds a dialog's button by its visible text, since these buttons are not looked up by object
    // name. The match is exact, and null means no such button.
    QPushButton *button(InWindowDialog *dialog, const QString &text)
    {
        for (auto *candidate : dialog->findChildren<QPushButton *>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    // Counts the reads of one month so far. Comparing the count before and after an action shows
    // whether the action caused a reload.
    int monthReads(const QString &ym) const
    {
        return int(m_app.requests(u"GET"_s, u"/api/payroll/month/"_s + ym).size());
    }

private Q_SLOTS:
    // Runs once, before any test. Fixing the zone keeps local dates and month bounds the same on
    // every machine; tzset() makes the C library take up the changed variable.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    // Runs before each test and each data row, so statuses, gates and approvals never carry over.
    // The clock stands in the middle of January 2026, which is why the screen opens on 01.2026.
    // serveBackend() comes last because it needs both the backend and the new Server.
    void init()
    {
        m_app.init(DateTime::local(2026, 1, 15, 12, 0));
        m_server = std::make_shared<Server>();
        m_share = std::make_shared<FakeShareService>();
        m_liveShare = std::make_shared<std::optional<double>>();
        serveBackend();
    }

    // The host goes first and takes the screen with it, while the container the screen was built
    // on still exists; only then is the app stopped.
    void cleanup()
    {
        m_screen = nullptr;
        m_host.reset();
        m_app.stop();
    }

    void basis_data()
    {
        QTest::addColumn<Accrual>("line");
        QTest::addColumn<QString>("expected");
        // The cases build on each other by copying: unset and piece keep the kind and base of
        // sale, so each one differs from the last in a single field.
        Accrual sale;
        sale.kind = AccrualKind::sale;
        sale.base = 1000;
        sale.rate = 5;
        // A whole rate still shows one decimal, and the amount has a non-breaking space between
        // thousands, so a plain space here would fail the comparison.
        QTest::newRow("percent, whole rate") << sale << u"5,0% от 1\u00A0000,00 BYN"_s;
        sale.rate = 7.5;
        QTest::newRow("percent") << sale << u"7,5% от 1\u00A0000,00 BYN"_s;
        // The base of 1000 is still set, yet the expected text leaves it out: without a rate there
        // is no percentage to explain.
        Accrual unset = sale;
        unset.rate.reset();
        QTest::newRow("no rate") << unset << u"ставка не задана"_s;
        Accrual piece = unset;
        piece.piece = u"портрет 30×40"_s;
        // The rate is still missing here, but the piece label takes its place in the text.
        QTest::newRow("piece before a missing rate") << piece << u"портрет 30×40"_s;
        Accrual visit;
        visit.kind = AccrualKind::visit;
        visit.rate = 40;
        QTest::newRow("visit") << visit << u"за выезд 40,00 BYN"_s;
        Accrual installation;
        installation.kind = AccrualKind::installation;
        installation.rate = 120;
        // For an installation the base is a share of the job rather than an amount: one third is
        // shown rounded as 33%.
        installation.base = 1.0 / 3;
        QTest::newRow("installation") << installation << u"за установку 120,00 BYN, доля 33%"_s;
        Accrual manual;
        manual.kind = AccrualKind::manual;
        // A rate is given to show that a manual entry doesn't print it.
        manual.rate = 1;
        QTest::newRow("manual") << manual << u"ручная запись"_s;
    }

    // Calls the text function directly, without opening a screen.
    void basis()
    {
        QFETCH(Accrual, line);
        QFETCH(QString, expected);
        QCOMPARE(PayrollScreen::basis(line), expected);
    }

    // Rows by name, each line with its basis; the counter of payments without a manager; the
    // engraver's piece switch saves the rates and the month is computed again.
    void openMonth()
    {
        serveJanuary(fullRates());
        open();
        QVERIFY(loaded());
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"01.2026"_s);
        // fullRates() covers what January needs, so the one tile is the counter for o3, the order
        // with no manager.
        QCOMPARE(tiles(), QStringList { u"payroll-no-manager"_s });
        QCOMPARE(tileTitle(u"payroll-no-manager"_s),
            u"Оплат без менеджера: 1 (заказ не из обращения)"_s);

        QStringList shown;
        for (ExpansionCard *card : rows())
            shown.append(
                card->title() + u" | "_s + card->subtitle() + u" | "_s + card->trailingText());
        // Each person has one line: 5% of 500 for Алла, 5% of 1000 for Борис, one visit for Вера
        // and 10% of 400 for Гена. The 300 of o3 is in no row.
        QCOMPARE(shown,
            (QStringList { u"Алла | поводов: 1 | 25,00 BYN"_s, u"Борис | поводов: 1 | 50,00 BYN"_s,
                u"Вера | поводов: 1 | 40,00 BYN"_s, u"Гена | поводов: 1 | 40,00 BYN"_s }));
        QCOMPARE(linesOf(u"m1"_s),
            QStringList { accrualKindLabel(AccrualKind::sale)
                + u" · N-o1 | 5,0% от 1\u00A0000,00 BYN | 50,00 BYN"_s });
        QCOMPARE(linesOf(u"name:Вера"_s),
            QStringList {
                accrualKindLabel(AccrualKind::visit) + u" | за выезд 40,00 BYN | 40,00 BYN"_s });
        // The switch for piece rates belongs to engravers; a manager's row has none.
        QVERIFY(!m_screen->findChild<Switch *>(u"piece-m1"_s));
        QVERIFY(requireChild<QToolButton>(m_screen, u"payroll-export"_s)->isEnabled());
        QVERIFY(m_screen->findChild<QPushButton *>(u"payroll-approve"_s));

        // Гена to piece rates: the portrait is paid by its size.
        QCOMPARE(linesOf(u"w1"_s),
            QStringList { accrualKindLabel(AccrualKind::engraving)
                + u" · N-e1 | 10,0% от 400,00 BYN | 40,00 BYN"_s });
        auto *piece = requireChild<Switch>(m_screen, u"piece-w1"_s);
        QVERIFY(!piece->isChecked());
        // One click should save the rates with w1 added to the piece engravers and then load the
        // month again.
        piece->click();
        QVERIFY(waitUntil(
            [this] { return m_app.requests(u"PUT"_s, u"/api/settings/payroll"_s).size() == 1; }));
        QCOMPARE(m_app.requests(u"PUT"_s, u"/api/settings/payroll"_s)
                     .first()
                     .json()["value"]["pieceEngravers"],
            Json::array({ "w1" }));
        // The reload follows the save, so the sum has to be waited for. It goes from 10% of 400,
        // 40,00, to the price of a 30×40 portrait, 60,00. value(0) gives an empty string while
        // there are no lines.
        QVERIFY(
            waitUntil([this] { return linesOf(u"w1"_s).value(0).endsWith(u" | 60,00 BYN"_s); }));
        // The row stayed open through the reload, its switch on.
        QVERIFY(row(u"w1"_s)->isExpanded());
        QVERIFY(requireChild<Switch>(m_screen, u"piece-w1"_s)->isChecked());

        // From here saving is refused, and the click must end in a message carrying the server's
        // reason.
        edit([](Server &server) { server.putRatesStatus = 403; });
        requireChild<Switch>(m_screen, u"piece-w1"_s)->click();
        QVERIFY(snackShows(m_screen, u"Режим не сохранён: Нет прав"_s));
    }

    // No rates: every line at 0 without a rate, the warning, approval still offered.
    void noRates()
    {
        // Null rates, unlike a zero rate, mean not set: the lines are kept and counted, but each
        // comes to nothing.
        serveJanuary(nullptr);
        open();
        QVERIFY(loaded());
        QCOMPARE(tiles(), (QStringList { u"payroll-rates-missing"_s, u"payroll-no-manager"_s }));
        QCOMPARE(tileTitle(u"payroll-rates-missing"_s),
            u"Не все ставки заданы — такие строки по нулям"_s);
        for (ExpansionCard *card : rows()) {
            QCOMPARE(card->subtitle(), u"поводов: 1 · есть строки без ставки"_s);
            QCOMPARE(card->trailingText(), u"0,00 BYN"_s);
        }
        QCOMPARE(linesOf(u"m2"_s),
            QStringList {
                accrualKindLabel(AccrualKind::sale) + u" · N-o2 | ставка не задана | 0,00 BYN"_s });
        QVERIFY(m_screen->findChild<QPushButton *>(u"payroll-approve"_s));
    }

    // Cancelling sends nothing and reads nothing again; approving sends exactly the lines on
    // screen in the signed-in user's name; the approved month then shows only its lines.
    void approve()
    {
        serveJanuary(fullRates());
        open();
        QVERIFY(loaded());
        // Taken after the first load, so that a reload caused by the cancelled question would show
        // as a higher count.
        const int reads = monthReads(u"2026-01"_s);

        requireChild<QPushButton>(m_screen, u"payroll-approve"_s)->click();
        InWindowDialog *question = dialog();
        QVERIFY(question);
        QCOMPARE(question->title(), u"Утвердить ведомость 01.2026"_s);
        // 155,00 is the sum of the four rows: 25 + 50 + 40 + 40.
        QCOMPARE(question->text(),
            u"Итого 155,00 BYN.\nПосле утверждения начисления месяца не пересчитываются; поздние "
            u"оплаты и возвраты лягут в следующий месяц."_s);
        button(question, u"Отмена"_s)->click();
        // There is nothing to wait for when nothing should happen, so queued events get a turn
        // before the checks that no request went out.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(m_app.requests(u"PUT"_s, u"/api/payroll/month/2026-01"_s).isEmpty());
        QCOMPARE(monthReads(u"2026-01"_s), reads);

        // First a refusal: the message names the reason, and the screen has to settle again so
        // that approval can be tried a second time.
        edit([](Server &server) { server.putMonthStatus = 409; });
        requireChild<QPushButton>(m_screen, u"payroll-approve"_s)->click();
        button(dialog(), u"Утвердить"_s)->click();
        QVERIFY(snackShows(m_screen, u"Не утверждена: Ведомость за месяц уже утверждена"_s));
        QVERIFY(loaded());

        edit([](Server &server) { server.putMonthStatus = 200; });
        requireChild<QPushButton>(m_screen, u"payroll-approve"_s)->click();
        button(dialog(), u"Утвердить"_s)->click();
        QVERIFY(waitUntil([this] {
            // The refused attempt is recorded as well, so the accepted one is the second request.
            return m_app.requests(u"PUT"_s, u"/api/payroll/month/2026-01"_s).size() == 2;
        }));
        const Json sent
            = m_app.requests(u"PUT"_s, u"/api/payroll/month/2026-01"_s).last().json()["data"];
        QCOMPARE(sent["ym"], Json("2026-01"));
        QCOMPARE(sent["approvedByName"], Json("Анна Петрова"));
        QStringList ids;
        for (const Json &line : sent["accruals"])
            ids.append(QString::fromStdString(line["id"].get<std::string>()));
        // An id joins the kind and the id of its source: payment p1 gives "sale_p1". p3 is missing
        // because its order has no manager, just as it is missing on screen.
        QCOMPARE(
            ids, (QStringList { u"sale_p1"_s, u"sale_p2"_s, u"visit_v1"_s, u"engraving_t1"_s }));

        QVERIFY(waitUntil([this] { return !tileTitle(u"payroll-approved"_s).isEmpty(); }));
        QVERIFY(loaded());
        // Once the month is approved, the counter of payments without a manager goes away and the
        // tile with the approver's name is the only one left.
        QCOMPARE(tiles(), QStringList { u"payroll-approved"_s });
        QCOMPARE(tileTitle(u"payroll-approved"_s), u"Ведомость утверждена: Анна Петрова"_s);
        QCOMPARE(rows().size(), 4);
        QVERIFY(!m_screen->findChild<QPushButton *>(u"payroll-approve"_s));
        // Opens the engraver's row, so the missing switch below is checked on an open row.
        linesOf(u"w1"_s);
        QVERIFY(!m_screen->findChild<Switch *>(u"piece-w1"_s));
        QVERIFY(requireChild<QToolButton>(m_screen, u"payroll-rates"_s)->isEnabled());
    }

    // Whatever the window and however long the sheet, the approve button is in view without
    // scrolling.
    void approveInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1600×1000") << QSize(1600, 1000);
        QTest::newRow("1280×720") << QSize(1280, 720);
        QTest::newRow("800×600") << QSize(800, 600);
        QTest::newRow("480×800") << QSize(480, 800);
    }
    void approveInView()
    {
        QFETCH(QSize, size);
        // Must come before the edit below, which appends to the payments and managers set here.
        serveJanuary(fullRates());
        // A sheet longer than any window: twenty managers' sales.
        edit([](Server &server) {
            // Each pass adds an order with its own manager, "x0" with "mx0" and so on, which makes
            // 24 rows with the four of January.
            for (int i = 0; i < 20; ++i) {
                const std::string order = "x" + std::to_string(i);
                const std::string manager = "mx" + std::to_string(i);
                server.payments.push_back(
                    payment(order.c_str(), order.c_str(), 100, "2026-01-20T10:00:00"));
                server.managers[order]
                    = person(manager.c_str(), ("Менеджер " + std::to_string(i)).c_str());
            }
        });
        open(size);
        QVERIFY(loaded());
        for (ExpansionCard *card : rows())
            card->setExpanded(true);
        auto *scroll = requireChild<QScrollArea>(m_screen, u"payroll-scroll"_s);
        // The sheet must really overflow the window, otherwise a button in view would prove
        // nothing. The layout may settle later, hence the wait.
        QVERIFY(waitUntil([scroll] { return scroll->verticalScrollBar()->maximum() > 0; }));
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        auto *approve = requireChild<QPushButton>(m_screen, u"payroll-approve"_s);
        QVERIFY(approve->isVisible());
        // Maps the button into the host's coordinates and asks for the whole of it to be inside,
        // not just a corner.
        QVERIFY(m_host->rect().contains(
            QRect(approve->mapTo(m_host.get(), QPoint(0, 0)), approve->size())));
        // Being outside the scroll area is what keeps the button in place when the sheet is
        // scrolled.
        QVERIFY(!scroll->isAncestorOf(approve));
    }

    // Months across the year; a payment the approved month missed shows in the next one.
    void monthsAndCarriedLines()
    {
        // p0 is a payment of 200 to Борис's order in December, missing from December's approved
        // lines. January therefore lists it after his own sale: 5% of 200 is 10,00, marked as
        // carried from 12.2025.
        serveJanuary(fullRates());
        edit([](Server &server) {
            server.payments.push_back(payment("p0", "o1", 200, "2025-12-20T10:00:00"));
            // December was approved without p0.
            server.months[u"2025-12"_s] = Json { { "ym", "2025-12" },
                { "approvedByName", "Анна Петрова" }, { "accruals", Json::array() } };
        });
        open();
        QVERIFY(loaded());
        QCOMPARE(linesOf(u"m1"_s).value(1),
            accrualKindLabel(AccrualKind::sale)
                + u" · N-o1 | 5,0% от 200,00 BYN · перенесено из 12.2025 | 10,00 BYN"_s);

        // December was approved with no lines, so it shows the empty text even though p0 was paid
        // in it, and there is nothing to export.
        requireChild<QToolButton>(m_screen, u"payroll-prev"_s)->click();
        QVERIFY(loaded());
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"12.2025"_s);
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-empty"_s)->text(),
            u"За месяц начислений нет"_s);
        QVERIFY(!requireChild<QToolButton>(m_screen, u"payroll-export"_s)->isEnabled());
        // Two clicks in a row without waiting between them: from December through January to
        // February.
        requireChild<QToolButton>(m_screen, u"payroll-next"_s)->click();
        requireChild<QToolButton>(m_screen, u"payroll-next"_s)->click();
        QVERIFY(loaded());
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"02.2026"_s);
    }

    // Only the latest load shows: January's answer, released after February's, never lands
    // under February, and approval takes February's lines.
    void latestLoadWins()
    {
        // The gate for January is in place before the screen opens, so the very first load hangs
        // on its payments. p9 gives February a single line: 5% of 2000 is 100,00.
        serveJanuary(fullRates());
        edit([](Server &server) {
            server.payments.push_back(payment("p9", "o2", 2000, "2026-02-03T10:00:00"));
            server.gates[u"2026-01"_s] = std::make_shared<FakeGate>();
        });
        open();
        // The page may turn only after January's request has reached the gate; otherwise there
        // would be no late answer to test.
        QVERIFY(waitUntil([this] { return m_server->gates[u"2026-01"_s]->waiting() == 1; }));
        requireChild<QToolButton>(m_screen, u"payroll-next"_s)->click();
        QVERIFY(loaded());
        QCOMPARE(rows().size(), 1);
        m_server->gates[u"2026-01"_s]->open();
        // Waits for the second sheet request and then turns the event loop a few more times, so
        // that a late January result has had its chance to reach the screen before the checks.
        QVERIFY(waitUntil(
            [this] { return m_app.requests(u"GET"_s, u"/api/payroll/sheet"_s).size() == 2; }));
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(0);
            QCoreApplication::processEvents();
        }
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"02.2026"_s);
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first()->trailingText(), u"100,00 BYN"_s);

        requireChild<QPushButton>(m_screen, u"payroll-approve"_s)->click();
        button(dialog(), u"Утвердить"_s)->click();
        QVERIFY(waitUntil([this] {
            return m_app.requests(u"PUT"_s, u"/api/payroll/month/2026-02"_s).size() == 1;
        }));
        // One line is February's; January would have sent four.
        QCOMPARE(m_app.requests(u"PUT"_s, u"/api/payroll/month/2026-02"_s)
                     .first()
                     .json()["data"]["accruals"]
                     .size(),
            size_t(1));
        QVERIFY(m_app.requests(u"PUT"_s, u"/api/payroll/month/2026-01"_s).isEmpty());
    }

    // A month that failed to load offers a retry in place of the list, and no tile tells about
    // data that never came (no "rates missing" from rates that were not read).
    void failedLoad()
    {
        // With null rates a month that did load would show the tile about missing rates, so the
        // empty tile list below means something.
        serveJanuary(nullptr);
        open();
        QVERIFY(loaded());
        // Set after January has loaded, so the failure hits February, a month with nothing on
        // screen to keep.
        edit([](Server &server) { server.paymentsStatus = 500; });
        requireChild<QToolButton>(m_screen, u"payroll-next"_s)->click();
        QVERIFY(
            waitUntil([this] { return m_screen->findChild<QPushButton *>(u"payroll-retry"_s); }));
        auto *retry = requireChild<QPushButton>(m_screen, u"payroll-retry"_s);
        QCOMPARE(retry->text(), u"Начисления не загрузились · Повторить"_s);
        QCOMPARE(tiles(), QStringList());
        QVERIFY(!requireChild<QToolButton>(m_screen, u"payroll-export"_s)->isEnabled());
        // The retry has to load February, not go back to January. February has no payments, so it
        // ends in the empty text.
        edit([](Server &server) { server.paymentsStatus = 200; });
        retry->click();
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"payroll-empty"_s); }));
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"02.2026"_s);
    }

    void failedReloadKeepsTheMonth_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("engraver"); // Гена's sum once read again
        // The switch is saved and only the reload fails; offline neither goes through.
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s
            << u"Гена | поводов: 1 | 60,00 BYN"_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s
            << u"Гена | поводов: 1 | 40,00 BYN"_s;
    }

    // A reload of the month on screen that fails keeps its rows and tiles and says why above
    // them; approval waits for a month read in full; the banner's retry reads it again.
    void failedReloadKeepsTheMonth()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        QFETCH(QString, engraver);
        // The rows as text, taken before, during and after the failure for comparison.
        const auto shown = [this] {
            QStringList texts;
            for (ExpansionCard *card : rows())
                texts.append(
                    card->title() + u" | "_s + card->subtitle() + u" | "_s + card->trailingText());
            return texts;
        };
        serveJanuary(fullRates());
        open();
        QVERIFY(loaded());
        const QStringList before = shown();
        QCOMPARE(before.size(), 4);
        QVERIFY(m_screen->findChild<QPushButton *>(u"payroll-approve"_s));
        // Opens the row whose switch starts the reload. This comes before the tiles are noted, and
        // tiles() leaves out the lines of open rows.
        row(u"w1"_s)->setExpanded(true);
        const QStringList tilesBefore = tiles();
        QVERIFY(tilesBefore.contains(u"payroll-no-manager"_s));

        // Two ways to fail: with the server stopped the switch's PUT is lost too, while with
        // status 500 the PUT is stored and just the payments read fails.
        if (offline)
            m_app.backend->stopListening();
        else
            edit([](Server &server) { server.paymentsStatus = 500; });
        // Гена to piece rates: a write, then the month read again.
        auto *failed = requireChild<ReloadFailureBanner>(m_screen, u"payroll-reload-failed"_s);
        QVERIFY(!failed->isVisible());
        requireChild<Switch>(m_screen, u"piece-w1"_s)->click();
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Начисления не загрузились: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QVERIFY(failed->isVisible());
        QCOMPARE(shown(), before);
        // The tiles tell about the month on screen, as before.
        QCOMPARE(tiles(), tilesBefore);
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"01.2026"_s);
        // The rows are still shown but may be out of date, so they can't be approved until a read
        // succeeds.
        QVERIFY(!m_screen->findChild<QPushButton *>(u"payroll-approve"_s));
        // The failure view of a month with nothing to show must not appear next to rows that were
        // kept.
        QVERIFY(!m_screen->findChild<QWidget *>(u"payroll-failed"_s));

        // The server has to be reachable again before the retry is clicked.
        if (offline)
            m_app.backend->startListening();
        edit([](Server &server) { server.paymentsStatus = 200; });
        failed->retryButton()->click();
        QVERIFY(waitUntil([&] { return !failed->isVisible(); }));
        // Гена is the fourth row by name. His sum tells whether the switch was stored: 60,00 after
        // the server error, 40,00 if the PUT never arrived.
        QCOMPARE(shown().value(3), engraver);
        QVERIFY(m_screen->findChild<QPushButton *>(u"payroll-approve"_s));
    }

    // A month that failed, left and come back to, shows that month loading: never the failure
    // of the month left.
    void backToAMonthAfterAFailureOfAnother()
    {
        serveJanuary(fullRates());
        open();
        QVERIFY(loaded());
        edit([](Server &server) { server.paymentsStatus = 500; });
        requireChild<QToolButton>(m_screen, u"payroll-next"_s)->click();
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"payroll-failed"_s); }));
        edit([](Server &server) { server.paymentsStatus = 200; });
        // The page turns at the click; the answer comes later.
        requireChild<QToolButton>(m_screen, u"payroll-prev"_s)->click();
        // Checked straight after the click, with no event loop turn in between, so this is the
        // state before January's answer.
        QCOMPARE(requireChild<QLabel>(m_screen, u"payroll-month"_s)->text(), u"01.2026"_s);
        QVERIFY(!m_screen->findChild<QWidget *>(u"payroll-failed"_s));
        QVERIFY(waitUntil([this] { return rows().size() == 4; }));
    }

    // Margin mode: frozen shares of the month's orders; a recompute asks with the old and new
    // share and is sent in the signed-in owner's name; the same share only tells so.
    void frozenMargins()
    {
        // With "margin" as the base a manager gets the percentage from payment × share: 1000 × 0.4
        // = 400, and 5% of that is 20,00.
        Json rates = fullRates();
        rates["managerBase"] = "margin";
        serveJanuary(rates);
        edit([](Server &server) {
            server.margins
                = Json { { "o1", Json { { "share", 0.4 } } }, { "o2", Json { { "share", 0.5 } } } };
            // o3 gets a manager but its lines carry no costs: no share, no sale line.
            server.managers["o3"] = person("m1", "Борис");
        });
        open();
        QVERIFY(loaded());
        QCOMPARE(tiles(), (QStringList { u"payroll-no-margin"_s, u"payroll-frozen"_s }));
        QCOMPARE(tileTitle(u"payroll-no-margin"_s),
            u"Оплат без себестоимости: 1 — от маржи не начислено"_s);
        QCOMPARE(tileTitle(u"payroll-frozen"_s), u"Доли маржи заморожены: 2"_s);
        QCOMPARE(linesOf(u"m1"_s).value(0),
            accrualKindLabel(AccrualKind::sale)
                + u" · N-o1 | 5,0% от 400,00 BYN · от маржи 40 % | 20,00 BYN"_s);

        *m_liveShare = 0.4;
        QTest::mouseClick(requireChild<ListTile>(m_screen, u"payroll-frozen"_s), Qt::LeftButton);
        InWindowDialog *list = dialog(u"payroll-frozen-dialog"_s);
        QVERIFY(list);
        QCOMPARE(list->title(), u"Доли маржи заморожены"_s);
        requireChild<QPushButton>(list, u"refreeze-o1"_s)->click();
        QVERIFY(snackShows(m_screen,
            u"Доля по текущей смете та же или без себестоимости — пересчитывать нечего"_s));

        *m_liveShare = 0.45;
        // The list is opened anew for the second attempt, and this time the live share differs
        // from the frozen one.
        QTest::mouseClick(requireChild<ListTile>(m_screen, u"payroll-frozen"_s), Qt::LeftButton);
        requireChild<QPushButton>(dialog(u"payroll-frozen-dialog"_s), u"refreeze-o1"_s)->click();
        InWindowDialog *confirm = dialog(u"payroll-refreeze-dialog"_s);
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), u"Пересчитать долю N-o1"_s);
        QCOMPARE(confirm->text(), u"Было 40 % → станет 45 %. Пересчёт запишется с вашим именем."_s);
        requireChild<QPushButton>(confirm, u"refreeze-confirm"_s)->click();
        QVERIFY(waitUntil([this] {
            return m_app.requests(u"POST"_s, u"/api/payroll/margin/refreeze"_s).size() == 1;
        }));
        const Json sent
            = m_app.requests(u"POST"_s, u"/api/payroll/margin/refreeze"_s).first().json();
        QCOMPARE(sent["orderId"], Json("o1"));
        QCOMPARE(sent["byName"], Json("Анна Петрова"));
        QCOMPARE(sent["to"], Json(0.45));
        // The fake stored the new share, so the reload gives 1000 × 0.45 = 450, and 5% of it is
        // 22,50.
        QVERIFY(waitUntil([this] { return linesOf(u"m1"_s).value(0).endsWith(u"22,50 BYN"_s); }));
    }

    // The rates dialog: texts as set, commas and minus signs, the label following the switch,
    // rejected portrait lines that keep it open, and the piece engravers unchanged.
    void ratesDialog()
    {
        // Starts from one fractional rate, one unset rate and one piece engraver, so the form has
        // to show the first two and carry the third through untouched.
        Json rates = fullRates();
        rates["engraverPercent"] = nullptr;
        rates["managerPercent"] = 12.5;
        rates["pieceEngravers"] = Json::array({ "w1" });
        serveJanuary(rates);
        open();
        QVERIFY(loaded());
        requireChild<QToolButton>(m_screen, u"payroll-rates"_s)->click();
        InWindowDialog *form = dialog(u"payroll-rates-dialog"_s);
        QVERIFY(form);
        QCOMPARE(form->title(), u"Ставки начислений"_s);
        auto *manager = requireChild<QLineEdit>(form, u"rate-manager"_s);
        auto *surveyor = requireChild<QLineEdit>(form, u"rate-surveyor"_s);
        auto *engraver = requireChild<QLineEdit>(form, u"rate-engraver"_s);
        QCOMPARE(manager->text(), u"12.5"_s);
        QCOMPARE(surveyor->text(), u"40.0"_s);
        // An unset rate is an empty field with a hint, not a zero, because zero is a valid rate.
        QCOMPARE(engraver->text(), QString());
        QCOMPARE(engraver->placeholderText(), u"не задано"_s);
        QCOMPARE(manager->accessibleName(), u"Менеджер, % от оплаты заказа"_s);
        requireChild<Switch>(form, u"rate-manager-margin"_s)->click();
        QCOMPARE(manager->accessibleName(), u"Менеджер, % от маржи заказа"_s);

        // Spaces around the number and a decimal comma are accepted: this is saved as 7.5. The
        // "-3" below is not a rate and is saved as null.
        retypeText(manager, u" 7,5 "_s);
        retypeText(surveyor, u"-3"_s);
        auto *portraits = requireChild<QPlainTextEdit>(form, u"rate-piece-portraits"_s);
        QCOMPARE(portraits->toPlainText(), u"30×40 = 60.0"_s);
        // One line that can't be read blocks the whole save: the dialog stays open, names the
        // line, and the good line above it isn't sent either.
        portraits->setPlainText(u"30×40 = 60\nбез размера"_s);
        button(form, u"Сохранить"_s)->click();
        QCoreApplication::processEvents();
        QVERIFY(form->isVisible());
        QCOMPARE(requireChild<QLabel>(form, u"rate-piece-portraits-error"_s)->text(),
            u"Не разобрано: без размера"_s);
        QVERIFY(m_app.requests(u"PUT"_s, u"/api/settings/payroll"_s).isEmpty());

        // Both "=" and ":" separate a size from its price.
        portraits->setPlainText(u"30×40 = 60\n40×60: 90"_s);
        button(form, u"Сохранить"_s)->click();
        QVERIFY(waitUntil(
            [this] { return m_app.requests(u"PUT"_s, u"/api/settings/payroll"_s).size() == 1; }));
        const Json saved
            = m_app.requests(u"PUT"_s, u"/api/settings/payroll"_s).first().json()["value"];
        QCOMPARE(saved["managerPercent"], Json(7.5));
        QCOMPARE(saved["managerBase"], Json("margin"));
        QCOMPARE(saved["surveyorPerVisit"], Json(nullptr));
        QCOMPARE(saved["engraverPercent"], Json(nullptr));
        QCOMPARE(saved["installerPerJob"], Json(120.0));
        QCOMPARE(saved["engraverPiece"]["portraitBySize"],
            (Json { { "30×40", 60.0 }, { "40×60", 90.0 } }));
        QCOMPARE(saved["engraverPiece"]["perLetter"], Json(1.5));
        // The save replaces the whole value on the server, so leaving the piece engravers out
        // would take Гена off piece rates.
        QCOMPARE(saved["pieceEngravers"], Json::array({ "w1" }));
        // The month is read again with the new rates.
        QVERIFY(waitUntil([this] { return tiles().contains(u"payroll-rates-missing"_s); }));

        // Cancelled: nothing saved; a refused save says so.
        requireChild<QToolButton>(m_screen, u"payroll-rates"_s)->click();
        button(dialog(u"payroll-rates-dialog"_s), u"Отмена"_s)->click();
        QCoreApplication::processEvents();
        // Still the one request of the earlier save.
        QCOMPARE(m_app.requests(u"PUT"_s, u"/api/settings/payroll"_s).size(), 1);
        edit([](Server &server) { server.putRatesStatus = 403; });
        requireChild<QToolButton>(m_screen, u"payroll-rates"_s)->click();
        InWindowDialog *refused = dialog(u"payroll-rates-dialog"_s);
        button(refused, u"Сохранить"_s)->click();
        // The refusal stays in the dialog with the rates as typed.
        QVERIFY(waitUntil([&] { return refused->failureText() == u"Ставки не сохранены: Нет прав"_s; }));
        QVERIFY(refused->isVisible());
        // The refused dialog stays open by design, so the test closes it itself.
        refused->reject();
    }

    // Zero is a rate and must stay apart from no rate at all. "inf" needs its own case because
    // Qt's number parsing accepts it as a double.
    void readRate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("rate");
        QTest::newRow("comma") << u"7,5"_s << std::optional<double>(7.5);
        QTest::newRow("spaces") << u"  12 "_s << std::optional<double>(12);
        QTest::newRow("zero") << u"0"_s << std::optional<double>(0);
        QTest::newRow("minus") << u"-3"_s << std::optional<double>();
        QTest::newRow("empty") << QString() << std::optional<double>();
        QTest::newRow("words") << u"пять"_s << std::optional<double>();
        QTest::newRow("infinite") << u"inf"_s << std::optional<double>();
    }

    void readRate()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, rate);
        QCOMPARE(PayrollRatesDialog::readRate(text), rate);
    }

    // The sheet goes to the share service under the month's name, the ring in place of the
    // button meanwhile; a failure says so.
    void exportSheet()
    {
        // January is on screen, which gives the file name its 2026-01.
        serveJanuary(fullRates());
        open();
        QVERIFY(loaded());
        auto *button = requireChild<QToolButton>(m_screen, u"payroll-export"_s);
        auto *busy = requireChild<QWidget>(m_screen, u"payroll-export-busy"_s);
        button->click();
        // Checked right after the click, before any event is handled, so the button must be
        // disabled by the click itself; that rules out a second export while the first one runs.
        QVERIFY(busy->isVisibleTo(m_screen) && !button->isEnabled());
        QCOMPARE(busy->toolTip(), u"Ведомость выгружается…"_s);
        QVERIFY(waitUntil([this] { return m_share->sharedFiles().size() == 1; }));
        QCOMPARE(QFileInfo(m_share->sharedFiles().first()).fileName(), u"vedomost-2026-01.xlsx"_s);
        // The file reaches the share service before the button is back, so this state has to be
        // waited for as well.
        QTRY_VERIFY(button->isVisibleTo(m_screen) && button->isEnabled());
        QVERIFY(!busy->isVisibleTo(m_screen));
        // The second export fails inside the share service. The check covers just the start of the
        // message, not the reason after it.
        m_share->setFailure(u"нет программы"_s);
        button->click();
        QVERIFY(waitUntil(
            [this] { return latestSnackText(m_screen).startsWith(u"Ведомость не выгружена: "_s); }));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included below,
// after the class.
LAPIDOR_TEST_MAIN(TestPayrollScreens)

} // namespace tst_payroll_screens

#include "tst_payroll_screens.moc"
