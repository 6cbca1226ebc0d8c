/*
 * Runs the favourite toggle, its optimistic overrides and the backend data source against a fake
 * server. init() gives a test a fresh server, token store, clock and provider container; the test
 * scripts the replies, acts through the data source or a toggle, and compares flags, overrides and
 * recorded requests. Replies held by a gate freeze a toggle between the tap and the server's
 * answer, so the state in between can be checked. Toggles started in the background are kept in
 * m_pending, and cleanup() waits for them, so a test must open the gates it has used before it
 * ends.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/snack_bar.h"
#include "features/favorites/data/favorites_backend_datasource.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/domain/favorite.h"
#include "features/favorites/presentation/favorite_toggle.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_favorites {

namespace {

// Requests are recorded under the bare path: the by-item lookup is found by byItemPath and its
// itemId is read apart with queryValue().
const QString favoritesPath = u"/api/favorites"_s;
const QString checkPath = u"/api/favorites/check"_s;
const QString byItemPath = u"/api/favorites/by-item"_s;

// The organisation goes into both the state and the user. With the default, signedInAs("u-2")
// changes only the user, while signedInAs("u-1", "t-2") changes only the organisation, so the two
// kinds of reset can be tested apart.
AuthState signedInAs(const QString &userId, const QString &tenantId = u"t-1"_s)
{
    AuthState state = AuthState::cleared();
    state.isLoading = false;
    state.authenticated = true;
    state.tenantId = tenantId;
    state.user = User { userId, u"a@b.by"_s, u"Анна"_s, u"MANAGER"_s, tenantId };
    return state;
}

// The session as the test sets it; nothing is restored from storage.
class ScriptedAuth : public AuthNotifier
{
public:
    // A container starts as u-1 of t-1; later changes of session come in through signIn().
    AuthState build(Ref &) override { return signedInAs(u"u-1"_s); }
};

// The keys stand in the order that recordJsonKeepsKeyOrderAndNulls() expects in the dumped text,
// and itemImage is an explicit null, not an absent key.
Json favoriteJson(const char *id, const char *itemId)
{
    return Json { { "id", id }, { "userId", "u-1" }, { "itemId", itemId },
        { "itemType", "product" }, { "itemName", "Стела «Классика»" }, { "itemImage", nullptr },
        { "addedAt", "2026-01-15T09:00:00.000Z" } };
}

// Holds a real JSON boolean, the one form that the data source accepts as true.
FakeReply checkReply(bool favorite)
{
    return FakeReply::json(Json { { "favorite", favorite } });
}

} // namespace

// Members are destroyed in reverse order of declaration, so pending tasks and subscriptions go
// before the container they work on. Keep that order when adding members; cleanup() follows it
// too.
class TestFavorites : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Shared with the container through clockProvider. No test of this class advances it.
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    // Kept until cleanup() so that the shown flags stay alive for the whole test. The callbacks
    // are empty because the tests poll with read() instead.
    std::vector<ProviderSubscription> m_watches;

    // As a screen showing the item's heart does: keeps its flag alive.
    void showFlag(const QString &itemId)
    {
        m_watches.push_back(m_container->listen(isFavoriteProvider(itemId), [](const auto &) {}));
    }
    AsyncValue<bool> flag(const QString &itemId)
    {
        return m_container->read(isFavoriteProvider(itemId));
    }
    // Gives nullopt while the flag loads or has no value, even if a reload still carries the
    // earlier one. A comparison with true or false therefore succeeds only on a settled flag.
    std::optional<bool> shownFlag(const QString &itemId)
    {
        const AsyncValue<bool> value = flag(itemId);
        if (value.isLoading() || !value.hasValue())
            return std::nullopt;
        return value.value();
    }
    // An unsettled flag equals neither expectation: nullopt == false is false, so waiting for
    // false cannot end early on a flag that is still loading.
    bool flagSettlesAt(const QString &itemId, bool expected)
    {
        return waitUntil([&] { return shownFlag(itemId) == expected; });
    }
    QMap<QString, bool> overrides()
    {
        return m_container->read(favoriteOptimisticOverridesProvider);
    }
    // Counts what has arrived so far and does not wait. Where a request may still be on its way,
    // the call belongs inside waitUntil().
    int count(const QString &method, const QString &path) const
    {
        return m_server->requests(method, path).size();
    }
    // Replaces the session synchronously. The tests read the overrides right after it without
    // waiting, so a reset has to be visible at the next read.
    void signIn(const AuthState &state)
    {
        m_container->read(authProvider.notifier())->setState(state);
    }
    // Starts a toggle; it runs until its first wait for the server.
    std::shared_ptr<std::optional<bool>> startToggle(
        const QString &itemId, QPointer<QWidget> messenger = {})
    {
        // Empty while the toggle runs and filled with its answer at the end. It is shared because
        // the coroutine may write it after a failed check has already left the test function.
        auto result = std::make_shared<std::optional<bool>>();
        m_pending.push_back(runToggle(*m_container, itemId, messenger, result));
        return result;
    }
    // The id, the messenger and the result are taken by value, so they live in the coroutine's
    // frame across its waits. The container is the one reference, so it must outlive the task,
    // which is why cleanup() waits before it resets the container.
    static QCoro::Task<void> runToggle(ProviderContainer &container, QString itemId,
        QPointer<QWidget> messenger, std::shared_ptr<std::optional<bool>> result)
    {
        result->emplace(co_await toggleFavorite(
            container, itemId, u"http://img/1.jpg"_s, u"Стела «Классика»"_s, messenger));
    }
    std::vector<QCoro::Task<void>> m_pending;

private Q_SLOTS:
    void init()
    {
        // The server comes first because the container below takes its address.
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        auto store = std::make_shared<FakeSecureStore>();
        // The same token that the server demands, so the client's requests are accepted.
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_clock = std::make_shared<FakeClock>();
        // Only the address, the storage, the clock and the session are replaced. The favourites
        // providers, the toggle and the API client run with their own code.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(m_clock),
            authProvider.overrideWith([] { return std::make_shared<ScriptedAuth>(); }),
        });
    }

    void cleanup()
    {
        // With no toggle started the list is empty, all_of is true and the wait ends at once. If a
        // gate was left closed, the check fails and returns, and the resets below do not run.
        QVERIFY(waitUntil([&] {
            return std::all_of(m_pending.begin(), m_pending.end(),
                [](const QCoro::Task<void> &task) { return task.isReady(); });
        }));
        // Tasks and subscriptions are released before the container they refer to, and the server
        // goes last, after its clients.
        m_pending.clear();
        m_watches.clear();
        m_container.reset();
        m_server.reset();
    }

    void recordJsonKeepsKeyOrderAndNulls()
    {
        const Json json = favoriteJson("f-1", "i-1");
        const Favorite favorite = Favorite::fromJson(json);
        QVERIFY(favorite.itemType == FavoriteItemType::product);
        QCOMPARE(favorite.addedAt, DateTime::utc(2026, 1, 15, 9));
        QCOMPARE(favorite.toJson(), json);
        // The dumped text pins the order of the keys, the null picture and the milliseconds of the
        // date, which a comparison of parsed values might let slip.
        QCOMPARE(jsonDumpString(favorite.toJson()),
            uR"({"id":"f-1","userId":"u-1","itemId":"i-1","itemType":"product","itemName":"Стела «Классика»","itemImage":null,"addedAt":"2026-01-15T09:00:00.000Z"})"_s);
        QCOMPARE(favorite.toString(),
            u"Favorite(id: f-1, userId: u-1, itemId: i-1, itemType: FavoriteItemType.product, "
            u"itemName: Стела «Классика», itemImage: null, addedAt: 2026-01-15T09:00:00.000Z)"_s);
        // One changed field must break equality, and setting a picture also takes the text form of
        // itemImage through a round trip.
        Favorite other = favorite;
        other.itemImage = u"http://img/1.jpg"_s;
        QVERIFY(other != favorite);
        QCOMPARE(Favorite::fromJson(other.toJson()), other);
        // Equal records need equal hashes, or lookups in a QHash or QSet would miss them.
        QCOMPARE(qHash(Favorite::fromJson(json)), qHash(favorite));
    }

    // Each row spoils one key of a good record. An empty Json stands for leaving the key out, so a
    // row cannot test an explicit null this way.
    void unreadableRecords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::newRow("id missing") << u"id"_s << Json();
        QTest::newRow("userId a number") << u"userId"_s << Json(7);
        // Item types are matched by exact case: "product" is read, "PRODUCT" is refused.
        QTest::newRow("unknown item type") << u"itemType"_s << Json("PRODUCT");
        QTest::newRow("image a number") << u"itemImage"_s << Json(3);
        QTest::newRow("date unreadable") << u"addedAt"_s << Json("вчера");
    }

    void unreadableRecords()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        Json json = favoriteJson("f-1", "i-1");
        if (value.is_null())
            json.erase(key.toStdString());
        else
            json[key.toStdString()] = value;
        // The other keys are still valid, so the exception can only come from the spoilt one.
        QVERIFY_THROWS_EXCEPTION(FormatException, Favorite::fromJson(json));
    }

    void datasourceRequests()
    {
        // The 5 between the two records is skipped and does not fail the whole list: three entries
        // give two favourites, and f-2 ends up at index 1.
        m_server->on(u"GET"_s, favoritesPath,
            FakeReply::json(
                Json::array({ favoriteJson("f-1", "i-1"), 5, favoriteJson("f-2", "i-2") })));
        m_server->on(
            u"GET"_s, byItemPath, FakeReply::json(Json { { "item", favoriteJson("f-9", "a/b") } }));
        m_server->on(u"POST"_s, favoritesPath, FakeReply::json(Json { { "id", 12 } }, 201));
        m_server->on(
            u"DELETE"_s, QRegularExpression(u"/api/favorites/.*"_s), FakeReply::empty(204));
        FavoritesBackendDatasource datasource(m_container->read(backendApiClientProvider));

        const QList<Favorite> list = runTask(datasource.getFavorites());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).id, u"f-2"_s);

        // The slash in the id shows that the query value is passed on whole.
        const std::optional<Favorite> found = runTask(datasource.getFavoriteByItem(u"a/b"_s));
        QCOMPARE(found->id, u"f-9"_s);
        QCOMPARE(m_server->requests(u"GET"_s, byItemPath).at(0).queryValue(u"itemId"_s), u"a/b"_s);

        // The record's own id, userId and addedAt are not sent: the body must hold exactly the
        // four item fields.
        Favorite favorite = Favorite::fromJson(favoriteJson("ignored", "i-3"));
        QCOMPARE(runTask(datasource.addFavorite(favorite)), QString()); // an id that is no text
        QCOMPARE(m_server->requests(u"POST"_s, favoritesPath).at(0).json(),
            (Json { { "itemId", "i-3" }, { "itemType", "product" },
                { "itemName", "Стела «Классика»" }, { "itemImage", nullptr } }));

        // The slash must travel as %2F. Sent plain, f/1 would become two path segments and name
        // another resource.
        runTask(datasource.removeFavorite(u"f/1"_s));
        QCOMPARE(m_server->requests(u"DELETE"_s, u"/api/favorites/f%2F1"_s).size(), 1);
        QVERIFY(m_server->unexpectedRequests().isEmpty());
    }

    // Only the JSON boolean true counts as a favourite. The text "true", the number 1 and a
    // missing key give false and raise no error.
    void checkIsTrueOnlyForJsonTrue_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << Json { { "favorite", true } } << true;
        QTest::newRow("false") << Json { { "favorite", false } } << false;
        QTest::newRow("text true") << Json { { "favorite", "true" } } << false;
        QTest::newRow("one") << Json { { "favorite", 1 } } << false;
        QTest::newRow("missing") << Json::object() << false;
    }

    void checkIsTrueOnlyForJsonTrue()
    {
        QFETCH(Json, answer);
        QFETCH(bool, expected);
        m_server->on(u"GET"_s, checkPath, FakeReply::json(answer));
        FavoritesBackendDatasource datasource(m_container->read(backendApiClientProvider));
        QCOMPARE(runTask(datasource.isFavorite(u"i-1"_s)), expected);
    }

    void doubleTapSendsOnePost()
    {
        // on() sets the lasting answer and onSequence() puts a single one before it: the first
        // check says false, later ones true, as if the POST had taken effect.
        m_server->on(u"GET"_s, checkPath, checkReply(true));
        m_server->onSequence(u"GET"_s, checkPath, { checkReply(false) }); // tried first
        auto gate = std::make_shared<FakeGate>();
        m_server->on(
            u"POST"_s, favoritesPath, FakeReply::json(Json { { "id", "f-1" } }, 201).heldBy(gate));
        showFlag(u"i-1"_s);
        QVERIFY(flagSettlesAt(u"i-1"_s, false));

        const auto first = startToggle(u"i-1"_s);
        QCOMPARE(shownFlag(u"i-1"_s), std::optional(true)); // at once, from the override
        // The two requests are the first check and the POST. Waiting for both makes sure that the
        // first toggle is held at the gate when the second tap comes.
        QVERIFY(m_server->waitForRequests(2));
        const auto second = startToggle(u"i-1"_s);
        QCOMPARE(*second, std::optional(true)); // finished at once, nothing sent
        QVERIFY(!first->has_value());

        gate->open();
        QVERIFY(waitUntil([&] { return first->has_value(); }));
        QCOMPARE(*first, std::optional(true));
        QCOMPARE(count(u"POST"_s, favoritesPath), 1);
        // The override must be gone once the POST has succeeded; from here the flag shows the
        // second check, whose true comes from the server.
        QVERIFY(overrides().isEmpty());
        // The flag follows the server again.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, checkPath) == 2; }));
        QVERIFY(flagSettlesAt(u"i-1"_s, true));
    }

    // The check calls the item a favourite but the lookup finds no record, so there is no id to
    // delete. The toggle still answers false, and the following check brings the flag back to the
    // server's true.
    void unfavouritingWithoutServerEntrySendsNoDelete()
    {
        m_server->on(u"GET"_s, checkPath, checkReply(true));
        m_server->on(u"GET"_s, byItemPath, FakeReply::json(Json { { "item", nullptr } }));
        showFlag(u"i-1"_s);
        QVERIFY(flagSettlesAt(u"i-1"_s, true));

        QCOMPARE(runTask(toggleFavorite(*m_container, u"i-1"_s, std::nullopt, u"Ваза"_s)), false);
        QCOMPARE(count(u"GET"_s, byItemPath), 1);
        QVERIFY(waitUntil([&] { return count(u"GET"_s, checkPath) == 2; })); // read again
        QVERIFY(flagSettlesAt(u"i-1"_s, true));
        // The three are the first check, the by-item lookup and the second check.
        QCOMPARE(m_server->requests().size(), 3);
        QVERIFY(m_server->unexpectedRequests().isEmpty()); // no DELETE either
    }

    void failedPostRestoresAndNotifies()
    {
        m_server->on(u"GET"_s, checkPath, checkReply(false));
        auto gate = std::make_shared<FakeGate>();
        m_server->on(u"POST"_s, favoritesPath,
            FakeReply::json(Json { { "message", "Сбой" } }, 500).heldBy(gate));
        // The toggle gets a visible widget as its messenger, and the notice is later looked up on
        // it.
        QWidget host;
        host.resize(480, 320);
        host.show();
        showFlag(u"i-1"_s);
        QVERIFY(flagSettlesAt(u"i-1"_s, false));

        const auto result = startToggle(u"i-1"_s, &host);
        QCOMPARE(shownFlag(u"i-1"_s), std::optional(true));
        QVERIFY(m_server->waitForRequests(2));
        // On failure the old state comes back at once and is then read from the server again.
        std::optional<bool> restored;
        // Starts after the override was set to true, so the first value caught is the one that the
        // failure writes. The entry for i-1 goes from true to false and then disappears.
        auto watch = m_container->listen(
            favoriteOptimisticOverridesProvider, [&](const QMap<QString, bool> &next) {
                if (next.contains(u"i-1"_s) && !restored)
                    restored = next.value(u"i-1"_s);
            });
        gate->open();
        QVERIFY(waitUntil([&] { return result->has_value(); }));
        QCOMPARE(*result, std::optional(false));
        QCOMPARE(restored, std::optional(false));
        QVERIFY(waitUntil([&] { return overrides().isEmpty(); }));
        // The second check is what allows the restored override to be dropped: the flag then rests
        // on the server's answer.
        QVERIFY(waitUntil([&] { return count(u"GET"_s, checkPath) == 2; }));
        QVERIFY(flagSettlesAt(u"i-1"_s, false));
        SnackBar *notice = SnackBar::current(&host);
        QVERIFY(notice);
        QVERIFY(notice->isFloating());
        QVERIFY2(notice->text().startsWith(u"Не удалось обновить избранное: "_s),
            qPrintable(notice->text()));
        // The user gets a readable reason without the exception's type name.
        QVERIFY(!notice->text().contains(u"BackendApiException"_s));
    }

    void failedPostOfAnUnloadedFlagClearsAtOnce()
    {
        m_server->on(u"POST"_s, favoritesPath, FakeReply::json(Json { { "message", "Нет" } }, 503));
        m_server->on(u"GET"_s, checkPath, checkReply(false));
        std::optional<bool> restored;
        auto watch = m_container->listen(
            favoriteOptimisticOverridesProvider, [&](const QMap<QString, bool> &next) {
                // A missing i-7 reads as true here, so only an explicit false entry sets restored.
                // Unlike a loaded flag, this one has no earlier value to put back, so the override
                // is simply removed.
                if (next.value(u"i-7"_s, true) == false)
                    restored = false;
            });
        // No screen shows the flag: the tap adds, and the failure leaves no override behind.
        QCOMPARE(runTask(toggleFavorite(*m_container, u"i-7"_s, std::nullopt, u"Ваза"_s)), false);
        QVERIFY(overrides().isEmpty());
        QVERIFY(!restored);
        QCOMPARE(count(u"POST"_s, favoritesPath), 1);
    }

    void signOutDuringToggleLeavesNewUserAlone()
    {
        m_server->on(u"GET"_s, checkPath, checkReply(false));
        auto oldGate = std::make_shared<FakeGate>();
        auto newGate = std::make_shared<FakeGate>();
        // The first POST, the old user's, fails behind oldGate; the second, the new user's,
        // succeeds behind newGate. The test decides which one ends first.
        m_server->onSequence(u"POST"_s, favoritesPath,
            { FakeReply::json(Json { { "message", "Сбой" } }, 500).heldBy(oldGate),
                FakeReply::json(Json { { "id", "f-2" } }, 201).heldBy(newGate) });
        QWidget host;
        host.show();
        showFlag(u"i-1"_s);
        QVERIFY(flagSettlesAt(u"i-1"_s, false));
        const auto oldToggle = startToggle(u"i-1"_s, &host);
        QVERIFY(m_server->waitForRequests(2));
        // Puts something into the set of hidden favourites, so that its being empty after the
        // sign-in proves a reset.
        m_container->read(favoritesOptimisticRemovedProvider.notifier())->setState({ u"f-0"_s });

        signIn(AuthState::cleared());
        signIn(signedInAs(u"u-2"_s));
        QVERIFY(overrides().isEmpty());
        QVERIFY(m_container->read(favoritesOptimisticRemovedProvider).isEmpty());
        // The toggle book starts empty as well, so no version from the old session carries over.
        QCOMPARE(m_container->read(favoriteToggleBookProvider)->versionCount(), 0);
        QVERIFY(flagSettlesAt(u"i-1"_s, false)); // read anew for the new user

        // The new user marks the same item; the old toggle's failure must not undo it.
        const auto newToggle = startToggle(u"i-1"_s);
        QCOMPARE(overrides().value(u"i-1"_s), true);
        // The four requests are a check and a POST for each of the two users.
        QVERIFY(m_server->waitForRequests(4));
        // Only the old toggle can go on now, because the new one still waits at its own gate. A
        // lost override for i-1 would therefore be the old toggle's doing.
        oldGate->open();
        QVERIFY(waitUntil([&] { return oldToggle->has_value(); }));
        QCOMPARE(*oldToggle, std::optional(false));
        // Gives late reactions of the old toggle a turn before checking that nothing has changed.
        QCoreApplication::processEvents();
        QCOMPARE(overrides(), (QMap<QString, bool> { { u"i-1"_s, true } }));
        QCOMPARE(shownFlag(u"i-1"_s), std::optional(true));

        newGate->open();
        QVERIFY(waitUntil([&] { return newToggle->has_value(); }));
        QCOMPARE(*newToggle, std::optional(true));
        QVERIFY(overrides().isEmpty());
    }

    void organisationChangeResetsOverridesAndSignedOutReadsNothing()
    {
        m_server->on(
            u"GET"_s, favoritesPath, FakeReply::json(Json::array({ favoriteJson("f-1", "i-1") })));
        m_container->read(favoriteOptimisticOverridesProvider.notifier())
            ->setState({ { u"i-1"_s, true } });
        m_container->read(favoritesOptimisticRemovedProvider.notifier())->setState({ u"f-1"_s });
        // The same user in another organisation: the change of tenant alone must clear both the
        // overrides and the hidden set.
        signIn(signedInAs(u"u-1"_s, u"t-2"_s));
        QVERIFY(overrides().isEmpty());
        QVERIFY(m_container->read(favoritesOptimisticRemovedProvider).isEmpty());

        auto list = m_container->listen(favoritesProvider, [](const auto &) {});
        QVERIFY(waitUntil([&] { return m_container->read(favoritesProvider).hasValue(); }));
        QCOMPARE(m_container->read(favoritesProvider).value().size(), 1);

        // Signing out turns the list into an empty value, not an error.
        signIn(AuthState::cleared());
        QVERIFY(waitUntil([&] {
            const auto value = m_container->read(favoritesProvider);
            return !value.isLoading() && value.hasValue() && value.value().isEmpty();
        }));
        QCOMPARE(shownFlag(u"i-1"_s), std::optional(false));
        QCOMPARE(runTask(toggleFavorite(*m_container, u"i-1"_s, std::nullopt, u"Ваза"_s)), false);
        // The one request is the list read while signed in. After the sign-out, neither the flag
        // nor the toggle has asked the server.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void clearedOverrideIsNotTouchedByTheRunningToggle()
    {
        m_server->on(u"GET"_s, checkPath, checkReply(false));
        m_server->on(u"GET"_s, favoritesPath, FakeReply::json(Json::array()));
        auto gate = std::make_shared<FakeGate>();
        m_server->on(
            u"POST"_s, favoritesPath, FakeReply::json(Json { { "id", "f-1" } }, 201).heldBy(gate));
        // The list is loaded first, so that a further read caused by the toggle would raise the
        // count above 1.
        auto list = m_container->listen(favoritesProvider, [](const auto &) {});
        QVERIFY(waitUntil([&] { return m_container->read(favoritesProvider).hasValue(); }));
        const auto result = startToggle(u"i-1"_s);
        QVERIFY(waitUntil([&] { return count(u"POST"_s, favoritesPath) == 1; }));
        clearFavoriteOverrideForItem(*m_container, u"i-1"_s);
        QVERIFY(overrides().isEmpty());
        // The planted value is the opposite of the toggle's true. If the toggle overwrote it or
        // removed it, the lookup below, whose default is true, would give true and not false.
        m_container->read(favoriteOptimisticOverridesProvider.notifier())
            ->setState({ { u"i-1"_s, false } });

        gate->open();
        QVERIFY(waitUntil([&] { return result->has_value(); }));
        // The caller still learns that the POST succeeded, although the toggle no longer owns the
        // override.
        QCOMPARE(*result, std::optional(true));
        QCOMPARE(overrides().value(u"i-1"_s, true), false);
        QCoreApplication::processEvents();
        QCOMPARE(count(u"GET"_s, favoritesPath), 1);
    }

    void versionMapKeepsTheNewest500()
    {
        FavoriteToggleBook book;
        // The loop bumps one item more than the limit. With 500, item-0 to item-500 are 501 items,
        // so item-0 falls out and reads as version 0, just like an item not seen before.
        for (int i = 0; i <= FavoriteToggleBook::maxVersions; ++i)
            QCOMPARE(book.bump(u"item-%1"_s.arg(i)), 1);
        QCOMPARE(book.versionCount(), FavoriteToggleBook::maxVersions);
        QCOMPARE(book.version(u"item-0"_s), 0);
        QCOMPARE(book.version(u"item-1"_s), 1);
        // A bump moves the item to the newest place, so item-2 is the next to go.
        QCOMPARE(book.bump(u"item-1"_s), 2);
        // item-0 comes back as a new item with version 1 and pushes out item-2, the oldest now
        // that item-1 has moved.
        QCOMPARE(book.bump(u"item-0"_s), 1);
        QCOMPARE(book.version(u"item-1"_s), 2);
        QCOMPARE(book.version(u"item-2"_s), 0);
        // A forgotten item counts as version 0, and 0 is then its latest version.
        QVERIFY(book.isLatest(u"item-2"_s, 0));
        QCOMPARE(book.versionCount(), FavoriteToggleBook::maxVersions);

        // enter() refuses a key until leave() gives it back. The key joins user and item, so u-2
        // can work on item a while u-1 holds it.
        QVERIFY(book.enter(u"u-1|a"_s));
        QVERIFY(!book.enter(u"u-1|a"_s));
        QVERIFY(book.enter(u"u-2|a"_s));
        book.leave(u"u-1|a"_s);
        QVERIFY(book.enter(u"u-1|a"_s));
    }
};

// The Q_OBJECT class is declared in a .cpp, so its moc output must be included below, or its
// meta-object code would be missing at link time.
LAPIDOR_TEST_MAIN(TestFavorites)
} // namespace tst_favorites
#include "tst_favorites.moc"
