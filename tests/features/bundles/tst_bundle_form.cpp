// The bundle form against the fake backend on loopback, in virtual time: its amounts and
// checks, the lines the sheet and the line dialog make, leaving with changes, and what create
// and edit send or queue.
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_queue_data.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/snack_bar.h"
#include "features/bundles/presentation/bundle_add_line_sheet.h"
#include "features/bundles/presentation/bundle_form_parts.h"
#include "features/bundles/presentation/bundle_form_rules.h"
#include "features/bundles/presentation/bundle_form_screen.h"
#include "l10n/s.h"
#include "support/app_screen_fixture.h"
#include "support/queued_work.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <mutex>

namespace tst_bundle_form {

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The name is built from the id, so a test can recognise a line by id. The discount is left unset
// unless given, which is not the same as a discount of 0.
BundleLineItem line(const QString &id, const QString &type, qint64 quantity, double price,
    std::optional<double> discount = std::nullopt)
{
    return BundleLineItem { id, type, u"Позиция "_s + id, quantity, price, discount };
}

// The code is always "C-" plus the id. The expected row texts depend on this: item p1-1 shows as
// "C-p1-1".
Json catalogItem(const QString &id, const QString &name, double price, const QString &group)
{
    return Json { { "id", toJson(id) }, { "code", "C-" + id.toStdString() },
        { "group", toJson(group) }, { "name", toJson(name) }, { "uom", "pcs" },
        { "basePrice", price }, { "active", true }, { "attributes", Json::object() },
        { "createdAt", "2026-01-01T00:00:00Z" }, { "updatedAt", "2026-01-01T00:00:00Z" } };
}

// One line of 2 x 1000 with 10 % off, so an edit form opened on it shows 2000 as the line's sum
// and 1800 as the discounted price.
Json storedBundle()
{
    Json items = Json::array();
    items.push_back(Json { { "catalogItemId", "p1" }, { "qty", 2 },
        { "catalogItem", catalogItem(u"p1"_s, u"Стела"_s, 1000, u"steles"_s) } });
    return Json { { "id", "b1" }, { "code", "BND_1" }, { "name", "Стандарт" },
        { "description", nullptr }, { "discountPercent", 10 }, { "images", Json::array() },
        { "tags", Json::array({ "хит" }) }, { "active", true },
        { "createdAt", "2026-01-01T00:00:00.000Z" }, { "updatedAt", "2026-01-01T00:00:00.000Z" },
        { "items", items } };
}

} // namespace

// Qt Test runs init() before and cleanup() after every test row, so each starts with fresh
// handlers. Most tests then call open(), act through the helpers, which settle queued work after
// each input, and read the result from widget texts, notices or the requests the backend recorded.
// amounts and numbersRead skip the app and call the form's rules directly.
class TestBundleForm : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Guards m_firstPageGate, which a test sets and the items handler takes away while it answers
    // a request.
    std::mutex m_lock;
    std::shared_ptr<FakeGate> m_firstPageGate; // holds the products' first request

    // Registers the default answers. A test that needs another answer for a route registers it
    // later, after init() has run this.
    void serve()
    {
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s, [this](const RecordedRequest &r) {
            Json items = Json::array();
            // Both tabs of the sheet read this route; the services tab is told apart by its group.
            // Its answer is one free item on a single page, whatever the search text is.
            if (r.queryValue(u"groups"_s) == u"services"_s) {
                Json service = catalogItem(u"s1"_s, u"Гравировка портрета"_s, 0, u"services"_s);
                service["attributes"] = Json { { "isService", true } };
                items.push_back(service);
                return FakeReply::json(Json { { "items", items }, { "pages", 1 } });
            }
            // The search text is put in front of every product name, so a row shows which query
            // its answer belongs to: a search for "Гр" makes "ГрСтела".
            const QString search = r.queryValue(u"search"_s).value_or(QString());
            const int page = r.queryValue(u"page"_s).value_or(u"1"_s).toInt();
            // A full page of 50 with ids like p2-7, distinct across pages. Item 1 of every page
            // costs 0, which gives the tests a product without a price.
            for (int i = 0; i < 50; ++i) {
                const QString id = u"p%1-%2"_s.arg(page).arg(i);
                items.push_back(
                    catalogItem(id, search + u"Товар "_s + id, i == 1 ? 0 : 1000, u"steles"_s));
            }
            // The first product takes the id s1, the same as the service above, so that tests can
            // check that a product and a service sharing an id are kept apart.
            if (page == 1)
                items[0] = catalogItem(u"s1"_s, search + u"Стела"_s, 1000, u"steles"_s);
            // Three pages are announced, so after page 1 there is still more to read when the list
            // is scrolled to its end.
            const FakeReply reply = FakeReply::json(Json { { "items", items }, { "pages", 3 } });
            const std::lock_guard lock(m_lock);
            // Taking the gate out of the member means it holds one request at most; later first
            // pages without a search text are answered at once.
            if (m_firstPageGate && search.isEmpty() && page == 1)
                return reply.heldBy(std::exchange(m_firstPageGate, nullptr));
            return reply;
        });
        m_app.backend->on(u"GET"_s, u"/api/catalog/bundles/b1"_s, FakeReply::json(storedBundle()));
        m_app.backend->on(u"PUT"_s, u"/api/catalog/bundles/b1"_s, FakeReply::json(storedBundle()));
        // The new bundle gets its own id b2, so the requests that add its lines can be told from
        // those for b1. It echoes the code sent and has no lines yet, as these are posted one by
        // one to the route below.
        m_app.backend->on(u"POST"_s, u"/api/catalog/bundles"_s, [](const RecordedRequest &r) {
            Json made = storedBundle();
            made["id"] = "b2";
            made["code"] = r.json()["code"];
            made["items"] = Json::array();
            return FakeReply::json(made, 201);
        });
        m_app.backend->on(u"POST"_s, QRegularExpression(u"^/api/catalog/bundles/b2/items$"_s),
            FakeReply::json(Json::object(), 201));
        m_app.backend->on(u"GET"_s, u"/api/catalog/bundles/b2"_s, FakeReply::json(storedBundle()));
    }

    // Input may take effect through queued work, so this has to run before a test reads the
    // screen.
    void settle()
    {
        runQueuedWork(m_app.clock.get());
    }

    // Starts the app at the bundle list and pushes the form on top, so that closing the form has a
    // page to return to. Each call starts the app again, so widget pointers from an earlier call
    // must not be used afterwards. Returns null when no form appears or it does not become ready,
    // so callers check the result first.
    BundleFormScreen *open(
        const QString &location, bool online = true, QLocale locale = QLocale(QLocale::Russian))
    {
        AppScreenFixture::Options options;
        options.online = online;
        options.locale = locale;
        // The list and detail routes get bare pages, as the tests look only at the form and the
        // notices around it.
        options.routes = AppScreenFixture::barePages({ u"bundles"_s, u"bundle-detail"_s });
        m_app.start(u"/bundles"_s, options);
        m_app.router->push(location);
        settle();
        BundleFormScreen *form = screen();
        if (!form || !waitUntil([form] { return form->isReady(); }))
            return nullptr;
        settle();
        return form;
    }

    // Looked up anew on every call, because null is how the tests see that the form has closed.
    BundleFormScreen *screen() const { return m_app.view->findChild<BundleFormScreen *>(); }
    QWidget *window() const { return m_app.view->window(); }
    // While the form is open its own notice comes first. Once it has closed, as after a successful
    // save, the notice can only be found through the window.
    QString notice() const
    {
        BundleFormScreen *form = screen();
        const QString own = form ? latestSnackText(form) : QString();
        return own.isEmpty() ? latestSnackText(window()) : own;
    }
    QLineEdit *edit(const QString &key) const
    {
        return requireChild<QLineEdit>(screen(), u"bundle-form-"_s + key);
    }
    // A hidden label reads as an empty string, so a test can check that a message is gone without
    // a separate visibility check. Visibility is judged relative to the form, not to the window
    // around it.
    QString shownText(const QString &name) const
    {
        auto *label = requireChild<QLabel>(screen(), name);
        return label->isVisibleTo(screen()) ? label->text() : QString();
    }
    void retype(const QString &key, const QString &text)
    {
        retypeText(edit(key), text);
        settle();
    }
    // One text per line in the form "title: subtitle", so a single comparison covers the number of
    // lines, their order, quantities and amounts.
    QStringList lineTexts() const
    {
        QStringList texts;
        for (QWidget *tile : screen()->findChildren<QWidget *>(u"bundle-line"_s))
            texts << requireChild<QLabel>(tile, u"bundle-line-title"_s)->text() + u": "_s
                    + requireChild<QLabel>(tile, u"bundle-line-subtitle"_s)->text();
        return texts;
    }
    void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    BusyButton *saveButton() const
    {
        return requireChild<BusyButton>(screen(), u"bundle-form-save"_s);
    }
    // Waits for either outcome, the form closing or a notice appearing, and returns true only if
    // the form closed. A refused save therefore gives false without waiting for the time limit. A
    // notice already on show would end the wait at once, so call this with none visible.
    bool saveAndWait()
    {
        click(saveButton());
        const bool done = waitUntil([this] { return !screen() || !notice().isEmpty(); });
        settle();
        return done && !screen();
    }
    // Searches by name but skips hidden dialogs, so one that is closed but not yet deleted does
    // not count as open.
    InWindowDialog *shownDialog(const QString &name) const
    {
        for (auto *dialog : window()->findChildren<InWindowDialog *>(name))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    void back() { click(requireChild<QWidget>(screen(), u"bundle-form-back"_s)); }
    // The sheet is searched for in the window, not inside the form. The result can be null and is
    // valid only until a pick closes the sheet.
    AddLineItemSheet *openSheet()
    {
        click(requireChild<QPushButton>(screen(), u"bundle-form-add"_s));
        return window()->findChild<AddLineItemSheet *>();
    }
    QList<QWidget *> pickRows(QWidget *tab) const
    {
        return tab->findChildren<QWidget *>(u"bundle-pick-row"_s);
    }
    QStringList rowTitles(QWidget *tab) const
    {
        QStringList titles;
        for (QWidget *row : pickRows(tab))
            titles << requireChild<QLabel>(row, u"bundle-pick-title"_s)->text() + u" / "_s
                    + requireChild<QLabel>(row, u"bundle-pick-subtitle"_s)->text();
        return titles;
    }
    // The products tab's reads (the services come from the same list, by their group).
    QList<RecordedRequest> productReads() const
    {
        QList<RecordedRequest> reads = m_app.requests(u"GET"_s, u"/api/catalog/items"_s);
        // The mere presence of the group parameter marks a services read; its value does not
        // matter here.
        reads.removeIf(
            [](const RecordedRequest &r) { return r.queryValue(u"groups"_s).has_value(); });
        return reads;
    }
    // The index must exist, so wait for the rows to load first. Adding an item closes the sheet,
    // which is why the tests open it again for each pick.
    void pick(QWidget *tab, int index)
    {
        click(requireChild<QPushButton>(pickRows(tab).at(index), u"bundle-pick-add"_s));
    }

private Q_SLOTS:
    // The fixture is set up before serve(), which registers its handlers on the fixture's backend.
    // The gate is cleared so that one left unused by an earlier test cannot hold a request here.
    void init()
    {
        m_app.init();
        {
            const std::lock_guard lock(m_lock);
            m_firstPageGate.reset();
        }
        serve();
    }

    void cleanup() { m_app.stop(); }

    // Total and discounted price, unrounded, and what a creation carries of them.
    void amounts_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<double>("total");
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<std::optional<double>>("discounted");
        // The lines give 2 x 1000 = 2000 and 500 less 10 % = 450, together 2450; 10 % off that is
        // 2205. The spaces around the number must not matter.
        QTest::newRow("10 %") << u" 10 "_s << 2450.0 << std::optional(10.0)
                              << std::optional(2205.0);
        // A typed 0 is still sent as a percentage, but there is no discounted price, since nothing
        // is taken off.
        QTest::newRow("0 %") << u"0"_s << 2450.0 << std::optional(0.0) << std::optional<double>();
        // An empty field sends neither value, unlike a typed 0.
        QTest::newRow("empty") << u""_s << 2450.0 << std::optional<double>()
                               << std::optional<double>();
    }
    void amounts()
    {
        QFETCH(QString, discount);
        QFETCH(double, total);
        QFETCH(std::optional<double>, percent);
        QFETCH(std::optional<double>, discounted);
        BundleFormValues values;
        // The spaces around the code must be trimmed, and the blank description below must become
        // no description rather than an empty text.
        values.code = u" BND_9 "_s;
        values.name = u"Набор"_s;
        values.description = u"  "_s;
        values.discount = discount;
        values.lines
            = { line(u"p1"_s, u"product"_s, 2, 1000), line(u"s1"_s, u"service"_s, 1, 500, 10) };
        const CreateCatalogBundleDto dto = bundleCreation(values);
        QCOMPARE(dto.code, u"BND_9"_s);
        QCOMPARE(dto.description, std::nullopt);
        QCOMPARE(dto.totalPrice, total);
        QCOMPARE(dto.discountPercent, percent);
        QCOMPARE(dto.discountedPrice, discounted);
        // 2 x 1500 = 3000 less 10 % is 2700. The thousands are split by a no-break space, so an
        // ordinary space in the expected text would not match.
        QCOMPARE(BundleLineTile::subtitleText(line(u"p"_s, u"product"_s, 2, 1500, 10)),
            u"2 x 1\u00A0500 BYN (-10%) = 2\u00A0700 BYN"_s);
    }

    // The discount field's rule, and what the line dialog makes of its two texts.
    void numbersRead_data()
    {
        // Each text goes through three readers with different habits: the bundle's discount field
        // rejects a bad value, while the line dialog's quantity and discount replace or limit it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("validDiscount");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<std::optional<double>>("lineDiscount");
        QTest::newRow("empty") << u""_s << true << qint64(1) << std::optional<double>();
        // Blank but not empty: the discount field accepts no text at all, yet refuses spaces
        // alone.
        QTest::newRow("spaces") << u"   "_s << false << qint64(1) << std::optional<double>();
        QTest::newRow("0") << u"0"_s << true << qint64(1) << std::optional(0.0);
        // A quantity has to be a whole number, so 99.5 falls back to 1 instead of being rounded,
        // while as a discount it is kept.
        QTest::newRow("99.5") << u"99.5"_s << true << qint64(1) << std::optional(99.5);
        // The bundle discount must stay below 100, so 100 itself is refused. The line discount is
        // cut to 99.9 instead, and the quantity is taken as it is.
        QTest::newRow("100") << u"100"_s << false << qint64(100) << std::optional(99.9);
        QTest::newRow("150") << u"150"_s << false << qint64(150) << std::optional(99.9);
        // Below the range, the quantity is raised to 1 and the line discount to 0.
        QTest::newRow("-5") << u"-5"_s << false << qint64(1) << std::optional(0.0);
        // Only a point separates decimals. With a comma the text is no number, so the quantity
        // falls back to 1 and the line discount to none.
        QTest::newRow("comma") << u"1,5"_s << false << qint64(1) << std::optional<double>();
        QTest::newRow("fraction") << u"2.5"_s << true << qint64(1) << std::optional(2.5);
        // Qt's own number parsing accepts "inf" and "nan", so these two rows make sure that
        // neither gets through as a discount.
        QTest::newRow("inf") << u"inf"_s << false << qint64(1) << std::optional<double>();
        QTest::newRow("nan") << u"nan"_s << false << qint64(1) << std::optional<double>();
        QTest::newRow("hex") << u"0x10"_s << false << qint64(1) << std::optional<double>();
        // Too large for 32 bits but a valid 64-bit number, so it must be cut to the largest
        // quantity and not fall back to 1 as unreadable text does.
        QTest::newRow("huge") << u"99999999999"_s << false << maxLineQuantity
                              << std::optional(99.9);
    }
    void numbersRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, validDiscount);
        QFETCH(qint64, quantity);
        QFETCH(std::optional<double>, lineDiscount);
        const BundleFormTexts texts = BundleFormTexts::of(S::of(QLocale(QLocale::Russian)));
        QCOMPARE(!bundleDiscountError(text, texts).has_value(), validDiscount);
        QCOMPARE(readLineQuantity(text), quantity);
        QCOMPARE(readLineDiscount(text), lineDiscount);
    }

    // The same item added twice is one line with both quantities and a notice; a product and a
    // service with the same id stay two lines; the line dialog limits what it reads.
    void linesFromSheetAndDialog()
    {
        BundleFormScreen *form = open(u"/bundles/create"_s);
        QVERIFY(form);
        // Without a line the form cannot be saved, and a hint says why; both change as soon as the
        // first line is added.
        QVERIFY(!saveButton()->isEnabled());
        QVERIFY(!shownText(u"bundle-form-need-line"_s).isEmpty());

        AddLineItemSheet *sheet = openSheet();
        QVERIFY(sheet);
        QWidget *products = sheet->productsTab();
        QVERIFY(waitUntil([&] { return pickRows(products).size() == 50; }));
        settle();
        // A product priced 0 is shown as "price on request" and its row is disabled, so it cannot
        // become a line. The service further down also costs 0, but shows "0 BYN" and can be
        // added.
        QVERIFY(rowTitles(products).contains(u"Товар p1-1 / C-p1-1 | Цена по запросу"_s));
        QVERIFY(!pickRows(products).at(1)->isEnabled());
        pick(products, 0);
        QVERIFY(!window()->findChild<AddLineItemSheet *>());
        QCOMPARE(lineTexts(), QStringList { u"Стела: 1 x 1\u00A0000 BYN = 1\u00A0000 BYN"_s });
        QVERIFY(saveButton()->isEnabled());
        QVERIFY(shownText(u"bundle-form-need-line"_s).isEmpty());

        // Picks the same product again: instead of a second line, the quantity of the first goes
        // from 1 to 2.
        sheet = openSheet();
        QVERIFY(waitUntil([&] { return pickRows(sheet->productsTab()).size() == 50; }));
        settle();
        pick(sheet->productsTab(), 0);
        QCOMPARE(notice(), u"Позиция уже в комплекте — количество увеличено"_s);

        // The service has the same id as the product already on the form, so a match by id alone
        // would wrongly raise the product's quantity.
        sheet = openSheet();
        sheet->tabs()->setCurrentIndex(1);
        QVERIFY(waitUntil([&] { return pickRows(sheet->servicesTab()).size() == 1; }));
        // The backend ignores the search for services, so this checks that upper-case text does
        // not make the tab drop "Гравировка портрета".
        retypeText(sheet->searchField(), u"ГРАВ"_s);
        settle();
        QCOMPARE(rowTitles(sheet->servicesTab()),
            QStringList { u"Гравировка портрета / C-s1 | 0 BYN"_s });
        pick(sheet->servicesTab(), 0);
        // The extra parentheses are needed: the preprocessor would otherwise split the braced list
        // at its comma into two macro arguments.
        QCOMPARE(lineTexts(),
            (QStringList { u"Стела: 2 x 1\u00A0000 BYN = 2\u00A0000 BYN"_s,
                u"Гравировка портрета: 1 x 0 BYN = 0 BYN"_s }));

        click(requireChild<QPushButton>(
            screen()->findChildren<QWidget *>(u"bundle-line"_s).at(0), u"bundle-line-edit"_s));
        InWindowDialog *dialog = shownDialog(u"bundle-line-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(requireChild<QLineEdit>(dialog, u"bundle-line-quantity"_s)->text(), u"2"_s);
        // Both values are out of range on purpose: quantity 0 is raised to 1 and discount 150 is
        // cut to 99.9.
        retypeText(requireChild<QLineEdit>(dialog, u"bundle-line-quantity"_s), u"0"_s);
        retypeText(requireChild<QLineEdit>(dialog, u"bundle-line-discount"_s), u"150"_s);
        click(requireChild<QPushButton>(dialog, u"bundle-line-save"_s));
        // 1000 less 99.9 % leaves 1 BYN. The label rounds the percentage, so it reads -100% though
        // the line still costs something.
        QCOMPARE(lineTexts().at(0), u"Стела: 1 x 1\u00A0000 BYN (-100%) = 1 BYN"_s);

        // The total stays at 1 BYN, as it is the sum before the bundle's discount; the discounted
        // price has its own label, which a discount of 0 hides again.
        retype(u"discount"_s, u"10"_s);
        QCOMPARE(shownText(u"bundle-form-total"_s), u"1 BYN"_s);
        QCOMPARE(shownText(u"bundle-form-discounted-label"_s), u"Со скидкой 10%:"_s);
        retype(u"discount"_s, u"0"_s);
        QCOMPARE(shownText(u"bundle-form-discounted"_s), QString());

        // Removing the product must leave the service with the same id in place.
        click(requireChild<QPushButton>(
            screen()->findChildren<QWidget *>(u"bundle-line"_s).at(0), u"bundle-line-remove"_s));
        QCOMPARE(lineTexts(),
            QStringList { u"Гравировка портрета: 1 x 0 BYN = 0 BYN"_s });
    }

    // A slow answer for an old query never replaces the list of a newer one; scrolling to the
    // end reads the next page of the same query.
    void staleProductPagesDropped()
    {
        {
            // The gate has to be in place before the sheet opens, as opening it sends the request
            // to be held.
            const std::lock_guard lock(m_lock);
            m_firstPageGate = std::make_shared<FakeGate>();
        }
        // The handler empties the member when it uses the gate, so the test keeps its own pointer
        // to open it later.
        const std::shared_ptr<FakeGate> gate = m_firstPageGate;
        QVERIFY(open(u"/bundles/create"_s));
        AddLineItemSheet *sheet = openSheet();
        QVERIFY(sheet);
        BundleProductsTab *products = sheet->productsTab();
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

        // Two quick changes must lead to one request, for the last text. It goes out 250 ms after
        // the last change: at 249 ms the held read is still the only one, and one more millisecond
        // sends the new one.
        retypeText(sheet->searchField(), u"Г"_s);
        retypeText(sheet->searchField(), u"Гр"_s);
        m_app.clock->advance(std::chrono::milliseconds(249));
        settle();
        QCOMPARE(productReads().size(), 1);
        m_app.clock->advance(std::chrono::milliseconds(1));
        QVERIFY(waitUntil([&] { return pickRows(products).size() == 50; }));
        // The answer for the empty search is released only now, when the rows for "Гр" are already
        // shown.
        gate->open();
        QVERIFY(waitUntil([&] { return gate->waiting() == 0; }));

        // The next page takes a round trip after the stale answer was sent: by its arrival
        // the stale one has been dropped, not shown.
        QScrollBar *bar = products->list()->verticalScrollBar();
        // The bar has no range until the rows are laid out; scrolling before that would move
        // nothing and ask for no page.
        QVERIFY(waitUntil([&] { return bar->maximum() > 0; }));
        bar->setValue(bar->maximum());
        QVERIFY(waitUntil([&] { return pickRows(products).size() == 100; }));
        settle();
        // The "Гр" in front proves that the row comes from the newer query. The stale answer would
        // show plain "Стела" here.
        QCOMPARE(rowTitles(products).at(0), u"ГрСтела / C-s1 | 1\u00A0000 BYN/шт."_s);
        QCOMPARE(pickRows(products).size(), 100);
        const RecordedRequest more = productReads().last();
        QCOMPARE(more.queryValue(u"page"_s), u"2"_s);
        QCOMPARE(more.queryValue(u"search"_s), u"Гр"_s);
        QCOMPARE(more.queryValue(u"pageSize"_s), u"50"_s);
    }

    // Nothing is checked while typing; saving shows each field's message and sends nothing.
    void validation()
    {
        BundleFormScreen *form = open(u"/bundles/create"_s);
        QVERIFY(form);
        // Saving is disabled without a line, so one is needed for the click to reach the checks at
        // all.
        form->addLine(line(u"p1"_s, u"product"_s, 1, 100));
        // A name made of spaces counts as missing.
        retype(u"name"_s, u"   "_s);
        retype(u"discount"_s, u"100"_s);
        QCOMPARE(shownText(u"bundle-form-code-error"_s), QString());
        click(saveButton());
        QCOMPARE(shownText(u"bundle-form-code-error"_s), u"Введите код"_s);
        QCOMPARE(shownText(u"bundle-form-name-error"_s), u"Введите название"_s);
        QCOMPARE(shownText(u"bundle-form-discount-error"_s), u"Введите значение от 0 до 100"_s);
        QVERIFY(screen());
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/catalog/bundles"_s).size(), 0);
    }

    // English texts for English, Russian for Dutch.
    void followsTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("texts");
        // The texts are read by index in the test, so their order matters: save button, hint for a
        // missing line, error for the code, discounted label.
        QTest::newRow("en") << QLocale(QLocale::English)
                            << QStringList { u"Create"_s,
                                   u"Add at least one item to save the bundle"_s, u"Enter code"_s,
                                   u"With 10% discount:"_s };
        QTest::newRow("nl") << QLocale(QLocale::Dutch)
                            << QStringList { u"Создать"_s,
                                   u"Добавьте хотя бы одну позицию, чтобы сохранить комплект"_s,
                                   u"Введите код"_s, u"Со скидкой 10%:"_s };
    }
    void followsTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, texts);
        BundleFormScreen *form = open(u"/bundles/create"_s, true, locale);
        QVERIFY(form);
        QCOMPARE(saveButton()->text(), texts[0]);
        QCOMPARE(shownText(u"bundle-form-need-line"_s), texts[1]);
        // Comes after the hint has been read, because the first line hides it, and before the
        // save, which needs a line.
        form->addLine(line(u"p1"_s, u"product"_s, 1, 100));
        retype(u"discount"_s, u"10"_s);
        // The code was left empty on purpose, so this click brings up its error text.
        click(saveButton());
        QCOMPARE(shownText(u"bundle-form-code-error"_s), texts[2]);
        QCOMPARE(shownText(u"bundle-form-discounted-label"_s), texts[3]);
    }

    // Online the bundle and its lines go to the server under one fresh key; offline the
    // creation is queued under a local id. Either way the form closes with "Комплект создан".
    void createsOnlineAndOffline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void createsOnlineAndOffline()
    {
        QFETCH(bool, online);
        BundleFormScreen *form = open(u"/bundles/create"_s, online);
        QVERIFY(form);
        retype(u"code"_s, u" BND_9 "_s);
        retype(u"name"_s, u"Набор"_s);
        retype(u"discount"_s, u"10"_s);
        // The same two lines as in amounts, so the queued creation must carry the same sums: 2450
        // in total and 2205 after 10 %.
        form->addLine(line(u"p1"_s, u"product"_s, 2, 1000));
        form->addLine(line(u"s1"_s, u"service"_s, 1, 500, 10));
        QVERIFY(saveAndWait());
        QCOMPARE(notice(), u"Комплект создан"_s);

        const QList<OfflineQueueData> rows
            = runTask(m_app.container->read(appDatabaseProvider)->getPendingOperations());
        const QList<RecordedRequest> posts = m_app.requests(u"POST"_s, u"/api/catalog/bundles"_s);
        if (online) {
            QCOMPARE(rows.size(), 0);
            QCOMPARE(posts.size(), 1);
            // The key itself is fresh each time, so the test checks only that there is one, and
            // then that the lines' keys are derived from it.
            const QString key = QString::fromUtf8(posts[0].header("Idempotency-Key"));
            QVERIFY(!key.isEmpty());
            QCOMPARE(posts[0].json()["code"].get<std::string>(), "BND_9");
            const QList<RecordedRequest> lines
                = m_app.requests(u"POST"_s, u"/api/catalog/bundles/b2/items"_s);
            QCOMPARE(lines.size(), 2);
            // Lines are numbered from 0, so the second one carries "/items/1". A key per line
            // keeps the two requests distinct although they belong to one creation.
            QCOMPARE(QString::fromUtf8(lines[1].header("Idempotency-Key")), key + u"/items/1"_s);
            return;
        }
        QCOMPARE(posts.size(), 0);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].operation, u"CREATE"_s);
        QCOMPARE(rows[0].entityType, u"catalog_bundle"_s);
        // The queued payload is read back through the same type, which shows that the lines and
        // amounts survive being stored as text.
        const CreateCatalogBundleDto queued
            = CreateCatalogBundleDto::fromJson(jsonParse(rows[0].payload->toUtf8()));
        QCOMPARE(queued.code, u"BND_9"_s);
        QCOMPARE(queued.items.size(), 2);
        QCOMPARE(queued.totalPrice, 2450.0);
        QCOMPARE(queued.discountedPrice, std::optional(2205.0));
    }

    // A bundle that cannot be read leaves an empty form with its notice; a refused save keeps
    // the form and everything typed.
    void failuresKeepTheForm()
    {
        m_app.backend->on(u"GET"_s, u"/api/catalog/bundles/b9"_s,
            FakeReply::json(Json { { "message", "no" } }, 403));
        // Takes the place of the successful answer that serve() registered for this route.
        m_app.backend->on(u"POST"_s, u"/api/catalog/bundles"_s,
            FakeReply::json(Json { { "message", "no" } }, 403));
        // A failed load still makes the form ready, so open() returns it and the notice can be
        // read.
        BundleFormScreen *form = open(u"/bundles/b9/edit"_s);
        QVERIFY(form);
        QVERIFY(notice().startsWith(u"Ошибка загрузки: "_s));
        QCOMPARE(edit(u"code"_s)->text(), QString());
        QVERIFY(!saveButton()->isEnabled());

        form = open(u"/bundles/create"_s);
        QVERIFY(form);
        retype(u"code"_s, u"BND_9"_s);
        retype(u"name"_s, u"Набор"_s);
        form->addLine(line(u"p1"_s, u"product"_s, 1, 100));
        QVERIFY(!saveAndWait());
        QVERIFY(notice().startsWith(u"Ошибка: "_s));
        // The user gets a message, not the bare status code.
        QVERIFY(!notice().contains(u"403"_s));
        QCOMPARE(edit(u"code"_s)->text(), u"BND_9"_s);
        QCOMPARE(form->values().lines.size(), 1);
        QVERIFY(saveButton()->isEnabled());
    }

    // A loaded bundle counts as unchanged, also after a change made and undone; a removed line
    // asks before leaving, and cannot be saved: the form stays open and nothing is sent. An
    // edit of the other fields sends them without lines or amounts.
    void editAndLeave()
    {
        BundleFormScreen *form = open(u"/bundles/b1/edit"_s);
        QVERIFY(form);
        QCOMPARE(edit(u"code"_s)->text(), u"BND_1"_s);
        // The stored 10 is shown as "10.0". This must not count as a change, or leaving an
        // untouched form would ask for confirmation.
        QCOMPARE(edit(u"discount"_s)->text(), u"10.0"_s);
        QCOMPARE(lineTexts(), QStringList { u"Стела: 2 x 1\u00A0000 BYN = 2\u00A0000 BYN"_s });
        QCOMPARE(shownText(u"bundle-form-discounted"_s), u"1\u00A0800 BYN"_s);

        // Changes are judged by comparing values, not by whether the field was ever touched, so
        // typing the old name again makes the form clean.
        retype(u"name"_s, u"Другой"_s);
        retype(u"name"_s, u"Стандарт"_s);
        QVERIFY(!form->isDirty());

        click(requireChild<QPushButton>(screen(), u"bundle-line-remove"_s));
        back();
        InWindowDialog *dialog = shownDialog(u"bundle-form-leave-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), u"Изменения в наборе не сохранены и будут потеряны."_s);
        click(requireChild<QPushButton>(dialog, u"bundle-form-leave-stay"_s));
        QVERIFY(screen());

        // With its only line removed the form could not be saved at all. A different line enables
        // the button again, so that the refusal of changed lines itself is tested.
        form->addLine(line(u"p9"_s, u"product"_s, 1, 10));
        click(saveButton());
        QCOMPARE(notice(),
            u"Состав сохранённого комплекта не меняется — создайте новый комплект с нужными позициями"_s);
        QVERIFY(screen());
        QCOMPARE(m_app.requests(u"PUT"_s, u"/api/catalog/bundles/b1"_s).size(), 0);

        // The refused save did not clear the changes, so leaving asks once more; this time the
        // answer closes the form.
        back();
        dialog = shownDialog(u"bundle-form-leave-dialog"_s);
        QVERIFY(dialog);
        click(requireChild<QPushButton>(dialog, u"bundle-form-leave-confirm"_s));
        QVERIFY(!screen());

        // The counterpart: opened again and left untouched, the form closes without a question.
        form = open(u"/bundles/b1/edit"_s);
        QVERIFY(form);
        back();
        QVERIFY(!shownDialog(u"bundle-form-leave-dialog"_s));
        QVERIFY(!screen());

        form = open(u"/bundles/b1/edit"_s);
        QVERIFY(form);
        retype(u"name"_s, u"Премиум"_s);
        // Emptying the discount is a valid edit, so it must not stop the save.
        retype(u"discount"_s, u""_s);
        QVERIFY(saveAndWait());
        QCOMPARE(notice(), u"Комплект обновлен"_s);
        const Json sent = m_app.requests(u"PUT"_s, u"/api/catalog/bundles/b1"_s).last().json();
        QCOMPARE(sent["name"].get<std::string>(), "Премиум");
        QVERIFY(!sent.contains("items"));
        QVERIFY(!sent.contains("totalPrice"));
        QVERIFY(!sent.contains("discountedPrice"));
    }
};

// The generated .moc include below belongs here because the class with Q_OBJECT is declared in
// this source file and not in a header.
LAPIDOR_TEST_MAIN(TestBundleForm)
} // namespace tst_bundle_form
#include "tst_bundle_form.moc"
