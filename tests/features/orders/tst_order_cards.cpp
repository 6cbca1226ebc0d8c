/*
 * Exercises two order cards, the materials report and the owner's deal margin, through a provider
 * container over a fake HTTP backend, and compares the texts, button states and request counts
 * they produce. A test fills the fake workshop with stock, reservations and failures, builds the
 * container with makeContainer() and hands an order to a card through place(). Results arrive
 * asynchronously, so it waits for the progress widget to go, a notice to appear or a provider to
 * finish before it compares. Request counts matter as much as texts: they show that equal lines
 * and repeated refreshes are not read twice.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/themed_label.h"
#include "features/inventory/data/inventory_backend_datasource.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/orders/data/deal_margin_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/order_materials_card.h"
#include "features/orders/presentation/owner_deal_margin.h"
#include "features/production/domain/material_norm.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/fake_secure_store.h"
#include "support/fake_workshop.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_cards {

namespace {

const QString token = u"access-1"_s;
// The workshop files reservations and recorded batches under the order number, so reserveFor() and
// batchTexts() have to be given the same value that cardOrder() puts into the order.
const QString number = u"2077"_s;

// The override of isOnlineProvider hands out a task, so this is a coroutine; it waits for nothing
// and yields true.
QCoro::Task<bool> cardsOnline()
{
    co_return true;
}

// "m1:Гранит:м2:1.75": a norm per unit of the item; an empty name or unit is none.
Json cardNorms(const QStringList &norms)
{
    Json list = Json::array();
    for (const QString &spec : norms) {
        const QStringList part = spec.split(u':');
        MaterialNorm norm { part[0], part[3].toDouble(),
            part[1].isEmpty() ? std::optional<QString>() : part[1],
            part[2].isEmpty() ? std::optional<QString>() : part[2], 0.0 };
        list.push_back(norm.toJson());
    }
    return Json { { "materialNorms", list } };
}

// The id is built from the item and the total: stone at 100 gives "line-stone-100", stone at 60
// gives "line-stone-60". Two lines for one item are therefore distinct only if their totals
// differ, and a new price also means a new line id. Without costPrice the margin card has to look
// the cost up in the catalogue.
OrderItem cardLine(const QString &catalogItemId, double qty, double total,
    std::optional<double> costPrice = std::nullopt)
{
    OrderItem line;
    line.id = u"line-"_s + catalogItemId + u'-' + QString::number(total);
    line.orderId = u"o1"_s;
    line.catalogItemId = catalogItemId;
    line.code = catalogItemId.toUpper();
    line.name = u"Позиция "_s + catalogItemId;
    line.uom = u"шт"_s;
    line.qty = qty;
    line.totalPrice = total;
    line.costPrice = costPrice;
    return line;
}

// The currency is left at the default of Order, which marginOwnersOnly() sees displayed as BYN;
// marginFigures() sets it by hand. The id and number are the same for each order built here, so a
// second call stands for a newer copy of the same order.
Order cardOrder(OrderStatus status, QList<OrderItem> items)
{
    Order order;
    order.id = u"o1"_s;
    order.orderNumber = number;
    order.status = status;
    order.customerId = u"c1"_s;
    order.createdAt = DateTime::utc(2024, 5, 1, 9);
    order.updatedAt = order.createdAt;
    order.items = std::move(items);
    return order;
}

// "m1 covered|short: title / subtitle", one per row, in the card's order.
QStringList rowTexts(const QWidget *card)
{
    QStringList rows;
    for (QWidget *row : card->findChildren<QWidget *>()) {
        // The labels inside a row carry the same prefix: "order-materials-row-title" passes the
        // name test too. Only the row itself has the "covered" property, so that check keeps the
        // labels out of the list.
        if (!row->objectName().startsWith(u"order-materials-row-"_s)
            || !row->property("covered").isValid())
            continue;
        // 20 is the length of "order-materials-row-", so "order-materials-row-m1" leaves "m1". The
        // number has to change together with the prefix.
        rows.append(row->objectName().mid(20)
            + (row->property("covered").toBool() ? u" covered: "_s : u" short: "_s)
            + requireChild<QLabel>(row, u"order-materials-row-title"_s)->text() + u" / "_s
            + requireChild<QLabel>(row, u"order-materials-row-subtitle"_s)->text());
    }
    return rows;
}

QString textOf(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    // A missing label and a hidden one both give an empty string, so a caller can compare with
    // QString() to say that a text is not shown. isHidden() looks at the label's own flag and not
    // at whether its page is on screen.
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace

// Keeps what one test shares: the fixture's backend, clock and database, the workshop behind the
// backend and the page with the card. QtTest runs init() and cleanup() around each data row, so a
// row starts with a freshly filled workshop and its own request counts.
class TestOrderCards : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void materialRows_data();
    void materialRows();
    void reportTexts_data();
    void reportTexts();
    void orderWithoutLines();
    void repeatButtonsByStatus_data();
    void repeatButtonsByStatus();
    void releaseRepeated();
    void busyGuardRunsOneLaunch();
    void repeatFailures_data();
    void repeatFailures();

    void marginOwnersOnly();
    void marginFigures_data();
    void marginFigures();

private:
    // stock: the stock datasource in place of the one over the test's client, when given.
    std::unique_ptr<ProviderContainer> makeContainer(bool owner = true, bool withStock = true,
        std::shared_ptr<InventoryRemoteDatasource> stock = nullptr)
    {
        std::vector<Override> overrides {
            clockProvider.overrideWithValue(m_clock),
            backendApiClientProvider.overrideWithValue(m_client),
            appDatabaseProvider.overrideWithValue(m_database),
            currentTenantIdProvider.overrideWithValue(u"demo"_s),
            isOnlineProvider.overrideWith([](Ref &) { return cardsOnline(); }),
            ordersRepositoryProvider.overrideWithValue(
                std::shared_ptr<OrdersRepository>(std::make_shared<FakeOrdersRepository>())),
            isOwnerProvider.overrideWithValue(owner),
        };
        // With the default arguments nothing is pushed and the provider builds its datasource over
        // m_client. withStock = false puts a null datasource in its place, which the cards report
        // as a stock out of reach. A datasource that is given is used whatever withStock says.
        if (!withStock || stock)
            overrides.push_back(inventoryRemoteDatasourceProvider.overrideWithValue(stock));
        return std::make_unique<ProviderContainer>(std::move(overrides), noRetry);
    }

    // A page holding the card, shown, as the detail screen places it.
    template<typename Card>
    Card *place(ProviderContainer &container, const Order &order)
    {
        // Replacing m_page deletes the former page together with its card, so a pointer from an
        // earlier place() must not be used after the next one.
        m_page = std::make_unique<QWidget>();
        m_page->resize(640, 800);
        auto *layout = new QVBoxLayout(m_page.get());
        auto *card = new Card(container, m_page.get());
        layout->addWidget(card);
        layout->addStretch();
        // The card gets its order before the page is shown. place() waits for nothing, so a caller
        // sees the loading state first and has to call reportShown() before it compares results.
        card->setOrder(order);
        m_page->show();
        return card;
    }

    bool reportShown(const QWidget *card)
    {
        // The end of a load is recognised by the progress widget being gone, whatever the outcome
        // was. A card that never started loading passes as well, which is why materialRows() first
        // checks that the widget is there.
        return waitUntil([card] {
            return !card->findChild<QWidget *>(u"order-materials-progress"_s);
        });
    }

    int requestsTo(const QString &method, const QString &pathPrefix) const
    {
        int count = 0;
        // A comparison adds 1 or 0. Matching by prefix lets one call count the reads of all items
        // or materials, whose ids follow the prefix.
        for (const RecordedRequest &request : m_backend->requests())
            count += request.method == method && request.path.startsWith(pathPrefix);
        return count;
    }

    // A monument of granite m1 (1.75 m2 a piece), glue m2 without a unit (1 a piece) and
    // paint m3 that the stock does not keep; a service without norms.
    void seedCatalogue()
    {
        m_shop.items.insert(u"stone"_s,
            workshopCatalogItem(u"stone"_s, u"Памятник"_s, u"monuments"_s,
                cardNorms({ u"m1:Гранит:м2:1.75"_s, u"m2:Клей::1"_s }))
                .toJson());
        // The norm for m3 has no name, so the card falls back to the material id and the row title
        // reads "m3".
        m_shop.items.insert(u"paint"_s,
            workshopCatalogItem(u"paint"_s, u"Покраска букв"_s, u"services"_s,
                cardNorms({ u"m3::л:0.5"_s }))
                .toJson());
        m_shop.items.insert(u"engr"_s,
            workshopCatalogItem(u"engr"_s, u"Гравировка"_s, u"services"_s, Json::object())
                .toJson());
    }

    // Tests change it after init() and before they place a card; a change made later is seen only
    // by the reads that follow it.
    FakeWorkshop m_shop;
    std::unique_ptr<QWidget> m_page;
};

void TestOrderCards::init()
{
    // The lines below need the opened backend, and QVERIFY leaves init() if it could not be
    // opened. The workshop is emptied before the catalogue is seeded, so what a former row
    // inserted does not reach this one.
    QVERIFY(openBackendAndDatabase(token));
    m_shop.reset();
    m_shop.install(*m_backend);
    seedCatalogue();
}

void TestOrderCards::cleanup()
{
    // The page with its card goes before the backend and the database are closed.
    m_page.reset();
    // A request that no handler expected fails the test here, even when the texts on the card were
    // right; the message lists such requests one per line. This has to be asked while the backend
    // still exists.
    QVERIFY2(m_backend->unexpectedRequests().isEmpty(),
        qPrintable(m_backend->unexpectedRequests().join(u'\n')));
    closeBackendAndDatabase();
}

void TestOrderCards::materialRows_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("materialReads");

    // In the expected lists the short materials stand before the covered one. A material whose
    // stock is unknown counts as short too, but its text gives no missing amount.
    const QString unknown = u"остаток неизвестен — склад недоступен"_s;
    // Two monuments need 2 × 1.75 = 3.5 of granite; 2 are in stock, so 1.5 are missing. They need
    // 2 × 1 of glue, and 5 in stock less 3 reserved leaves exactly 2, which is enough. The three
    // reads include m3, which the stock answers it does not keep.
    QTest::newRow("stock read")
        << u"read"_s
        << QStringList({ u"m3 short: m3 / нужно 0,5 л · на складе не заведён"_s,
               u"m1 short: Гранит / нужно 3,5 м2 · есть 2 м2, не хватает 1,5 м2"_s,
               u"m2 covered: Клей / нужно 2 · есть 2"_s })
        << 3;
    // Only a stock that answered can say it does not keep a material.
    QTest::newRow("granite not read: server fault")
        << u"granite fails"_s
        << QStringList({ u"m3 short: m3 / нужно 0,5 л · на складе не заведён"_s,
               u"m1 short: Гранит / нужно 3,5 м2 · "_s + unknown,
               u"m2 covered: Клей / нужно 2 · есть 2"_s })
        << 3;
    // The stock client points at an address that does not answer, so the fake backend counts no
    // material reads. Glue, covered in the other rows, turns short because nothing is known about
    // it.
    QTest::newRow("stock out of reach")
        << u"unreachable"_s
        << QStringList({ u"m3 short: m3 / нужно 0,5 л · "_s + unknown,
               u"m1 short: Гранит / нужно 3,5 м2 · "_s + unknown,
               u"m2 short: Клей / нужно 2 · "_s + unknown })
        << 0;
}

void TestOrderCards::materialRows()
{
    QFETCH(QString, stock);
    QFETCH(QStringList, rows);
    QFETCH(int, materialReads);
    m_shop.materials.insert(u"m1"_s, { 2, 0, false });
    m_shop.materials.insert(u"m2"_s, { 5, 3, false }); // 2 free, 2 needed
    // Registered after the workshop was installed, so this answer takes over for m1 alone; m2 and
    // m3 are still answered by the workshop.
    if (stock == u"granite fails")
        m_backend->on(u"GET"_s, u"/api/inventory/materials/m1"_s,
            FakeReply::json(Json { { "message", "down" } }, 500));
    // Left null unless the stock is to be unreachable, and makeContainer() then adds no override.
    // The catalogue goes through m_client in each case, so the needed amounts are known even when
    // the stock is not.
    std::shared_ptr<InventoryRemoteDatasource> datasource;
    if (stock == u"unreachable")
        datasource = std::make_shared<InventoryBackendDatasource>(
            std::make_shared<BackendApiClient>(unreachableBaseUrl(), m_store, m_clock));
    const auto container = makeContainer(true, true, datasource);
    // Two monuments need 3.5 m2 of granite and 2 of glue; the paint has no stock record.
    auto *card = place<OrderMaterialsCard>(*container,
        cardOrder(OrderStatus::contract,
            { cardLine(u"stone"_s, 2, 900), cardLine(u"paint"_s, 1, 50),
                cardLine(u"custom:delivery"_s, 1, 120) }));
    QVERIFY(card->isVisible());
    QVERIFY(card->findChild<QWidget *>(u"order-materials-progress"_s));
    QVERIFY(reportShown(card));

    QCOMPARE(rowTexts(card), rows);
    // A shortage is coloured by the error role of the colour scheme and sets no tone. When
    // everything is covered it is the other way round: reportTexts() expects the tone to be
    // positiveColor.
    auto *summary = requireChild<ThemedLabel>(card, u"order-materials-summary"_s);
    QVERIFY(summary->role() == &ColorScheme::error);
    QVERIFY(!summary->tone());
    QCOMPARE(textOf(card, u"order-materials-unreadable"_s), QString());
    // One read per catalogue item and per material; the free line reads nothing.
    QCOMPARE(requestsTo(u"GET"_s, u"/api/catalog/items/"_s), 2);
    QCOMPARE(requestsTo(u"GET"_s, u"/api/inventory/materials/"_s), materialReads);
    if (stock == u"read")
        QCOMPARE(summary->text(), u"Не хватает: m3, Гранит"_s);

    // A refresh of the order that keeps its lines' items and quantities reads nothing again.
    Order repriced = cardOrder(OrderStatus::producing,
        { cardLine(u"stone"_s, 2, 990), cardLine(u"paint"_s, 1, 55),
            cardLine(u"custom:delivery"_s, 1, 120) });
    // The status, the totals and with them the line ids differ from the first order
    // ("line-stone-900" becomes "line-stone-990"), while items and quantities are the same. None
    // of the changed values may count as a reason to load again.
    card->setOrder(repriced);
    QCoreApplication::processEvents();
    QCOMPARE(requestsTo(u"GET"_s, u"/api/catalog/items/"_s), 2);
    QCOMPARE(rowTexts(card).size(), 3);
}

void TestOrderCards::reportTexts_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("failingItems");
    QTest::addColumn<QString>("summary");
    // Looked at only when a summary is expected; in the rows without one the value has no effect.
    QTest::addColumn<bool>("positive");
    QTest::addColumn<QString>("unreadable");
    QTest::addColumn<QString>("noNorms");

    QTest::newRow("all covered: green")
        << QStringList { u"stone"_s } << QStringList() << u"Материалов достаточно"_s << true
        << QString() << QString();
    // The need of the unreadable item is left out and counted in a warning. The summary is still
    // green, since it speaks only of the materials that could be worked out.
    QTest::newRow("one item unreadable: the rest with a warning")
        << QStringList { u"stone"_s, u"paint"_s } << QStringList { u"paint"_s }
        << u"Материалов достаточно"_s << true
        << u"Не прочитано позиций каталога: 1 — потребность неполная"_s << QString();
    // The engraving item has no norms, and the delivery line is not a catalogue item. Neither
    // gives a need, so there is no summary at all, not even one saying that the materials suffice.
    QTest::newRow("no norms anywhere")
        << QStringList { u"engr"_s, u"custom:delivery"_s } << QStringList() << QString() << false
        << QString()
        << u"Нормы расхода не заданы — потребность неизвестна. Задайте нормы в карточке позиции каталога."_s;
    // With no item readable at all the count of unreadable items is not shown. The reason appears
    // in the label that otherwise says no norms are set, so the two cases differ by text and not
    // by widget.
    QTest::newRow("catalogue unreadable")
        << QStringList { u"stone"_s, u"engr"_s } << QStringList { u"stone"_s, u"engr"_s }
        << QString() << false << QString()
        << u"Каталог недоступен — нормы позиций не прочитались. Проверьте связь и откройте заказ снова."_s;
}

void TestOrderCards::reportTexts()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, failingItems);
    QFETCH(QString, summary);
    QFETCH(bool, positive);
    QFETCH(QString, unreadable);
    QFETCH(QString, noNorms);
    m_shop.materials.insert(u"m1"_s, { 50, 0, false });
    m_shop.materials.insert(u"m2"_s, { 50, 0, false });
    for (const QString &id : failingItems)
        m_shop.failingItems.insert(id);
    QList<OrderItem> items;
    for (const QString &id : lines)
        items.append(cardLine(id, 1, 100));
    const auto container = makeContainer();
    auto *card = place<OrderMaterialsCard>(*container, cardOrder(OrderStatus::ready, items));
    QVERIFY(reportShown(card));

    QCOMPARE(textOf(card, u"order-materials-summary"_s), summary);
    // Without a summary there is no label whose tone could be asked.
    if (!summary.isEmpty()) {
        auto *label = requireChild<ThemedLabel>(card, u"order-materials-summary"_s);
        QCOMPARE(label->tone() == &kit::positiveColor, positive);
    }
    QCOMPARE(textOf(card, u"order-materials-unreadable"_s), unreadable);
    QCOMPARE(textOf(card, u"order-materials-no-norms"_s), noNorms);
    // Failing catalogue reads belong to the report and are worded in it; they must not bring up
    // the card's general failure text, not even when every item fails.
    QCOMPARE(textOf(card, u"order-materials-failed"_s), QString());
}

void TestOrderCards::orderWithoutLines()
{
    const auto container = makeContainer();
    auto *card = place<OrderMaterialsCard>(*container, cardOrder(OrderStatus::producing, {}));
    QCoreApplication::processEvents();
    // The event loop has run, so a load that had been started would have shown itself by now,
    // either on the card or in the request count below.
    QVERIFY(card->isHidden());
    QCOMPARE(m_backend->requestCount(), 0);

    // Lines arrive with a refresh: the card shows; they go again: it hides.
    card->setOrder(cardOrder(OrderStatus::producing, { cardLine(u"engr"_s, 1, 100) }));
    // The card shows as soon as the order has a line, before its report is read.
    QVERIFY(card->isVisible());
    QVERIFY(reportShown(card));
    card->setOrder(cardOrder(OrderStatus::producing, {}));
    QVERIFY(card->isHidden());
}

void TestOrderCards::repeatButtonsByStatus_data()
{
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<bool>("provisioning");
    QTest::addColumn<bool>("release");
    // The repeat button matches what the status should have brought about: a launch while
    // producing, a release once cancelled. The two are never offered together in these rows.
    QTest::newRow("producing") << OrderStatus::producing << true << false;
    QTest::newRow("cancelled") << OrderStatus::cancelled << false << true;
    QTest::newRow("ready") << OrderStatus::ready << false << false;
    QTest::newRow("new") << OrderStatus::newOrder << false << false;
}

void TestOrderCards::repeatButtonsByStatus()
{
    QFETCH(OrderStatus, status);
    QFETCH(bool, provisioning);
    QFETCH(bool, release);
    const auto container = makeContainer();
    // The engraving item has no norms, so the buttons are shown to depend on the status even when
    // the report knows of no material.
    auto *card = place<OrderMaterialsCard>(
        *container, cardOrder(status, { cardLine(u"engr"_s, 1, 100) }));
    QVERIFY(reportShown(card));
    QCOMPARE(requireChild<QPushButton>(card, u"order-materials-retry-provisioning"_s)->isVisible(),
        provisioning);
    QCOMPARE(
        requireChild<QPushButton>(card, u"order-materials-retry-release"_s)->isVisible(), release);
}

void TestOrderCards::releaseRepeated()
{
    m_shop.materials.insert(u"m1"_s, { 10, 0, false });
    m_shop.materials.insert(u"m2"_s, { 10, 0, false });
    // The order itself holds the 3.5 it needs, which leaves 10 - 3.5 = 6.5 free. The card shows
    // that free amount, and it becomes 10 once the reservation is gone.
    m_shop.reserveFor(number, u"m1"_s, 3.5);
    const auto container = makeContainer();
    auto *card = place<OrderMaterialsCard>(
        *container, cardOrder(OrderStatus::cancelled, { cardLine(u"stone"_s, 2, 900) }));
    QVERIFY(reportShown(card));
    QVERIFY(rowTexts(card).contains(u"m1 covered: Гранит / нужно 3,5 м2 · есть 6,5 м2"_s));
    const int materialReads = requestsTo(u"GET"_s, u"/api/inventory/materials/"_s);

    auto *release = requireChild<QPushButton>(card, u"order-materials-retry-release"_s);
    QTest::mouseClick(release, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !latestSnackText(m_page.get()).isEmpty(); }));
    QCOMPARE(latestSnackText(m_page.get()), u"Резерв снят (1 мат.)"_s);
    // One batch gives back the whole amount held and states the 3.5 it expects to find reserved.
    QCOMPARE(m_shop.batchTexts(number), QStringList { u"RELEASE m1 3.5 expects 3.5 cancel"_s });
    // The report is read again and shows the stock given back.
    QVERIFY(waitUntil(
        [&] { return rowTexts(card).contains(u"m1 covered: Гранит / нужно 3,5 м2 · есть 10 м2"_s); }));
    QVERIFY(requestsTo(u"GET"_s, u"/api/inventory/materials/"_s) > materialReads);
    QVERIFY(release->isEnabled());

    // Again: nothing is held any more, nothing is sent.
    m_clock->advance(std::chrono::seconds(5));
    // The clock has moved 5 seconds, past the 4 a notice stays. Without an empty label here the
    // wait below would end at once on the first notice.
    QCOMPARE(latestSnackText(m_page.get()), QString());
    QTest::mouseClick(release, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !latestSnackText(m_page.get()).isEmpty(); }));
    QCOMPARE(latestSnackText(m_page.get()), u"Резерв по заказу не числится — снимать нечего"_s);
    // Still the one batch from the first press: the second press finds out that nothing is held
    // and sends no release.
    QCOMPARE(m_shop.batches.size(), 1);
}

void TestOrderCards::busyGuardRunsOneLaunch()
{
    m_shop.materials.insert(u"m1"_s, { 10, 0, false });
    m_shop.materials.insert(u"m2"_s, { 10, 0, false });
    const auto container = makeContainer();
    // The engraving line makes an engraving task beside the production one.
    OrderItem engraving = cardLine(u"custom:engraving"_s, 1, 80);
    engraving.name = u"Гравировка портрета"_s;
    auto *card = place<OrderMaterialsCard>(*container,
        cardOrder(OrderStatus::producing, { cardLine(u"stone"_s, 2, 900), engraving }));
    QVERIFY(reportShown(card));
    auto *provisioning = requireChild<QPushButton>(card, u"order-materials-retry-provisioning"_s);
    auto *release = requireChild<QPushButton>(card, u"order-materials-retry-release"_s);

    // Two quick presses: the second finds both buttons disabled.
    QTest::mouseClick(provisioning, Qt::LeftButton);
    // Checked straight after the press, without waiting: the card has to be busy before any answer
    // arrives, or a second press could start another launch.
    QVERIFY(card->isBusy());
    QVERIFY(!provisioning->isEnabled());
    // While producing the release button is not shown, yet it is locked as well, since both
    // actions share one busy state.
    QVERIFY(!release->isEnabled());
    QTest::mouseClick(provisioning, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !latestSnackText(m_page.get()).isEmpty(); }));

    QCOMPARE(latestSnackText(m_page.get()),
        u"Заказ запущен: этапов создано: 2, материалы зарезервированы"_s);
    QCOMPARE(m_shop.taskTypes(), QStringList({ u"PRODUCTION"_s, u"ENGRAVING"_s }));
    // A launch reads the task list once, so a single read proves that the second press started
    // nothing.
    QCOMPARE(m_backend->requests(u"GET"_s, u"/api/production/tasks"_s).size(), 1);
    // Both reservations go in one batch: 2 × 1.75 = 3.5 of m1 and 2 × 1 = 2 of m2. Each expects 0,
    // as nothing was held for the order before.
    QCOMPARE(m_shop.batchTexts(number),
        QStringList { u"RESERVE m1 3.5 expects 0 reserve; RESERVE m2 2 expects 0 reserve"_s });
    QVERIFY(!card->isBusy());
    QVERIFY(provisioning->isEnabled());
    QVERIFY(release->isEnabled());
}

void TestOrderCards::repeatFailures_data()
{
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("reread"); // without stock the release touches nothing to re-read

    QTest::newRow("launch without stock")
        << OrderStatus::producing << u"no stock"_s
        << u"Обеспечение не проведено: Склад недоступен: организация не выбрана"_s << true;
    QTest::newRow("release: ledger unreadable")
        << OrderStatus::cancelled << u"ledger"_s
        << u"Резерв не снят: журнал склада недоступен — повторите при связи"_s << true;
    // One material is reserved and the server refuses its release, so the notice says 0 of 1 and
    // names the material that was already released elsewhere.
    QTest::newRow("release: refused as a race")
        << OrderStatus::cancelled << u"race"_s
        << u"Резерв снят 0 из 1, резерв m1 уже снят с другого устройства"_s << true;
    // The user reads the same words as for an unreadable ledger, but this release does not reload
    // the report.
    QTest::newRow("release without stock")
        << OrderStatus::cancelled << u"no stock"_s
        << u"Резерв не снят: журнал склада недоступен — повторите при связи"_s << false;
}

void TestOrderCards::repeatFailures()
{
    QFETCH(OrderStatus, status);
    QFETCH(QString, failure);
    QFETCH(QString, notice);
    QFETCH(bool, reread);
    m_shop.materials.insert(u"m1"_s, { 10, 0, false });
    m_shop.materials.insert(u"m2"_s, { 10, 0, false });
    m_shop.reserveFor(number, u"m1"_s, 3.5);
    m_shop.ledgerFails = failure == u"ledger";
    if (failure == u"race")
        m_shop.refuseBatchWith = u"RESERVE_RACE"_s;
    const auto container = makeContainer(true, failure != u"no stock");
    auto *card = place<OrderMaterialsCard>(
        *container, cardOrder(status, { cardLine(u"stone"_s, 2, 900) }));
    QVERIFY(reportShown(card));
    // Catalogue reads are counted because they also happen when there is no stock datasource; a
    // count of material reads would stay at zero in those rows.
    const int itemReads = requestsTo(u"GET"_s, u"/api/catalog/items/"_s);

    auto *button = requireChild<QPushButton>(card,
        status == OrderStatus::producing ? u"order-materials-retry-provisioning"_s
                                         : u"order-materials-retry-release"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !latestSnackText(m_page.get()).isEmpty(); }));
    QCOMPARE(latestSnackText(m_page.get()), notice);
    // The report is refreshed all the same, and the buttons are free again.
    if (reread)
        QVERIFY(waitUntil([&] { return requestsTo(u"GET"_s, u"/api/catalog/items/"_s) > itemReads; }));
    QVERIFY(reportShown(card));
    QVERIFY(button->isEnabled());
    // The launch that failed for want of stock must not leave production tasks behind. For the
    // releases this holds as well, as they create none.
    QCOMPARE(m_shop.taskCount(), 0);
    // A notice hides after 4 seconds.
    m_clock->advance(std::chrono::milliseconds(3900));
    // 3.9 seconds are not yet 4, so the text still stands; 200 ms more make 4.1 and it is gone.
    QCOMPARE(latestSnackText(m_page.get()), notice);
    m_clock->advance(std::chrono::milliseconds(200));
    QCOMPARE(latestSnackText(m_page.get()), QString());
}

void TestOrderCards::marginOwnersOnly()
{
    const Order order = cardOrder(OrderStatus::contract,
        { cardLine(u"stone"_s, 1, 100, 60), cardLine(u"engr"_s, 1, 50, 20) });
    {
        const auto container = makeContainer(false);
        auto *card = place<OwnerDealMargin>(*container, order);
        QCoreApplication::processEvents();
        QVERIFY(card->isHidden());
        QCOMPARE(m_backend->requestCount(), 0);
        // Drops the page while the container of this block still exists; the second half builds a
        // container and a page of its own.
        m_page.reset();
    }
    const auto container = makeContainer(true);
    auto *card = place<OwnerDealMargin>(*container, order);
    QVERIFY(waitUntil([card] { return card->isVisible(); }));
    // Revenue is 100 + 50 = 150 and cost 60 + 20 = 80, which leaves 70; 70 / 150 is 46.7 per cent,
    // shown as 47.
    QCOMPARE(labelTexts(card),
        QStringList({ u"Маржа сделки (только владелец)"_s, u"Выручка (по позициям с себест.)"_s,
            u"150,00 BYN"_s, u"Себестоимость"_s, u"80,00 BYN"_s, u"Маржа"_s,
            u"70,00 BYN (47%)"_s }));
    // Every line has its own cost: the catalogue is not asked.
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestOrderCards::marginFigures_data()
{
    // Lines: "item qty total cost" with "-" for no cost of its own. The catalogue has "stone"
    // at 30 a piece, "paint" without a cost, and "broken" that cannot be read.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QStringList>("values"); // revenue, cost, margin; empty: no card
    QTest::addColumn<bool>("positive");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<int>("itemReads");

    // A line without a cost is left out of the revenue too, otherwise its whole price would look
    // like profit: 100 - 60 = 40, which is 40 per cent of 100 and not of 150. The one read is the
    // attempt to find a cost for paint.
    QTest::newRow("one line with cost, one without")
        << QStringList { u"engr 1 100 60"_s, u"paint 1 50 -"_s } << u"BYN"_s
        << QStringList { u"100,00 BYN"_s, u"60,00 BYN"_s, u"40,00 BYN (40%)"_s } << true
        << u"Учтено 1 из 2 позиций (у остальных не задана себестоимость)."_s << 1;
    // The catalogue cost is per piece: 2 × 30 + 1 × 30 + 1 × 10 = 100 against a revenue of 100 +
    // 60 + 40 = 200. Both stone lines share a single read.
    QTest::newRow("cost from the catalogue, one read for the same item")
        << QStringList { u"stone 2 100 -"_s, u"stone 1 60 -"_s, u"engr 1 40 10"_s } << u"BYN"_s
        << QStringList { u"200,00 BYN"_s, u"100,00 BYN"_s, u"100,00 BYN (50%)"_s } << true
        << QString() << 1;
    // The total is the price of the whole line while the cost is per piece, so 2 × 80 = 160 stands
    // against 100, not against 200.
    QTest::newRow("cost above revenue, in the order's currency")
        << QStringList { u"engr 2 100 80"_s } << u"EUR"_s
        << QStringList { u"100,00 EUR"_s, u"160,00 EUR"_s, u"-60,00 EUR (-60%)"_s } << false
        << QString() << 0;
    // A margin of -10 has no percentage of a zero revenue; the card shows 0 per cent instead of
    // dividing.
    QTest::newRow("no revenue: percent 0")
        << QStringList { u"engr 1 0 10"_s } << u"BYN"_s
        << QStringList { u"0,00 BYN"_s, u"10,00 BYN"_s, u"-10,00 BYN (0%)"_s } << false << QString()
        << 0;
    QTest::newRow("a failing read counts as no cost, read once")
        << QStringList { u"broken 1 70 -"_s, u"broken 1 30 -"_s, u"engr 1 100 25"_s } << u"BYN"_s
        << QStringList { u"100,00 BYN"_s, u"25,00 BYN"_s, u"75,00 BYN (75%)"_s } << true
        << u"Учтено 1 из 3 позиций (у остальных не задана себестоимость)."_s << 1;
    // Both items are looked up, hence two reads, and neither yields a cost. The card then stays
    // hidden instead of showing a margin built on nothing.
    QTest::newRow("no cost anywhere: no card")
        << QStringList { u"paint 1 50 -"_s, u"broken 1 50 -"_s } << u"BYN"_s << QStringList()
        << true << QString() << 2;
}

void TestOrderCards::marginFigures()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, currency);
    QFETCH(QStringList, values);
    QFETCH(bool, positive);
    QFETCH(QString, counted);
    QFETCH(int, itemReads);
    // Replaces the monument from seedCatalogue() with one that has a cost and no norms, since only
    // the cost is of interest here.
    m_shop.items.insert(u"stone"_s,
        workshopCatalogItem(u"stone"_s, u"Памятник"_s, u"monuments"_s, Json { { "costPrice", 30 } })
            .toJson());
    m_shop.failingItems.insert(u"broken"_s);
    QList<OrderItem> items;
    for (const QString &spec : lines) {
        // Four fields split at single spaces: "stone 2 100 -" is two pieces for 100 in total, with
        // the cost left to the catalogue.
        const QStringList part = spec.split(u' ');
        items.append(cardLine(part[0], part[1].toDouble(), part[2].toDouble(),
            part[3] == u"-" ? std::nullopt : std::optional<double>(part[3].toDouble())));
    }
    Order order = cardOrder(OrderStatus::contract, items);
    order.currency = currency;
    const auto container = makeContainer(true);
    auto *card = place<OwnerDealMargin>(*container, order);

    const bool lookups = itemReads > 0;
    if (lookups)
        QVERIFY(waitUntil([&] { return requestsTo(u"GET"_s, u"/api/catalog/items/"_s) >= itemReads; }));
    // The computation runs to its end (a failed read falls back to the cache first), so no
    // read is still pending when the test ends.
    const DealMarginKey key = DealMarginKey::of(order);
    QVERIFY(waitUntil([&] { return !container->read(dealMarginProvider(key)).isLoading(); }));
    // The provider has finished, but the card may learn of it only through a queued event, so
    // events are processed before it is taken to be hidden for good.
    if (values.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(card->isHidden());
    } else {
        QVERIFY(waitUntil([card] { return card->isVisible(); }));
        QStringList shown;
        // The three rows name their value label alike, so the label is searched for inside its own
        // row.
        for (const QString &row : { u"revenue"_s, u"cost"_s, u"profit"_s })
            shown.append(textOf(requireChild<QWidget>(card, u"owner-deal-margin-"_s + row),
                u"owner-deal-margin-value"_s));
        QCOMPARE(shown, values);
        auto *profit = requireChild<QWidget>(card, u"owner-deal-margin-profit"_s)
                           ->findChild<ThemedLabel *>(u"owner-deal-margin-value"_s);
        QCOMPARE(profit->tone() == &kit::positiveColor, positive);
        // None of the rows ends in a margin of exactly zero, so one of the two tones is expected
        // each time.
        QCOMPARE(profit->tone() == &kit::negativeColor, !positive);
        QCOMPARE(textOf(card, u"owner-deal-margin-counted"_s), counted);
    }
    QCOMPARE(requestsTo(u"GET"_s, u"/api/catalog/items/"_s), itemReads);

    // A refresh with the same lines computes nothing again.
    card->setOrder(order);
    QCoreApplication::processEvents();
    QCOMPARE(requestsTo(u"GET"_s, u"/api/catalog/items/"_s), itemReads);
}

LAPIDOR_TEST_MAIN(TestOrderCards)
} // namespace tst_order_cards
#include "tst_order_cards.moc"
