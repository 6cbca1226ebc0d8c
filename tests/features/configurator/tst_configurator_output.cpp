/*
 * Tests how a configured monument design becomes order lines. One group calls the domain functions
 * directly on states derived from fullDesign(): the output check, the positions, the engraving
 * signs and the hand-over plan. The other group starts the app through startApp() over a fake
 * backend, presses the order button and follows the hand-over to an existing order, a new order, a
 * cancel or a refusal. Data rows carry a StateChange that is applied to a fresh design, so a row
 * states only how it differs from the full one. In the screen tests the expected lines are
 * recomputed from the live state, because the screen keeps its own catalog.
 */
#include "core/router/app_router_provider.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/list_tile.h"
#include "features/configurator/domain/configurator_output.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/engraving_signs.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_configurator.h"
#include "support/widget_helpers.h"

#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_configurator_output {

using StateChange = std::function<void(ConfiguratorState &)>;

namespace {

// Fixed so that the date checks don't depend on the clock. The "future" row uses 16.01.2026,
// exactly one day later.
const QDate today(2026, 1, 15);

// The price is a parameter so that a row can pass 0, which the output check treats as having no
// price. The cost of 700 reappears as 700.00 in the stela's line.
CatalogItem stelaModel(double price = 1500)
{
    CatalogItem item;
    item.id = u"m1"_s;
    item.code = u"ПВ-1"_s;
    item.group = u"monuments-single"_s;
    item.name = u"Классика"_s;
    item.uom = u"pcs"_s;
    item.basePrice = price;
    item.attributes = Json { { "costPrice", 700 } };
    return item;
}

// The defaults suit a piece-counted service; the fence and the per-metre or per-square-metre items
// override the unit, and the fence the group as well.
CatalogItem catalogItem(const QString &id, const QString &code, const QString &name, double price,
    const QString &uom = u"pcs"_s, const QString &group = u"services"_s)
{
    CatalogItem item;
    item.id = id;
    item.code = code;
    item.name = name;
    item.basePrice = price;
    item.uom = uom;
    item.group = group;
    return item;
}

void named(MonumentPerson &person, const QString &surname, const QString &first, const QString &born,
    const QString &died)
{
    person.surname = surname;
    person.firstName = first;
    person.born = born;
    person.died = died;
}

// A stela for two with portraits, engraving priced by hand, a granite fence, a landscaping
// line, the works price list, installation and delivery.
ConfiguratorState fullDesign()
{
    // The works go into the catalog under their codes, which is how the rows below reach them. Of
    // the three, BLG-22 and BLG-23 end up in the positions by themselves, while BLG-01 takes part
    // only once its code is in worksAdded.
    ConfiguratorState s;
    for (const CatalogItem &work : { catalogItem(u"w22"_s, u"BLG-22"_s, u"Установка двойной стелы"_s, 200),
             catalogItem(u"w23"_s, u"BLG-23"_s, u"Монтаж гранитной ограды"_s, 30, u"м.п."_s),
             catalogItem(u"w01"_s, u"BLG-01"_s, u"Демонтаж"_s, 100) })
        s.catalog.blgWorks.insert(work.code, work);
    s.sections.fenceOn = true;
    s.fence.fenceModel = catalogItem(u"f1"_s, u"ОГ-1"_s, u"Гранитная"_s, 120, u"м.п."_s, u"fences-granite"_s);
    // A fractional cost, so that the expected text 50.50 shows the cents surviving.
    s.fence.fenceModel->attributes = Json { { "costPrice", 50.5 } };
    s.sections.landscapingOn = true;
    s.landscape.landscapeLines.append(LandscapeLine { catalogItem(u"ls1"_s, u"ПЛ-1"_s, u"Плитка"_s, 35, u"м2"_s), 2.5 });
    s.model = stelaModel();
    applyPersonCount(s, 2);
    named(s.persons.person1, u"Иванов"_s, u"Иван"_s, u"01.01.1950"_s, u"02.02.2020"_s);
    // The missing birth date is deliberate input: the engraving text then shows the person with a
    // dash and the death date only, "— 03.03.2021".
    named(s.persons.person2, u"Иванова"_s, u"Анна"_s, QString(), u"03.03.2021"_s);
    s.persons.person1.portraitBytes = "p1";
    s.persons.person2.portraitBytes = "p2";
    s.engraving.engravingPrice = u"250"_s;
    s.engraving.portraitSize = u"30x40"_s;
    // The front decor and the back decor below count as one engraved element each, which gives the
    // 2 expected by the sign tests.
    s.engraving.decorType = u"cross1"_s;
    s.back.backDecor = u"roses"_s;
    // Typed with a decimal comma; the installation line must still come out as 150.50.
    s.rates.installPriceText = u"150,5"_s;
    s.rates.deliveryPriceText = u"60"_s;
    return s;
}

// Flattens a line into one string so that a whole list can be compared at once and a mismatch is
// readable. An absent optional prints as "-", which keeps it distinct from a price of 0.00. Notes
// are shown only as present or absent; their text is compared separately.
QString positionText(const AddOrderItemDto &line)
{
    const auto num = [](std::optional<double> v) { return v ? QString::number(*v, 'f', 2) : u"-"_s; };
    return QStringList { line.catalogItemId, line.code.value_or(u"-"_s), line.name.value_or(u"-"_s), line.uom,
        QString::number(line.quantity), QString::number(line.unitPrice, 'f', 2), num(line.customPrice),
        line.notes ? u"notes"_s : u"-"_s, num(line.costPrice) }
        .join(u" | "_s);
}

// A custom price replaces the unit price rather than adding to it. The fence, for example, has 120
// in both fields and contributes 5.4 × 120 = 648 once.
double positionsSum(const QList<AddOrderItemDto> &lines)
{
    double sum = 0;
    for (const AddOrderItemDto &line : lines)
        sum += line.quantity * line.customPrice.value_or(line.unitPrice);
    return sum;
}

// A line as the server answers the add: numbers as decimal text.
Json addedLineJson(const Json &body)
{
    // Echoes the catalog id from the request, or an empty string if the body has none. The other
    // fields are constants, so tests must look at the recorded requests, not at the answers, to
    // see what was sent.
    return Json { { "id", "line-1" }, { "orderId", "o1" }, { "catalogItemId", body.value("catalogItemId", "") },
        { "code", "X" }, { "name", "X" }, { "uom", "pcs" }, { "qty", "1" }, { "unitPrice", "1.00" },
        { "totalPrice", "1.00" }, { "discount", "0" }, { "costPrice", nullptr } };
}

} // namespace

// The domain tests work on local states and leave both members untouched; the screen tests begin
// with startApp(), and the helpers screen(), state() and press() rely on it having run.
class TestConfiguratorOutput : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Keeps the task of a hand-over that a test starts by calling addToOrder() itself instead of
    // pressing the button. A later emplace() replaces the earlier task object.
    std::optional<QCoro::Task<void>> m_task;

    // The configurator over the fake backend with one open order, ORD-7, that takes lines.
    void startApp()
    {
        // The replies are registered after init(), which comes before the first use of the
        // backend, and before start(), so that requests made while the screen opens already find
        // an answer.
        m_app.init();
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "page", 1 }, { "pages", 1 } }));
        const Json order { { "id", "o1" }, { "orderNumber", "ORD-7" }, { "customerId", "c1" }, { "status", "NEW" },
            { "currency", "BYN" }, { "createdAt", "2026-01-10T10:00:00.000Z" }, { "updatedAt", "2026-01-10T10:00:00.000Z" } };
        // Only a query for status NEW gets the order; other statuses get an empty page, so the
        // order is not listed again under each of them. The order is captured by value because the
        // handler is called after this function has returned.
        m_app.backend->on(u"GET"_s, u"/api/orders"_s, [order](const RecordedRequest &request) {
            const bool isNew = request.queryValue(u"status"_s) == u"NEW"_s;
            const Json orders = isNew ? Json::array({ order }) : Json::array();
            return FakeReply::json(Json { { "orders", orders }, { "page", 1 }, { "pageSize", 20 },
                { "total", orders.size() }, { "pages", 1 } });
        });
        m_app.backend->on(u"GET"_s, u"/api/orders/o1"_s, FakeReply::json(order));
        // Answers each line separately with 201, building the reply from that request's own body.
        m_app.backend->on(u"POST"_s, u"/api/orders/o1/items"_s,
            [](const RecordedRequest &request) { return FakeReply::json(addedLineJson(request.json()), 201); });
        m_app.start(u"/configurator"_s, {});
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        screen()->finishBuild();
        screen()->model()->update([](ConfiguratorState &s) {
            // The design is replaced but the screen's catalog is put back, so the works that
            // fullDesign() adds to its own catalog don't reach the screen. Tests that go through
            // the screen therefore compare with configuratorPositions(state()) and not with the
            // ten lines of the domain test.
            const ConfiguratorCatalogData catalog = s.catalog;
            s = fullDesign();
            s.catalog = catalog;
        });
    }
    // Looked up afresh on each call and null until the route has built the screen, which is what
    // startApp() waits for.
    CatalogConfiguratorScreen *screen() const
    {
        return m_app.view->findChild<CatalogConfiguratorScreen *>();
    }
    const ConfiguratorState &state() const { return screen()->model()->state(); }
    // Searches from the window, not just the view, and skips sheets that still exist as children
    // but are closed. Null means that no sheet is open, which the waits and the refusal test rely
    // on.
    BottomSheet *sheet() const
    {
        for (BottomSheet *s : m_app.view->window()->findChildren<BottomSheet *>())
            if (s->isOpen())
                return s;
        return nullptr;
    }
    // Goes through click(), which does nothing on a disabled button, so it behaves as a user's
    // press would.
    void press() { screen()->toOrderButton()->click(); }

private Q_SLOTS:
    void cleanup()
    {
        // Runs after every test function and data row, including those that never started the app,
        // hence the check on the container. The app is stopped before the held task is dropped.
        if (m_app.container)
            m_app.stop();
        m_task.reset();
    }

    // ---- The output check ----

    void checks_data()
    {
        // An empty message means that the design passes. The lambdas are wrapped in StateChange
        // because the row's << operator takes the argument's type as it stands, and that must
        // match the column's type.
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QString>("message");
        const QString format = u"Проверьте даты: формат дд.мм.гггг, дата должна существовать"_s;
        const QString noModel = u"Заполните обязательные поля: выберите модель стелы"_s;
        QTest::newRow("passes") << StateChange([](ConfiguratorState &) {}) << QString();
        QTest::newRow("a day that does not exist")
            << StateChange([](ConfiguratorState &s) { s.persons.person1.born = u"31.02.2020"_s; }) << format;
        // 1.02.2020 is a real day, so this row pins the two-digit form and not the calendar check
        // of the row above.
        QTest::newRow("one digit for the day")
            << StateChange([](ConfiguratorState &s) { s.persons.person1.born = u"1.02.2020"_s; }) << format;
        // Covers both an empty date and one made of spaces: blank text counts as not given, not as
        // badly formatted.
        QTest::newRow("empty dates pass") << StateChange([](ConfiguratorState &s) {
            s.persons.person1.born.clear();
            s.persons.person1.died = u"  "_s;
        }) << QString();
        // Person 2 died on 03.03.2021, so a birth on 04.03.2021 is one day too late. The message
        // names the person, unlike the format message.
        QTest::newRow("second person died before birth")
            << StateChange([](ConfiguratorState &s) { s.persons.person2.born = u"04.03.2021"_s; })
            << u"Человек 2: Дата смерти раньше даты рождения"_s;
        QTest::newRow("first person in the future")
            << StateChange([](ConfiguratorState &s) { s.persons.person1.died = u"16.01.2026"_s; })
            << u"Человек 1: Дата в будущем"_s;
        // The bad date is set after the count has dropped to 1, so the state still holds it; the
        // check must go by the count and not by what is stored.
        QTest::newRow("person 2 hidden is not checked") << StateChange([](ConfiguratorState &s) {
            applyPersonCount(s, 1);
            s.persons.person2.born = u"99.99.9999"_s;
        }) << QString();
        // Both faults are present and only the date message comes back: the check stops at the
        // first refusal, and dates precede the model.
        QTest::newRow("dates before the model") << StateChange([](ConfiguratorState &s) {
            s.model.reset();
            s.persons.person1.died = u"32.01.2020"_s;
        }) << format;
        QTest::newRow("no model") << StateChange([](ConfiguratorState &s) { s.model.reset(); }) << noModel;
        QTest::newRow("model without a price") << StateChange([](ConfiguratorState &s) { s.model = stelaModel(0); })
                                               << u"У модели стелы нет цены в каталоге — укажите стоимость вручную"_s;
        QTest::newRow("no fence model") << StateChange([](ConfiguratorState &s) { s.fence.fenceModel.reset(); })
                                        << u"Заполните обязательные поля: выберите модель ограды"_s;
        QTest::newRow("fence without a price") << StateChange([](ConfiguratorState &s) { s.fence.fenceModel->basePrice = 0; })
                                               << u"У модели ограды нет цены в каталоге — укажите стоимость вручную"_s;
        // With both models missing the stela is reported, which fixes the order of the two checks.
        QTest::newRow("stela before the fence") << StateChange([](ConfiguratorState &s) {
            s.model.reset();
            s.fence.fenceModel.reset();
        }) << noModel;
        // Several unpriced works share one message, with their codes joined by commas.
        QTest::newRow("works without a price, by code") << StateChange([](ConfiguratorState &s) {
            s.catalog.blgWorks[u"BLG-22"_s].basePrice = 0;
            s.catalog.blgWorks[u"BLG-23"_s].basePrice = 0;
        }) << u"У работы BLG-22, BLG-23 нет цены в каталоге — укажите стоимость вручную или снимите галочку"_s;
        // Two ways for an unpriced work to stay out of the check: BLG-01 was never ticked, and
        // BLG-22 is unticked through worksOff.
        QTest::newRow("an unpriced work unticked passes") << StateChange([](ConfiguratorState &s) {
            s.catalog.blgWorks[u"BLG-01"_s].basePrice = 0;
            s.catalog.blgWorks[u"BLG-22"_s].basePrice = 0;
            s.works.worksOff.insert(u"BLG-22"_s);
        }) << QString();
        // The same zero price on BLG-01 as in the row above, but now the work is ticked and so
        // refuses.
        QTest::newRow("an optional work ticked without a price") << StateChange([](ConfiguratorState &s) {
            s.catalog.blgWorks[u"BLG-01"_s].basePrice = 0;
            s.works.worksAdded.insert(u"BLG-01"_s);
        }) << u"У работы BLG-01 нет цены в каталоге — укажите стоимость вручную или снимите галочку"_s;
        QTest::newRow("works off: no work is checked") << StateChange([](ConfiguratorState &s) {
            s.catalog.blgWorks[u"BLG-22"_s].basePrice = 0;
            s.sections.worksOn = false;
        }) << QString();
        // Switching the section off skips its dates and its model together. The fence stays on and
        // is priced, so nothing else refuses.
        QTest::newRow("monument off: no dates, no model") << StateChange([](ConfiguratorState &s) {
            s.sections.monumentOn = false;
            s.model.reset();
            s.persons.person1.born = u"31.02.2020"_s;
        }) << QString();
    }
    void checks()
    {
        QFETCH(StateChange, change);
        QFETCH(QString, message);
        ConfiguratorState s = fullDesign();
        change(s);
        // No refusal is mapped to an empty string, matching the rows that expect to pass.
        QCOMPARE(validateForOutput(s, today).value_or(QString()), message);
    }

    // ---- Positions ----

    void positionsOfAFullDesign()
    {
        const ConfiguratorState s = fullDesign();
        const QList<AddOrderItemDto> lines = configuratorPositions(s);
        QStringList texts;
        for (const AddOrderItemDto &line : lines)
            texts.append(positionText(line));
        // The stela, pedestal and bed prices come from the pricing functions, so this test pins
        // which price lands in which line and not the price formula.
        const QString stela = QString::number(stelaPrice(s), 'f', 2);
        // The order of the lines is part of the expectation: monument parts, engraving, fence,
        // landscaping, works, installation, delivery. The fence quantity is its perimeter less the
        // gate: 2 × (1.4 + 1.6) − 0.6 = 5.4 m, and the fence installation work BLG-23 takes the
        // same 5.4. Only the stela and the fence carry a custom price and notes; the other lines
        // leave both empty.
        QCOMPARE(texts, (QStringList {
            u"m1 | ПВ-1 | Стела: Классика (120×100×8 см) | pcs | 1 | "_s + stela + u" | "_s + stela + u" | notes | 700.00"_s,
            u"custom:cfg-tumba | ТУМБА | Тумба 120×15×20 см | pcs | 1 | "_s + QString::number(tumbaPrice(s), 'f', 2) + u" | - | - | -"_s,
            u"custom:cfg-cvetnik | ЦВЕТНИК | Цветник открытый 120×100 см | pcs | 1 | "_s + QString::number(cvetnikPrice(s), 'f', 2) + u" | - | - | -"_s,
            u"custom:cfg-engraving | ГРАВ | Гравировка: портреты ×2, ИВАНОВ, Иван, 01.01.1950 — 02.02.2020, ИВАНОВА, Анна, — 03.03.2021 | pcs | 1 | 250.00 | - | - | -"_s,
            u"f1 | ОГ-1 | Ограда: Гранитная (140×160 см, калитка 60 см, 5.4 м.п., выс 40 см) | м.п. | 5.4 | 120.00 | 120.00 | notes | 50.50"_s,
            u"ls1 | ПЛ-1 | Плитка | м2 | 2.5 | 35.00 | - | - | -"_s,
            u"w22 | BLG-22 | Установка двойной стелы | pcs | 1 | 200.00 | - | - | -"_s,
            u"w23 | BLG-23 | Монтаж гранитной ограды | м.п. | 5.4 | 30.00 | - | - | -"_s,
            u"custom:cfg-install | УСТАНОВКА | Установка | pcs | 1 | 150.50 | - | - | -"_s,
            u"custom:cfg-delivery | ДОСТАВКА | Доставка | pcs | 1 | 60.00 | - | - | -"_s,
        }));
        // The notes repeat the configured name, sizes included, so it travels with a line that
        // refers to a catalogue item.
        QCOMPARE(lines.first().notes.value_or(QString()), lines.first().name.value_or(QString()));
        // Only the engraving line carries signs.
        for (const AddOrderItemDto &line : lines)
            QCOMPARE(line.engravingLetters.has_value(), line.catalogItemId == u"custom:cfg-engraving"_s);
        // Index 3 is the engraving line. The size is listed once per portrait, and the typed
        // "30x40" comes out with a multiplication sign.
        QCOMPARE(lines.at(3).engravingPortraits, (QStringList { u"30×40"_s, u"30×40"_s }));
        QCOMPARE(lines.at(3).engravingElements, 2);
    }

    void engravingSigns_data()
    {
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QStringList>("portraits");
        QTest::addColumn<qint64>("letters");
        QTest::addColumn<qint64>("elements");
        // ИВАНОВ Иван 01011950 02022020 = 6+4+16, ИВАНОВА Анна 03032021 = 7+4+8.
        QTest::newRow("engraved") << StateChange([](ConfiguratorState &) {}) << QStringList { u"30×40"_s, u"30×40"_s }
                                  << qint64(45) << qint64(2);
        // Ceramic portraits are not engraved, so the portrait list is empty while letters and
        // elements stay as they were.
        QTest::newRow("ceramic portraits carry none") << StateChange([](ConfiguratorState &s) {
            s.engraving.portraitMode = u"ceramic"_s;
        }) << QStringList() << qint64(45) << qint64(2);
        // With metal letters the names, dates and epitaph are not counted. What remains is "Любим"
        // with 5 and "Ж12" with 3, together 8: neither the line break nor the space counts.
        QTest::newRow("metal letters: back and plate only") << StateChange([](ConfiguratorState &s) {
            s.engraving.letterStyle = u"metal"_s;
            s.engraving.epitaph = u"Помним"_s;
            s.back.backText = u"Любим\n"_s;
            s.monument.plateText = u"Ж 12"_s;
        }) << QStringList { u"30×40"_s, u"30×40"_s } << qint64(8) << qint64(2);
        // "Помним!" adds 6, as the exclamation mark is not counted: 45 + 6 = 51. Dropping one
        // portrait shortens the list but leaves that person's letters in. The front decor is gone
        // and the back picture added, so the elements stay at 2.
        QTest::newRow("epitaph engraved, back picture counts") << StateChange([](ConfiguratorState &s) {
            s.engraving.epitaph = u"Помним!"_s;
            s.engraving.decorType = u"none"_s;
            s.back.backImageBytes = "img";
            s.persons.person2.portraitBytes.clear();
        }) << QStringList { u"30×40"_s } << qint64(51) << qint64(2);
    }
    void engravingSigns()
    {
        QFETCH(StateChange, change);
        QFETCH(QStringList, portraits);
        QFETCH(qint64, letters);
        QFETCH(qint64, elements);
        ConfiguratorState s = fullDesign();
        change(s);
        const EngravingSigns signs = configuratorLineSigns(s);
        QCOMPARE(signs.engravingPortraits, portraits);
        QCOMPARE(signs.engravingLetters, letters);
        QCOMPARE(signs.engravingElements, elements);
    }

    // What goes into the order adds up to the total shown, whatever the design.
    void positionsSumToTheTotal_data()
    {
        // The rows change what both sides of the sum have to agree on. A new kind of line or a new
        // price rule should get a row here, since total() and the positions are compared without a
        // fixed figure.
        QTest::addColumn<StateChange>("change");
        QTest::newRow("full") << StateChange([](ConfiguratorState &) {});
        QTest::newRow("granite and sizes") << StateChange([](ConfiguratorState &s) {
            s.monument.graniteIndex = 5;
            s.monument.stelaWidthCm = 73.5;
            s.monument.cvetnikType = u"плита"_s;
        });
        QTest::newRow("no pedestal, closed bed") << StateChange([](ConfiguratorState &s) {
            s.monument.tumbaOn = false;
            s.monument.cvetnikType = u"закрытый"_s;
        });
        // There is nothing left to engrave, yet the typed price of 250 stays in the state, so the
        // lines and the total must treat that leftover alike.
        QTest::newRow("no engraving") << StateChange([](ConfiguratorState &s) {
            applyPersonCount(s, 1);
            s.persons.person1 = MonumentPerson();
            s.engraving.decorType = u"none"_s;
            s.back.backDecor = u"none"_s;
        });
        QTest::newRow("monument off") << StateChange([](ConfiguratorState &s) { s.sections.monumentOn = false; });
        QTest::newRow("tall fence, long perimeter") << StateChange([](ConfiguratorState &s) {
            setFenceHeight(s, 63);
            setFencePerimeter(s, 777);
            s.works.worksAdded.insert(u"BLG-01"_s);
        });
        // Only the switches change; the fence model, the landscaping line and the works stay
        // stored, and neither side may count them differently.
        QTest::newRow("sections off but kept") << StateChange([](ConfiguratorState &s) {
            s.sections.fenceOn = false;
            s.sections.landscapingOn = false;
            s.sections.worksOn = false;
        });
        // Quantities entered by hand instead of the initial ones: 7.5 for the fence work and 12.25
        // for the landscaping line.
        QTest::newRow("a work's quantity changed") << StateChange([](ConfiguratorState &s) {
            s.works.workQty.insert(u"BLG-23"_s, 7.5);
            s.landscape.landscapeLines.first().qty = 12.25;
        });
        // Text that is not a number and an empty field: both sides must read them the same way.
        QTest::newRow("install not a number") << StateChange([](ConfiguratorState &s) {
            s.rates.installPriceText = u"abc"_s;
            s.rates.deliveryPriceText.clear();
        });
    }
    void positionsSumToTheTotal()
    {
        QFETCH(StateChange, change);
        ConfiguratorState s = fullDesign();
        change(s);
        // A small tolerance, because the two sums may add floating-point values in a different
        // order and differ in the last digits.
        QVERIFY(qAbs(positionsSum(configuratorPositions(s)) - total(s)) < 1e-6);
    }

    void positionRules()
    {
        // Landscaping on without lines refuses first, even without a model.
        ConfiguratorState bare = fullDesign();
        bare.model.reset();
        bare.landscape.landscapeLines.clear();
        QCOMPARE(planHandOver(bare, today).refusal.value_or(QString()),
            u"Добавьте хотя бы одну позицию благоустройства или выключите опцию"_s);

        // Monument off, fence on: the positions start with the fence.
        ConfiguratorState fenceFirst = fullDesign();
        fenceFirst.sections.monumentOn = false;
        QCOMPARE(configuratorPositions(fenceFirst).first().catalogItemId, u"f1"_s);

        // Monument off: no stela, pedestal, bed or engraving line.
        ConfiguratorState off = fullDesign();
        off.sections.monumentOn = false;
        off.sections.fenceOn = false;
        off.sections.landscapingOn = false;
        off.sections.worksOn = false;
        QStringList ids;
        for (const AddOrderItemDto &line : configuratorPositions(off))
            ids.append(line.catalogItemId);
        // Installation and delivery don't hang on any of the four switches, so they are what is
        // left when all are off.
        QCOMPARE(ids, (QStringList { u"custom:cfg-install"_s, u"custom:cfg-delivery"_s }));

        // A cost price that is no finite number of at least 0 is left out.
        ConfiguratorState s = fullDesign();
        // A number held as text, a negative number and null. Each is dropped rather than turned
        // into 0, and the line itself stays.
        for (const Json &cost : { Json("700"), Json(-1), Json(nullptr) }) {
            s.model->attributes = Json { { "costPrice", cost } };
            QVERIFY(!configuratorPositions(s).first().costPrice);
        }
        // The same holds when the item has no attributes at all.
        s.model->attributes.reset();
        QVERIFY(!configuratorPositions(s).first().costPrice);

        // Nothing to hand over.
        ConfiguratorState empty;
        // With the monument off nothing is left to validate, so the refusal comes from the empty
        // list of positions.
        empty.sections.monumentOn = false;
        QCOMPARE(planHandOver(empty, today).refusal.value_or(QString()), u"Не удалось добавить в заказ: нет позиций"_s);
    }

    // An engraving without a price refuses and raises the flag; a price clears it next time.
    void engravingPriceFlag()
    {
        ConfiguratorState s = fullDesign();
        s.engraving.engravingPrice.clear();
        HandOverPlan plan = planHandOver(s, today);
        QCOMPARE(plan.refusal.value_or(QString()), u"Укажите стоимость гравировки"_s);
        // The plan's flag has three states: true raises the error, false clears it, and an empty
        // optional means there is nothing to change.
        QCOMPARE(plan.engravingPriceError, std::optional<bool>(true));
        QVERIFY(plan.positions.isEmpty());
        // The test writes the flag into the state itself between the calls, as the next plan
        // depends on it.
        s.engraving.engravingPriceError = true;
        s.engraving.engravingPrice = u"10"_s;
        plan = planHandOver(s, today);
        QVERIFY(!plan.refusal);
        QCOMPARE(plan.engravingPriceError, std::optional<bool>(false));
        s.engraving.engravingPriceError = false;
        // The price is valid and the flag already down, so the plan asks for no change.
        QVERIFY(!planHandOver(s, today).engravingPriceError);
    }

    // ---- The hand-over through the add-to-order flow ----

    // Into the open order: the lines go to the server (the stela with its configured price and
    // name), the order's number is kept, the button is free again.
    void intoAnOpenOrder()
    {
        startApp();
        press();
        // Checked right after the click, without letting the event loop run: the busy flag and the
        // disabled button must be set synchronously, or a second press could slip in.
        QVERIFY(state().output.addToOrderBusy);
        QVERIFY(!screen()->toOrderButton()->isEnabled());
        // Waits for the order's card and not just the sheet, since the list of orders arrives with
        // a separate reply.
        QVERIFY(waitUntil([this] { return sheet() && sheet()->findChild<QWidget *>(u"add-to-order-card-o1"_s); }));
        auto *tile = requireChild<ListTile>(sheet()->findChild<QWidget *>(u"add-to-order-card-o1"_s), u"add-to-order-order"_s);
        // The tile is chosen by keyboard: it needs the focus first, then Return activates it.
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_Return);
        QVERIFY(waitUntil([this] { return state().output.lastOrderNumber == u"ORD-7"_s; }));
        // A wait of its own, because the number may be stored before the busy flag is cleared.
        QVERIFY(waitUntil([this] { return !state().output.addToOrderBusy; }));
        QVERIFY(screen()->toOrderButton()->isEnabled());

        const QList<RecordedRequest> posts = m_app.requests(u"POST"_s, u"/api/orders/o1/items"_s);
        // One request per position. The count comes from the live state, whose catalog is the
        // screen's own.
        QCOMPARE(posts.size(), configuratorPositions(state()).size());
        const Json stela = posts.first().json();
        QCOMPARE(QString::fromStdString(stela["catalogItemId"].get<std::string>()), u"m1"_s);
        QCOMPARE(stela["customPrice"].get<double>(), stelaPrice(state()));
        QCOMPARE(QString::fromStdString(stela["notes"].get<std::string>()), u"Стела: Классика (120×100×8 см)"_s);
        // The fence, a catalogue line too, carries its configured price and name.
        const auto fence = std::find_if(posts.begin(), posts.end(),
            [](const RecordedRequest &post) { return post.json()["catalogItemId"] == "f1"; });
        QVERIFY(fence != posts.end());
        QCOMPARE(fence->json()["customPrice"].get<double>(), 120.0);
        QVERIFY(QString::fromStdString(fence->json()["notes"].get<std::string>()).startsWith(u"Ограда: Гранитная ("_s));
        QCOMPARE(latestSnackText(m_app.view->window()), u"Добавлено позиций: %1"_s.arg(posts.size()));
    }

    // A new order: the lines are parked and the order form opens; the order number stays.
    void aNewOrder()
    {
        startApp();
        // An earlier number is planted so that the check at the end can tell "kept" from "never
        // set".
        screen()->model()->update([](ConfiguratorState &s) { s.output.lastOrderNumber = u"ORD-1"_s; });
        press();
        QVERIFY(waitUntil([this] { return sheet() && sheet()->findChild<QWidget *>(u"add-to-order-card-o1"_s); }));
        requireChild<QPushButton>(sheet(), u"add-to-order-new"_s)->click();
        // The flow navigates with the application's router provider.
        const std::shared_ptr<AppRouter> router = m_app.container->read(appRouterProvider);
        QVERIFY(waitUntil([&] { return router->location() == u"/orders/create"_s; }));
        const QList<AddOrderItemDto> parked = m_app.container->read(pendingOrderLinesProvider.notifier())->take();
        // Reads the configurator's state after the navigation, so the screen must still exist
        // underneath the order form.
        QCOMPARE(parked, configuratorPositions(state()));
        QCOMPARE(parked.first().customPrice.has_value(), true);
        QVERIFY(waitUntil([this] { return !state().output.addToOrderBusy; }));
        QCOMPARE(state().output.lastOrderNumber, u"ORD-1"_s);
        // Parked lines are not sent: the server sees none of them at this stage.
        QVERIFY(m_app.requests(u"POST"_s, u"/api/orders/o1/items"_s).isEmpty());
    }

    // Dismissing the sheet: nothing added, the button free again.
    void cancelled()
    {
        startApp();
        press();
        QVERIFY(waitUntil([this] { return sheet() != nullptr; }));
        QTest::keyClick(sheet(), Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return !state().output.addToOrderBusy; }));
        // The design starts without an order number, so an empty one shows that the cancelled flow
        // stored nothing.
        QVERIFY(state().output.lastOrderNumber.isEmpty());
        QVERIFY(m_app.requests(u"POST"_s, u"/api/orders/o1/items"_s).isEmpty());
    }

    // Two quick presses start one hand-over: one sheet, one set of lines.
    void doublePressStartsOne()
    {
        startApp();
        // Calls addToOrder() directly, before and after the press, because the disabled button
        // would swallow a second press by itself. This way the guard inside the hand-over is
        // tested too.
        m_task.emplace(screen()->addToOrder());
        press();
        m_task.emplace(screen()->addToOrder());
        QVERIFY(waitUntil([this] { return sheet() != nullptr; }));
        // The absence of a second sheet can't be waited for as a condition, so the event loop gets
        // 50 ms in which one could appear.
        QTest::qWait(50);
        // Counted by hand, as sheet() returns the first open sheet and would hide a second.
        int open = 0;
        for (BottomSheet *s : m_app.view->window()->findChildren<BottomSheet *>())
            open += s->isOpen() ? 1 : 0;
        QCOMPARE(open, 1);
        // Closes the sheet and waits for the flow to end, so that no hand-over is pending when
        // cleanup() stops the app.
        QTest::keyClick(sheet(), Qt::Key_Escape);
        QVERIFY(waitUntil([this] { return !state().output.addToOrderBusy; }));
    }

    // Refusals are notices on the screen; landscaping without lines comes first.
    void refusalsShowOnScreen_data()
    {
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no model") << StateChange([](ConfiguratorState &s) { s.model.reset(); })
                                  << u"Заполните обязательные поля: выберите модель стелы"_s;
        QTest::newRow("engraving without price") << StateChange([](ConfiguratorState &s) { s.engraving.engravingPrice.clear(); })
                                                 << u"Укажите стоимость гравировки"_s;
    }
    void refusalsShowOnScreen()
    {
        QFETCH(StateChange, change);
        QFETCH(QString, notice);
        startApp();
        screen()->model()->update(change);
        // An incomplete design doesn't disable the button; the user learns the reason by pressing
        // it.
        QVERIFY(screen()->toOrderButton()->isEnabled());
        press();
        QVERIFY(waitUntil([&] { return latestSnackText(m_app.view->window()) == notice; }));
        // A refusal ends the hand-over before any sheet opens and leaves the button usable for
        // another try.
        QVERIFY(!state().output.addToOrderBusy);
        QVERIFY(sheet() == nullptr);
    }
};

// The test class is defined in a .cpp file with Q_OBJECT, so the moc output has to be included
// here, after the class definition.
LAPIDOR_TEST_MAIN(TestConfiguratorOutput)
} // namespace tst_configurator_output
#include "tst_configurator_output.moc"
