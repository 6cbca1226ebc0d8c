/*
 * Covers the service cost calculator from its number parsing and price arithmetic, through the
 * notifier that holds the calculation, up to the whole screen with product picker, quantity
 * dialog, picture and add-to-order sheet. Before each test init() fills two JSON lists and lets
 * listing() answer catalogue requests from them; start() then opens the screen. Tests act on
 * widgets or on the notifier and read the result from the shared container. Effects arrive through
 * queued work, so settle() or waitUntil() comes before a check, and the calculator's own delays
 * run when a test advances m_app.clock.
 */
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/banner.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/network_image.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/state_view.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/services/domain/calculator_state.h"
#include "features/services/domain/service_quantity.h"
#include "features/services/presentation/calculator_product_avatar.h"
#include "features/services/presentation/calculator_product_section.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/services/presentation/calculator_services_section.h"
#include "features/services/presentation/cost_calculator_screen.h"
#include "features/services/presentation/price_breakdown_widget.h"
#include "features/services/presentation/product_picker_sheet.h"
#include "features/services/presentation/service_quantity_dialog.h"
#include "features/services/presentation/service_screen_texts.h"
#include "support/app_screen_fixture.h"
#include "support/fake_clipboard.h"
#include "support/fake_item_catalog.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_cost_calculator {

namespace {

// By default a piece-priced engraving service with a fixed price. The code is derived from the id,
// so "s2" gives "SV-s2", which the order line test relies on.
CatalogService service(const QString &id, const QString &name, double price,
    const QString &category = u"engraving"_s, const QString &priceType = u"fixed"_s,
    const QString &unit = u"pcs"_s)
{
    CatalogService made;
    made.id = id;
    made.code = u"SV-"_s + id;
    made.name = name;
    made.category = category;
    made.price = price;
    made.priceType = priceType;
    made.unit = unit;
    // A fixed time, so that two services made from the same arguments do not differ by when they
    // were made.
    made.createdAt = DateTime::utc(2026, 1, 1, 9);
    made.updatedAt = made.createdAt;
    return made;
}

// The id is always p1. Tests that need a different product change the id afterwards, because
// syncing matches by it. An absent priceFrom is not the same as 0.
CatalogItem product(double basePrice, std::optional<double> priceFrom = std::nullopt)
{
    CatalogItem item
        = FakeItemCatalog::item(u"p1"_s, u"PM-1"_s, u"Стела «Классика»"_s, basePrice, priceFrom);
    item.material = u"Гранит"_s;
    return item;
}

// The listing form of a catalogue item as the fake server sends it. Attributes and images are
// added only when given, so the plain case has no such keys at all.
Json itemJson(const QString &id, const QString &code, const QString &name, const QString &group,
    double basePrice, const Json &attributes = Json(), const QStringList &images = {})
{
    Json item { { "id", id }, { "code", code }, { "group", group }, { "name", name },
        { "uom", "pcs" }, { "basePrice", basePrice }, { "createdAt", "2026-01-01T00:00:00.000Z" },
        { "updatedAt", "2026-01-02T00:00:00.000Z" } };
    if (!attributes.is_null())
        item["attributes"] = attributes;
    if (!images.isEmpty()) {
        Json list = Json::array();
        for (const QString &image : images)
            list.push_back(image.toStdString());
        item["images"] = list;
    }
    return item;
}

// A service is an ordinary catalogue item in the group "services", with its category and price
// type held in the attributes.
Json serviceJson(const QString &id, const QString &name, double price, const QString &category,
    const QString &priceType = u"fixed"_s)
{
    return itemJson(id, u"SV-"_s + id, name, u"services"_s, price,
        Json { { "isService", true }, { "serviceCategory", category.toStdString() },
            { "priceType", priceType.toStdString() } });
}

// One page of a listing, as the server pages it.
Json pageOf(const QList<Json> &all, int page, int pageSize)
{
    Json items = Json::array();
    // Pages count from 1: page 2 of size 300 takes the entries 300 to 599. A page past the end
    // gives an empty array. The index is widened before multiplying so that the product is not
    // computed as an int.
    for (qsizetype i = qsizetype(page - 1) * pageSize;
         i < all.size() && i < qsizetype(page) * pageSize; ++i)
        items.push_back(all.at(i));
    // Rounds up, so 1,602 entries at 300 a page make 6 pages; an empty list still reports one
    // page.
    const int pages = std::max(1, int((all.size() + pageSize - 1) / pageSize));
    return Json { { "items", items }, { "total", all.size() }, { "page", page },
        { "pageSize", pageSize }, { "pages", pages } };
}

// A catalogue of pages given one by one: each answer's items, whether more was reported, and
// the next page number given.
class PagedCatalog final : public CatalogRepository
{
public:
    // The first `services` of the `items` entries are put in the services group, so { 3, 1 }
    // leaves two products. hasMore without a nextPage describes a listing that breaks off.
    struct Page
    {
        int items = 0;
        int services = 0;
        bool hasMore = false;
        std::optional<int> nextPage;
    };
    // The n-th request gets the n-th page, whatever page number it asks for. The number asked for
    // is kept in queries and checked by the test.
    QList<Page> pages;
    QList<CatalogItemsQuery> queries;

    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) override
    {
        // Recorded before anything else, so the size of the list less one is the index of this
        // request's page.
        queries.append(query);
        if (pageSize != productPickerPageSize)
            throw StateError(u"unexpected page size"_s);
        // value() gives a default Page beyond the end, which is empty and reports no more. One
        // request too many therefore ends quietly here and shows up in the request count.
        const Page page = pages.value(queries.size() - 1);
        CatalogCursorResponse response;
        for (int i = 0; i < page.items; ++i) {
            // The id holds the request number and the row, such as i2-0, so entries of different
            // pages do not share an id.
            CatalogItem item
                = FakeItemCatalog::item(u"i%1-%2"_s.arg(queries.size()).arg(i), u"C"_s, u"И"_s, 1);
            if (i < page.services)
                item.group = u"services"_s;
            response.items.append(item);
        }
        response.hasMore = page.hasMore;
        response.nextPage = page.nextPage;
        co_return response;
    }
    // These bodies contain no co_ keyword and so are not coroutines: they throw at the call
    // itself, not when the task is awaited.
    QCoro::Task<CatalogItem> getItem(QString) override { throw unused(); }
    QCoro::Task<QList<CatalogGroup>> getGroups() override { throw unused(); }
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString) override { throw unused(); }
    QCoro::Task<int> getVariantCount(QString) override { throw unused(); }
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto) override { throw unused(); }
    QCoro::Task<CatalogItem> createItemWithId(QString, CreateCatalogItemDto) override
    {
        throw unused();
    }
    QCoro::Task<CatalogItem> updateItem(QString, Json) override { throw unused(); }
    QCoro::Task<void> deleteItem(QString) override { throw unused(); }
    QString generateItemId() const override { return u"new"_s; }

private:
    static std::logic_error unused() { return std::logic_error("not used by this fake"); }
};

QString priceText(QWidget *line)
{
    return requireChild<QLabel>(line, u"price-amount"_s)->text();
}
QString labelText(QWidget *line)
{
    return requireChild<QLabel>(line, u"price-label"_s)->text();
}

} // namespace

} // namespace tst_cost_calculator
// Lets a list of pages be a data column. The macro needs global scope, so the namespace is closed
// around it.
Q_DECLARE_METATYPE(QList<tst_cost_calculator::PagedCatalog::Page>)
namespace tst_cost_calculator {

class TestCostCalculator : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // QtTest runs all tests on one object, so this directory lives through the whole run and is
    // not emptied between tests.
    QTemporaryDir m_images;
    std::shared_ptr<FakeClipboard> m_clipboard;
    // Guards the two lists and m_failStatus. listing() reads them under it while the app runs, so
    // a test that changes them after start() must take it too; before start() they are set without
    // it.
    std::mutex m_lock;
    QList<Json> m_services; // what the catalogue holds in the group "services"
    QList<Json> m_products; // and outside it
    std::optional<int> m_failStatus; // every listing answers this status

    // Products answer the picker's search by name prefix; services their own group.
    FakeReply listing(const RecordedRequest &request)
    {
        const std::lock_guard lock(m_lock);
        // Checked before the group is looked at, so one status makes the screen's services and the
        // picker's products fail alike.
        if (m_failStatus)
            return FakeReply::json(Json { { "message", "no" } }, *m_failStatus);
        const int page = request.queryValue(u"page"_s).value_or(u"1"_s).toInt();
        const int size = request.queryValue(u"pageSize"_s).value_or(u"20"_s).toInt();
        // Only a request for exactly this group gets the services; everything else is answered as
        // a product search.
        if (request.queryValue(u"groups"_s) == u"services"_s)
            return FakeReply::json(pageOf(m_services, page, size));
        // Without a search the prefix is empty, which every name starts with, so the whole list is
        // returned. Entries are not filtered by group here: services put into m_products are sent,
        // and the picker has to drop them.
        const QString search = request.queryValue(u"search"_s).value_or(QString());
        QList<Json> matching;
        for (const Json &item : std::as_const(m_products))
            if (QString::fromStdString(item["name"].get<std::string>())
                    .startsWith(search, Qt::CaseInsensitive))
                matching.append(item);
        return FakeReply::json(pageOf(matching, page, size));
    }

    // Opens the calculator and returns once the screen exists and its first queued work has run.
    // The service list may still be loading, so tests that need tiles wait for servicesShown() as
    // well.
    void start(std::vector<Override> extra = {})
    {
        AppScreenFixture::Options options;
        // Replaces the system clipboard and the picture cache directory, so a run neither touches
        // the user's clipboard nor finds pictures cached elsewhere.
        options.overrides = {
            clipboardServiceProvider.overrideWithValue(
                std::shared_ptr<ClipboardService>(m_clipboard)),
            networkImageCacheDirProvider.overrideWithValue(m_images.path()),
        };
        options.overrides.insert(options.overrides.end(), extra.begin(), extra.end());
        // Gives the app an order page to go to; staleOnOpening() leaves the calculator for it.
        options.routes = AppScreenFixture::barePages({ u"orders-create"_s });
        m_app.start(u"/calculator"_s, options);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        settle();
    }

    // To be called after a step whose effect comes through queued work, before widgets are looked
    // up or checked.
    void settle()
    {
        runQueuedWork(m_app.clock.get(), 3);
    }

    // The picker's listings: those outside the group "services".
    QList<RecordedRequest> pickerRequests() const
    {
        // A request without any groups value is counted too, since an absent value differs from
        // "services".
        QList<RecordedRequest> found;
        for (const RecordedRequest &r : m_app.requests(u"GET"_s, u"/api/catalog/items"_s))
            if (r.queryValue(u"groups"_s) != u"services"_s)
                found.append(r);
        return found;
    }

    // Null while the calculator is not open. start() and staleOnOpening() wait for it to be found
    // before they use it.
    CostCalculatorScreen *screen() const { return m_app.view->findChild<CostCalculatorScreen *>(); }
    std::shared_ptr<CalculatorNotifier> notifier() const
    {
        // Taken from the container the screen uses, so a call made here shows on the screen as a
        // press would.
        return m_app.container->read(calculatorProvider.notifier());
    }
    // Returns a copy, so a state saved before an action can be compared with the one after it.
    CalculatorState state() const { return m_app.container->read(calculatorProvider); }
    ServiceRowsView *rows() const { return screen()->servicesSection()->rowsView(); }
    // Null when the row is not built at present, which manyServices() uses to see what was made.
    // The cast holds because only service rows have keys starting with "svc:"; headings use
    // "cat:".
    ServiceCheckTile *tile(const QString &id) const
    {
        return static_cast<ServiceCheckTile *>(rows()->rowWidget(u"svc:"_s + id));
    }
    bool servicesShown() const
    {
        // The screen is tested first because rows() goes through its pointer. Being visible is not
        // enough: tile() finds a widget only once rows are built.
        return screen() && rows()->isVisible() && rows()->builtCount() > 0;
    }
    BottomSheet *openSheet() const
    {
        // Goes by the open state and not by mere presence among the children, so a sheet that has
        // been closed does not count.
        for (BottomSheet *sheet : m_app.view->findChildren<BottomSheet *>())
            if (sheet->isOpen())
                return sheet;
        return nullptr;
    }
    ServiceQuantityDialog *shownQuantityDialog() const
    {
        for (ServiceQuantityDialog *dialog : m_app.view->findChildren<ServiceQuantityDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    QWidget *shownChild(const QString &name) const
    {
        for (QWidget *w : screen()->findChildren<QWidget *>(name))
            if (w->isVisibleTo(screen()))
                return w;
        return nullptr;
    }

private Q_SLOTS:
    // Runs before each test and before each row of a table, so changes that a test makes to the
    // lists do not reach the next one.
    void init()
    {
        QVERIFY(m_images.isValid());
        m_app.init();
        m_clipboard = std::make_shared<FakeClipboard>();
        // The test object is shared, so a status left over from an earlier row would make the next
        // listing fail.
        m_failStatus.reset();
        // Listed out of display order on purpose: the screen has to put installation before care.
        // The long name is there to be cut in a narrow window, and "painting" is a category
        // without a label of its own.
        m_services = { serviceJson(u"s-care"_s, u"Уход за могилой"_s, 40, u"care"_s),
            serviceJson(u"s-inst"_s,
                u"Установка памятника на подготовленное бетонное основание с выверкой"_s, 1500,
                u"installation"_s, u"hourly"_s),
            serviceJson(u"s-odd"_s, u"Окраска букв"_s, 10, u"painting"_s, u"perUnit"_s) };
        // Both names begin with "Стела", but only the first matches the prefix "Стела «К" that the
        // picker test types.
        m_products = { itemJson(u"p1"_s, u"PM-1"_s, u"Стела «Классика»"_s, u"monuments"_s, 1234.5),
            itemJson(u"p2"_s, u"PM-2"_s, u"Стела «Волна»"_s, u"monuments"_s, 0) };
        // The lists are read at each request, so a change made during a test shows in the next
        // listing, as the retry tests need.
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            [this](const RecordedRequest &request) { return listing(request); });
        // One empty answer for every order request, so the add-to-order sheet can open with no
        // existing orders.
        m_app.backend->on(u"GET"_s, QRegularExpression(u"/api/orders.*"_s),
            FakeReply::json(Json {
                { "items", Json::array() }, { "total", 0 }, { "page", 1 }, { "pages", 1 } }));
    }

    // QtTest calls this after a failed test too, so the app is stopped in either case.
    void cleanup() { m_app.stop(); }

    // ---- Quantities, money texts and the state's arithmetic ----

    void quantityParsing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected"); // NaN: refused
        // NaN can mark a refusal because no accepted quantity is NaN. It is not equal to itself,
        // so the test has to ask isnan() and cannot compare.
        const double refused = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("comma") << u"12,5"_s << 12.5;
        QTest::newRow("point") << u"12.5"_s << 12.5;
        // Spaces are dropped wherever they stand: " 1 2,5 " becomes 12,5 and then 12.5.
        QTest::newRow("spaces") << u" 1 2,5 "_s << 12.5;
        // The comma is a decimal mark, so this is 1.234 rounded to 1.23, not one thousand two
        // hundred thirty-four.
        QTest::newRow("three decimals") << u"1,234"_s << 1.23;
        // Rounding alone would give 0.00. A positive entry is raised to the least quantity, 0.01,
        // and not refused.
        QTest::newRow("below the least") << u"0,001"_s << 0.01;
        QTest::newRow("rounds up to the least") << u"0.004"_s << 0.01;
        // Too large a number is lowered to 9999, while an infinite one such as 1e999 is refused.
        QTest::newRow("above the most") << u"10000"_s << 9999.0;
        // Zero typed by the user is refused, although normalizeServiceQuantity() turns a 0 into
        // 0.01.
        QTest::newRow("zero") << u"0"_s << refused;
        QTest::newRow("empty") << QString() << refused;
        QTest::newRow("lone comma") << u","_s << refused;
        QTest::newRow("two points") << u"1.2.3"_s << refused;
        QTest::newRow("two commas") << u"1,5,5"_s << refused;
        QTest::newRow("negative") << u"-3"_s << refused;
        QTest::newRow("infinity") << u"inf"_s << refused;
        QTest::newRow("not a number") << u"nan"_s << refused;
        QTest::newRow("overflowing exponent") << u"1e999"_s << refused;
        QTest::newRow("hex") << u"0x10"_s << refused;
    }
    void quantityParsing()
    {
        QFETCH(QString, typed);
        QFETCH(double, expected);
        const std::optional<double> parsed = parseServiceQuantity(typed);
        // A refused text has no value to compare. In the other branch -1 stands for a wrongly
        // refused one, which matches no expected quantity, as those are all positive.
        if (std::isnan(expected))
            QVERIFY2(!parsed, qPrintable(typed));
        else
            QCOMPARE(parsed.value_or(-1), expected);
    }

    // Unlike parsing, normalising has no refusal. What is not finite becomes 1; the rest is
    // rounded to two decimals and kept within 0.01 to 9999.
    void quantityNormalising_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
        QTest::newRow("negative") << -3.0 << 0.01;
        QTest::newRow("zero") << 0.0 << 0.01;
        QTest::newRow("below a cent") << 0.001 << 0.01;
        QTest::newRow("too many") << 12345.0 << 9999.0;
        // The half goes up, 2.345 to 2.35, while 1.004 falls back to 1.
        QTest::newRow("half up") << 2.345 << 2.35;
        QTest::newRow("down") << 1.004 << 1.0;
    }
    void quantityNormalising()
    {
        QFETCH(double, given);
        QFETCH(double, stored);
        QCOMPARE(normalizeServiceQuantity(given), stored);
    }

    // The two texts differ by purpose. A price is grouped by thousands and has either two decimals
    // or none; a quantity is not grouped and drops trailing zeros. So 1234.5 is "1 234.50 BYN" as
    // a price and "1234.5" as a quantity.
    void moneyAndQuantityTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("zero") << 0.0 << u"0 BYN"_s << u"0"_s;
        QTest::newRow("grouped with cents") << 1234.5 << u"1 234.50 BYN"_s << u"1234.5"_s;
        QTest::newRow("millions") << 1234567.891 << u"1 234 567.89 BYN"_s << u"1234567.89"_s;
        QTest::newRow("whole") << 100000.0 << u"100 000 BYN"_s << u"100000"_s;
        QTest::newRow("negative") << -5.07 << u"-5.07 BYN"_s << u"-5.07"_s;
        // Rounding comes before the choice of decimals: 0.999 becomes 1.00, which is whole and
        // shown without them.
        QTest::newRow("rounds to whole") << 0.999 << u"1 BYN"_s << u"1"_s;
        QTest::newRow("quarter") << 0.25 << u"0.25 BYN"_s << u"0.25"_s;
        // The double nearest to 2.675 lies slightly below it, so cutting by the stored binary
        // value would give 2.67. The text must follow the decimal number instead.
        QTest::newRow("half away from zero") << 2.675 << u"2.68 BYN"_s << u"2.68"_s;
        // A value that is not finite is shown as a dash, in both texts.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"—"_s << u"—"_s;
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << u"—"_s << u"—"_s;
    }
    void moneyAndQuantityTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QCOMPARE(PriceBreakdownWidget::formatPrice(value), price);
        QCOMPARE(PriceBreakdownWidget::formatQuantity(value), quantity);
    }

    void stateTotalsAndOrderLines()
    {
        CalculatorState empty;
        QVERIFY(!empty.hasContent());
        QCOMPARE(empty.totalPrice(), 0.0);
        QVERIFY(empty.toOrderLines().isEmpty());

        // priceFrom wins even at 0; without it the base price counts.
        const CalculatorState fromZero { product(500, 0.0), {} };
        const CalculatorState fromBase { product(500), {} };
        // Totals are rounded to two decimals, so a price of 99.999 gives 100.
        const CalculatorState fraction { product(99.999), {} };
        QCOMPARE(fromZero.productPrice(), 0.0);
        QCOMPARE(fromBase.productPrice(), 500.0);
        QCOMPARE(fraction.totalPrice(), 100.0);

        const CalculatorState full {
            product(1234.5),
            { SelectedService { service(u"s1"_s, u"Гравировка"_s, 10), 2.5 },
                SelectedService {
                    service(u"s2"_s, u"Доставка"_s, 0.1, u"delivery"_s, u"fixed"_s, u"mtr"_s), 3 } }
        };
        QVERIFY(full.hasContent());
        // 1234.5 for the product, 10 × 2.5 = 25 and 0.1 × 3 = 0.3 for the services make 1259.8.
        QCOMPARE(full.totalPrice(), 1259.8);
        QVERIFY(full.isServiceSelected(u"s2"_s));
        QCOMPARE(full.getServiceQuantity(u"s1"_s), 2.5);
        // A service that is not chosen has quantity 0, so asking for an unknown id is allowed.
        QCOMPARE(full.getServiceQuantity(u"other"_s), 0.0);

        // The product comes first with quantity 1, then the services in the order they were
        // chosen.
        const QList<AddOrderItemDto> lines = full.toOrderLines();
        QCOMPARE(lines.size(), 3);
        AddOrderItemDto first;
        first.catalogItemId = u"p1"_s;
        first.quantity = 1;
        first.code = u"PM-1"_s;
        first.name = u"Стела «Классика»"_s;
        first.uom = u"шт"_s;
        first.unitPrice = 1234.5;
        QCOMPARE(lines.at(0), first);
        AddOrderItemDto last;
        last.catalogItemId = u"s2"_s;
        last.quantity = 3;
        last.code = u"SV-s2"_s;
        last.name = u"Доставка"_s;
        // The unit and the price for one unit go into the line as they are; the 0.3 for three
        // units is not stored.
        last.uom = u"mtr"_s;
        last.unitPrice = 0.1;
        QCOMPARE(lines.at(2), last);
        QCOMPARE(lines.at(1).catalogItemId, u"s1"_s);
        QCOMPARE(lines.at(1).quantity, 2.5);
    }

    // ---- The notifier ----

    void notifierOperations()
    {
        start();
        auto calculator = notifier();
        const CatalogService engraving = service(u"s1"_s, u"Гравировка"_s, 10);
        const CatalogService delivery = service(u"s2"_s, u"Доставка"_s, 20, u"delivery"_s);
        // There is no time of change until something has been chosen, and reset() takes the
        // calculation back to that state.
        QVERIFY(!calculator->lastChange());

        calculator->toggleService(engraving);
        calculator->toggleService(delivery);
        // Set to 4 so that the next steps can show that the quantity is forgotten when the service
        // is removed.
        calculator->setServiceQuantity(u"s1"_s, 4);
        QCOMPARE(state().selectedServices.size(), 2);
        // Choosing it again removes it, and a new choice starts at 1.
        calculator->toggleService(engraving);
        QCOMPARE(state().selectedServices.size(), 1);
        QCOMPARE(state().selectedServices.first().service.id, u"s2"_s);
        calculator->toggleService(engraving);
        // A service chosen again goes to the end of the list and does not return to its old place.
        QCOMPARE(state().selectedServices.last().service.id, u"s1"_s);
        QCOMPARE(state().getServiceQuantity(u"s1"_s), 1.0);

        calculator->selectProduct(product(100));
        calculator->setServiceQuantity(u"s2"_s, 2.346);
        // The quantity passes through normalising on its way in: 2.346 is stored as 2.35.
        QCOMPARE(state().getServiceQuantity(u"s2"_s), 2.35);
        QCOMPARE(state().selectedProduct->id, u"p1"_s);

        // An id not chosen changes nothing but the time of the last change.
        const CalculatorState before = state();
        // Moves the clock first, since the time of the earlier changes would otherwise equal the
        // new one and the last check would prove nothing.
        m_app.clock->advance(1min);
        calculator->setServiceQuantity(u"missing"_s, 5);
        QCOMPARE(state(), before);
        QCOMPARE(*calculator->lastChange(), m_app.clock->now());

        calculator->clearProduct();
        QVERIFY(!state().selectedProduct);
        // Clearing the product leaves the services alone; only reset() empties both.
        QCOMPARE(state().selectedServices.size(), 2);
        calculator->reset();
        QVERIFY(!state().hasContent());
        QVERIFY(!calculator->lastChange());
    }

    void staleness_data()
    {
        QTest::addColumn<qint64>("elapsedSeconds");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("just changed") << qint64(0) << false;
        QTest::newRow("14:59") << qint64(14 * 60 + 59) << false;
        // The limit itself counts as stale: 14:59 keeps the calculation, exactly 15:00 clears it.
        QTest::newRow("15:00") << qint64(15 * 60) << true;
        // A change that lies in the future has no usable age, so the calculation is cleared rather
        // than kept for an unknown time.
        QTest::newRow("clock went back") << qint64(-1) << true;
    }
    void staleness()
    {
        QFETCH(qint64, elapsedSeconds);
        QFETCH(bool, cleared);
        start();
        auto calculator = notifier();
        QVERIFY(!calculator->clearIfStale()); // nothing to clear
        // The test clock stands still between steps, so this is also the moment the toggle
        // records, and the elapsed seconds count exactly from it.
        const DateTime changed = m_app.clock->now();
        calculator->toggleService(service(u"s1"_s, u"Гравировка"_s, 10));
        m_app.clock->setNow(changed.addSeconds(elapsedSeconds));
        // The return value tells whether something was cleared, so it is false for a fresh
        // calculation as well as for an empty one.
        QCOMPARE(calculator->clearIfStale(), cleared);
        QCOMPARE(state().hasContent(), !cleared);
        QCOMPARE(calculator->lastChange().has_value(), !cleared);
    }

    void reconciliation()
    {
        start();
        auto calculator = notifier();
        calculator->selectProduct(product(100));
        calculator->toggleService(service(u"s1"_s, u"Гравировка"_s, 10));
        calculator->toggleService(service(u"s2"_s, u"Доставка"_s, 20, u"delivery"_s));
        calculator->setServiceQuantity(u"s1"_s, 3);
        const DateTime changed = *calculator->lastChange();
        // Moves the clock so that a sync which recorded a change would be noticed at the end.
        m_app.clock->advance(5min);

        // A new price reaches its entry with the quantity kept; a vanished service stays.
        calculator->syncWithServices(
            { service(u"s1"_s, u"Гравировка"_s, 12), service(u"s3"_s, u"Новая"_s, 1) });
        // Still two: s3 is in the new list but was not chosen, so it is not added, and s2 stays
        // with its old price of 20 although the list lacks it.
        QCOMPARE(state().selectedServices.size(), 2);
        QCOMPARE(state().selectedServices.at(0).service.price, 12.0);
        QCOMPARE(state().selectedServices.at(0).quantity, 3.0);
        QCOMPARE(state().selectedServices.at(1).service.price, 20.0);
        // A later duplicate wins; an empty list changes nothing.
        calculator->syncWithServices({ service(u"s2"_s, u"Доставка"_s, 25, u"delivery"_s),
            service(u"s2"_s, u"Доставка"_s, 30, u"delivery"_s) });
        QCOMPARE(state().selectedServices.at(1).service.price, 30.0);
        calculator->syncWithServices({});
        QCOMPARE(state().selectedServices.at(1).service.price, 30.0);

        CatalogItem other = product(5);
        other.id = u"p9"_s;
        // A product with another id is ignored; only one with the id of the chosen product
        // replaces it.
        calculator->syncWithProduct(other);
        QCOMPARE(state().selectedProduct->basePrice, 100.0);
        calculator->syncWithProduct(product(150));
        QCOMPARE(state().selectedProduct->basePrice, 150.0);
        // Fresh prices from the server are not a user's change. Were the time moved by them, a
        // calculation left alone would not reach its 15 minutes as long as it kept being synced.
        QCOMPARE(*calculator->lastChange(), changed);
    }

    void serviceRowsGrouping()
    {
        // Given as care, installation, painting, care. Each category gets a heading row; known
        // ones come in a fixed order, installation before care, and the unknown one follows.
        // Inside a category the given order is kept, so a stands before d.
        const QList<ServiceRow> rows
            = calculatorServiceRows({ service(u"a"_s, u"Уход"_s, 1, u"care"_s),
                service(u"b"_s, u"Монтаж"_s, 1, u"installation"_s),
                service(u"c"_s, u"Окраска"_s, 1, u"painting"_s),
                service(u"d"_s, u"Полив"_s, 1, u"care"_s) });
        QStringList keys;
        for (const ServiceRow &row : rows)
            keys << row.key();
        QCOMPARE(keys,
            (QStringList { u"cat:installation"_s, u"svc:b"_s, u"cat:care"_s, u"svc:a"_s, u"svc:d"_s,
                u"cat:painting"_s, u"svc:c"_s }));
        QCOMPARE(serviceCategoryLabelOf(u"installation"_s), u"Установка"_s);
        QCOMPARE(serviceCategoryLabelOf(u"care"_s), u"Уход"_s);
        // A category without a label of its own is shown by its raw name.
        QCOMPARE(serviceCategoryLabelOf(u"painting"_s), u"painting"_s);
    }

    void priceWarning_data()
    {
        QTest::addColumn<bool>("withProduct");
        QTest::addColumn<double>("productPrice");
        QTest::addColumn<double>("servicePrice"); // negative: no service
        QTest::addColumn<QString>("warning");
        const QString productText
            = u"Цена товара не задана — уточните у менеджера. Итог считается без стоимости товара."_s;
        const QString zeroText = u"Итоговая стоимость равна 0. Проверьте цены выбранных позиций."_s;
        // An empty text here means that no warning is due.
        QTest::newRow("nothing chosen") << false << 0.0 << -1.0 << QString();
        // The missing product price is reported even though the service brings the total to 100,
        // because the total would look complete without the product.
        QTest::newRow("product without price, priced service")
            << true << 0.0 << 100.0 << productText;
        QTest::newRow("free service alone") << false << 0.0 << 0.0 << zeroText;
        // One free service is no reason to warn as long as the total is above zero.
        QTest::newRow("priced") << true << 10.0 << 0.0 << QString();
    }
    void priceWarning()
    {
        QFETCH(bool, withProduct);
        QFETCH(double, productPrice);
        QFETCH(double, servicePrice);
        QFETCH(QString, warning);
        CalculatorState s;
        if (withProduct)
            s.selectedProduct = product(productPrice);
        if (servicePrice >= 0)
            s.selectedServices
                = { SelectedService { service(u"s1"_s, u"Уход"_s, servicePrice), 1 } };
        // The function gives nothing when all is well, which is matched with the empty text in the
        // table.
        QCOMPARE(calculatorPriceWarning(s).value_or(QString()), warning);
    }

    void failureTexts_data()
    {
        // The status column doubles as a selector; this works because no HTTP status is as low as
        // 0, 1 or 2.
        QTest::addColumn<int>("kind"); // 0 time-out, 1 socket, 2 state error, else an HTTP status
        QTest::addColumn<QString>("text");
        QTest::newRow("time-out") << 0 << u"Нет связи с сервером — повторите попытку"_s;
        QTest::newRow("socket") << 1 << u"Нет связи — проверьте интернет"_s;
        QTest::newRow("other failure") << 2 << u"Не удалось добавить в заказ"_s;
        QTest::newRow("401") << 401 << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("403") << 403 << u"Нет доступа к заказам"_s;
        QTest::newRow("503") << 503 << u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("504") << 504 << u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("422") << 422 << u"Не удалось добавить в заказ"_s;
    }
    void failureTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // An exception_ptr carries the different exception types in one variable without throwing
        // them.
        std::exception_ptr error;
        if (kind == 0)
            error = std::make_exception_ptr(
                NetworkException(NetworkException::Kind::Timeout, u"t"_s));
        else if (kind == 1)
            error
                = std::make_exception_ptr(NetworkException(NetworkException::Kind::Socket, u"s"_s));
        else if (kind == 2)
            error = std::make_exception_ptr(StateError(u"x"_s));
        else
            error = std::make_exception_ptr(BackendApiException(kind, u"no"_s));
        // The caller supplies the texts for a refused access, for everything else and for a
        // time-out, in this order. The texts for 401, 503, 504 and a lost connection are not among
        // them, so they come from the function itself.
        QCOMPARE(
            serviceFailureText(error,
                ServiceFailureTexts { u"Нет доступа к заказам"_s, u"Не удалось добавить в заказ"_s,
                    u"Нет связи с сервером — повторите попытку"_s }),
            text);
    }

    // ---- The picker's list ----

    void pickerPaging_data()
    {
        using Page = PagedCatalog::Page;
        QTest::addColumn<QList<Page>>("pages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<QString>("banner");
        // Three entries of which one is a service: one request, two items left.
        QTest::newRow("one page") << QList<Page> { { 3, 1, false, {} } } << 1 << 2 << false << false
                                  << QString();
        // An empty page ends the reading although it reports a third one. The list counts as
        // complete, so no banner is shown.
        QTest::newRow("empty page ends") << QList<Page> { { 300, 0, true, 2 }, { 0, 0, true, 3 } }
                                         << 2 << 300 << false << false << QString();
        // More is reported but no page number is given, so the rest cannot be asked for. The
        // banner counts the 600 entries read, while 590 remain after the 10 services are dropped.
        QTest::newRow("broken off")
            << QList<Page> { { 300, 10, true, 2 }, { 300, 0, true, {} } } << 2 << 590 << false
            << true
            << u"Не удалось дочитать список: загружено 600 позиций, остальные не пришли. Повторите загрузку."_s;
        // Five full pages, each pointing to the next, bring the reading to its limit of 5 × 300 =
        // 1,500 entries.
        QList<Page> five;
        for (int i = 1; i <= 5; ++i)
            five.append({ 300, 0, true, i + 1 });
        QTest::newRow("page limit")
            << five << 5 << 1500 << true << false
            << u"Показаны первые 1500 позиций. Уточните поиск, чтобы найти остальные."_s;
        // The earlier row holds its own copy of the list, so this change affects only the next
        // one. Reaching the limit alone is not truncation: there must be more to read.
        five.last().hasMore = false;
        QTest::newRow("fifth page is the last") << five << 5 << 1500 << false << false << QString();
    }
    void pickerPaging()
    {
        using Page = PagedCatalog::Page;
        QFETCH(QList<Page>, pages);
        auto catalog = std::make_shared<PagedCatalog>();
        catalog->pages = pages;
        // No screen is needed: a bare container with the repository replaced runs the provider's
        // paging.
        ProviderContainer container({ catalogRepositoryProvider.overrideWithValue(catalog) });
        // The subscription is held in a variable so that the provider stays listened to until the
        // test ends.
        auto keep
            = container.listen(calculatorProductPickerItemsProvider(u"Сте"_s), [](const auto &) {});
        QVERIFY(waitUntil([&] {
            return !container.read(calculatorProductPickerItemsProvider(u"Сте"_s)).isLoading();
        }));
        const PickerItems result
            = container.read(calculatorProductPickerItemsProvider(u"Сте"_s)).value();
        QTEST(int(catalog->queries.size()), "requests");
        QTEST(int(result.items.size()), "items");
        QTEST(result.truncated, "truncated");
        QTEST(result.incomplete, "incomplete");
        const auto notice = incompleteResultsNotice(result);
        QTEST(notice ? notice->text : QString(), "banner");
        // Services come back in the same listings, so they must have been removed after reading.
        for (const CatalogItem &item : result.items)
            QVERIFY(item.group != u"services"_s);
        // Active products only, 300 at a time, the key as prefix, following the page numbers.
        for (int i = 0; i < catalog->queries.size(); ++i) {
            QCOMPARE(catalog->queries.at(i).active, std::optional<bool>(true));
            QCOMPARE(catalog->queries.at(i).searchPrefix, std::optional<QString>(u"Сте"_s));
            // Page numbers must run 1, 2, 3 without gaps, since the fake would hand out its next
            // page for any number.
            QCOMPARE(catalog->queries.at(i).page, i + 1);
        }
    }

    // ---- The screen ----

    void emptyCalculation()
    {
        start();
        QVERIFY(waitUntil([this] { return servicesShown(); }));
        // With nothing chosen there is nothing to reset, copy or order: the first button is
        // hidden, the other two are shown but disabled.
        QVERIFY(!requireChild<QToolButton>(screen(), u"calculator-reset"_s)->isVisibleTo(screen()));
        QVERIFY(!requireChild<QPushButton>(screen(), u"calculator-copy"_s)->isEnabled());
        QVERIFY(!requireChild<QPushButton>(screen(), u"calculator-add-to-order"_s)->isEnabled());
        QVERIFY(!requireChild<Banner>(screen(), u"price-warning"_s)->isVisibleTo(screen()));
        QVERIFY(requireChild<QLabel>(screen(), u"breakdown-prompt"_s)->isVisibleTo(screen()));
        QVERIFY(!requireChild<QWidget>(screen(), u"breakdown-title"_s)->isVisibleTo(screen()));

        // Narrowed, a long name is cut with an ellipsis and shown whole in its tooltip.
        m_app.view->resize(420, 900);
        settle();
        auto *title = requireChild<ElidedLabel>(tile(u"s-inst"_s), u"service-title"_s);
        QVERIFY2(title->text().endsWith(u"…"_s), qPrintable(title->text()));
        // text() is what is painted, fullText() the whole name, so the two must be told apart when
        // a label is checked.
        QCOMPARE(title->fullText(),
            u"Установка памятника на подготовленное бетонное основание с выверкой"_s);
        QCOMPARE(title->toolTip(), title->fullText());
    }

    void breakdownAndCopiedText()
    {
        // Added at the end of the list, yet expected second among the headings, which shows that
        // the display order does not follow the server's.
        m_services.append(serviceJson(u"s-eng"_s, u"Гравировка"_s, 10, u"engraving"_s));
        start();
        QVERIFY(waitUntil([this] { return servicesShown(); }));
        // Services grouped: installation, engraving, care, then the unknown category.
        QStringList keys;
        for (const ServiceRow &row : rows()->rows())
            keys << row.key();
        QCOMPARE(keys,
            (QStringList { u"cat:installation"_s, u"svc:s-inst"_s, u"cat:engraving"_s,
                u"svc:s-eng"_s, u"cat:care"_s, u"svc:s-care"_s, u"cat:painting"_s,
                u"svc:s-odd"_s }));
        // The price type decides the suffix: "hourly" adds /ч, "perUnit" adds /шт.
        QCOMPARE(
            requireChild<QLabel>(tile(u"s-inst"_s), u"service-price"_s)->text(), u"1 500 BYN/ч"_s);
        QCOMPARE(
            requireChild<QLabel>(tile(u"s-odd"_s), u"service-price"_s)->text(), u"10 BYN/шт."_s);

        notifier()->selectProduct(product(1234.5));
        tile(u"s-eng"_s)->check()->click();
        tile(u"s-care"_s)->check()->click();
        QuantitySelector *selector = tile(u"s-eng"_s)->selector();
        QVERIFY(selector->isVisibleTo(screen()));
        // A service that has just been ticked has quantity 1, below which the minus does not go,
        // so it starts disabled.
        QVERIFY(!requireChild<QToolButton>(selector, u"quantity-minus"_s)->isEnabled());
        requireChild<QToolButton>(selector, u"quantity-plus"_s)->click();
        notifier()->setServiceQuantity(u"s-eng"_s, 2.5);
        // Set through the notifier and not by the buttons, so the selector must follow the state
        // and not only its own presses.
        QCOMPARE(requireChild<QPushButton>(selector, u"quantity-value"_s)->text(), u"2.5"_s);

        QWidget *productLine = requireChild<QWidget>(screen(), u"breakdown-product"_s);
        QCOMPARE(labelText(productLine), u"Стела «Классика»"_s);
        QCOMPARE(priceText(productLine), u"1 234.50 BYN"_s);
        const QList<QWidget *> lines
            = screen()->breakdown()->findChildren<QWidget *>(u"breakdown-line"_s);
        QCOMPARE(lines.size(), 2);
        // The multiplier is shown only when it is not 1, so the second line has the bare name.
        QCOMPARE(labelText(lines.at(0)), u"Гравировка x2.5"_s);
        QCOMPARE(priceText(lines.at(0)), u"25 BYN"_s);
        QCOMPARE(labelText(lines.at(1)), u"Уход за могилой"_s);
        QCOMPARE(priceText(lines.at(1)), u"40 BYN"_s);
        // 1234.5 + 10 × 2.5 + 40 = 1299.5.
        QCOMPARE(
            priceText(requireChild<QWidget>(screen(), u"breakdown-total"_s)), u"1 299.50 BYN"_s);
        QVERIFY(requireChild<QToolButton>(screen(), u"calculator-reset"_s)->isVisibleTo(screen()));

        requireChild<QPushButton>(screen(), u"calculator-copy"_s)->click();
        // The text has the same names, multipliers and amounts as the lines on the screen, so a
        // change of format there has to be made here too.
        QCOMPARE(m_clipboard->text(),
            u"=== Расчёт стоимости ===\n\nТовар: Стела «Классика» — 1 234.50 BYN\n\nУслуги:\n"
            "  Гравировка x2.5 — 25 BYN\n  Уход за могилой — 40 BYN\n\nИТОГО: 1 299.50 BYN\n"_s);
        QCOMPARE(latestSnackText(m_app.view.get()), u"Расчёт скопирован в буфер обмена"_s);

        // Makes the next copy fail, which must end in a message to the user and not in silence.
        m_clipboard->setFailing(true);
        requireChild<QPushButton>(screen(), u"calculator-copy"_s)->click();
        QCOMPARE(latestSnackText(m_app.view.get()), u"Не удалось скопировать расчёт"_s);

        // The minus steps down to 1 and no further.
        requireChild<QToolButton>(selector, u"quantity-minus"_s)->click();
        // From 2.5 one step gives 1.5; the next would give 0.5 and is held at 1.
        QCOMPARE(state().getServiceQuantity(u"s-eng"_s), 1.5);
        requireChild<QToolButton>(selector, u"quantity-minus"_s)->click();
        QCOMPARE(state().getServiceQuantity(u"s-eng"_s), 1.0);
        QVERIFY(!requireChild<QToolButton>(selector, u"quantity-minus"_s)->isEnabled());

        requireChild<QToolButton>(screen(), u"calculator-reset"_s)->click();
        QVERIFY(!state().hasContent());
        // The tick follows the state: clearing the calculation unticks the tile without a press on
        // it.
        QVERIFY(!tile(u"s-eng"_s)->check()->isChecked());
    }

    void serviceListStates_data()
    {
        QTest::addColumn<int>("status"); // 0: an empty list
        QTest::addColumn<QString>("text");
        // Server failures (5xx) fall back to the catalogue's cache, so only refusals show here.
        QTest::newRow("empty") << 0 << u"Нет доступных услуг"_s;
        QTest::newRow("401") << 401 << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("403") << 403 << u"Нет доступа к каталогу услуг"_s;
        QTest::newRow("422") << 422 << u"Не удалось загрузить услуги, попробуйте ещё раз"_s;
    }
    void serviceListStates()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // Set before start(), so that the very first listing already gets the refusal or the empty
        // list.
        if (status)
            m_failStatus = status;
        else
            m_services.clear();
        start();
        StateView *view = screen()->servicesSection()->stateView();
        QVERIFY(waitUntil([&] { return view->title() == text; }));
        QCOMPARE(view->state(), status ? StateView::State::Error : StateView::State::Empty);
        // An empty list is a proper answer, not a failure, so the retry steps do not apply to it.
        if (!status)
            return;
        {
            // The app is running by now, so the status is changed under the lock that listing()
            // takes.
            const std::lock_guard lock(m_lock);
            m_failStatus.reset();
        }
        // With the status gone, the same request now finds the services from init(), and the tiles
        // replace the message.
        view->retryButton()->click();
        QVERIFY(waitUntil([this] { return servicesShown(); }));
    }

    void pickerSheet()
    {
        // 1,600 products and 10 services matching: five pages are read and the services dropped.
        for (int i = 0; i < 1600; ++i)
            m_products.append(i < 10
                    ? serviceJson(u"x%1"_s.arg(i), u"Стела-услуга %1"_s.arg(i), 5, u"care"_s)
                    : itemJson(u"m%1"_s.arg(i), u"M-%1"_s.arg(i), u"Стела №%1"_s.arg(i),
                        u"monuments"_s, 100 + i));
        start();
        // Sends the card's signal directly, which opens the picker without a simulated press.
        requireChild<PressableCard>(screen(), u"product-choose"_s)->activated();
        settle();
        BottomSheet *sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"Выберите товар"_s);
        auto *list = requireChild<LazyColumn>(sheet, u"picker-list"_s);
        // Five pages of 300 entries are read and parsed (slow under the sanitizers).
        QVERIFY(
            waitUntil([&] { return list->isVisibleTo(sheet) && list->itemCount() > 0; }, 60000));
        // The two products from init() come first, then the ten services, then plain products. The
        // first 1,500 entries thus hold 2 + 1,488 = 1,490 products.
        QCOMPARE(
            list->itemCount(), 1490); // the first five pages: 1,500 entries, 10 of them services
        // Only rows near the view have widgets, so the number built must stay below the number of
        // items.
        QVERIFY(list->builtCount() < list->itemCount());
        auto *banner = requireChild<Banner>(sheet, u"picker-banner"_s);
        QVERIFY(banner->isVisibleTo(sheet));
        QCOMPARE(banner->text(),
            u"Показаны первые 1500 позиций. Уточните поиск, чтобы найти остальные."_s);
        // Opening the sheet costs one request a page. The count is the baseline for the search
        // delay below.
        QCOMPARE(pickerRequests().size(), 5);

        // The search waits 300 ms after the last key.
        auto *search = requireChild<QLineEdit>(sheet, u"picker-search"_s);
        typeText(search, u"Стела «К"_s);
        QVERIFY(requireChild<QToolButton>(sheet, u"picker-clear"_s)->isVisibleTo(sheet));
        // One millisecond short of the delay: nothing may have been sent yet, so the count is
        // still 5.
        m_app.clock->advance(299ms);
        QCoreApplication::processEvents();
        QCOMPARE(pickerRequests().size(), 5);
        m_app.clock->advance(1ms);
        // Only "Стела «Классика»" begins with the typed text; the many "Стела №…" entries do not.
        QVERIFY(waitUntil([&] { return list->isVisibleTo(sheet) && list->itemCount() == 1; }));
        QCOMPARE(
            pickerRequests().last().queryValue(u"search"_s), std::optional<QString>(u"Стела «К"_s));
        // The single match is a complete result, so the notice about the first 1,500 must go.
        QVERIFY(!banner->isVisibleTo(sheet));
        auto *row = requireChild<QWidget>(list, u"picker-row"_s);
        QCOMPARE(requireChild<QLabel>(row, u"picker-row-subtitle"_s)->text(),
            u"PM-1  |  1 234.50 BYN"_s);

        // Nothing found: the filter can be cleared from the message.
        retypeText(search, u"Ваза"_s);
        m_app.clock->advance(300ms);
        auto *stateView = requireChild<StateView>(sheet, u"picker-state"_s);
        QVERIFY(waitUntil([&] {
            return stateView->isVisibleTo(sheet) && stateView->title() == u"Ничего не найдено"_s;
        }));
        requireChild<QPushButton>(sheet, u"picker-clear-filter"_s)->click();
        QCOMPARE(search->text(), QString());
        // The clock is not moved here: clearing the filter brings back the full list without the
        // 300 ms wait that typing has.
        QVERIFY(waitUntil(
            [&] { return list->isVisibleTo(sheet) && list->itemCount() == 1490; }, 60000));

        // A press picks the product and closes the sheet.
        typeText(search, u"Стела «К"_s);
        m_app.clock->advance(300ms);
        // Waits for the built row as well as for the count, because the press needs a widget that
        // exists.
        QVERIFY(waitUntil([&] { return list->itemCount() == 1 && list->builtCount() == 1; }));
        QTest::mouseClick(requireChild<QWidget>(list, u"picker-row"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return state().selectedProduct.has_value(); }));
        // The choice reaches the state before the sheet has finished closing, so its queued work
        // is run before the sheet is looked for.
        settle();
        QVERIFY(!openSheet());
        QCOMPARE(state().selectedProduct->id, u"p1"_s);
        QCOMPARE(requireChild<QLabel>(screen(), u"product-price"_s)->text(), u"1 234.50 BYN"_s);
        QCOMPARE(requireChild<QLabel>(screen(), u"product-name"_s)->text(), u"Стела «Классика»"_s);
    }

    void pickerStates_data()
    {
        QTest::addColumn<int>("status"); // 0: an empty catalogue
        QTest::addColumn<QString>("text");
        // An empty catalogue has its own text, different from the one for a search that finds
        // nothing.
        QTest::newRow("empty") << 0 << u"Товары не найдены"_s;
        QTest::newRow("401") << 401 << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("403") << 403 << u"Нет доступа к каталогу товаров"_s;
        QTest::newRow("422") << 422 << u"Не удалось загрузить товары, повторите"_s;
    }
    void pickerStates()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        m_products.clear();
        start();
        {
            // The picker sends its request only when the sheet opens, so a status set here, after
            // start(), is in time. The lock is needed because the app is already running.
            const std::lock_guard lock(m_lock);
            if (status)
                m_failStatus = status;
        }
        requireChild<PressableCard>(screen(), u"product-choose"_s)->activated();
        settle();
        BottomSheet *sheet = openSheet();
        QVERIFY(sheet);
        auto *stateView = requireChild<StateView>(sheet, u"picker-state"_s);
        QVERIFY(waitUntil([&] { return stateView->title() == text; }));
        // No search has been typed, so there is no filter that could be cleared.
        QVERIFY(!requireChild<QPushButton>(sheet, u"picker-clear-filter"_s)->isVisibleTo(sheet));
        if (!status)
            return;
        {
            const std::lock_guard lock(m_lock);
            m_failStatus.reset();
            // The products were emptied at the start of the test, so lifting the refusal alone
            // would only lead to the empty message.
            m_products
                = { itemJson(u"p1"_s, u"PM-1"_s, u"Стела «Классика»"_s, u"monuments"_s, 1234.5) };
        }
        stateView->retryButton()->click();
        auto *list = requireChild<LazyColumn>(sheet, u"picker-list"_s);
        QVERIFY(waitUntil([&] { return list->isVisibleTo(sheet) && list->itemCount() == 1; }));
    }

    void quantityDialog()
    {
        start();
        QVERIFY(waitUntil([this] { return servicesShown(); }));
        // Ticking the service first makes its quantity selector usable; the dialog is opened from
        // the number in it.
        tile(u"s-inst"_s)->check()->click();
        notifier()->setServiceQuantity(u"s-inst"_s, 2.5);
        requireChild<QPushButton>(tile(u"s-inst"_s)->selector(), u"quantity-value"_s)->click();
        settle();
        ServiceQuantityDialog *dialog = shownQuantityDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Количество"_s);
        FormTextField *field = dialog->field();
        QLineEdit *edit = field->edit();
        // The field starts with the current quantity, written with a point, though a comma is
        // accepted when typing.
        QCOMPARE(edit->text(), u"2.5"_s);
        QVERIFY(edit->hasFocus());

        // Letters and spaces do not go in; an empty text is refused with the error.
        retypeText(edit, u"a b"_s);
        // Neither the letters nor the space get in, so the retyped text ends up empty.
        QCOMPARE(edit->text(), QString());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(field->errorText(),
            std::optional<QString>(u"Введите число больше 0 (например 12,5)"_s));
        // A refused entry leaves the dialog open, so the user can correct it.
        QVERIFY(shownQuantityDialog());
        typeText(edit, u"0"_s);
        // Typing takes the error away at once. Return checks again, and 0 is refused just like an
        // empty text.
        QVERIFY(!field->errorText());
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(field->errorText());

        retypeText(edit, u"3,75"_s);
        QVERIFY(!field->errorText());
        QTest::keyClick(edit, Qt::Key_Return);
        // The comma is read as a decimal mark on the way into the state: "3,75" gives 3.75.
        QVERIFY(waitUntil([this] { return state().getServiceQuantity(u"s-inst"_s) == 3.75; }));
        settle();
        QVERIFY(!shownQuantityDialog());

        // "Отмена" keeps the quantity.
        requireChild<QPushButton>(tile(u"s-inst"_s)->selector(), u"quantity-value"_s)->click();
        settle();
        QVERIFY(shownQuantityDialog());
        // Opened again, the field shows the newly stored quantity and not the one from the first
        // opening.
        QCOMPARE(shownQuantityDialog()->field()->edit()->text(), u"3.75"_s);
        // The button is found by its label, so the test depends on this exact text.
        for (QPushButton *button : shownQuantityDialog()->findChildren<QPushButton *>())
            if (button->text() == u"Отмена"_s)
                button->click();
        settle();
        QVERIFY(!shownQuantityDialog());
        QCOMPARE(state().getServiceQuantity(u"s-inst"_s), 3.75);
    }

    void avatarTimer()
    {
        // Holds back both answers until it is opened, so the picture stays in loading for as long
        // as the test needs. The 404 then ends the second picture as a failure.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"GET"_s, u"/img/slow.png"_s, FakeReply::empty(404).heldBy(gate));
        m_app.backend->on(u"GET"_s, u"/img/other.png"_s, FakeReply::empty(404).heldBy(gate));
        start();
        CatalogItem item = product(100);
        // The base address ends in a four-character API part, which is cut off because pictures
        // are served beside it.
        item.images = { m_app.backend->baseUrl().chopped(4) + u"/img/slow.png"_s };
        notifier()->selectProduct(item);
        settle();
        ProductAvatarImage *avatar = screen()->productSection()->avatar();
        QVERIFY(avatar);
        QCOMPARE(avatar->shownPart()->objectName(), u"avatar-loading"_s);
        // Makes sure that the request is really under way, so that the time-out below ends a
        // running load.
        QVERIFY(
            waitUntil([this] { return !m_app.requests(u"GET"_s, u"/img/slow.png"_s).isEmpty(); }));

        // One millisecond before the 10 seconds are over the progress is still shown; the next one
        // brings the time-out.
        m_app.clock->advance(9999ms);
        QCOMPARE(avatar->shownPart()->objectName(), u"avatar-loading"_s);
        m_app.clock->advance(1ms);
        QVERIFY(avatar->timedOut());
        auto *retry = requireChild<QToolButton>(avatar, u"avatar-retry"_s);
        QCOMPARE(avatar->shownPart(), retry);
        QCOMPARE(retry->accessibleName(), u"Повторить загрузку изображения"_s);

        // A retry shows the progress again and gives it another 10 seconds.
        retry->click();
        // The attempt number starts at 0 and goes up by one with a retry.
        QCOMPARE(avatar->attempt(), 1);
        QCOMPARE(avatar->shownPart()->objectName(), u"avatar-loading"_s);
        // Nine seconds and then one more: the retry gets the full 10 seconds, counted from the
        // press.
        m_app.clock->advance(9s);
        QVERIFY(!avatar->timedOut());
        m_app.clock->advance(1s);
        QVERIFY(avatar->timedOut());

        // Another product's picture starts afresh.
        item.images = { m_app.backend->baseUrl().chopped(4) + u"/img/other.png"_s };
        notifier()->selectProduct(item);
        // A new picture counts as an attempt too, so the number goes on to 2 and does not return
        // to 0; the time-out of the old picture is forgotten.
        QCOMPARE(avatar->attempt(), 2);
        QVERIFY(!avatar->timedOut());
        QCOMPARE(avatar->shownPart()->objectName(), u"avatar-loading"_s);
        gate->open();
        // The refused picture turns into the placeholder at once, marked after that frame.
        QVERIFY(waitUntil([&] { return avatar->shownPart() == retry; }));
        QVERIFY(waitUntil([&] { return avatar->failed(); }));
    }

    void addToOrder()
    {
        start();
        QVERIFY(waitUntil([this] { return servicesShown(); }));
        notifier()->selectProduct(product(100));
        // One product and one service, which later make the two order lines.
        tile(u"s-care"_s)->check()->click();
        auto *add = requireChild<BusyButton>(screen(), u"calculator-add-to-order"_s);

        // Closing the sheet keeps the calculation.
        add->click();
        settle();
        QVERIFY(openSheet());
        // The button stays busy for as long as the sheet is open, which blocks a second start.
        QVERIFY(!add->isEnabled());
        add->click(); // a second press while it runs is ignored
        settle();
        // A second press that got through would have left two sheets.
        QCOMPARE(m_app.view->findChildren<BottomSheet *>().size(), 1);
        openSheet()->close();
        // The add action ends only after the sheet has closed, so the test waits for the button
        // before pressing it again.
        QVERIFY(waitUntil([&] { return add->isEnabled(); }));
        QVERIFY(state().hasContent());

        // A new order takes the lines: they are parked and the calculation cleared.
        add->click();
        settle();
        QVERIFY(waitUntil([this] { return openSheet() != nullptr; }));
        requireChild<QPushButton>(openSheet(), u"add-to-order-new"_s)->click();
        // The calculation is cleared only once an order has taken the lines, unlike the closing of
        // the sheet above, which keeps it.
        QVERIFY(waitUntil([this] { return !state().hasContent(); }));
        QCOMPARE(m_app.container->read(pendingOrderLinesProvider).size(), 2);
    }

    // A toggle changes only its own tile, and rows are made only near the view.
    void manyServices()
    {
        m_services.clear();
        // Ids are padded to four digits, s0000 to s1999. Even ones go to installation and odd ones
        // to care, 1,000 each.
        for (int i = 0; i < 2000; ++i)
            m_services.append(serviceJson(u"s%1"_s.arg(i, 4, 10, QLatin1Char('0')),
                u"Услуга %1"_s.arg(i, 4, 10, QLatin1Char('0')), 10,
                i % 2 ? u"care"_s : u"installation"_s));
        start();
        QVERIFY(waitUntil([this] { return servicesShown(); }));
        // 2,000 services and a heading for each of the two categories.
        QCOMPARE(rows()->rows().size(), 2002);
        const int built = rows()->builtCount();
        QVERIFY2(built > 0 && built < 60, qPrintable(QString::number(built)));

        ServiceCheckTile *first = tile(u"s0000"_s);
        // s0002 and not s0001, because odd ids belong to the second category, 1,000 rows further
        // down, and would have no widget yet.
        ServiceCheckTile *second = tile(u"s0002"_s);
        QVERIFY(first && second);
        const int firstUpdates = first->updates();
        const int secondUpdates = second->updates();
        first->check()->click();
        QVERIFY(state().isServiceSelected(u"s0000"_s));
        // One press must cost exactly one update of its own tile and none of its neighbour,
        // however long the list is.
        QCOMPARE(first->updates(), firstUpdates + 1);
        QCOMPARE(second->updates(), secondUpdates);

        // Scrolling to the end makes the rows there, not those between.
        settle();
        QScrollBar *bar = screen()->scrollArea()->verticalScrollBar();
        // The list takes its whole height at once, rows made or not.
        QVERIFY(bar->maximum() > 1900 * ServiceCheckTile::rowHeight);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // s1999 is the last row of the last category, while s1000 lies halfway through the first
        // and is passed over by the jump.
        QVERIFY(tile(u"s1999"_s));
        QVERIFY(!tile(u"s1000"_s));
        QVERIFY(rows()->builtCount() < 150);
        // The chosen tile keeps its widget when the list is read again.
        m_app.container->invalidate(calculatorServicesProvider);
        QVERIFY(waitUntil(
            [&] { return !m_app.container->read(calculatorServicesProvider).isLoading(); }));
        settle();
        // Compares pointers: the first tile must be the very same widget, though it is far out of
        // view and the list was replaced.
        QCOMPARE(tile(u"s0000"_s), first);
    }

    // A calculation left for 15 minutes is gone when the screen opens again.
    void staleOnOpening()
    {
        start();
        // The calculation lives in the container and not in the screen, so it outlasts the screen
        // when the app goes to another page.
        notifier()->toggleService(service(u"s-care"_s, u"Уход за могилой"_s, 40, u"care"_s));
        m_app.router->go(u"/orders/create"_s);
        settle();
        // Exactly the limit that staleness() tests, reached while the calculator is closed.
        m_app.clock->advance(15min);
        m_app.router->go(u"/calculator"_s);
        QVERIFY(waitUntil([this] { return screen() != nullptr; }));
        settle();
        // Nothing here calls clearIfStale(), so opening the screen must have cleared the
        // calculation by itself.
        QVERIFY(!state().hasContent());
    }
};

LAPIDOR_TEST_MAIN(TestCostCalculator)
} // namespace tst_cost_calculator
#include "tst_cost_calculator.moc"
