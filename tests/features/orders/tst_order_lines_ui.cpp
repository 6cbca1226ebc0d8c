/*
 * Drives the order line screens as a user would, the add-item sheet, the supplier price dialog,
 * the engraving signs dialog and its button, in a real window over fake repositories and a fake
 * clock. A test starts the dialog's coroutine, calls settle() to let queued work run, then finds
 * widgets by object name and clicks or types into them. Results come back through shared holders
 * that the coroutine fills when the dialog closes, while the fakes record the calls made to them.
 * The tests of the supplier line builder skip the widgets and call it directly. Rebuilding the
 * container within a test requires dropping the window first.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/theme_controller.h"
#include "core/utils/errors.h"
#include "core/widgets/chip.h"
#include "core/widgets/snack_bar.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/engraving_signs.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/domain/supplier_product_line.h"
#include "features/orders/presentation/add_order_item_row.h"
#include "features/orders/presentation/add_order_item_sheet.h"
#include "features/orders/presentation/engraving_signs_button.h"
#include "features/orders/presentation/engraving_signs_dialog.h"
#include "features/orders/presentation/supplier_product_price_dialog.h"
#include "support/fake_clock.h"
#include "support/fake_item_catalog.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace tst_order_lines_ui {

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The orders repository with the line update the signs button makes.
class LinesOrdersRepository final : public FakeOrdersRepository
{
public:
    struct Update
    {
        QString orderId;
        QString itemId;
        Json changes;
    };
    // Filled in call order, refused calls included, so a test can tell "sent and refused" from
    // "never sent".
    QList<Update> updates;
    // Null, the default, means the update succeeds.
    std::exception_ptr updateFailure;

    // The arguments are taken by value so that they live in the coroutine frame. An exception
    // thrown in here is kept in the task and reaches the caller at its co_await, not at the call
    // itself.
    QCoro::Task<OrderItem> updateOrderItem(QString orderId, QString itemId, Json changes) override
    {
        updates.append({ orderId, itemId, changes });
        if (updateFailure)
            std::rethrow_exception(updateFailure);
        // The answer carries the ids only. The changes are not applied to it, so tests have to
        // check the recorded update rather than the returned item.
        OrderItem item;
        item.id = itemId;
        item.orderId = orderId;
        co_return item;
    }
};

// The article goes into both the choice and its link, so two articles give two distinct products
// and the same article gives the same one. One side is fractional, 600.5, to show how the notes
// print a size with and without a fraction.
SupplierProductChoice slab(const QString &article = u"10452"_s)
{
    return { article, u"Стела С-12"_s, u"прямоугольная"_s, { u"Габбро"_s, u"Покостовка"_s }, 1200,
        600.5, u"80"_s, u"https://vessan.example/catalog/product/"_s + article };
}

// Everything but the status is fixed, because the status is what decides whether the order's lines
// may be edited.
Order order(OrderStatus status)
{
    Order o;
    o.id = u"ord-1"_s;
    o.orderNumber = u"ORD-2026-0141"_s;
    o.customerId = u"c-1"_s;
    o.status = status;
    o.createdAt = DateTime::utc(2026, 1, 10, 10);
    o.updatedAt = o.createdAt;
    return o;
}

// With both arguments left out the line has no engraving signs at all, which is the case the
// button marks. The element count is never set here.
OrderItem engravingLine(std::optional<QStringList> portraits = std::nullopt, std::optional<qint64> letters = std::nullopt)
{
    OrderItem item;
    item.id = u"line-1"_s;
    item.orderId = u"ord-1"_s;
    item.catalogItemId = u"cat-portrait"_s;
    item.code = u"GR-P"_s;
    item.name = u"Портрет на стеле"_s;
    item.uom = u"шт"_s;
    item.qty = 1;
    item.engravingPortraits = std::move(portraits);
    item.engravingLetters = letters;
    return item;
}

// Two fields are needed because a dismissed sheet also leaves no lines: done false means still
// open, done true without lines means dismissed.
struct SheetRun
{
    bool done = false;
    std::optional<QList<AddOrderItemDto>> lines;
};

// The holder is passed by value so the coroutine shares its ownership and can write to it after
// the opening function has returned. The container is only a reference and has to outlive the
// coroutine.
QCoro::Task<void> driveSheet(QWidget *host, ProviderContainer &container, std::shared_ptr<SheetRun> run)
{
    run->lines = co_await showAddOrderItemSheet(host, container);
    // Set after the lines, so whoever sees done as true also sees the final result.
    run->done = true;
}

// The outer optional is empty while the dialog is open and filled once it closes. The inner one is
// empty when the dialog was cancelled, so "open", "cancelled" and "answered" stay apart.
template <class T>
QCoro::Task<void> driveDialog(QCoro::Task<std::optional<T>> dialog, std::shared_ptr<std::optional<std::optional<T>>> out)
{
    *out = co_await std::move(dialog);
}

// Whether the widget, painted, holds a pixel of about that colour.
bool paintsColour(QWidget *widget, const QColor &colour)
{
    // Grabbing renders the widget into a pixmap, so the check sees what is really drawn and not
    // just what the widget reports about itself.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 11, so 200 matches 211 but not 212. This absorbs
            // small rendering differences, while all three channels still have to agree on the
            // same pixel.
            if (std::abs(pixel.red() - colour.red()) < 12 && std::abs(pixel.green() - colour.green()) < 12
                && std::abs(pixel.blue() - colour.blue()) < 12)
                return true;
        }
    }
    return false;
}

} // namespace

// Qt Test uses one object for the whole run and calls init() and cleanup() around each test
// function and each of its data rows. State left in a member would otherwise carry over to the
// next row.
class TestOrderLinesUi : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // The container holds the same object, so a test can read here which queries the sheet made.
    std::shared_ptr<FakeItemCatalog> m_catalog;
    std::shared_ptr<LinesOrdersRepository> m_orders;
    // What the test's supplier products page answers, one per opening; none: went back.
    QList<std::optional<SupplierProductChoice>> m_picks;
    // Counts each call of the fake page, also those answered with "went back".
    int m_pickerOpenings = 0;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    // Keeps the started coroutines until cleanup(). Their outcome is read from the shared holders,
    // not from these tasks.
    std::vector<QCoro::Task<void>> m_tasks;

    // Runs what is already due but does not bring the search delay to its end: with 299 of 300 ms
    // gone, a settle() still leaves the query unsent.
    void settle()
    {
        runQueuedWork(m_clock.get());
    }

    // With none the entry stays unset, fake answers from m_picks, and registered uses the
    // application's own entries.
    enum class Picker { none, fake, registered };

    void makeContainer(Picker picker)
    {
        auto entries = std::make_shared<FeatureEntries>();
        // Copies the entries themselves, so this container gets its own object instead of sharing
        // the default one.
        if (picker == Picker::registered)
            *entries = *defaultFeatureEntries();
        if (picker == Picker::fake) {
            // The lambda is an ordinary function that returns a task. Its body, the counting and
            // the taking of a pick, therefore runs in full at the call.
            entries->supplierProductPicker
                = [this](QWidget *host, ProviderContainer &) -> QCoro::Task<std::optional<SupplierProductChoice>> {
                ++m_pickerOpenings;
                // QVERIFY returns without a value when it fails, which would not compile in a
                // function returning a task, hence the small void lambda. A failure is recorded,
                // but the picker carries on.
                [&] { QVERIFY(host && host->isVisible()); }();
                // Answers are used up from the front. An empty list reads as "went back", so a
                // forgotten pick shows up as a price dialog that never opens.
                std::optional<SupplierProductChoice> pick = m_picks.isEmpty() ? std::nullopt : m_picks.takeFirst();
                // The pick is a parameter and not a capture: parameters are moved into the
                // coroutine frame, while captures belong to the lambda object, which is a
                // temporary here.
                return [](std::optional<SupplierProductChoice> p) -> QCoro::Task<std::optional<SupplierProductChoice>> {
                    co_return p;
                }(std::move(pick));
            };
        }
        // The assignment destroys the previous container, so widgets that still refer to it must
        // be gone by then. The overrides take the clock and the repositories as they are now, so
        // those have to be created first.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
                catalogRepositoryProvider.overrideWithValue(std::shared_ptr<CatalogRepository>(m_catalog)),
                ordersRepositoryProvider.overrideWithValue(std::shared_ptr<OrdersRepository>(m_orders)),
                featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
            },
            &noRetry);
    }

    // The returned holder stays unfinished until the sheet is confirmed or dismissed, so it can be
    // kept and checked at the end of the test.
    std::shared_ptr<SheetRun> openSheet()
    {
        auto run = std::make_shared<SheetRun>();
        m_tasks.push_back(driveSheet(m_window.get(), *m_container, run));
        settle();
        return run;
    }

    // Null when no sheet is open.
    AddOrderItemSheet *sheet() const { return m_window->findChild<AddOrderItemSheet *>(); }

    AddOrderItemRow *row(const QString &id) const { return requireChild<AddOrderItemRow>(sheet(), u"add-item-row-"_s + id); }

    QString stateText() const { return requireChild<QLabel>(sheet(), u"add-item-state"_s)->text(); }
    QString summary() const { return requireChild<QLabel>(sheet(), u"add-item-summary"_s)->text(); }
    QPushButton *confirmButton() const { return requireChild<QPushButton>(sheet(), u"add-item-confirm"_s); }

    // This is a toggle: a second tick on the same row takes it out of the selection.
    void tick(const QString &id)
    {
        QTest::mouseClick(requireChild<QCheckBox>(row(id), u"add-item-check"_s), Qt::LeftButton);
        settle();
    }
    void step(const QString &id, const QString &button)
    {
        requireChild<QToolButton>(row(id), button)->click();
        settle();
    }
    // Gives an empty string when the label is hidden, since a hidden label may still hold an old
    // number. Visibility is asked relative to the row, so it does not depend on the widgets above
    // the row.
    QString quantityOf(const QString &id) const
    {
        auto *qty = requireChild<QLabel>(row(id), u"add-item-qty"_s);
        return qty->isVisibleTo(row(id)) ? qty->text() : QString();
    }

    // Hidden dialogs are passed over, so null means that none is open even if a closed one is
    // still a child of the window.
    SupplierProductPriceDialog *priceDialog() const
    {
        for (auto *dialog : m_window->findChildren<SupplierProductPriceDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Same rule as priceDialog(): tests read null as "closed" and an unchanged pointer as "stayed
    // open".
    EngravingSignsDialog *signsDialog() const
    {
        for (auto *dialog : m_window->findChildren<EngravingSignsDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Return goes to the dialog itself with the focus taken off its fields, because in the
    // multi-line inscription field Return starts a new line. The dialog may stay open afterwards
    // if it rejects the input, so callers check that themselves.
    void pressConfirm(InWindowDialog *dialog)
    {
        dialog->setFocus();
        QTest::keyClick(dialog, Qt::Key_Return);
        settle();
    }

    // Picks the product on the test's page and prices it in the dialog.
    void addSupplierLine(const SupplierProductChoice &product, const QString &price, const QString &quantity)
    {
        // The answer must be queued before the click, because the picker takes it as soon as it is
        // called.
        m_picks.append(product);
        requireChild<QPushButton>(sheet(), u"add-item-supplier"_s)->click();
        settle();
        SupplierProductPriceDialog *dialog = priceDialog();
        // A failed QVERIFY leaves only this helper, not the test that called it, so the test goes
        // on after the failure is recorded.
        QVERIFY(dialog);
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-price"_s), price);
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-quantity"_s), quantity);
        pressConfirm(dialog);
        // The dialog has to close, so this helper is only for prices and quantities that the
        // dialog accepts.
        QVERIFY(!priceDialog());
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_catalog = std::make_shared<FakeItemCatalog>();
        // The four items cover the price cases: a base price alone, a zero price-from, a
        // price-from above the base price, and no price at all.
        m_catalog->items = {
            FakeItemCatalog::item(u"c1"_s, u"ST-100"_s, u"Стела гранитная"_s, 100),
            FakeItemCatalog::item(u"c2"_s, u"GR-1"_s, u"Гравировка текста"_s, 80, 0.0, u"знак"_s),
            FakeItemCatalog::item(u"c3"_s, u"GR-2"_s, u"Гравировка портрета"_s, 80, 95.0),
            FakeItemCatalog::item(u"c4"_s, u"SP-1"_s, u"Стела по эскизу"_s, 0),
        };
        m_orders = std::make_shared<LinesOrdersRepository>();
        m_picks.clear();
        m_pickerOpenings = 0;
        // Comes after the clock, the catalogue and the orders, because the overrides copy those
        // pointers at this moment.
        makeContainer(Picker::fake);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 800);
        m_window->show();
        QCoreApplication::processEvents();
    }

    // The order matters. The window goes first, while the container its widgets refer to is still
    // alive. Then the work that closing has queued gets to run, and only after that are the
    // coroutines and finally the container dropped.
    void cleanup()
    {
        m_window.reset();
        settle();
        m_tasks.clear();
        m_container.reset();
    }

    // --- the add-item sheet

    void searchWaitsForTheLastKeyAndIgnoresBlanks()
    {
        openSheet();
        // Opening the sheet loads the list at once, with no delay and without a search prefix.
        QCOMPARE(m_catalog->queries.size(), 1);
        QCOMPARE(m_catalog->queries.at(0).first, 30);
        QCOMPARE(m_catalog->queries.at(0).second.active.value_or(false), true);
        QVERIFY(!m_catalog->queries.at(0).second.searchPrefix);

        auto *search = requireChild<QLineEdit>(sheet(), u"add-item-search"_s);
        search->setFocus();
        // The keys come 200 ms apart, less than the 300 ms delay, so each one restarts the wait.
        // After the fourth, 800 ms have passed in all and still nothing has been sent.
        for (const QString &key : { u"г"_s, u"р"_s, u"а"_s, u"в"_s }) {
            typeText(search, key);
            m_clock->advance(200ms);
            settle();
        }
        QCOMPARE(m_catalog->queries.size(), 1);
        // 200 ms have already gone by since the last key, so 99 more make 299 and one more makes
        // exactly 300. This pins the delay to the millisecond.
        m_clock->advance(99ms);
        settle();
        QCOMPARE(m_catalog->queries.size(), 1);
        m_clock->advance(1ms);
        settle();
        QCOMPARE(m_catalog->queries.size(), 2);
        QCOMPARE(m_catalog->queries.at(1).second.searchPrefix.value_or(QString()), u"грав"_s);
        QCOMPARE(sheet()->query(), u"грав"_s);
        QVERIFY(sheet()->findChild<AddOrderItemRow *>(u"add-item-row-c2"_s));
        // "Стела гранитная" shares only "гра" with the search text, so it must drop out of the
        // list.
        QVERIFY(!sheet()->findChild<AddOrderItemRow *>(u"add-item-row-c1"_s));

        // Blanks around the same text are the same query.
        retypeText(search, u"  грав "_s);
        m_clock->advance(300ms);
        settle();
        // The full delay has passed and the count is still 2, so the trimmed text was compared
        // with the previous query before anything was sent.
        QCOMPARE(m_catalog->queries.size(), 2);

        retypeText(search, u"нет такого"_s);
        m_clock->advance(300ms);
        settle();
        // An empty result and a failed query use the same label, so the text has to tell them
        // apart.
        QCOMPARE(stateText(), u"Ничего не найдено"_s);
        QVERIFY(requireChild<QLabel>(sheet(), u"add-item-state"_s)->isVisibleTo(sheet()));

        retypeText(search, u"сбой"_s);
        m_clock->advance(300ms);
        settle();
        QCOMPARE(stateText(), u"Ошибка: Каталог недоступен"_s);
        // The rest of the sheet keeps working.
        QVERIFY(requireChild<QPushButton>(sheet(), u"add-item-supplier"_s)->isEnabled());
    }

    void rowsShowTheUnitPrice()
    {
        openSheet();
        QCOMPARE(row(u"c1"_s)->subtitle(), u"ST-100 • 100,00 / шт"_s);
        // priceFrom 0 falls back to the base price; a priceFrom above 0 wins.
        QCOMPARE(row(u"c2"_s)->subtitle(), u"GR-1 • 80,00 / знак"_s);
        // Here 95 is shown and not the base price of 80.
        QCOMPARE(row(u"c3"_s)->subtitle(), u"GR-2 • 95,00 / шт"_s);

        // With neither a base price nor a price-from there is nothing to multiply by, so the row
        // is disabled and its tooltip points to manual entry instead.
        AddOrderItemRow *onRequest = row(u"c4"_s);
        QCOMPARE(onRequest->subtitle(), u"SP-1 • Цена по запросу"_s);
        QVERIFY(!onRequest->isEnabled());
        QCOMPARE(onRequest->toolTip(), u"Цена по запросу — добавьте позицию вручную и укажите цену"_s);
        // The click lands on the row itself, which toggles enabled rows, so this proves that a
        // disabled one ignores it.
        QTest::mouseClick(onRequest, Qt::LeftButton);
        settle();
        QCOMPARE(sheet()->chosenCount(), 0);
    }

    void tickingAndSteppingQuantities()
    {
        openSheet();
        QCOMPARE(summary(), u"Ничего не выбрано"_s);
        QCOMPARE(confirmButton()->text(), u"Добавить"_s);
        QVERIFY(!confirmButton()->isEnabled());

        tick(u"c1"_s);
        QCOMPARE(quantityOf(u"c1"_s), u"1"_s);
        // Ticking starts at 1, so two steps up give 3 and the sum is 3 × 100 = 300.
        step(u"c1"_s, u"add-item-plus"_s);
        step(u"c1"_s, u"add-item-plus"_s);
        QCOMPARE(quantityOf(u"c1"_s), u"3"_s);
        // The count is of chosen lines, not pieces: three pieces of one item still count as 1.
        QCOMPARE(summary(), u"Выбрано: 1 • Σ 300,00"_s);

        // A click on the row itself toggles too.
        QTest::mouseClick(requireChild<QLabel>(row(u"c3"_s), u"add-item-name"_s), Qt::LeftButton);
        settle();
        QCOMPARE(quantityOf(u"c3"_s), u"1"_s);
        // The earlier 300 plus one piece at the price-from of 95 gives 395.
        QCOMPARE(summary(), u"Выбрано: 2 • Σ 395,00"_s);

        // Stepping down from 1 does not stop at zero but takes the item out of the selection, so
        // its box is cleared and its quantity hidden.
        step(u"c3"_s, u"add-item-minus"_s);
        QCOMPARE(quantityOf(u"c3"_s), QString());
        QVERIFY(!requireChild<QCheckBox>(row(u"c3"_s), u"add-item-check"_s)->isChecked());
        tick(u"c1"_s);
        QCOMPARE(sheet()->chosenCount(), 0);
        QCOMPARE(summary(), u"Ничего не выбрано"_s);

        // A selection outlives a search that no longer lists it.
        tick(u"c2"_s);
        retypeText(requireChild<QLineEdit>(sheet(), u"add-item-search"_s), u"стела"_s);
        m_clock->advance(300ms);
        settle();
        QCOMPARE(sheet()->chosenCount(), 1);
        QCOMPARE(summary(), u"Выбрано: 1 • Σ 80,00"_s);
    }

    void confirmsCatalogueThenSupplierLines()
    {
        auto run = openSheet();
        tick(u"c1"_s);
        step(u"c1"_s, u"add-item-plus"_s);
        addSupplierLine(slab(), u"250"_s, u"1"_s);
        // Two pieces at 100 plus one supplier piece at 250 give 450. The supplier line counts as
        // one more chosen line.
        QCOMPARE(summary(), u"Выбрано: 2 • Σ 450,00"_s);
        QCOMPARE(confirmButton()->text(), u"Добавить выбранное (2)"_s);

        confirmButton()->click();
        settle();
        QVERIFY(run->done);
        QVERIFY(run->lines);
        QCOMPARE(run->lines->size(), 2);
        AddOrderItemDto catalogue;
        catalogue.catalogItemId = u"c1"_s;
        catalogue.quantity = 2;
        catalogue.code = u"ST-100"_s;
        catalogue.name = u"Стела гранитная"_s;
        catalogue.uom = u"шт"_s;
        catalogue.unitPrice = 100;
        // The whole line is compared, and it carries the code, name, unit and price as well as the
        // catalogue id.
        QCOMPARE(run->lines->at(0), catalogue);
        QCOMPARE(run->lines->at(1), supplierProductOrderLine(slab(), 1, 250));
    }

    void dismissingGivesNothing()
    {
        auto run = openSheet();
        tick(u"c1"_s);
        // Escape is pressed inside the search field, so the key has to close the sheet from there
        // too. The ticked row is discarded with it.
        QTest::keyClick(requireChild<QLineEdit>(sheet(), u"add-item-search"_s), Qt::Key_Escape);
        settle();
        QVERIFY(run->done);
        QVERIFY(!run->lines);
    }

    void supplierLinesReplaceAndGo()
    {
        openSheet();
        addSupplierLine(slab(), u"250"_s, u"1"_s);
        addSupplierLine(slab(u"20001"_s), u"1000"_s, u"2"_s);
        // The same product again: only the later line stays, in its place.
        addSupplierLine(slab(), u"300,5"_s, u"3"_s);
        // Three additions leave two chips, because the article decides whether a product is
        // already there. The replaced line takes both the new quantity and the new price.
        QList<Chip *> chips = sheet()->findChildren<Chip *>(u"add-item-supplier-chip"_s);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0)->text(), u"10452: 3 шт. × 300,50"_s);
        // The thousands are split by a no-break space. An ordinary space would look the same in a
        // failure message but would not match.
        QCOMPARE(chips.at(1)->text(), u"20001: 2 шт. × 1\u00A0000,00"_s);
        QCOMPARE(chips.at(0)->toolTip(), u"Убрать изделие"_s);
        // 3 × 300.5 = 901.5, plus 2 × 1000, gives 2901.5. The replaced line of 250 must not be
        // counted any more.
        QCOMPARE(sheet()->total(), 3 * 300.5 + 2000);

        chips.at(0)->setFocus();
        QTest::keyClick(chips.at(0), Qt::Key_Delete);
        settle();
        // The chips are looked up again, as the old list still holds a pointer to the one just
        // removed.
        chips = sheet()->findChildren<Chip *>(u"add-item-supplier-chip"_s);
        QCOMPARE(chips.size(), 1);
        QCOMPARE(summary(), u"Выбрано: 1 • Σ 2\u00A0000,00"_s);

        // Going back from the page, or cancelling the price, adds nothing.
        m_picks.append(std::nullopt);
        requireChild<QPushButton>(sheet(), u"add-item-supplier"_s)->click();
        settle();
        QVERIFY(!priceDialog());
        m_picks.append(slab(u"30003"_s));
        requireChild<QPushButton>(sheet(), u"add-item-supplier"_s)->click();
        settle();
        QVERIFY(priceDialog());
        QTest::keyClick(priceDialog(), Qt::Key_Escape);
        settle();
        QCOMPARE(sheet()->chosenCount(), 1);
        // Three added products, one return from the page and one cancelled price make five
        // openings.
        QCOMPARE(m_pickerOpenings, 5);
    }

    void supplierButtonOnlyWithTheEntry()
    {
        // The window is dropped before the container is replaced, then built anew against the new
        // one.
        m_window.reset();
        makeContainer(Picker::none);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 800);
        m_window->show();
        openSheet();
        QVERIFY(sheet());
        // Without the entry the button is not created at all, rather than shown disabled.
        QVERIFY(!sheet()->findChild<QPushButton *>(u"add-item-supplier"_s));
    }

    void registeredSupplierPageFeedsThePriceDialog()
    {
        m_window.reset();
        makeContainer(Picker::registered);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 800);
        m_window->show();
        auto run = openSheet();
        requireChild<QPushButton>(sheet(), u"add-item-supplier"_s)->click();
        settle();
        // The page lies over the sheet and takes the clicks.
        QPushButton *pick = nullptr;
        // The product card may not be there yet when settle() returns, so the test keeps
        // processing events until the button can be seen. The pointer is looked up afresh on each
        // pass and is null until the card exists.
        QVERIFY(waitUntil([&] {
            QCoreApplication::processEvents();
            auto *card = m_window->findChild<QWidget *>(u"supplier-product-10412"_s);
            pick = card ? card->findChild<QPushButton *>(u"supplier-product-pick"_s) : nullptr;
            return pick && pick->isVisible();
        }));
        QTest::mouseClick(pick, Qt::LeftButton);
        settle();
        // The page has to be gone before the price dialog is used, since it covered the sheet.
        QVERIFY(!m_window->findChild<QWidget *>(u"add-item-supplier-page"_s));
        SupplierProductPriceDialog *dialog = priceDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Стела прямая · 10412"_s);
        // Only the price is typed. The quantity keeps its preset 1, which the chip text below
        // confirms.
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-price"_s), u"500"_s);
        pressConfirm(dialog);
        const QList<Chip *> chips = sheet()->findChildren<Chip *>(u"add-item-supplier-chip"_s);
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips.at(0)->text(), u"10412: 1 шт. × 500,00"_s);

        confirmButton()->click();
        settle();
        // The size is checked first, so the access to the first line cannot run on an empty list.
        QVERIFY(run->lines && run->lines->size() == 1);
        const AddOrderItemDto line = run->lines->at(0);
        QCOMPARE(line.catalogItemId, u"custom:vessan-10412"_s);
        QCOMPARE(line.name.value_or(QString()), u"Стела прямая (прямоугольная стела), Габбро-диабаз"_s);
        // Only the size and source lines are looked for, so the rest of the notes may differ
        // without failing here.
        QVERIFY2(line.notes.value_or(QString()).contains(
                     u"Размер 1000 × 500 мм; толщина по каталогу 80 мм.\n"
                     u"Источник: https://www.vessanstone.example/catalog/product/stela-pryamaya-1000x500\n"_s),
            qPrintable(line.notes.value_or(QString())));
    }

    // --- the supplier product price dialog

    void priceDialogChecksOnConfirm_data()
    {
        // An empty error column is a check as well: the field that is right must show no message
        // while the other one does.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("priceError");
        QTest::addColumn<QString>("quantityError");
        const QString badPrice = u"Укажите цену больше нуля"_s;
        const QString badCount = u"Укажите целое количество больше нуля"_s;
        QTest::newRow("zero price") << u"0"_s << u"1"_s << badPrice << QString();
        QTest::newRow("negative price") << u"-5"_s << u"1"_s << badPrice << QString();
        QTest::newRow("not a number") << u"дорого"_s << u"1"_s << badPrice << QString();
        QTest::newRow("two commas") << u"1,2,3"_s << u"1"_s << badPrice << QString();
        QTest::newRow("zero pieces") << u"10"_s << u"0"_s << QString() << badCount;
        // The quantity is not rounded: 1.5 is refused rather than taken as 1 or 2.
        QTest::newRow("fractional pieces") << u"10"_s << u"1.5"_s << QString() << badCount;
        QTest::newRow("no pieces") << u"10"_s << QString() << QString() << badCount;
        QTest::newRow("both wrong") << QString() << u"-1"_s << badPrice << badCount;
    }

    void priceDialogChecksOnConfirm()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, priceError);
        QFETCH(QString, quantityError);
        auto out = std::make_shared<std::optional<std::optional<AddOrderItemDto>>>();
        m_tasks.push_back(driveDialog(SupplierProductPriceDialog::ask(m_window.get(), slab()), out));
        settle();
        SupplierProductPriceDialog *dialog = priceDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Стела С-12 · 10452"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, u"supplier-quantity"_s)->text(), u"1"_s);
        // Nothing is checked while typing.
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-price"_s), price);
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-quantity"_s), quantity);
        QCOMPARE(requireChild<QLabel>(dialog, u"supplier-price-error"_s)->text(), QString());
        pressConfirm(dialog);
        // The same dialog is still open and the holder is still empty, so a refused confirm
        // neither closes it nor delivers a result.
        QCOMPARE(priceDialog(), dialog);
        QVERIFY(!out->has_value());
        QCOMPARE(requireChild<QLabel>(dialog, u"supplier-price-error"_s)->text(), priceError);
        QCOMPARE(requireChild<QLabel>(dialog, u"supplier-quantity-error"_s)->text(), quantityError);

        // Mended, it closes with the line; a decimal comma is a point.
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-price"_s), u" 1250,75 "_s);
        retypeText(requireChild<QLineEdit>(dialog, u"supplier-quantity"_s), u"2"_s);
        pressConfirm(dialog);
        QVERIFY(!priceDialog());
        // Both levels are checked before the value is read: the dialog has closed, and it was not
        // cancelled.
        QVERIFY(out->has_value() && out->value().has_value());
        // The spaces are trimmed and the comma is read as the decimal point, so " 1250,75 "
        // becomes 1250.75.
        QCOMPARE(out->value()->unitPrice, 1250.75);
        QCOMPARE(out->value()->quantity, 2.0);
    }

    void supplierLineFields()
    {
        const AddOrderItemDto line = supplierProductOrderLine(slab(), 2, 1250.5);
        // The product is not in the catalogue, so its id is built from a fixed prefix and the
        // article.
        QCOMPARE(line.catalogItemId, u"custom:vessan-10452"_s);
        QCOMPARE(line.quantity, 2.0);
        QCOMPARE(line.code.value_or(QString()), u"10452"_s);
        // The shape follows the name in brackets, and several materials are joined with a slash.
        QCOMPARE(line.name.value_or(QString()), u"Стела С-12 (прямоугольная), Габбро/Покостовка"_s);
        QCOMPARE(line.uom, u"pcs"_s);
        QCOMPARE(line.unitPrice, 1250.5);
        // These fields stay unset rather than zero, so the line makes no statement about costs or
        // engraving.
        QVERIFY(!line.customPrice && !line.costPrice && !line.engravingPortraits
            && !line.engravingLetters && !line.engravingElements);
        // The sizes use a point and drop an empty fraction, 1200 and 600.5, unlike the prices on
        // screen, which use a comma and two decimals.
        QCOMPARE(line.notes.value_or(QString()),
            QString(u"Вессан: отдельное изделие, не комплект.\n"
                                   u"Артикул 10452.\n"
                                   u"Размер 1200 × 600.5 мм; толщина по каталогу 80 мм.\n"
                                   u"Источник: https://vessan.example/catalog/product/10452\n"
                                   u"Цена за единицу введена менеджером в валюте заказа. "
                                   u"Доставка и монтаж в эту позицию не включены."_s));
    }

    void supplierLineRefusals_data()
    {
        QTest::addColumn<qint64>("pieces");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("zero price") << qint64(1) << 0.0 << u"(unitPrice): Confirm a positive price"_s;
        // Infinity is greater than zero, so a plain sign check would let it through.
        QTest::newRow("not finite") << qint64(1) << std::numeric_limits<double>::infinity()
                                    << u"(unitPrice): Confirm a positive price"_s;
        // Every ordering comparison with NaN is false, so a test for "zero or less" alone would
        // not catch it.
        QTest::newRow("NaN") << qint64(1) << std::numeric_limits<double>::quiet_NaN()
                             << u"(unitPrice): Confirm a positive price"_s;
        QTest::newRow("zero pieces") << qint64(0) << 10.0 << u"(quantity): Positive piece count required"_s;
        // The price is checked before the quantity, so with both wrong only the price is named.
        // The price dialog, in contrast, reports both at once.
        QTest::newRow("both wrong: the price first") << qint64(0) << -1.0 << u"(unitPrice)"_s;
    }

    void supplierLineRefusals()
    {
        QFETCH(qint64, pieces);
        QFETCH(double, price);
        QFETCH(QString, fragment);
        try {
            supplierProductOrderLine(slab(), pieces, price);
            // Reached only if the call returned normally. An exception of another type is not
            // caught here.
            QFAIL("no refusal");
        } catch (const ArgumentError &error) {
            QVERIFY2(error.message().contains(fragment), qPrintable(error.message()));
        }
    }

    // --- engraving signs

    void signsDialogStartsFromTheLine()
    {
        // An empty string in the list is a portrait without a size, and the field shows it as "-".
        // The zero letter count shows as an empty field, while 3 elements show as "3".
        EngravingSigns current { { u"30×40"_s, QString() }, 0, 3 };
        auto out = std::make_shared<std::optional<std::optional<EngravingSigns>>>();
        m_tasks.push_back(driveDialog(EngravingSignsDialog::ask(m_window.get(), current), out));
        settle();
        EngravingSignsDialog *dialog = signsDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Признаки гравировки"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, u"engravingPortraits"_s)->text(), u"30×40, -"_s);
        QCOMPARE(requireChild<QLineEdit>(dialog, u"engravingLetters"_s)->text(), QString());
        QCOMPARE(requireChild<QLineEdit>(dialog, u"engravingElements"_s)->text(), u"3"_s);

        // Typing an inscription replaces the letter count with the letters and digits in it.
        requireChild<QLineEdit>(dialog, u"engravingLetters"_s)->setText(u"999"_s);
        auto *text = requireChild<QPlainTextEdit>(dialog, u"engravingText"_s);
        text->setFocus();
        typeText(text, u"Иванов И.И."_s);
        // Return in this field adds a line and must not confirm the dialog, which is why the
        // dialog is checked to be still open further down.
        QTest::keyClick(text, Qt::Key_Return);
        typeText(text, u"1950 - 2024"_s);
        settle();
        // "Иванов И.И." has 8 letters and "1950 - 2024" has 8 digits, which makes 16. Spaces,
        // dots, the dash and the line break do not count, and the 999 entered before is
        // overwritten.
        QCOMPARE(requireChild<QLineEdit>(dialog, u"engravingLetters"_s)->text(), u"16"_s);
        QVERIFY(signsDialog());

        pressConfirm(dialog);
        QVERIFY(!signsDialog());
        QVERIFY(out->has_value() && out->value().has_value());
        // The outer brackets keep the commas of the braced value from being read as extra macro
        // arguments.
        QVERIFY(out->value().value() == (EngravingSigns { { u"30×40"_s, QString() }, 16, 3 }));
    }

    void signsDialogListsEveryProblem_data()
    {
        QTest::addColumn<QString>("portraits");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("elements");
        QTest::addColumn<QString>("problems");
        QStringList many;
        // 21 is one more than the limit of 20, so the row tests the boundary itself.
        for (int i = 0; i < 21; ++i)
            many << u"30×40"_s;
        QTest::newRow("21 portraits") << many.join(u", "_s) << QString() << QString() << u"Портретов больше 20"_s;
        // Commas and semicolons both separate portraits. The valid 30×40 is left out of the
        // message, and the two unreadable pieces are listed together. 100001 is one above the
        // letter limit.
        QTest::newRow("unreadable and too many letters")
            << u"30×40, овал; 50 на 60"_s << u"100001"_s << QString()
            << u"Не разобрано: овал, 50 на 60\nЗнаков — целое число до 100000"_s;
        // 100000 letters is exactly the limit and passes, so only the element count is reported.
        QTest::newRow("too many elements") << QString() << u"100000"_s << u"1001"_s << u"Элементов — целое число до 1000"_s;
    }

    void signsDialogListsEveryProblem()
    {
        QFETCH(QString, portraits);
        QFETCH(QString, letters);
        QFETCH(QString, elements);
        QFETCH(QString, problems);
        auto out = std::make_shared<std::optional<std::optional<EngravingSigns>>>();
        m_tasks.push_back(driveDialog(EngravingSignsDialog::ask(m_window.get(), std::nullopt), out));
        settle();
        EngravingSignsDialog *dialog = signsDialog();
        QVERIFY(dialog);
        requireChild<QLineEdit>(dialog, u"engravingPortraits"_s)->setText(portraits);
        requireChild<QLineEdit>(dialog, u"engravingLetters"_s)->setText(letters);
        requireChild<QLineEdit>(dialog, u"engravingElements"_s)->setText(elements);
        pressConfirm(dialog);
        QCOMPARE(signsDialog(), dialog);
        QVERIFY(!out->has_value());
        // All problems appear together, one per line, so the user does not have to confirm again
        // to learn of the next one.
        QCOMPARE(dialog->problems(), problems);
        QCOMPARE(requireChild<QLabel>(dialog, u"engraving-signs-error"_s)->text(), problems);
    }

    void buttonMarksLinesWithoutSigns_data()
    {
        QTest::addColumn<OrderStatus>("status");
        QTest::addColumn<bool>("withSigns");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("marked");
        // The mark needs both conditions: the lines can still be edited and signs are missing. An
        // order in production without signs is not marked, because nothing can be added there any
        // more.
        QTest::newRow("new, no signs") << OrderStatus::newOrder << false << true << true;
        QTest::newRow("contract, with signs") << OrderStatus::contract << true << true << false;
        QTest::newRow("producing, no signs") << OrderStatus::producing << false << false << false;
        QTest::newRow("prepaid, with signs") << OrderStatus::prepaid << true << false << false;
    }

    void buttonMarksLinesWithoutSigns()
    {
        QFETCH(OrderStatus, status);
        QFETCH(bool, withSigns);
        QFETCH(bool, enabled);
        QFETCH(bool, marked);
        // The application's style draws the icon in the colour the button asks for.
        ThemeController theme(ThemeMode::Light);
        const Order o = order(status);
        // The window is the parent and deletes the button in cleanup(), so the test does not.
        auto *button = new EngravingSignsButton(*m_container, o,
            engravingLine(withSigns ? std::optional<QStringList>(QStringList { u"30×40"_s }) : std::nullopt),
            m_window.get());
        button->show();
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->toolTip(), enabled ? u"Признаки гравировки"_s : orderLinesLockedReason(o));
        QCOMPARE(button->marksMissingSigns(), marked);
        // Checks the drawn icon against the flag, so a button that reports the mark but does not
        // paint it fails.
        QCOMPARE(paintsColour(button, kit::colors().error), marked);
    }

    void buttonStoresTheSigns()
    {
        const Order o = order(OrderStatus::quote);
        // The order has to be stored before the provider below is listened to, so that the read
        // can find it.
        m_orders->stored.insert(o.id, o);
        // The detail watches the order: the save makes it read again.
        auto subscription = m_container->listen(orderProvider(o.id), [](const auto *, const auto &) {});
        settle();
        // Taken after the first read has settled. Later the count only has to be greater, so the
        // test does not fix how many reads one save causes.
        const qsizetype readsBefore = m_orders->readOrders.size();

        auto *button = new EngravingSignsButton(*m_container, o, engravingLine(), m_window.get());
        button->show();
        button->click();
        settle();
        EngravingSignsDialog *dialog = signsDialog();
        QVERIFY(dialog);
        // A Latin "x" is typed here, and the saved size uses "×". The lone "-" is saved as an
        // empty string, a portrait without a size.
        requireChild<QLineEdit>(dialog, u"engravingPortraits"_s)->setText(u"30x40; -"_s);
        requireChild<QLineEdit>(dialog, u"engravingLetters"_s)->setText(u"120"_s);
        pressConfirm(dialog);

        QCOMPARE(m_orders->updates.size(), 1);
        QCOMPARE(m_orders->updates.at(0).orderId, u"ord-1"_s);
        QCOMPARE(m_orders->updates.at(0).itemId, u"line-1"_s);
        // The elements field was left blank but is sent as 0: once one sign is given, the others
        // are stored as known to be none.
        QCOMPARE(m_orders->updates.at(0).changes,
            Json::parse(R"({"engravingPortraits":["30×40",""],"engravingLetters":120,"engravingElements":0})"));
        QCOMPARE(latestSnackText(m_window.get()),
            u"Признаки сохранены: портрет 30×40, портрет без размера, знаков 120"_s);
        QVERIFY(m_orders->readOrders.size() > readsBefore);

        // Cleared fields take the signs off.
        auto *withSigns = new EngravingSignsButton(*m_container, o,
            engravingLine(QStringList { u"30×40"_s, QString() }, 120), m_window.get());
        withSigns->show();
        withSigns->click();
        settle();
        dialog = signsDialog();
        QVERIFY(dialog);
        // The line has no element count, so with these two cleared all three fields are blank.
        requireChild<QLineEdit>(dialog, u"engravingPortraits"_s)->clear();
        requireChild<QLineEdit>(dialog, u"engravingLetters"_s)->clear();
        pressConfirm(dialog);
        QCOMPARE(m_orders->updates.size(), 2);
        // All blank sends nulls and not zeros, which removes the signs. Zeros would say that the
        // line was looked at and has no engraving of that kind.
        QCOMPARE(m_orders->updates.at(1).changes,
            Json::parse(R"({"engravingPortraits":null,"engravingLetters":null,"engravingElements":null})"));
        QCOMPARE(latestSnackText(m_window.get()), u"Признаки гравировки сняты"_s);

        // Cancelling sends nothing.
        withSigns->click();
        settle();
        // The signs were changed twice before, so the count staying at 2 shows that Escape sends
        // no third update.
        QTest::keyClick(signsDialog(), Qt::Key_Escape);
        settle();
        QCOMPARE(m_orders->updates.size(), 2);
    }

    void buttonTellsRefusals_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("lines locked meanwhile") << true;
        QTest::newRow("server failure") << false;
    }

    void buttonTellsRefusals()
    {
        QFETCH(bool, locked);
        // The button works from the order it was given, in which the lines may be edited. It is
        // therefore enabled even though the save will be refused.
        const Order o = order(OrderStatus::contract);
        // Both cases throw the same error type, so the button has to tell them apart by something
        // other than the type.
        m_orders->updateFailure = locked
            ? std::make_exception_ptr(StateError(u"Заказ ORD-2026-0141: позиции не редактируются в этом статусе"_s))
            : std::make_exception_ptr(StateError(u"Сервер занят"_s));
        auto *button = new EngravingSignsButton(*m_container, o, engravingLine(), m_window.get());
        button->show();
        button->click();
        settle();
        requireChild<QLineEdit>(signsDialog(), u"engravingElements"_s)->setText(u"2"_s);
        pressConfirm(signsDialog());
        // The fake records the call before it throws, so 1 means that the save was tried once and
        // not repeated.
        QCOMPARE(m_orders->updates.size(), 1);
        // A lock is explained with the same text as the disabled button's tooltip. Any other
        // failure gets a lead-in followed by the error's own message.
        QCOMPARE(latestSnackText(m_window.get()),
            locked ? orderLinesLockedReason(o) : u"Не удалось сохранить признаки: Сервер занят"_s);
    }
};

LAPIDOR_TEST_MAIN(TestOrderLinesUi)
} // namespace tst_order_lines_ui
#include "tst_order_lines_ui.moc"
