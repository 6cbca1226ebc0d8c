/*
 * Checks how an order's materials are reserved, written off and given back, and how its production
 * tasks are created. The first group of tests feeds ledgers written as short text rows to the pure
 * planning functions and compares the planned moves as text. The second group reads launcher,
 * consumer and releaser from a provider container and runs them against a fake backend, a real
 * database and a fixed clock. Both groups share one sample order that needs 5 m2 of granite, so
 * the same figure of 5 returns in plans, batches and summaries. Qt Test runs init and cleanup
 * around each data row, so a row starts with a fresh workshop and order store.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/utils/errors.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/domain/inventory_errors.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_materials.h"
#include "features/production/domain/material_norm.h"
#include "features/tasks/data/kanban_board_view.h"
#include "features/tasks/data/tasks_providers.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/fake_secure_store.h"
#include "support/fake_workshop.h"
#include "support/no_retry.h"
#include "support/run_task.h"

#include <QtTest>

#include <cmath>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_workflow {

namespace {

const QString token = u"access-1"_s;
// Ledger notes are built from this number. Many expected texts spell it out as 1024 instead of
// using the constant, so a new value here must be carried over to them too.
const QString number = u"1024"_s;

// "RELEASE m1 5 expects 3 cancel" of the order number the tests use.
QString movesText(const QList<PlannedMove> &moves)
{
    return workshopMovesText(moves, number);
}

// Turns rows such as "RESERVE m1 5 reserve" into ledger entries: move type, material, quantity and
// note, split at single spaces. All four parts are read unconditionally, so a row must have them,
// and a note may not contain a space.
QList<LedgerEntry> ledgerOf(const QStringList &rows)
{
    QList<LedgerEntry> entries;
    for (const QString &row : rows) {
        // A "-" in second place stands for an entry without a material and becomes a null string.
        // The fourth part goes through workshopNoteOf, which ties a word like "reserve" or
        // "cancel" to the order number.
        const QStringList part = row.split(u' ');
        entries.append(LedgerEntry { part[1] == u"-" ? QString() : part[1],
            workshopNoteOf(part[3], number), part[2].toDouble(), part[0] });
    }
    return entries;
}

// The norm is 1.0 per piece, so the quantity given is the need itself: needOf(m1, 5) asks for 5 x
// 1.0 = 5 of m1.
QList<RequirementLine> needOf(const QString &materialId, double qty)
{
    return { RequirementLine {
        { MaterialNorm { materialId, 1.0, u"Гранит"_s, u"м2"_s, 0.0 } }, qty } };
}

// Catalogue attributes holding one norm. The norm is serialised by MaterialNorm itself, so the
// tests follow its JSON form without repeating the field names.
Json normsJson(const QString &materialId, double perUnit, const QString &name)
{
    return Json { { "materialNorms",
        Json::array({ MaterialNorm { materialId, perUnit, name, u"м2"_s, 0.0 }.toJson() }) } };
}

// The line id is derived from the catalogue id, so two lines of the same item in one order share
// an id. The price is left at its default; tests that need one set it afterwards.
OrderItem orderLine(const QString &catalogItemId, const QString &name, double qty)
{
    OrderItem line;
    line.id = u"line-"_s + catalogItemId;
    line.orderId = u"o1"_s;
    line.catalogItemId = catalogItemId;
    line.name = name;
    line.uom = u"шт"_s;
    line.qty = qty;
    return line;
}

// A monument of catalogue item "stone" (2.5 m2 of granite m1 a piece, 2 pieces: 5 m2), an
// engraving service of the catalogue, and two free lines: a delivery and a supplier's stele.
Order workflowOrder(const QString &orderNumber = number)
{
    Order order;
    order.id = u"o1"_s;
    order.orderNumber = orderNumber;
    order.customerId = u"c1"_s;
    order.createdAt = DateTime::utc(2024, 5, 1, 9);
    order.updatedAt = order.createdAt;
    // Four lines give three kinds of task in the launch tests: production, engraving and delivery.
    // Ids beginning with "custom:" mark free lines, which must not be looked up in the catalogue.
    order.items = { orderLine(u"stone"_s, u"Памятник вертикальный"_s, 2),
        orderLine(u"engr"_s, u"Портрет на стеле"_s, 1),
        orderLine(u"custom:delivery"_s, u"Доставка на кладбище"_s, 1),
        orderLine(u"custom:vessan-A17"_s, u"Стела из Карелии"_s, 1) };
    return order;
}

// A free coroutine rather than a lambda one: its parameter is copied into the coroutine frame, so
// the answer does not depend on the closure that made the call still being alive.
QCoro::Task<bool> fixedOnline(bool online)
{
    co_return online;
}

} // namespace

// Holds the test slots and what they share. The private fixture base supplies the backend, client,
// database, clock and store; Qt Test pairs each slot with the _data slot of the same name and runs
// it once per row.
class TestOrderWorkflow : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void reserveTopUp_data();
    void reserveTopUp();
    void consumptionPlan_data();
    void consumptionPlan();
    void releasePlan_data();
    void releasePlan();
    void summaries_data();
    void summaries();
    void materialsKey();

    void orderMaterials_data();
    void orderMaterials();
    void stockLevels_data();
    void stockLevels();
    void launch_data();
    void launch();
    void repeatsBookNothingTwice();
    void consumption_data();
    void consumption();
    void release_data();
    void release();
    void withoutStock();
    void offlineLaunchQueuesTasks();

private:
    // Builds a container wired to the fixture. Passing no client means the fixture's own, which
    // talks to the fake backend; the offline test passes one with an unreachable address. Tests
    // call this after seeding, so the providers first read a finished workshop.
    std::unique_ptr<ProviderContainer> makeContainer(
        bool online = true, std::shared_ptr<BackendApiClient> client = nullptr)
    {
        return std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(m_clock),
                backendApiClientProvider.overrideWithValue(client ? client : m_client),
                appDatabaseProvider.overrideWithValue(m_database),
                currentTenantIdProvider.overrideWithValue(u"demo"_s),
                isOnlineProvider.overrideWith([online](Ref &) { return fixedOnline(online); }),
                ordersRepositoryProvider.overrideWithValue(m_orders),
            },
            noRetry);
    }

    // The catalogue and stock of workflowOrder: 10 m2 of granite free.
    void seedWorkshop(double available = 10)
    {
        // The norm of 2.5 per piece times the 2 pieces of workflowOrder gives the need of 5 m2
        // that the expected batches carry.
        m_shop.items.insert(u"stone"_s,
            workshopCatalogItem(u"stone"_s, u"Памятник вертикальный"_s, u"monuments-single"_s,
                normsJson(u"m1"_s, 2.5, u"Гранит"_s))
                .toJson());
        // The engraving has no norms, so it adds a task but no material need. It still has to be
        // read from the catalogue, since only its record shows that it needs nothing.
        m_shop.items.insert(u"engr"_s,
            workshopCatalogItem(u"engr"_s, u"Портрет"_s, u"services"_s, Json::object(), { u"гравировка"_s })
                .toJson());
        // Inserting replaces an existing m1 entry, so a test that marks the material deleted or
        // reserves some of it must do that after seeding.
        m_shop.materials.insert(u"m1"_s, { available, 0, false });
    }

    // Lives as long as the test object, so its state would carry over from row to row if init did
    // not reset it.
    FakeWorkshop m_shop;
    // Shared with the containers through an override. The consumption test replaces the stored
    // order here before it builds its container.
    std::shared_ptr<FakeOrdersRepository> m_orders;
};

void TestOrderWorkflow::init()
{
    // Has to come first: the lines below use the clock and the backend that the fixture opens.
    QVERIFY(openBackendAndDatabase(token));
    m_clock->setNow(DateTime::local(2024, 6, 3, 10, 15));
    // Reset before install, so that the handlers answer from an empty workshop and no failure
    // switch of the previous row is left on.
    m_shop.reset();
    m_shop.install(*m_backend);
    m_orders = std::make_shared<FakeOrdersRepository>();
    m_orders->stored.insert(u"o1"_s, workflowOrder());
}

void TestOrderWorkflow::cleanup()
{
    // Fails the row if the backend recorded a request it did not expect, with the list as the
    // message. It must be read before the fixture closes the backend.
    QVERIFY2(m_backend->unexpectedRequests().isEmpty(),
        qPrintable(m_backend->unexpectedRequests().join(u'\n')));
    m_orders.reset();
    closeBackendAndDatabase();
}

// Rows for a need of 5 of m1. "topUp" is the move still to be booked, where "expects" is the cover
// the plan found in the ledger; an empty text means that nothing is booked.
void TestOrderWorkflow::reserveTopUp_data()
{
    QTest::addColumn<QStringList>("ledger");
    QTest::addColumn<QString>("topUp");

    QTest::newRow("nothing booked yet") << QStringList() << u"RESERVE m1 5 expects 0 reserve"_s;
    QTest::newRow("5 of 5 covered") << QStringList { u"RESERVE m1 5 reserve"_s } << QString();
    // 5 needed less 3 covered leaves 2 to reserve, and the move states the 3 it was reckoned from.
    QTest::newRow("3 of 5 covered")
        << QStringList { u"RESERVE m1 3 reserve"_s } << u"RESERVE m1 2 expects 3 reserve"_s;
    // A cancel release lowers the cover: 5 - 5 = 0, so the full 5 is reserved again and the
    // expected cover is back at 0.
    QTest::newRow("a cancellation gave it back") << QStringList { u"RESERVE m1 5 reserve"_s,
        u"RELEASE m1 5 cancel"_s } << u"RESERVE m1 5 expects 0 reserve"_s;
    // Material that went into production still counts as covered. If such releases lowered the
    // cover, launching the order again after its consumption would reserve the same 5 a second
    // time.
    QTest::newRow("consumption releases do not lower the cover")
        << QStringList { u"RESERVE m1 5 reserve"_s, u"RELEASE m1 5 consumeRelease"_s } << QString();
    // Only the last entry counts: the first carries another order's note and the second has no
    // material. It covers 4.9999999999 of 5, and the remaining 0.0000000001 must not become a
    // move.
    QTest::newRow("another order's notes, no material and rounding noise")
        << QStringList { u"RESERVE m1 5 Резерв_под_заказ_1025"_s, u"RESERVE - 5 reserve"_s,
               u"RESERVE m1 4.9999999999 reserve"_s }
        << QString();
}

void TestOrderWorkflow::reserveTopUp()
{
    QFETCH(QStringList, ledger);
    QFETCH(QString, topUp);
    const QList<PlannedMove> planned = planReservation(needOf(u"m1"_s, 5), number);
    // Two steps: the ledger is reduced to the cover per material for this order, then the planned
    // reservation is cut down by that cover.
    const QList<PlannedMove> moves
        = planReserveTopUp(reserveCoveredByLedger(ledgerOf(ledger), number), planned);
    QCOMPARE(movesText(moves), topUp);
}

// Rows for a stage that needs 5 of m1. The moves carry the task as "@t1" and, unlike reserve
// moves, no "expects" part.
void TestOrderWorkflow::consumptionPlan_data()
{
    QTest::addColumn<QStringList>("ledger");
    QTest::addColumn<QString>("moves");

    // The release stands first in the batch, so the stock is free again by the time the write-off
    // takes it.
    QTest::newRow("5 reserved: release before write-off")
        << QStringList { u"RESERVE m1 5 reserve"_s }
        << u"RELEASE m1 5 @t1 consumeRelease; OUT m1 5 @t1 consume"_s;
    // Only what is held can be released, while the whole need is written off: release 3, write off
    // 5.
    QTest::newRow("3 of 5 reserved") << QStringList { u"RESERVE m1 3 reserve"_s }
                                     << u"RELEASE m1 3 @t1 consumeRelease; OUT m1 5 @t1 consume"_s;
    // Both sides count what was done before: 5 reserved - 2 released = 3 to release, and 5 needed
    // - 2 written off = 3 to write off.
    QTest::newRow("2 of 5 written off") << QStringList {
        u"RESERVE m1 5 reserve"_s, u"RELEASE m1 2 consumeRelease"_s, u"OUT m1 2 consume"_s
    } << u"RELEASE m1 3 @t1 consumeRelease; OUT m1 3 @t1 consume"_s;
    QTest::newRow("all written off: a repeat books nothing") << QStringList {
        u"RESERVE m1 5 reserve"_s, u"RELEASE m1 5 consumeRelease"_s, u"OUT m1 5 consume"_s
    } << QString();
    // A cancelled reserve leaves nothing to release, but nothing has been written off either, so
    // the full 5 still goes out.
    QTest::newRow("reserve cancelled: write-off only") << QStringList { u"RESERVE m1 5 reserve"_s,
        u"RELEASE m1 5 cancel"_s } << u"OUT m1 5 @t1 consume"_s;
}

void TestOrderWorkflow::consumptionPlan()
{
    QFETCH(QStringList, ledger);
    QFETCH(QString, moves);
    QCOMPARE(
        movesText(planConsumptionFromLedger(needOf(u"m1"_s, 5), ledgerOf(ledger), number, u"t1"_s)),
        moves);
}

// Rows for giving back what an order still holds. The released quantity counts both kinds of
// release, while "expects" is the cover as reserveTopUp understands it, which consumption releases
// leave unchanged.
void TestOrderWorkflow::releasePlan_data()
{
    QTest::addColumn<QStringList>("ledger");
    QTest::addColumn<QString>("moves");

    QTest::newRow("reserved") << QStringList { u"RESERVE m1 5 reserve"_s }
                              << u"RELEASE m1 5 expects 5 cancel"_s;
    QTest::newRow("after the consumption: nothing left") << QStringList { u"RESERVE m1 5 reserve"_s,
        u"RELEASE m1 5 consumeRelease"_s, u"OUT m1 5 consume"_s }
                                                         << QString();
    QTest::newRow("a repeat after a release")
        << QStringList { u"RESERVE m1 5 reserve"_s, u"RELEASE m1 5 cancel"_s } << QString();
    // For m1, 5 reserved - 3 released by consumption leaves 2 to give back, yet the guard expects
    // 5, since a consumption release does not lower the cover. m2 comes first because its entry
    // does.
    QTest::newRow("part consumed, materials in the order first met") << QStringList {
        u"RESERVE m2 2 reserve"_s, u"RESERVE m1 5 reserve"_s, u"RELEASE m1 3 consumeRelease"_s
    } << u"RELEASE m2 2 expects 2 cancel; RELEASE m1 2 expects 5 cancel"_s;
}

void TestOrderWorkflow::releasePlan()
{
    QFETCH(QStringList, ledger);
    QFETCH(QString, moves);
    QCOMPARE(movesText(planReleaseFromLedger(ledgerOf(ledger), number)), moves);
}

// The texts are made right here, and the test slot only compares strings. Qt Test calls a data
// slot before init, so nothing in it may rely on the backend, the database or the stored order.
void TestOrderWorkflow::summaries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const PlannedTask production { u"PRODUCTION"_s, u"PENDING"_s,
        u"Изготовление по заказу 1024"_s };
    const PlannedTask delivery { u"DELIVERY"_s, u"PENDING"_s, u"Доставка по заказу 1024"_s };
    // Two reports on the same need of 5: one with 10 available, and a copy with 1 available, which
    // makes granite short.
    MaterialAvailabilityReport enough;
    enough.requirements = { MaterialRequirement { u"m1"_s, 5, u"Гранит"_s, {}, 10.0 } };
    MaterialAvailabilityReport shortOf = enough;
    shortOf.requirements[0].available = 1.0;
    const QList<PlannedMove> reserve = planReservation(needOf(u"m1"_s, 5), number);

    // The two plans carry the same reserve moves; the report decides whether the summary speaks of
    // a reserve or of a shortage.
    const ProductionPlan reservable { { production, delivery }, reserve, enough };
    const ProductionPlan shortPlan { { production }, reserve, shortOf };
    QTest::newRow("plan: tasks and reserve")
        << reservable.summary() << u"Заказ запущен: этапов создано: 2, материалы зарезервированы"_s;
    QTest::newRow("plan: shortage")
        << shortPlan.summary() << u"Заказ запущен: этапов создано: 1, не хватает: гранит"_s;
    QTest::newRow("plan: nothing") << ProductionPlan {}.summary() << u"Заказ запущен"_s;

    // After the plan come the number of tasks created, then the flags reserved, already reserved,
    // ledger unavailable and catalogue unavailable, then the problems. They are set by position,
    // so a change in the field order would silently change what these rows mean.
    ProductionLaunchResult done { reservable, 2, true, false, false, false, {} };
    QTest::newRow("launch: all done") << done.summary() << reservable.summary();
    // With no task created, the stage count is left out of the text instead of being shown as 0.
    ProductionLaunchResult repeated { ProductionPlan { {}, reserve, enough }, 0, false, true, false,
        false, {} };
    QTest::newRow("launch: repeat")
        << repeated.summary() << u"Заказ запущен: резерв уже проведён"_s;
    ProductionLaunchResult noLedger { reservable, 2, false, false, true, false, {} };
    QTest::newRow("launch: ledger unreadable")
        << noLedger.summary()
        << u"Заказ запущен: этапов создано: 2, журнал склада недоступен — резерв не проведён, повторите при связи"_s;
    // Both flags are set, and only the catalogue is named: without the norms the need is unknown,
    // so the ledger would not help.
    ProductionLaunchResult noCatalog { reservable, 0, false, false, true, true, {} };
    QTest::newRow("launch: catalogue before ledger")
        << noCatalog.summary() << u"Заказ запущен: каталог недоступен — резерв не проведён"_s;
    // The plan has one task but none was created, so the count is again left out. The shortage
    // comes before the problems, separated by a comma.
    ProductionLaunchResult partly { shortPlan, 0, false, false, false, false,
        { u"этап PRODUCTION не создан"_s } };
    QTest::newRow("launch: shortage and a problem")
        << partly.summary() << u"Заказ запущен: не хватает: гранит, этап PRODUCTION не создан"_s;

    // Starts from a default result and lets the row set just the fields it is about, so the others
    // keep their defaults.
    const auto consumption = [](auto change) {
        MaterialConsumptionResult result;
        change(result);
        return result.summary();
    };
    QTest::newRow("consumption: no norms")
        << consumption([](auto &r) { r.noNorms = true; })
        << u"Этап выполнен; нормы расхода не заданы — списание не проведено"_s;
    QTest::newRow("consumption: catalogue")
        << consumption([](auto &r) { r.catalogUnavailable = true; })
        << u"Этап выполнен; каталог недоступен — списание не проведено, повторите при связи"_s;
    QTest::newRow("consumption: ledger") << consumption([](auto &r) {
        r.ledgerUnavailable = true;
    }) << u"Этап выполнен; журнал склада недоступен — списание не проведено, повторите при связи"_s;
    QTest::newRow("consumption: repeat") << consumption([](auto &r) { r.alreadyConsumed = true; })
                                         << u"Этап выполнен; материалы уже списаны"_s;
    QTest::newRow("consumption: done") << consumption([](auto &r) {
        r.materials = 2;
        r.consumed = true;
    }) << u"Этап выполнен: материалы списаны (2 мат.)"_s;
    // Materials were planned but "consumed" stays false, so the text says that the write-off was
    // not done and appends the problem.
    QTest::newRow("consumption: refused") << consumption([](auto &r) {
        r.materials = 1;
        r.problems = { u"расход m1 не списан: не хватает на складе"_s };
    }) << u"Этап выполнен, но списание не проведено: расход m1 не списан: не хватает на складе"_s;

    // Planned moves, released moves, ledger unavailable, problems. Each result has two texts, one
    // for cancelling the order and one for a later attempt to release the reserve; the rows join
    // them with " | " to check both at once.
    const ReserveReleaseResult noLedgerRelease { 0, 0, true, {} };
    const ReserveReleaseResult nothing { 0, 0, false, {} };
    const ReserveReleaseResult released { 2, 2, false, {} };
    // Nothing out of two was released, so both texts show "0 из 2" and then the problem.
    const ReserveReleaseResult refused { 2, 0, false, { u"резерв не снят (m1, m2)"_s } };
    QTest::newRow("release: ledger")
        << noLedgerRelease.summary() + u" | "_s + noLedgerRelease.retrySummary()
        << u"Заказ отменён, но резерв не снят: журнал склада недоступен — повторите при связи | Резерв не снят: журнал склада недоступен — повторите при связи"_s;
    QTest::newRow("release: nothing reserved")
        << nothing.summary() + u" | "_s + nothing.retrySummary()
        << u"Заказ отменён | Резерв по заказу не числится — снимать нечего"_s;
    QTest::newRow("release: done")
        << released.summary() + u" | "_s + released.retrySummary()
        << u"Заказ отменён: резерв снят (2 мат.) | Резерв снят (2 мат.)"_s;
    QTest::newRow("release: refused")
        << refused.summary() + u" | "_s + refused.retrySummary()
        << u"Заказ отменён: резерв снят 0 из 2, резерв не снят (m1, m2) | Резерв снят 0 из 2, резерв не снят (m1, m2)"_s;

    // One order line with two norms gives two moves, one for m1 and one for m2.
    const QList<PlannedMove> two = planReservation(
        { RequirementLine {
            { MaterialNorm { u"m1"_s, 1, {}, {}, 0 }, MaterialNorm { u"m2"_s, 1, {}, {}, 0 } },
            1 } },
        number);
    // Passes the moves doubled, so each material occurs twice. The last failure row expects "(m1,
    // m2)", which shows that a material is named once however many moves it has.
    const auto failure = [&two](auto error) {
        return describeMovesFailure(
            std::make_exception_ptr(error), two + two, u"резерв"_s, u"проведён"_s);
    };
    // A race or shortage error knows its material, so the text names that one alone and not every
    // material of the batch.
    QTest::newRow("failure: race") << failure(ReserveRaceError(u"m2"_s, 1, 0))
                                   << u"резерв m2 уже проведён с другого устройства"_s;
    QTest::newRow("failure: shortage")
        << failure(InsufficientStockError(u"m1"_s, u"available"_s, 0, 1))
        << u"резерв m1 не проведён: не хватает на складе"_s;
    // An error of another type names no material, so all of the batch are listed, and the error's
    // own "503" stays out of the text shown.
    QTest::newRow("failure: other")
        << failure(std::runtime_error("503")) << u"резерв не проведён (m1, m2)"_s;
}

void TestOrderWorkflow::summaries()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// The key stands for what the material need depends on: item ids and quantities. Whatever else
// changes in the order must leave it equal, or a report would be loaded again for nothing.
void TestOrderWorkflow::materialsKey()
{
    Order order = workflowOrder();
    const OrderMaterialsKey key = OrderMaterialsKey::of(order);
    // The free lines are part of the key too, although they are not looked up.
    QCOMPARE(key.lines.size(), 4);
    QCOMPARE(key.lines[0], (OrderMaterialsLine { u"stone"_s, 2 }));

    // Neither the price nor the status affects the need, so equality, hash and ordering all have
    // to treat the two keys as the same.
    order.items[0].unitPrice = 999;
    order.status = OrderStatus::cancelled;
    QCOMPARE(OrderMaterialsKey::of(order), key);
    QCOMPARE(qHash(OrderMaterialsKey::of(order)), qHash(key));
    // Neither key sorts before the other, which is how an ordered container recognises equal keys.
    // It has to agree with operator==.
    QVERIFY(!(OrderMaterialsKey::of(order) < key) && !(key < OrderMaterialsKey::of(order)));

    order.items[0].qty = 3;
    QVERIFY(OrderMaterialsKey::of(order) != key);
    QVERIFY(key < OrderMaterialsKey::of(order));

    // NaN is not equal to itself, so a key that holds it differs even from its own copy. The
    // ordering must still put the two in the same place.
    order.items[0].qty = std::nan("");
    const OrderMaterialsKey broken = OrderMaterialsKey::of(order);
    const OrderMaterialsKey copy = broken;
    QVERIFY(!(broken == copy));
    // One family member for it all the same.
    QVERIFY(!(broken < copy) && !(copy < broken));
}

// Rows for a stock of 8 free. Both request counts are exact, so reading an item or a material
// twice fails the row just as a wrong summary does.
void TestOrderWorkflow::orderMaterials_data()
{
    QTest::addColumn<QStringList>("lines"); // catalogue item ids, each of quantity 2
    QTest::addColumn<QStringList>("failingItems");
    QTest::addColumn<bool>("materialDeleted");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("itemRequests");
    QTest::addColumn<int>("materialRequests");

    QTest::newRow("free line only")
        << QStringList { u"custom:vessan-A17"_s } << QStringList() << false
        << u"Нормы расхода не заданы — потребность неизвестна"_s << 0 << 0;
    // The two lines need 2 x 2.5 each, 10 together, against 8 in stock. Checked one by one, each 5
    // would seem covered, so the shortage shows that the needs are added before the comparison.
    QTest::newRow("same item twice: read once, needs added")
        << QStringList { u"stone"_s, u"stone"_s, u"custom:x"_s } << QStringList() << false
        << u"Не хватает: Гранит"_s << 1 << 1;
    // A single stone line needs 5 of the 8. Two items are read, but only one of them has a norm,
    // hence one material request.
    QTest::newRow("enough") << QStringList { u"stone"_s, u"engr"_s } << QStringList() << false
                            << u"Материалов достаточно"_s << 2 << 1;
    // Each item is tried, but without norms no material is known, so the stock is not asked at
    // all.
    QTest::newRow("catalogue unreachable")
        << QStringList { u"stone"_s, u"engr"_s } << QStringList { u"stone"_s, u"engr"_s } << false
        << u"Каталог недоступен — нормы позиций не прочитались"_s << 2 << 0;
    // The stock figure of 8 would be enough for the 5 needed; the deleted mark alone makes the
    // material count as short.
    QTest::newRow("deleted material is short")
        << QStringList { u"stone"_s } << QStringList() << true << u"Не хватает: Гранит"_s << 1 << 1;
}

void TestOrderWorkflow::orderMaterials()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, failingItems);
    QFETCH(bool, materialDeleted);
    QFETCH(QString, summary);
    QFETCH(int, itemRequests);
    QFETCH(int, materialRequests);
    seedWorkshop(8);
    // Both settings follow seedWorkshop, which would otherwise overwrite the m1 entry and its
    // deleted mark.
    m_shop.failingItems = QSet<QString>(failingItems.cbegin(), failingItems.cend());
    m_shop.materials[u"m1"_s].deleted = materialDeleted;
    Order order = workflowOrder();
    order.items.clear();
    for (const QString &id : lines)
        order.items.append(orderLine(id, u"Позиция"_s, 2));

    const auto container = makeContainer();
    // The address is kept so that the end of the test can check that an equal key leads to the
    // very same provider object and not just to an equal one.
    const auto provider = &orderMaterialsProvider(OrderMaterialsKey::of(order));
    // The listener stays open until the end of the test, so the provider is in use during both
    // reads and the second can be answered from the first one's report.
    auto watch = container->listen(*provider, [](const auto &) {});
    const MaterialAvailabilityReport report = runTask(container->read(provider->future()));
    QCOMPARE(report.summary(), summary);
    const auto count = [this](const QString &prefix) {
        int n = 0;
        for (const RecordedRequest &request : m_backend->requests())
            n += request.path.startsWith(prefix) ? 1 : 0;
        return n;
    };
    QCOMPARE(count(u"/api/catalog/items/"_s), itemRequests);
    QCOMPARE(count(u"/api/inventory/materials/"_s), materialRequests);

    // A changed price keeps the key and the report; a changed quantity is another key.
    const int asked = m_backend->requestCount();
    for (OrderItem &line : order.items)
        line.unitPrice = 100;
    QCOMPARE(&orderMaterialsProvider(OrderMaterialsKey::of(order)), provider);
    runTask(container->read(orderMaterialsProvider(OrderMaterialsKey::of(order)).future()));
    // No request was added by the second read, so the report was reused.
    QCOMPARE(m_backend->requestCount(), asked);
    watch.close();
}

void TestOrderWorkflow::stockLevels_data()
{
    QTest::addColumn<int>("failure"); // of the first material: 0 socket, 1 time-out, 2 HTTP 500
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("unread");

    // Out of reach once, out of reach for the rest: no lookup waits for its own time-out.
    QTest::newRow("socket failure")
        << 0 << QStringList { u"m1"_s } << QStringList { u"m1"_s, u"m2"_s, u"m3"_s };
    QTest::newRow("time-out") << 1 << QStringList { u"m1"_s }
                              << QStringList { u"m1"_s, u"m2"_s, u"m3"_s };
    // A server fault is this material's: the others are still asked, and the one the stock
    // does not keep is absent, not unread.
    QTest::newRow("server fault") << 2 << QStringList { u"m1"_s, u"m2"_s, u"m3"_s }
                                  << QStringList { u"m1"_s };
}

void TestOrderWorkflow::stockLevels()
{
    QFETCH(int, failure);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, unread);
    QStringList calls;
    // Stands in for the stock and records the order of the calls: m1 fails as the row says, m2 has
    // 2.0, and m3 gives nullopt for a material the stock does not keep. The closure must outlive
    // the coroutine that uses its captures, which holds because lookup lives to the end of the
    // test.
    const MaterialStockLookup lookup
        = [&calls, failure](QString materialId) -> QCoro::Task<std::optional<double>> {
        calls.append(materialId);
        if (materialId == u"m1"_s) {
            if (failure == 0)
                throw NetworkException(NetworkException::Kind::Socket, u"refused"_s);
            if (failure == 1)
                throw NetworkException(NetworkException::Kind::Timeout, u"slow"_s);
            throw BackendApiException(500, u"down"_s);
        }
        // This co_return makes the whole lambda a coroutine, so the throws above reach the caller
        // through the awaited task and not out of the call itself.
        co_return materialId == u"m2"_s ? std::optional(2.0) : std::nullopt;
    };
    QList<RequirementLine> pairs = needOf(u"m1"_s, 1) + needOf(u"m2"_s, 1) + needOf(u"m3"_s, 1);
    const StockLevels levels = runTask(loadStockLevels(lookup, pairs));
    QCOMPARE(calls, asked);
    // Sorted, so that the comparison does not depend on the order in which the container yields
    // the ids.
    QStringList unreadIds(levels.unread.cbegin(), levels.unread.cend());
    unreadIds.sort();
    QCOMPARE(unreadIds, unread);
    // m2 has a figure only in the server fault row; in the other two the loading stopped at m1 and
    // m2 was not asked.
    QCOMPARE(levels.available.contains(u"m2"_s), failure == 2);
    // m3 has no figure in any row, but for two reasons: not asked after a connection failure, or
    // asked and not kept by the stock. Only "unread" tells them apart.
    QVERIFY(!levels.available.contains(u"m3"_s));

    const MaterialAvailabilityReport report
        = checkOrderMaterials(levels.available, pairs, 0, levels.unread);
    // The difference must reach the report. In the server fault row m1 is marked as unread, while
    // m3 is an ordinary missing material.
    for (const MaterialRequirement &requirement : report.requirements)
        QCOMPARE(requirement.stockUnread, unread.contains(requirement.materialId));
}

// Rows for launching an order that needs 5 of m1. "failure" is a small code that the test turns
// into switches of the fake workshop; "batches" lists the batches sent, including those that were
// refused.
void TestOrderWorkflow::launch_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<double>("available"); // free granite
    QTest::addColumn<double>("reservedBefore"); // granite held for this order
    QTest::addColumn<QStringList>("existingTasks");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QStringList>("tasksAfter");

    const QStringList all { u"PRODUCTION"_s, u"ENGRAVING"_s, u"DELIVERY"_s };
    const QString noLedger
        = u"журнал склада недоступен — резерв не проведён, повторите при связи"_s;

    QTest::newRow("first launch")
        << number << 10.0 << 0.0 << QStringList() << QString()
        << u"Заказ запущен: этапов создано: 3, материалы зарезервированы"_s
        << QStringList { u"RESERVE m1 5 expects 0 reserve"_s } << all;
    // What the order already holds counts towards its need, so 0 free is no shortage here. All
    // tasks exist as well, so the launch changes nothing.
    QTest::newRow("5 needed, 5 held, 0 free: no shortage, no top-up")
        << number << 0.0 << 5.0 << all << QString() << u"Заказ запущен: резерв уже проведён"_s
        << QStringList() << all;
    // 5 needed - 3 held = 2 still to reserve, and exactly 2 are free. One task exists already, so
    // two are created.
    QTest::newRow("3 of 5 held: top-up of 2 expecting 3")
        << number << 2.0 << 3.0 << QStringList { u"PRODUCTION"_s } << QString()
        << u"Заказ запущен: этапов создано: 2, материалы зарезервированы"_s
        << QStringList { u"RESERVE m1 2 expects 3 reserve"_s } << all;
    // 4 free do not cover 5, and no partial reserve is made: the batch list stays empty while the
    // tasks are still created.
    QTest::newRow("shortage: tasks only")
        << number << 4.0 << 0.0 << QStringList() << QString()
        << u"Заказ запущен: этапов создано: 3, не хватает: гранит"_s << QStringList() << all;
    QTest::newRow("a failing task creation stops nothing")
        << number << 10.0 << 0.0 << QStringList() << u"task ENGRAVING"_s
        << u"Заказ запущен: этапов создано: 2, материалы зарезервированы, этап ENGRAVING не создан"_s
        << QStringList { u"RESERVE m1 5 expects 0 reserve"_s }
        << QStringList { u"PRODUCTION"_s, u"DELIVERY"_s };
    // Without the ledger it is unknown how much the order already holds, so reserving could book
    // it twice. The tasks do not depend on that and are created.
    QTest::newRow("ledger unreadable")
        << number << 10.0 << 0.0 << QStringList() << u"ledger"_s
        << u"Заказ запущен: этапов создано: 3, "_s + noLedger << QStringList() << all;
    // Ledger entries are matched to an order by its number. With no number there is nothing to
    // match, so the launch reports the ledger as unavailable and does not ask for it.
    QTest::newRow("no order number: no ledger of its own")
        << QString() << 10.0 << 0.0 << QStringList() << QString()
        << u"Заказ запущен: этапов создано: 3, "_s + noLedger << QStringList() << all;
    QTest::newRow("a comma in the number")
        << u"10,24"_s << 10.0 << 0.0 << QStringList() << QString()
        << u"Заказ запущен: этапов создано: 3, "_s + noLedger << QStringList() << all;
    // The norms of the stone are unknown, so nothing is reserved even though the stock could be
    // read. The production task is still planned, from the name on the order line.
    QTest::newRow("catalogue item unreadable: still planned by name")
        << number << 10.0 << 0.0 << QStringList() << u"item stone"_s
        << u"Заказ запущен: этапов создано: 3, каталог недоступен — резерв не проведён"_s
        << QStringList() << all;
    // The batch was sent expecting a cover of 0 and was refused, so it is in the list although
    // nothing was booked. The problem text names the material.
    QTest::newRow("another device reserved meanwhile")
        << number << 10.0 << 0.0 << QStringList() << u"race"_s
        << u"Заказ запущен: этапов создано: 3, резерв m1 уже проведён с другого устройства"_s
        << QStringList { u"RESERVE m1 5 expects 0 reserve"_s } << all;
    // The one failure here that stops everything: if it is unknown which tasks exist, creating
    // them could double them, so neither tasks nor a reserve are made.
    QTest::newRow("tasks of the order unreadable")
        << number << 10.0 << 0.0 << QStringList() << u"tasks"_s
        << u"Заказ запущен: этапы и резерв не проведены: задачи заказа не прочитались"_s
        << QStringList() << QStringList();
}

void TestOrderWorkflow::launch()
{
    QFETCH(QString, orderNumber);
    QFETCH(double, available);
    QFETCH(double, reservedBefore);
    QFETCH(QStringList, existingTasks);
    QFETCH(QString, failure);
    QFETCH(QString, summary);
    QFETCH(QStringList, batches);
    QFETCH(QStringList, tasksAfter);
    // The seed is the total stock, and reserveFor then holds a part of it. For the top-up row, 2 +
    // 3 = 5 are seeded and 3 held, which leaves the 2 free that the row states.
    seedWorkshop(available + reservedBefore);
    if (reservedBefore > 0)
        m_shop.reserveFor(orderNumber, u"m1"_s, reservedBefore);
    for (const QString &type : existingTasks)
        m_shop.addTask(type);
    // "task " and "item " are both five characters long, so mid(5) leaves the task type or the
    // item id.
    if (failure.startsWith(u"task "))
        m_shop.failingTaskTypes.insert(failure.mid(5));
    if (failure.startsWith(u"item "))
        m_shop.failingItems.insert(failure.mid(5));
    m_shop.ledgerFails = failure == u"ledger";
    m_shop.tasksListRefused = failure == u"tasks";
    if (failure == u"race")
        m_shop.refuseBatchWith = u"RESERVE_RACE"_s;

    const auto container = makeContainer();
    const auto launcher = container->read(productionLauncherProvider);
    const ProductionLaunchResult result = runTask(launcher(workflowOrder(orderNumber)));
    QCOMPARE(result.summary(), summary);
    QCOMPARE(m_shop.batchTexts(orderNumber), batches);
    QStringList types = m_shop.taskTypes();
    types.removeDuplicates();
    // Compared as sets, since only the kinds of task matter here. The number of tasks is checked
    // in repeatsBookNothingTwice and their order in offlineLaunchQueuesTasks.
    QCOMPARE(QSet<QString>(types.cbegin(), types.cend()),
        QSet<QString>(tasksAfter.cbegin(), tasksAfter.cend()));

    // Free lines are never looked up in the catalogue.
    for (const RecordedRequest &request : m_backend->requests()) {
        QVERIFY2(!request.path.contains(u"custom"), qPrintable(request.path));
        // An empty number or one with a comma must keep the launch from the moves address
        // altogether, both for reading the ledger and for booking.
        if (orderNumber.isEmpty() || orderNumber.contains(u','))
            QVERIFY(!request.path.startsWith(u"/api/inventory/moves"_s));
    }
}

// Takes one order through launch, consumption and cancellation, repeating the first two, with the
// board and the materials card open as a user would have them. The batches and the stock at the
// end show that the repeats booked nothing.
void TestOrderWorkflow::repeatsBookNothingTwice()
{
    seedWorkshop(10);
    const auto container = makeContainer();
    // The board and, below, the materials have a listener, so a refresh leads to a new request
    // that can be counted.
    auto board = container->listen(kanbanBoardProvider, [](const auto &) {});
    runTask(container->read(kanbanBoardProvider.future()));
    const auto kanbanReads
        = [this] { return m_backend->requests(u"GET"_s, u"/api/production/kanban"_s).size(); };
    QCOMPARE(kanbanReads(), 1);
    const auto materialsKey = OrderMaterialsKey::of(workflowOrder());
    auto materials = container->listen(orderMaterialsProvider(materialsKey), [](const auto &) {});
    QCOMPARE(runTask(container->read(orderMaterialsProvider(materialsKey).future())).summary(),
        u"Материалов достаточно"_s);

    // Launch, consumption and release each refresh the board and the materials themselves.
    const auto launcher = container->read(productionLauncherProvider);
    const auto materialReads
        = [this] { return m_backend->requests(u"GET"_s, u"/api/inventory/materials/m1"_s).size(); };
    QCOMPARE(runTask(launcher(workflowOrder())).summary(),
        u"Заказ запущен: этапов создано: 3, материалы зарезервированы"_s);
    // The refresh goes on after the launcher has returned its result, so the count is polled while
    // events are processed instead of being compared at once.
    QTRY_COMPARE(kanbanReads(), 2);
    QTRY_COMPARE(materialReads(), 3); // the card's, the launch's, the card's again
    QCOMPARE(runTask(launcher(workflowOrder())).summary(), u"Заказ запущен: резерв уже проведён"_s);
    QCOMPARE(m_shop.taskCount(), 3);

    const auto consume = container->read(productionConsumerProvider);
    // The consumer gets only the ids of the order and the task and reads the order from the
    // repository, where init stored it.
    QCOMPARE(runTask(consume(u"o1"_s, u"t1"_s)).summary(),
        u"Этап выполнен: материалы списаны (1 мат.)"_s);
    QCOMPARE(
        runTask(consume(u"o1"_s, u"t1"_s)).summary(), u"Этап выполнен; материалы уже списаны"_s);
    const auto release = container->read(reserveReleaserProvider);
    const ReserveReleaseResult afterConsumption = runTask(release(workflowOrder()));
    // The consumption has released all 5, so cancelling has nothing to give back and the text
    // mentions no reserve.
    QCOMPARE(afterConsumption.summary(), u"Заказ отменён"_s);
    // One read when the board was opened and one for each of the five calls: two launches, two
    // consumptions and a release. A call that books nothing refreshes the board as well.
    QTRY_COMPARE(kanbanReads(), 6);

    // Five calls, but only two batches: the reserve of the first launch and the write-off of the
    // first consumption.
    QCOMPARE(m_shop.batchTexts(number),
        (QStringList { u"RESERVE m1 5 expects 0 reserve"_s,
            u"RELEASE m1 5 @t1 consumeRelease; OUT m1 5 @t1 consume"_s }));
    // Of 10 in stock, 5 were written off, and the 5 reserved were released in the same batch, so 5
    // remain and none is held.
    QCOMPARE(m_shop.materials.value(u"m1"_s).onHand, 5.0);
    QCOMPARE(m_shop.materials.value(u"m1"_s).reserved, 0.0);
    board.close();
    materials.close();
}

// Rows for completing a stage of an order for which 5 of m1 are held. The test passes no task id,
// so the expected moves have no "@" part.
void TestOrderWorkflow::consumption_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QStringList>("lines"); // catalogue item ids, each of quantity 2
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("batches");

    const QStringList order { u"stone"_s, u"engr"_s, u"custom:vessan-A17"_s };
    QTest::newRow("reserved before: release, then write-off")
        << number << order << QString() << u"Этап выполнен: материалы списаны (1 мат.)"_s
        << QStringList { u"RELEASE m1 5 consumeRelease; OUT m1 5 consume"_s };
    QTest::newRow("free lines only: no norms, no lookup")
        << number << QStringList { u"custom:a"_s, u"custom:b"_s } << QString()
        << u"Этап выполнен; нормы расхода не заданы — списание не проведено"_s << QStringList();
    // The norms of the stone are read, but those of the other item are not, so the need may be
    // incomplete. Nothing is written off rather than only a part.
    QTest::newRow("a catalogue item unreadable: nothing written off")
        << number << order << u"item engr"_s
        << u"Этап выполнен; каталог недоступен — списание не проведено, повторите при связи"_s
        << QStringList();
    QTest::newRow("no order number")
        << QString() << order << QString()
        << u"Этап выполнен; журнал склада недоступен — списание не проведено, повторите при связи"_s
        << QStringList();
    // Release and write-off went out as one batch, which the stock refused as a whole. It is still
    // listed, because the attempt is recorded.
    QTest::newRow("refused by the stock")
        << number << order << u"short"_s
        << u"Этап выполнен, но списание не проведено: расход m1 не списан: не хватает на складе"_s
        << QStringList { u"RELEASE m1 5 consumeRelease; OUT m1 5 consume"_s };
}

void TestOrderWorkflow::consumption()
{
    QFETCH(QString, orderNumber);
    QFETCH(QStringList, lines);
    QFETCH(QString, failure);
    QFETCH(QString, summary);
    QFETCH(QStringList, batches);
    seedWorkshop(10);
    // Exactly the need of the stone line, 2 x 2.5 = 5, so the whole reserve is released in the
    // successful row.
    m_shop.reserveFor(orderNumber, u"m1"_s, 5);
    if (failure.startsWith(u"item "))
        m_shop.failingItems.insert(failure.mid(5));
    if (failure == u"short")
        m_shop.refuseBatchWith = u"INSUFFICIENT_STOCK"_s;
    Order order = workflowOrder(orderNumber);
    order.items.clear();
    // The stone line has 2 pieces and the others 1, as in workflowOrder.
    for (const QString &id : lines)
        order.items.append(orderLine(id, u"Позиция"_s, id == u"stone" ? 2 : 1));
    // Replaces the order stored by init under the same id. The consumer is given only that id, so
    // an order not stored here would not be the one it works on.
    m_orders->stored.insert(u"o1"_s, order);

    const auto container = makeContainer();
    const MaterialConsumptionResult result
        = runTask(container->read(productionConsumerProvider)(u"o1"_s, std::nullopt));
    QCOMPARE(result.summary(), summary);
    QCOMPARE(m_shop.batchTexts(orderNumber), batches);
    for (const RecordedRequest &request : m_backend->requests())
        QVERIFY2(!request.path.contains(u"custom"), qPrintable(request.path));
}

// Rows for cancelling an order. Each outcome has two texts, for the cancellation itself and for a
// later attempt to release the reserve.
void TestOrderWorkflow::release_data()
{
    QTest::addColumn<double>("reserved");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("retrySummary");
    QTest::addColumn<QStringList>("batches");

    QTest::newRow("held: released under the guard")
        << 5.0 << QString() << u"Заказ отменён: резерв снят (1 мат.)"_s << u"Резерв снят (1 мат.)"_s
        << QStringList { u"RELEASE m1 5 expects 5 cancel"_s };
    // With nothing held no batch is sent. The cancellation does not mention the reserve, while the
    // later attempt, which was made for its sake, says that there is none.
    QTest::newRow("nothing held") << 0.0 << QString() << u"Заказ отменён"_s
                                  << u"Резерв по заказу не числится — снимать нечего"_s
                                  << QStringList();
    QTest::newRow("ledger unreadable")
        << 5.0 << u"ledger"_s
        << u"Заказ отменён, но резерв не снят: журнал склада недоступен — повторите при связи"_s
        << u"Резерв не снят: журнал склада недоступен — повторите при связи"_s << QStringList();
    // The same refusal as in the launch rows, but worded for a release: the reserve was already
    // taken off by another device. The batch counts as planned and not as released, hence 0 out of
    // 1.
    QTest::newRow("refused batch")
        << 5.0 << u"race"_s
        << u"Заказ отменён: резерв снят 0 из 1, резерв m1 уже снят с другого устройства"_s
        << u"Резерв снят 0 из 1, резерв m1 уже снят с другого устройства"_s
        << QStringList { u"RELEASE m1 5 expects 5 cancel"_s };
}

void TestOrderWorkflow::release()
{
    QFETCH(double, reserved);
    QFETCH(QString, failure);
    QFETCH(QString, summary);
    QFETCH(QString, retrySummary);
    QFETCH(QStringList, batches);
    seedWorkshop(10);
    if (reserved > 0)
        m_shop.reserveFor(number, u"m1"_s, reserved);
    m_shop.ledgerFails = failure == u"ledger";
    if (failure == u"race")
        m_shop.refuseBatchWith = u"RESERVE_RACE"_s;

    const auto container = makeContainer();
    const ReserveReleaseResult result
        = runTask(container->read(reserveReleaserProvider)(workflowOrder()));
    QCOMPARE(result.summary(), summary);
    QCOMPARE(result.retrySummary(), retrySummary);
    QCOMPARE(m_shop.batchTexts(number), batches);
    // Only for rows without a failure. After a refused batch or an unreadable ledger the reserve
    // is still there, so a repeat would not find it empty.
    if (failure.isEmpty()) {
        // A repeat finds nothing left to give back.
        QCOMPARE(runTask(container->read(reserveReleaserProvider)(workflowOrder())).retrySummary(),
            u"Резерв по заказу не числится — снимать нечего"_s);
        QCOMPARE(m_shop.batchTexts(number), batches);
    }
}

// Covers a container whose inventory source is null. Launch and consumption fail with a state
// error, whereas a release returns a result, and none of them may send a request.
void TestOrderWorkflow::withoutStock()
{
    // Assembled by hand because makeContainer has no way to override the inventory source; the
    // other overrides are the same.
    const auto container = std::make_unique<ProviderContainer>(std::vector<Override> {
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        currentTenantIdProvider.overrideWithValue(u"demo"_s),
        isOnlineProvider.overrideWith([](Ref &) { return fixedOnline(true); }),
        ordersRepositoryProvider.overrideWithValue(m_orders),
        inventoryRemoteDatasourceProvider.overrideWithValue(nullptr),
    });
    // The question for one material's stock does not throw; it answers that the figure is unknown.
    QCOMPARE(runTask(container->read(orderMaterialsAvailableOfProvider)(u"m1"_s)), std::nullopt);
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0)
                runTask(container->read(productionLauncherProvider)(workflowOrder()));
            else
                runTask(container->read(productionConsumerProvider)(u"o1"_s, std::nullopt));
            // Reached only if the call did not throw. An exception of another type is not caught
            // here and fails the test too.
            QFAIL("no state error");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), u"Склад недоступен: организация не выбрана"_s);
        }
    }
    const ReserveReleaseResult release
        = runTask(container->read(reserveReleaserProvider)(workflowOrder()));
    // An order must be cancellable without a stock, so the missing source is reported as an
    // unavailable ledger and not thrown.
    QVERIFY(release.ledgerUnavailable);
    // None of the three can be negative, so a sum of 0 means that each is 0.
    QCOMPARE(release.planned + release.released + release.problems.size(), 0);
    // The launch gave up before reading or creating any task, so no tasks are left behind without
    // a reserve.
    QCOMPARE(m_backend->requestCount(), 0);
}

// Launches without a connection: the plan comes from cached catalogue items, the tasks go into the
// queue, and the reserve is left out because the ledger is not at hand.
void TestOrderWorkflow::offlineLaunchQueuesTasks()
{
    // The catalogue item is in the cache; the server cannot be reached.
    runTask(m_database->upsertCachedEntity(u"catalog_item"_s, u"stone"_s,
        jsonDumpString(workshopCatalogItem(
            u"stone"_s, u"Памятник"_s, u"monuments-single"_s, normsJson(u"m1"_s, 2.5, u"Гранит"_s))
                           .toJson())));
    // Cached without attributes and without the tag that seedWorkshop gives it; the engraving task
    // is planned all the same.
    runTask(m_database->upsertCachedEntity(u"catalog_item"_s, u"engr"_s,
        jsonDumpString(
            workshopCatalogItem(u"engr"_s, u"Портрет"_s, u"services"_s, std::nullopt).toJson())));
    // Being offline is set twice: the connectivity provider says so, and the client points to an
    // address that does not answer. The fake backend keeps running just to show that nothing
    // reached it.
    const auto container = makeContainer(
        false, std::make_shared<BackendApiClient>(unreachableBaseUrl(), m_store, m_clock));

    const ProductionLaunchResult result
        = runTask(container->read(productionLauncherProvider)(workflowOrder()), 20000);
    QCOMPARE(result.summary(),
        u"Заказ запущен: этапов создано: 3, журнал склада недоступен — резерв не проведён, повторите при связи"_s);
    // Only the ledger is missing. Both catalogue items were found in the cache, so the catalogue
    // must not be reported as unavailable.
    QVERIFY(result.ledgerUnavailable);
    QVERIFY(!result.catalogUnavailable);

    QStringList queued;
    // Read from the database file itself and not through the providers, so the rows are known to
    // have been stored.
    for (const QueueFileRow &row : readQueueRows(m_path)) {
        QCOMPARE(row.operation, u"CREATE"_s);
        const Json payload = jsonParse(row.payload->toUtf8());
        queued.append(asString(payload["type"]) + u' ' + asString(payload["notes"]));
        // Each queued task must also be in the cache under the id of its queue row, so that it can
        // be shown before it is sent.
        QVERIFY(readCachedJson(m_path, u"task"_s, row.entityId).has_value());
    }
    // Here the order counts: the queue holds production, engraving and delivery in the order of
    // the plan, each with a note that names the order.
    QCOMPARE(queued,
        (QStringList { u"PRODUCTION Изготовление по заказу 1024"_s,
            u"ENGRAVING Гравировка по заказу 1024"_s, u"DELIVERY Доставка по заказу 1024"_s }));
    QCOMPARE(m_backend->requestCount(), 0);
}

LAPIDOR_TEST_GUILESS_MAIN(TestOrderWorkflow)
} // namespace tst_order_workflow
#include "tst_order_workflow.moc"
