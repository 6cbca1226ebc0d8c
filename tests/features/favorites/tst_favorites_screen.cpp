/*
 * Shows the favourites screen in a real window and checks what the user meets there: cards, empty
 * and failed states, routes, and removal with undo. init() builds a fake server whose GET, POST
 * and DELETE handlers work on one shared ServerList, then a container and a router. A test fills
 * that list, opens the screen and acts by mouse or key. A removed card is hidden through a set of
 * optimistic removals, so the tests follow three things together: that set, the visible cards and
 * the notice. Replies queued with onSequence() come before the lasting handlers. The last tests
 * use the swipe row by itself.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/network_image.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/page_header.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/swipe_to_remove.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/presentation/favorite_card.h"
#include "features/favorites/presentation/favorite_removal.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_favorites_screen {

namespace {

const QString listPath = u"/api/favorites"_s;
// Matches exactly one segment after the list path, the id of the favourite to delete.
const QRegularExpression deletePath(u"/api/favorites/[^/]+"_s);

Json favoriteJson(const QString &id, const QString &itemId, const char *type, const QString &name,
    const Json &image = nullptr)
{
    // Noon UTC falls on 15 January in time zones from UTC-12 to UTC+11, so the expected date does
    // not hang on the machine's zone there. The picture may be null or a text, and an empty text
    // stays a case of its own.
    return Json { { "id", id }, { "userId", "u-1" }, { "itemId", itemId }, { "itemType", type },
        { "itemName", name }, { "itemImage", image }, { "addedAt", "2026-01-15T12:00:00.000Z" } };
}

// Encodes a small picture in memory, so the loading test needs no image file on disk.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The user's favourites as the fake server keeps them: DELETE and POST change the list.
struct ServerList
{
    // Both the test and the server's handlers use the list. Each method holds the lock from start
    // to end, so a reader gets the list from before or after a change.
    std::mutex mutex;
    Json items = Json::array();
    // Only counts up, so a restored favourite gets a fresh id even after others were removed.
    int added = 0;

    // Returns a copy made while the lock is held. A reply built from it keeps that content,
    // whatever happens to the list later.
    Json snapshot()
    {
        std::lock_guard lock(mutex);
        return items;
    }
    void set(Json list)
    {
        std::lock_guard lock(mutex);
        items = std::move(list);
    }
    // Copies the entries with other ids in their old order; an unknown id changes nothing. An
    // entry must have a text id, because get() throws on another type.
    void drop(const QString &id)
    {
        std::lock_guard lock(mutex);
        Json kept = Json::array();
        for (const Json &entry : items)
            if (QString::fromStdString(entry["id"].get<std::string>()) != id)
                kept.push_back(entry);
        items = std::move(kept);
    }
    // Completes the posted item fields with what a server adds: id, user and date. The new entry
    // goes to the front, and the first one is called new-1, the id that the undo test waits for.
    QString add(const Json &body)
    {
        std::lock_guard lock(mutex);
        const QString id = u"new-%1"_s.arg(++added);
        Json entry = body;
        entry["id"] = id.toStdString();
        entry["userId"] = "u-1";
        entry["addedAt"] = "2026-02-01T12:00:00.000Z";
        items.insert(items.begin(), entry);
        return id;
    }
};

} // namespace

class TestFavoritesScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    std::unique_ptr<FakeBackend> m_server;
    // The handlers keep their own shared pointers to it, so the list lives as long as the server
    // may call them.
    std::shared_ptr<ServerList> m_list;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<QWidget> m_window;
    // Belongs to m_window as a child widget. It must be cleared whenever the window or the screen
    // is deleted.
    FavoritesScreen *m_screen = nullptr;

    // The standard list: a product with a picture, a service without one, a bundle whose
    // picture is an empty text and a product whose picture is missing on the server.
    void serveStandardList()
    {
        // Replaces the whole list. The picture addresses contain this server's origin, so the
        // server must exist already.
        m_list->set(Json::array({
            favoriteJson(u"f-1"_s, u"p-1"_s, "product", u"Стела «Классика»"_s,
                (m_server->origin() + u"/img/stela.png"_s).toStdString()),
            favoriteJson(u"f-2"_s, u"s-1"_s, "service", u"Установка памятника"_s),
            favoriteJson(u"f-3"_s, u"b-1"_s, "bundle", u"Комплект «Стандарт»"_s, ""),
            favoriteJson(u"f-4"_s, u"p-2"_s, "product", u"Ваза гранитная"_s,
                (m_server->origin() + u"/img/missing.png"_s).toStdString()),
        }));
    }

    // Returns as soon as the window is shown, before the list has come, so the caller waits for
    // the state it needs. A second call replaces the earlier window along with whatever still
    // belongs to it.
    FavoritesScreen *open()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 800);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new FavoritesScreen(*m_container, *m_router, m_window.get());
        layout->addWidget(m_screen);
        m_window->show();
        return m_screen;
    }

    FavoritesScreen *openWithList()
    {
        serveStandardList();
        open();
        // QVERIFY returns without a value and so does not fit a function that must return one.
        // qFatal ends the run here, before later steps could use cards that are not there.
        if (!waitUntil([this] { return m_screen->cards().size() == 4; }))
            qFatal("the list did not show");
        return m_screen;
    }

    // Keeps the order of cards(), so comparing with a list checks the order as well as the set.
    QStringList shownIds() const
    {
        QStringList ids;
        for (FavoriteCard *card : m_screen->cards())
            ids << card->favorite().id;
        return ids;
    }

    // Gives nullptr for a favourite without a card. The callers use the result unchecked, so they
    // ask only for cards that must be on screen.
    FavoriteCard *card(const QString &id) const
    {
        for (FavoriteCard *card : m_screen->cards())
            if (card->favorite().id == id)
                return card;
        return nullptr;
    }

    // The ids hidden by a removal. An id can be in this set while the server still lists the
    // favourite.
    QSet<QString> hidden() const { return m_container->read(favoritesOptimisticRemovedProvider); }
    int count(const QString &method, const QString &path) const
    {
        return m_server->requests(method, path).size();
    }
    int listReads() const { return count(u"GET"_s, listPath); }
    // A notice that has closed and one that was not shown both give an empty text. The window is
    // checked first because it exists only after open().
    QString notice() const
    {
        SnackBar *bar = m_window ? SnackBar::current(m_window.get()) : nullptr;
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    // A drag from the middle of the widget by dx pixels, as a mouse does it: the points are
    // given where the pointer is while the widget moves under it.
    static void drag(QWidget *target, int dx)
    {
        // Mouse events take coordinates inside the target, which itself moves with the drag, so
        // its position is subtracted. With dx = -500, step 2 puts the pointer 250 left of the
        // start; if the widget has followed step 1 to x = -125, the local point is start - 125.
        // This assumes that the widget begins at the origin of its parent, as the content of a
        // swipe row does.
        const QPoint start = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(target, start + QPoint(dx * step / 4, 0) - target->pos());
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0) - target->pos());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        // Pictures are fetched without the bearer token, so their paths are exempt from the check.
        m_server->allowWithoutToken(u"GET"_s, QRegularExpression(u"/img/.*"_s));
        m_server->on(u"GET"_s, u"/img/stela.png"_s, FakeReply::text(pngBytes(), 200, "image/png"));
        m_server->on(u"GET"_s, u"/img/missing.png"_s, FakeReply::empty(404));
        m_list = std::make_shared<ServerList>();
        auto list = m_list;
        m_server->on(u"GET"_s, listPath, [list](const RecordedRequest &) { return FakeReply::json(list->snapshot()); });
        m_server->on(u"DELETE"_s, deletePath, [list](const RecordedRequest &request) {
            // The id is the last segment of the decoded path.
            list->drop(request.decodedPath().section(u'/', -1));
            return FakeReply::empty(204);
        });
        m_server->on(u"POST"_s, listPath, [list](const RecordedRequest &request) {
            return FakeReply::json(Json { { "id", list->add(request.json()).toStdString() } }, 201);
        });
        m_server->on(u"GET"_s, u"/api/favorites/check"_s, FakeReply::json(Json { { "favorite", false } }));

        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        // A single queued 500 has to reach the screen as a failure. The container gets noRetry,
        // since a repeated read would fall through to the lasting handler and hide the error.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            networkImageCacheDirProvider.overrideWithValue(m_images.path()),
            authProvider.overrideWith(
                [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
        }, &noRetry);
        // The registry is empty because the tests look only at the router's location. Starting at
        // /favorites leaves a page to go back to once a card has opened another.
        m_router = std::make_unique<AppRouter>(
            *m_container, std::make_shared<ScreenRegistry>(), u"/favorites"_s);
    }

    void cleanup()
    {
        // Removals still waiting for the list end with the wait.
        m_clock->advance(10s);
        // Covers the removals that the test launched itself. Those started by a click are not
        // tracked here and get a last turn from processEvents() below.
        QVERIFY(waitUntil([&] {
            return std::all_of(m_pending.begin(), m_pending.end(),
                [](const QCoro::Task<void> &task) { return task.isReady(); });
        }));
        m_pending.clear();
        QCoreApplication::processEvents();
        // The screen works with the container and the router, so the window goes first; the router
        // goes before the container it was built on.
        m_window.reset();
        m_screen = nullptr;
        m_router.reset();
        m_container.reset();
        m_server.reset();
    }

    void routeOpensTheScreen()
    {
        // m_router has an empty registry, so this test needs one filled with the app's screens and
        // a router of its own.
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        AppRouter router(*m_container, registry, u"/favorites"_s);
        QCOMPARE(router.current().name, u"favorites"_s);
        const PageContext context { *m_container, router, router.current() };
        std::unique_ptr<QWidget> page(registry->createScreen(context));
        // Gives nullptr if the route has created another kind of page, and the check below then
        // fails.
        auto *screen = qobject_cast<FavoritesScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->header()->title(), u"Избранное"_s);
    }

    void cardsShowBadgesDatesAndPlaceholders()
    {
        openWithList();
        QCOMPARE(shownIds(), QStringList({ u"f-1"_s, u"f-2"_s, u"f-3"_s, u"f-4"_s }));
        QCOMPARE(card(u"f-1"_s)->badgeText(), u"товар"_s);
        QCOMPARE(card(u"f-2"_s)->badgeText(), u"услуга"_s);
        QCOMPARE(card(u"f-3"_s)->badgeText(), u"комплект"_s);
        QCOMPARE(card(u"f-1"_s)->dateText(), u"15.01.2026"_s);
        QCOMPARE(card(u"f-1"_s)->nameLines(), QStringList({ u"Стела «Классика»"_s }));

        // Pictures: loaded, none for a missing or empty address, and the placeholder on failure.
        QVERIFY(waitUntil([&] {
            return card(u"f-1"_s)->picture()->state() == NetworkImageView::State::Loaded
                && card(u"f-4"_s)->picture()->state() == NetworkImageView::State::Failed;
        }));
        // The null of f-2 and the empty text of f-3 both end as Empty. Failed is left for an
        // address that was tried, such as the 404 of f-4.
        QCOMPARE(card(u"f-2"_s)->picture()->state(), NetworkImageView::State::Empty);
        QCOMPARE(card(u"f-3"_s)->picture()->state(), NetworkImageView::State::Empty);
        QCOMPARE(FavoriteCard::typeIcon(FavoriteItemType::service), u"build"_s);
    }

    void longNamesStopAfterTwoLines()
    {
        m_list->set(Json::array({ favoriteJson(u"f-1"_s, u"p-1"_s, "product",
            u"Памятник из габбро-диабаза с гравировкой портрета, эпитафией, цветником "
            u"и гранитной оградой на столбиках по всему периметру участка"_s) }));
        open();
        // The narrow window makes the name need more than two lines, so the second one has to end
        // in an ellipsis.
        m_window->resize(480, 800);
        QVERIFY(waitUntil([this] { return m_screen->cards().size() == 1; }));
        const QStringList lines = m_screen->cards().first()->nameLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(u"…"_s));
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("allHidden");
        QTest::newRow("no favourites") << false;
        QTest::newRow("every one hidden") << true;
    }

    void emptyStates()
    {
        QFETCH(bool, allHidden);
        if (allHidden) {
            serveStandardList();
            // Hides the whole standard list before the screen opens. The server still returns four
            // favourites, yet the user must see the same empty state as with none.
            m_container->read(favoritesOptimisticRemovedProvider.notifier())
                ->setState({ u"f-1"_s, u"f-2"_s, u"f-3"_s, u"f-4"_s });
        }
        open();
        QVERIFY(waitUntil([this] { return m_screen->stateView()->state() == StateView::State::Empty; }));
        QVERIFY(!m_screen->showsList());
        QCOMPARE(m_screen->stateView()->title(), u"Нет избранных позиций"_s);
        QCOMPARE(m_screen->stateView()->text(), u"Добавляйте товары, услуги и комплекты в избранное"_s);
    }

    void failureThenRetry()
    {
        // Only the first read fails; later ones reach the lasting handler.
        m_server->onSequence(u"GET"_s, listPath, { FakeReply::json(Json { { "message", "x" } }, 500) });
        open();
        QVERIFY(waitUntil([this] { return m_screen->stateView()->state() == StateView::State::Error; }));
        QVERIFY(m_screen->stateView()->title().startsWith(u"Ошибка загрузки: "_s));
        QVERIFY(!m_screen->stateView()->title().contains(u"BackendApiException"_s));

        // The failure stays until the new answer.
        serveStandardList();
        auto gate = std::make_shared<FakeGate>();
        // The snapshot is taken when the reply is queued, not when it is sent, so the list has to
        // be filled beforehand.
        m_server->onSequence(u"GET"_s, listPath, { FakeReply::json(m_list->snapshot()).heldBy(gate) });
        QTest::mouseClick(m_screen->stateView()->retryButton(), Qt::LeftButton);
        // One waiter at the gate means that the retry's request has arrived and is being held, so
        // the check of the old error below really happens during the reload.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QCOMPARE(m_screen->stateView()->state(), StateView::State::Error);
        gate->open();
        QVERIFY(waitUntil([this] { return m_screen->cards().size() == 4 && m_screen->showsList(); }));
    }

    void failedReloadKeepsTheFavorites_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the cards on screen, the very cards, and says why above them;
    // the banner's retry reads them again and goes once they come.
    void failedReloadKeepsTheFavorites()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        openWithList();
        // The pointers are kept to compare them after the failure: equal lists mean the same
        // widgets, not new cards with equal content.
        const QList<FavoriteCard *> cards = m_screen->cards();
        auto *failed = requireChild<ReloadFailureBanner>(m_screen, u"favorites-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        if (offline)
            m_server->stopListening();
        else
            m_server->onSequence(
                u"GET"_s, listPath, { FakeReply::json(Json { { "message", "сбой" } }, 500) });
        // Forces a reload while the screen holds its list, which takes it through the path for a
        // failed reload rather than a failed first load.
        m_container->invalidate(favoritesProvider);
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Ошибка загрузки: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(m_screen->cards(), cards);
        QVERIFY(m_screen->showsList());
        QVERIFY(cards.first()->isVisible());

        if (offline)
            m_server->startListening();
        // The list changes while the banner is up. Three cards after the retry therefore prove a
        // fresh answer, as the old list had four.
        m_list->drop(u"f-1"_s);
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(m_screen->cards().size(), 3);
        QVERIFY(!failed->isVisible());
    }

    void f5AndTheRefreshButtonReadAgainKeepingTheList()
    {
        openWithList();
        // The first round reloads with F5, the second with the button.
        for (int round = 0; round < 2; ++round) {
            const int before = listReads();
            auto gate = std::make_shared<FakeGate>();
            // The held answer is an empty list, so it can be told apart from the four cards that
            // must stay until it comes.
            m_server->onSequence(u"GET"_s, listPath, { FakeReply::json(Json::array()).heldBy(gate) });
            if (round == 0) {
                // Key events go to the focus widget, which needs an active window. The focus is
                // put on a card to show that F5 also works from inside the list.
                m_window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
                m_screen->cards().first()->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            } else
                QTest::mouseClick(m_screen->refreshButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
            QCOMPARE(listReads(), before + 1);
            QCOMPARE(m_screen->cards().size(), 4); // the old list stays meanwhile
            gate->open();
            QVERIFY(waitUntil([this] { return m_screen->stateView()->state() == StateView::State::Empty; }));
            serveStandardList();
            // The empty answer was used up, so one more read brings back the four cards for the
            // next round.
            m_container->invalidate(favoritesProvider);
            QVERIFY(waitUntil([this] { return m_screen->cards().size() == 4; }));
        }
    }

    void routesByType_data()
    {
        // The route is built from the item's id, not the favourite's: f-1 refers to p-1 and opens
        // /catalog/p-1.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("route");
        QTest::newRow("product") << u"f-1"_s << u"/catalog/p-1"_s;
        QTest::newRow("service") << u"f-2"_s << u"/services/s-1"_s;
        QTest::newRow("bundle") << u"f-3"_s << u"/bundles/b-1"_s;
    }

    void routesByType()
    {
        QFETCH(QString, id);
        QFETCH(QString, route);
        openWithList();
        QTest::mouseClick(card(id), Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
        QCOMPARE(m_router->location(), route);
        // The page was pushed on top of the favourites, so the user can go back.
        QVERIFY(m_router->canPop());
    }

    void removalHidesAtOnceAndAFailureBringsItBack_data()
    {
        QTest::addColumn<bool>("bySwipe");
        // The status that the held DELETE returns: 204 removes, the others fail. A 403 is
        // explained in the server's own words, a 500 by a general text.
        QTest::addColumn<int>("status");
        QTest::newRow("heart, removed") << false << 204;
        QTest::newRow("swipe, removed") << true << 204;
        QTest::newRow("heart, refused") << false << 403;
        QTest::newRow("heart, server failed") << false << 500;
        QTest::newRow("swipe, refused") << true << 500;
    }

    void removalHidesAtOnceAndAFailureBringsItBack()
    {
        QFETCH(bool, bySwipe);
        QFETCH(int, status);
        openWithList();
        auto gate = std::make_shared<FakeGate>();
        // The queued reply takes the place of the handler that would drop the favourite, so the
        // server's list stays as it is during this DELETE.
        if (status != 204)
            m_server->onSequence(u"DELETE"_s, deletePath,
                { FakeReply::json(Json { { "message", "x" } }, status).heldBy(gate) });
        else
            m_server->onSequence(u"DELETE"_s, deletePath, { FakeReply::empty(204).heldBy(gate) });
        if (!bySwipe) {
            // The server's list loses it only once the gate opens.
            QTest::mouseClick(card(u"f-2"_s)->heartButton(), Qt::LeftButton);
        } else {
            drag(card(u"f-2"_s), -500);
        }
        // Compared without waiting: the card must be gone as soon as the click or the drag has
        // been handled, before the server answers.
        QCOMPARE(shownIds(), QStringList({ u"f-1"_s, u"f-3"_s, u"f-4"_s }));
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QCOMPARE(m_server->requests(u"DELETE"_s, u"/api/favorites/f-2"_s).size(), 1);

        // Removing it again while the first removal runs sends nothing.
        Favorite again = Favorite::fromJson(favoriteJson(u"f-2"_s, u"s-1"_s, "service", u"Установка памятника"_s));
        // The first removal is still held at the gate. This second one gets a turn to send
        // something, and the count at the end must still be one DELETE.
        launchDetachedForTest(again);
        QCoreApplication::processEvents();

        // Done by hand because the queued reply bypasses the handler. Without it the list read
        // after the DELETE would still contain f-2, and the id would stay hidden.
        if (status == 204)
            m_list->drop(u"f-2"_s);
        gate->open();
        if (status == 204) {
            // The id leaves the hidden set once the new list no longer has it. The card does not
            // come back, as the list now lacks it.
            QVERIFY(waitUntil([&] { return !hidden().contains(u"f-2"_s); }));
            QCOMPARE(notice(), u"Установка памятника удалено из избранного"_s);
            SnackBar *bar = SnackBar::current(m_window.get());
            QVERIFY(bar->actionButton());
            QCOMPARE(bar->actionButton()->text(), u"Отменить"_s);
            m_clock->advance(10s); // stays until closed
            QCOMPARE(notice(), u"Установка памятника удалено из избранного"_s);
            QCOMPARE(shownIds(), QStringList({ u"f-1"_s, u"f-3"_s, u"f-4"_s }));
        } else {
            QVERIFY(waitUntil([&] { return shownIds().size() == 4; }));
            QVERIFY(!hidden().contains(u"f-2"_s));
            // Why: the server's refusal in its words, or its failure.
            QCOMPARE(notice(),
                u"Не удалось удалить из избранного: "_s
                    + (status == 403 ? u"x"_s
                                     : u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s));
            // A failure notice closes by itself after four seconds, while the one with the undo
            // action above outlasts ten.
            m_clock->advance(4s);
            QVERIFY(waitUntil([&] { return notice().isEmpty(); }));
        }
        QCOMPARE(m_server->requests(u"DELETE"_s, u"/api/favorites/f-2"_s).size(), 1);
    }

    void undoAfterTheCardAndTheScreenLeft_data()
    {
        QTest::addColumn<bool>("postFails");
        QTest::newRow("restored") << false;
        QTest::newRow("refused") << true;
    }

    void undoAfterTheCardAndTheScreenLeft()
    {
        QFETCH(bool, postFails);
        openWithList();
        QTest::mouseClick(card(u"f-2"_s)->heartButton(), Qt::LeftButton);
        // The removal is finished when the id has left the hidden set, so what follows tests the
        // undo alone.
        QVERIFY(waitUntil([&] { return !hidden().contains(u"f-2"_s); }));
        // The page goes; the notice stays on the window with its undo.
        delete m_screen;
        // The undo must now work from the window, the container and the data kept with the notice,
        // without a card or a screen.
        m_screen = nullptr;
        SnackBar *bar = SnackBar::current(m_window.get());
        QVERIFY(bar && bar->actionButton());
        if (postFails)
            m_server->onSequence(u"POST"_s, listPath, { FakeReply::json(Json { { "message", "x" } }, 500) });
        // Taken before the undo, so that a higher number at the end shows a read made after it.
        const int reads = listReads();
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        if (postFails) {
            // The reason follows the failure's name.
            QVERIFY(waitUntil(
                [&] { return notice().startsWith(u"Не удалось восстановить избранное: "_s); }));
            // The remaining steps apply only to a POST that succeeds.
            return;
        }
        QVERIFY(waitUntil([&] { return count(u"POST"_s, listPath) == 1; }));
        const Json body = m_server->requests(u"POST"_s, listPath).first().json();
        // The old id is not sent. The server creates a new record, so the favourite returns as
        // new-1 and not as f-2.
        QCOMPARE(body, (Json { { "itemId", "s-1" }, { "itemType", "service" },
                           { "itemName", "Установка памятника" }, { "itemImage", nullptr } }));
        // The list is read again for the next page that shows it.
        open();
        QVERIFY(waitUntil([&] { return shownIds().contains(u"new-1"_s); }));
        QVERIFY(listReads() > reads);
    }

    void theListIsAwaitedEightSeconds_data()
    {
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("stillListed");
        QTest::addColumn<bool>("staysHidden");
        // The limit lies at 8000 ms. An answer at 7900 without the favourite clears the hidden id;
        // one at 8100 comes after the wait has ended, so the id stays. In the last row the answer
        // is in time but still lists the favourite, which must not reappear.
        QTest::newRow("gone, in time") << 7900 << false << false;
        QTest::newRow("gone, too late") << 8100 << false << true;
        QTest::newRow("still listed") << 0 << true << true;
    }

    void theListIsAwaitedEightSeconds()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, stillListed);
        QFETCH(bool, staysHidden);
        openWithList();
        // The DELETE succeeds; the list read after it waits at a gate the test opens.
        m_server->on(u"DELETE"_s, deletePath, FakeReply::empty(204));
        auto gate = std::make_shared<FakeGate>();
        if (!stillListed)
            m_list->drop(u"f-1"_s);
        // The reply keeps the list as it is at this moment, without f-1 in the first two rows.
        // Refilling the list afterwards does not change it.
        m_server->onSequence(u"GET"_s, listPath, { FakeReply::json(m_list->snapshot()).heldBy(gate) });
        if (!stillListed)
            serveStandardList(); // later reads would list it again: only the awaited one counts
        QTest::mouseClick(card(u"f-1"_s)->heartButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // Moves the fake clock, so the eight seconds pass without real waiting. The answer is
        // released only after that.
        m_clock->advance(std::chrono::milliseconds(answerAfterMs));
        gate->open();
        // The two reads are the one that filled the screen and the one after the DELETE.
        QVERIFY(waitUntil([&] { return m_server->requests(u"GET"_s, listPath).size() >= 2; }));
        QVERIFY(waitUntil([&] { return !m_container->read(favoritesProvider).isLoading(); }));
        QCoreApplication::processEvents();
        QCOMPARE(hidden().contains(u"f-1"_s), staysHidden);
        // The expected value is false in all three rows: where the id is no longer hidden, the
        // list has lost the favourite, and where it is still listed, it stays hidden.
        QCOMPARE(shownIds().contains(u"f-1"_s), !staysHidden && stillListed);
        if (staysHidden) {
            // A second removal of a hidden favourite is ignored.
            const int deletes = count(u"DELETE"_s, u"/api/favorites/f-1"_s);
            launchDetachedForTest(Favorite::fromJson(favoriteJson(u"f-1"_s, u"p-1"_s, "product", u"x"_s)));
            QCoreApplication::processEvents();
            QCOMPARE(count(u"DELETE"_s, u"/api/favorites/f-1"_s), deletes);
        }
    }

    // --- the row removable by a drag ---

    void swipeRemovesPastItsThresholdOnly_data()
    {
        // Negative dx drags towards the start, to the left here. In a window 400 wide, 60 pixels
        // are too few and 250 are enough; the same 250 to the other side do nothing, and a mainly
        // vertical move is no swipe.
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("removes");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("far to the start") << -250 << 0 << true << false;
        QTest::newRow("short") << -60 << 0 << false << false;
        QTest::newRow("towards the end") << 250 << 0 << false << false;
        QTest::newRow("mostly down") << -20 << 80 << false << false;
        QTest::newRow("a click") << 0 << 0 << false << true;
    }

    void swipeRemovesPastItsThresholdOnly()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, removes);
        QFETCH(bool, clicks);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *content = new QPushButton(u"Строка"_s);
        content->setMinimumHeight(60);
        auto *row = new SwipeToRemove(content);
        layout->addWidget(row);
        window.resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The spies count signals of both the row and its button, because one gesture must end as
        // a removal, a click or neither.
        QSignalSpy removed(row, &SwipeToRemove::removeRequested);
        QSignalSpy clicked(content, &QPushButton::clicked);

        const QPoint start = content->rect().center();
        QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(content, start + QPoint(dx * step / 4, dy * step / 4) - content->pos());
        // Applies to the rows -250 and -60, level drags beyond the platform's drag distance. The
        // content then follows the pointer one to one, so the offset equals dx.
        if (dx < -QApplication::startDragDistance() && dy == 0) {
            QVERIFY(row->isDragging());
            QCOMPARE(row->offset(), dx);
            QVERIFY(!content->isDown()); // the press no longer counts as a click
        }
        QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, dy) - content->pos());
        QCOMPARE(removed.size(), removes ? 1 : 0);
        QCOMPARE(clicked.size(), clicks ? 1 : 0);
        // A drag that falls short may take a moment to slide back, hence the wait. After a removal
        // the content stays pushed out by the full width until reset() brings it back to x = 0.
        if (!removes)
            QVERIFY(waitUntil([&] { return row->offset() == 0; }));
        else
            QCOMPARE(row->offset(), -row->width());
        row->reset();
        QCOMPARE(content->x(), 0);
    }

    void swipeKeepsTheContentsSize()
    {
        auto *card = new QLabel(u"Строка"_s);
        card->setMinimumHeight(64);
        SwipeToRemove row(card);
        QCOMPARE(row.sizeHint(), card->sizeHint());
        row.show();
        // The row is made taller than the label's minimum of 64 to show that the content fills it
        // completely at rest.
        row.resize(300, 80);
        QCOMPARE(card->geometry(), QRect(0, 0, 300, 80));
    }

private:
    // Calls the removal directly because a hidden favourite has no card to click. The task is kept
    // so that cleanup() can wait for it before the container goes.
    void launchDetachedForTest(const Favorite &favorite)
    {
        m_pending.push_back(removeFavoriteWithUndo(*m_container, favorite, m_window.get()));
    }
    std::vector<QCoro::Task<void>> m_pending;
};

LAPIDOR_TEST_MAIN(TestFavoritesScreen)
} // namespace tst_favorites_screen
#include "tst_favorites_screen.moc"
