/*
 * Exercises the catalogue card and its quick preview dialog as real widgets in a window, against
 * an in-process fake backend, a fake clock and recorded order calls. Before every test the setup
 * creates the clock, the order log and the backend, and only then the provider container, which is
 * built from them. Tests put cards or a dialog into the shared window, drive them with simulated
 * clicks and clock steps, then compare widget state with the requests that the backend recorded.
 * Widgets refer to the container and its client talks to the backend, so teardown runs in the
 * opposite order.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/network_image.h"
#include "core/widgets/pill.h"
#include "core/widgets/snack_bar.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_variant_badge.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/quick_preview_dialog.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_order_flow.h"
#include "support/fake_secure_store.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_item_card {

namespace {

// Both the secure store and the backend's bearer check use this value. If the two differed, the
// backend would not accept the client's requests.
const QString token = u"access-1"_s;

// Yields a signed-in user at once, with loading already finished, so cards never pass through a
// signed-out or loading state and no login request is needed.
class FixedAuth : public AuthNotifier
{
public:
    AuthState build(Ref &) override
    {
        AuthState state;
        state.authenticated = true;
        state.isLoading = false;
        state.user = User {
            .id = u"u1"_s, .email = u"u1@example.test"_s, .role = u"MANAGER"_s, .tenantId = u"t1"_s
        };
        state.tenantId = u"t1"_s;
        return state;
    }
};

// An empty code is replaced by one made from the id, so item("i-1") gets "X-i-1". A test that
// needs an item with no code must clear the field afterwards. The base price is 1250 and the other
// price fields keep their defaults.
CatalogItem item(const QString &id, const QString &code = QString())
{
    CatalogItem item;
    item.id = id;
    item.code = code.isEmpty() ? u"X-"_s + id : code;
    item.group = u"monuments"_s;
    item.name = u"Памятник "_s + id;
    item.uom = u"шт"_s;
    item.basePrice = 1250;
    return item;
}

// Server-side counterpart of item(): the JSON of one catalogue row as the fake backend returns it.
// The two timestamps are fixed so that every run gives the same data.
Json itemJson(const QString &id, const QString &code)
{
    return Json { { "id", id }, { "code", code }, { "group", "monuments" }, { "name", id },
        { "uom", "pcs" }, { "basePrice", 100.0 }, { "createdAt", "2024-01-01T00:00:00.000Z" },
        { "updatedAt", "2024-01-02T00:00:00.000Z" } };
}

} // namespace

// Qt Test runs each private slot as a test and calls init() and cleanup() around it, once per row
// where a matching _data() slot supplies rows. State therefore doesn't carry over between tests,
// except for the image cache directory, which lives as long as this object.
class TestCatalogItemCard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_backend;
    // Filled only when the container was built with the order flow; otherwise it stays empty.
    std::shared_ptr<OrderFlowLog> m_orders;
    std::unique_ptr<ProviderContainer> m_container;
    // Owns the cards and dialogs shown by a test. It is declared after the container so that it is
    // also destroyed before it.
    std::unique_ptr<QWidget> m_window;
    std::atomic<bool> m_favorite { false }; // written by the server's thread

    // Builds the whole provider graph afresh. Call it only once the clock, backend and order log
    // exist, since their current values are copied into the overrides. With the flag false the
    // feature entries stay empty, which is how a build without the orders feature looks to a card.
    void makeContainer(bool withOrderFlow)
    {
        // Cards hold on to the container they were created with, so they must go before the
        // assignment below destroys it.
        m_window.reset();
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        auto repository = std::make_shared<CatalogRepositoryImpl>(
            std::make_shared<CatalogBackendDatasource>(client, m_clock), nullptr, true, m_clock);
        auto entries = std::make_shared<FeatureEntries>();
        if (withOrderFlow) {
            recordAddToOrder(*entries, m_orders);
        }
        // The store, clock and backend address given here are the same ones the client above uses,
        // so everything in a test sees one session and one time.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
                secureStorageProvider.overrideWithValue(store),
                networkImageCacheDirProvider.overrideWithValue(m_images.path()),
                clockProvider.overrideWithValue(m_clock),
                authProvider.overrideWith([] { return std::make_shared<FixedAuth>(); }),
                catalogRepositoryProvider.overrideWithValue(repository),
                featureEntriesProvider.overrideWithValue(entries),
            },
            &noRetry);
    }

    // Cards side by side in one window, one per item.
    QList<CatalogItemCard *> show(const QList<CatalogItem> &items)
    {
        // Replacing the window deletes the cards of an earlier call, so pointers returned before
        // are dead after a second call.
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 400);
        auto *row = new QHBoxLayout(m_window.get());
        QList<CatalogItemCard *> cards;
        for (const CatalogItem &it : items) {
            auto *card = new CatalogItemCard(*m_container, m_window.get());
            card->setFixedSize(200, 286);
            card->setItem(it);
            row->addWidget(card);
            cards.append(card);
        }
        m_window->show();
        // Lets the layout and show events run, so that callers can check visibility and click at
        // real positions straight away.
        QCoreApplication::processEvents();
        return cards;
    }

    SnackBar *snackBar() const
    {
        return latestSnack(m_window.get());
    }

    // Counts from the start of the current test, because the backend is new each time.
    int favoriteChecks() const
    {
        return m_backend->requests(u"GET"_s, u"/api/favorites/check"_s).size();
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_orders = std::make_shared<OrderFlowLog>();
        m_favorite = false;
        m_backend = std::make_unique<FakeBackend>();
        // From here on requests need the token that makeContainer() puts into the store.
        m_backend->requireBearerToken(token);
        // The flag is read at each request, so a test can change the answer midway without
        // registering the route again.
        m_backend->on(u"GET"_s, u"/api/favorites/check"_s, [this](const RecordedRequest &) {
            return FakeReply::json(Json { { "favorite", m_favorite.load() } });
        });
        // Default answer for the variant look-ups that cards make: no family members. A test that
        // cares about variants registers its own handler.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "pages", 1 } }));
        // Comes last because it reads the backend's address and captures the clock. Tests that
        // need the cart button call it again with true.
        makeContainer(false);
    }

    void cleanup()
    {
        // Widgets go first, then the providers they use, then the server those providers talk to.
        m_window.reset();
        m_container.reset();
        m_backend.reset();
    }

    void heartTapMarksAtOnceAndSendsOnePost()
    {
        // Holds back the POST reply, which keeps the request in flight while the test looks at the
        // optimistic state and taps again.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"POST"_s, u"/api/favorites"_s, [this, gate](const RecordedRequest &) {
            m_favorite = true;
            return FakeReply::json(Json { { "id", "f1" } }).heldBy(gate);
        });
        CatalogItem it = item(u"i-1"_s);
        it.images = { m_backend->origin() + u"/img/1.jpg"_s };
        CatalogItemCard *card = show({ it }).first();
        CardRoundButton *heart = card->favoriteButton();
        // The button is enabled once the first favourite check has been answered; clicking earlier
        // would do nothing.
        QVERIFY(waitUntil([&] { return heart->isEnabled(); }));
        QCOMPARE(card->favoriteShown(), std::optional<bool>(false));
        QCOMPARE(heart->accessibleName(), u"В избранное"_s);

        QTest::mouseClick(heart, Qt::LeftButton);
        // The gate is still shut here, so the mark can't come from the server's reply: the card
        // sets it by itself.
        QVERIFY(waitUntil([&] { return card->favoriteShown() == std::optional<bool>(true); }));
        QCOMPARE(heart->accessibleName(), u"Убрать из избранного"_s);
        QCOMPARE(heart->iconName(), u"favorite"_s);
        // A second tap while the first runs sends nothing.
        QTest::mouseClick(heart, Qt::LeftButton);
        QVERIFY(waitUntil(
            [&] { return m_backend->requests(u"POST"_s, u"/api/favorites"_s).size() == 1; }));
        const Json body = m_backend->requests(u"POST"_s, u"/api/favorites"_s).first().json();
        QCOMPARE(body["itemId"], Json("i-1"));
        QCOMPARE(body["itemName"], Json("Памятник i-1"));
        QCOMPARE(body["itemImage"], Json((m_backend->origin() + u"/img/1.jpg"_s).toStdString()));

        gate->open();
        // The flag is read again from the server afterwards, and stays marked.
        QVERIFY(waitUntil([&] { return favoriteChecks() >= 2 && heart->isEnabled(); }));
        QCOMPARE(card->favoriteShown(), std::optional<bool>(true));
        // Counted again at the end, when a queued second POST would have had time to arrive.
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/favorites"_s).size(), 1);
    }

    // The card keeps its texts laid out between paints; a card reused for another item or
    // resized must paint exactly as a new card would.
    void reusedCardPaintsLikeANewOne_data()
    {
        // In the "another size" row the item stays the same and only the size changes, so each
        // cause of stale text layout is tested alone before both are combined.
        QTest::addColumn<bool>("otherItem");
        QTest::addColumn<QSize>("size");
        QTest::newRow("another item") << true << QSize(200, 286);
        QTest::newRow("another size") << false << QSize(240, 343);
        QTest::newRow("both") << true << QSize(160, 229);
    }

    void reusedCardPaintsLikeANewOne()
    {
        QFETCH(bool, otherItem);
        QFETCH(QSize, size);
        // A long name, a material and a "from" price fill the card with text, while the second
        // item has a short name and no material. Leftovers from the first would then show up in
        // the picture.
        CatalogItem first = item(u"i-1"_s);
        first.name = u"Стела с резным крестом и цветником из габбро-диабаза, полированная"_s;
        first.material = u"Габбро-диабаз"_s;
        first.priceFrom = 18500;
        CatalogItem second = item(u"i-2"_s);
        second.name = u"Ваза"_s;
        second.basePrice = 990;
        const CatalogItem target = otherItem ? second : first;
        const QList<CatalogItemCard *> cards = show({ first, target });
        CatalogItemCard *reused = cards.at(0);
        CatalogItemCard *fresh = cards.at(1);
        // Without this paint nothing would have been laid out for the first item, and the test
        // would pass even if stale layouts were kept.
        reused->grab(); // painted once for the first item

        reused->setItem(target);
        reused->setFixedSize(size);
        fresh->setFixedSize(size);
        // The heart looks different until its check is answered, so both cards must have settled
        // before their pixels are compared.
        QVERIFY(waitUntil([&] {
            return reused->favoriteButton()->isEnabled() && fresh->favoriteButton()->isEnabled();
        }));
        QCoreApplication::processEvents();
        QCOMPARE(reused->size(), size);
        QCOMPARE(reused->grab().toImage(), fresh->grab().toImage());
    }

    void fifthComparisonIsRefused()
    {
        auto comparison = m_container->read(comparisonProvider.notifier());
        // Fills the comparison to its limit of four. The order matters, because the list is
        // compared in order further down.
        for (const QString &id : { u"a"_s, u"b"_s, u"c"_s, u"d"_s })
            QVERIFY(comparison->toggleItem(id));
        const QList<CatalogItemCard *> cards = show({ item(u"b"_s), item(u"e"_s) });
        CatalogItemCard *marked = cards.at(0);
        CatalogItemCard *fifth = cards.at(1);
        QVERIFY(marked->isCompared());
        QCOMPARE(marked->compareButton()->accessibleName(), u"Убрать из сравнения"_s);
        QVERIFY(!fifth->isCompared());

        QTest::mouseClick(fifth->compareButton(), Qt::LeftButton);
        QVERIFY(snackBar());
        QCOMPARE(snackBar()->text(), u"Можно сравнивать не более 4 позиций"_s);
        QVERIFY(!fifth->isCompared());
        QVERIFY(!fifth->compareButton()->isActive());
        QCOMPARE(fifth->compareButton()->accessibleName(), u"Добавить к сравнению"_s);
        QCOMPARE(m_container->read(comparisonProvider),
            (QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s }));
        // The message's lifetime runs on the fake clock, so four seconds pass without any real
        // waiting.
        m_clock->advance(4s);
        QVERIFY(!snackBar());

        // Unmarking makes room; the fifth then goes in.
        QTest::mouseClick(marked->compareButton(), Qt::LeftButton);
        QVERIFY(!marked->isCompared());
        QTest::mouseClick(fifth->compareButton(), Qt::LeftButton);
        QVERIFY(fifth->isCompared());
        // Removing "b" from a, b, c, d leaves a, c, d, and the new id is appended: a, c, d, e.
        QCOMPARE(m_container->read(comparisonProvider),
            (QStringList { u"a"_s, u"c"_s, u"d"_s, u"e"_s }));
    }

    void addToOrderNeedsTheFlowAndAPrice()
    {
        // Without the orders feature there is no cart button.
        QVERIFY(!show({ item(u"i-1"_s) }).first()->orderButton()->isVisibleTo(m_window.get()));

        // Swaps in a container with the order flow, which also closes the window shown above.
        makeContainer(true);
        CatalogItem priced = item(u"i-1"_s, u"PM-1"_s);
        // A "from" price of zero counts as not set, so the card falls back to the base price and
        // shows 1250 with a no-break space between the thousands.
        priced.priceFrom = 0;
        priced.basePrice = 1250;
        priced.attributes = Json { { "costPrice", 800 } };
        CatalogItem unknown = item(u"i-2"_s);
        unknown.priceFrom = 900;
        // The unknown status wins over the price of 900: the card offers the price on request and
        // refuses to add the item.
        unknown.attributes = Json { { "priceStatus", "unknown" } };
        const QList<CatalogItemCard *> cards = show({ priced, unknown });
        QVERIFY(cards.at(0)->orderButton()->isVisible());
        QCOMPARE(cards.at(0)->priceText(), u"1\u00A0250 BYN"_s);
        QCOMPARE(cards.at(1)->priceText(), u"Цена по запросу"_s);

        QTest::mouseClick(cards.at(1)->orderButton(), Qt::LeftButton);
        QCOMPARE(snackBar()->text(), u"Цена по запросу — задайте цену позиции в каталоге"_s);
        QVERIFY(m_orders->calls.isEmpty());

        QTest::mouseClick(cards.at(0)->orderButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_orders->calls.size() == 1; }));
        // The unit price comes from the fallback above and the cost price from the item's
        // attributes; one click means a quantity of one.
        AddOrderItemDto expected;
        expected.catalogItemId = u"i-1"_s;
        expected.quantity = 1;
        expected.code = u"PM-1"_s;
        expected.name = u"Памятник i-1"_s;
        expected.uom = u"шт"_s;
        expected.unitPrice = 1250;
        expected.costPrice = 800;
        QCOMPARE(m_orders->calls.first(), QList<AddOrderItemDto> { expected });

        m_orders->failWith = u"Заказ закрыт"_s;
        QTest::mouseClick(cards.at(0)->orderButton(), Qt::LeftButton);
        // Waits for the text rather than for any message, since one from an earlier click may
        // still be on show.
        QVERIFY(waitUntil([&] {
            return snackBar() && snackBar()->text().startsWith(u"Не удалось добавить в заказ: "_s);
        }));
        QCOMPARE(snackBar()->text(), u"Не удалось добавить в заказ: Заказ закрыт"_s);
    }

    void inStockLabelNeedsConfirmedStock_data()
    {
        QTest::addColumn<bool>("inStock");
        QTest::addColumn<QString>("availability");
        QTest::addColumn<bool>("shown");
        // An empty availability means that the attribute is left out altogether, not sent as an
        // empty string.
        QTest::newRow("in stock") << true << QString() << true;
        QTest::newRow("to order") << false << QString() << false;
        QTest::newRow("availability unknown") << true << u"unknown"_s << false;
    }

    void inStockLabelNeedsConfirmedStock()
    {
        QFETCH(bool, inStock);
        QFETCH(QString, availability);
        CatalogItem it = item(u"i-1"_s);
        it.inStock = inStock;
        if (!availability.isEmpty())
            it.attributes = Json { { "availability", availability.toStdString() } };
        CatalogItemCard *card = show({ it }).first();
        // Compares with the "shown" column of the current row.
        QTEST(card->inStockLabel()->isVisible(), "shown");
    }

    void variantBadgeAsksOncePerFamily()
    {
        // Family PM-7 has three members and any other family has one. The count is sent both as
        // the total and as the number of rows.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s, [](const RecordedRequest &request) {
            const QString family = request.queryValue(u"productFamily"_s).value_or(QString());
            Json items = Json::array();
            const int count = family == u"PM-7"_s ? 3 : 1;
            for (int i = 1; i <= count; ++i)
                items.push_back(itemJson(u"v%1"_s.arg(i), family + u"-%1"_s.arg(i)));
            return FakeReply::json(Json { { "items", items }, { "total", count }, { "pages", 1 } });
        });
        QList<CatalogItem> items;
        // Codes PM-7-1 to PM-7-5 all belong to family PM-7, so five cards should share one
        // look-up. PM-8 adds a second, which makes two requests in total.
        for (int i = 1; i <= 5; ++i)
            items.append(item(u"s%1"_s.arg(i), u"PM-7-%1"_s.arg(i)));
        items.append(item(u"single"_s, u"PM-8"_s));
        const QList<CatalogItemCard *> cards = show(items);
        QVERIFY(waitUntil([&] { return cards.first()->variantBadge()->isVisible(); }));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(cards.at(i)->variantBadge()->isVisible());
            QCOMPARE(cards.at(i)->variantBadge()->text(), u"3 вар."_s);
        }
        QVERIFY(waitUntil(
            [&] { return m_backend->requests(u"GET"_s, u"/api/catalog/items"_s).size() == 2; }));
        QCoreApplication::processEvents();
        // A family of one has no variants to offer, so its card shows no badge.
        QVERIFY(!cards.last()->variantBadge()->isVisible());
        QStringList asked;
        for (const RecordedRequest &request :
            m_backend->requests(u"GET"_s, u"/api/catalog/items"_s))
            asked << request.queryValue(u"productFamily"_s).value_or(QString());
        // The two look-ups may arrive in either order.
        asked.sort();
        QCOMPARE(asked, (QStringList { u"PM-7"_s, u"PM-8"_s }));
        // A request is recorded when it arrives, before its answer is read: the look-ups end
        // here, while the server still answers, not after it has gone.
        QCOMPARE(tasksLeftAfterWaiting(), QStringList());
    }

    void pressAndHoldOpensThePreview()
    {
        CatalogItemCard *card = show({ item(u"i-1"_s) }).first();
        QSignalSpy opened(card, &CatalogItemCard::openRequested);
        QSignalSpy preview(card, &CatalogItemCard::previewRequested);
        // Centred across the 200 pixel card and 36 pixels above its bottom edge.
        const QPoint middle(100, 250);
        QTest::mouseClick(card, Qt::LeftButton, {}, middle);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), u"i-1"_s);

        QTest::mousePress(card, Qt::LeftButton, {}, middle);
        // The hold takes 500 ms on the fake clock: nothing at 499, the preview one step later.
        m_clock->advance(499ms);
        QCOMPARE(preview.size(), 0);
        m_clock->advance(1ms);
        QCOMPARE(preview.size(), 1);
        QTest::mouseRelease(card, Qt::LeftButton, {}, middle);
        // The release that ends a hold must not count as a click as well, so the count stays at
        // the one from the earlier click.
        QCOMPARE(opened.size(), 1);

        // A right click and the keyboard do the same.
        QContextMenuEvent right(QContextMenuEvent::Mouse, middle, card->mapToGlobal(middle));
        QCoreApplication::sendEvent(card, &right);
        QCOMPARE(preview.size(), 2);
        // Return goes to the widget with focus and opens the item, as a left click does.
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
    }

    void previewPanelWidth_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("panel");
        // A 300 pixel window is filled completely, a 400 pixel one leaves 30 on each side, and a
        // very wide one stops at 400.
        QTest::newRow("300") << 300 << 300;
        QTest::newRow("400") << 400 << 340;
        QTest::newRow("2000") << 2000 << 400;
    }

    void previewPanelWidth()
    {
        QFETCH(int, window);
        QFETCH(int, panel);
        m_window = std::make_unique<QWidget>();
        m_window->resize(window, 700);
        m_window->show();
        auto *dialog = new QuickPreviewDialog(*m_container, item(u"i-1"_s), m_window.get());
        dialog->open();
        QCoreApplication::processEvents();
        QCOMPARE(dialog->width(), panel);
        QVERIFY(!dialog->isSheet());
        // The dialog is placed inside its parent window, so x is measured from the window's left
        // edge: (2000 - 400) / 2 = 800.
        QCOMPARE(dialog->x(), (window - panel) / 2);
        dialog->reject();
    }

    void previewShowsWhatTheItemHas()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 700);
        m_window->show();

        CatalogItem plain = item(u"i-1"_s);
        // Undoes the code that item() fills in, to reach the case without an article line.
        plain.code.clear();
        plain.images = { m_backend->origin() + u"/img/1.jpg"_s };
        // A width without a height gives no size fact, so the weight, rounded from 12.4 to 12, is
        // the only one left. A single photo gets no counter either.
        plain.dimensions = Json { { "stelaW", 50 } };
        plain.weight = 12.4;
        plain.attributes = Json { { "priceStatus", "unknown" } };
        plain.priceFrom = 900;
        auto *first = new QuickPreviewDialog(*m_container, plain, m_window.get());
        QVERIFY(!first->hasArticleLine());
        QVERIFY(!first->hasPhotoCount());
        QCOMPARE(first->factTexts(), QStringList { u"12 кг"_s });
        QCOMPARE(first->priceText(), u"Цена по запросу"_s);
        delete first;

        CatalogItem full = item(u"i-2"_s, u"PM-2"_s);
        full.images
            = { m_backend->origin() + u"/img/1.jpg"_s, m_backend->origin() + u"/img/2.jpg"_s };
        full.material = u"Гранит"_s;
        full.stoneName = u"Шанси Блэк"_s;
        // With both sides known the size appears as 50x100, after the material and the stone name.
        full.dimensions = Json { { "stelaW", 50 }, { "stelaH", 100 } };
        full.priceFrom = 1200;
        full.priceTo = 1800;
        full.inStock = true;
        auto *second = new QuickPreviewDialog(*m_container, full, m_window.get());
        QVERIFY(second->hasArticleLine());
        QCOMPARE(requireChild<QLabel>(second, u"preview-article"_s)->text(), u"Артикул: PM-2"_s);
        QVERIFY(second->hasPhotoCount());
        QCOMPARE(requireChild<Pill>(second, u"preview-photo-count"_s)->text(), u"2"_s);
        QCOMPARE(
            second->factTexts(), (QStringList { u"Гранит"_s, u"Шанси Блэк"_s, u"50x100 мм"_s }));
        QCOMPARE(second->priceText(), u"от 1 200 – 1 800 BYN"_s);
        QCOMPARE(requireChild<QLabel>(second, u"preview-availability"_s)->text(), u"В наличии"_s);

        // "Подробнее" closes the dialog.
        bool closed = false;
        connect(second, &InWindowDialog::finished, this, [&closed] { closed = true; });
        second->open();
        QCoreApplication::processEvents();
        // The click is handled before this call returns, so the flag can be checked without
        // waiting.
        QTest::mouseClick(second->detailsButton(), Qt::LeftButton);
        QVERIFY(closed);
    }
};

LAPIDOR_TEST_MAIN(TestCatalogItemCard)
} // namespace tst_catalog_item_card
#include "tst_catalog_item_card.moc"
