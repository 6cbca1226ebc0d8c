/*
 * Drives the lead rotation screen through its widgets against a fake backend and checks the texts
 * shown, the menus offered and the fields written. The HTTP handlers answer from one in-memory
 * store, so a click becomes a PUT that changes the store, and the reload that follows shows the
 * result on the screen. A test fills the store first, then opens the screen, then clicks and waits
 * for a row, a snack message or a recorded request. The clock stands at noon on 15 January 2026
 * unless a test moves it, and the expected deadlines, pauses and counts are worked out from that
 * moment. Each test and each data row gets a new store and a new app.
 */
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/data/rotation_shares_providers.h"
#include "features/leads/presentation/lead_rotation_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fixed_auth.h"
#include "support/qtest_json.h"
#include "support/queued_work.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>
#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_lead_rotation_screen {

namespace {

// The members and leads the server holds; every write lands in them, so a reload shows it.
struct Server
{
    // Guards the fields below, which the backend's handlers read and write as well as the test. It
    // is not recursive, so setMembers and setLeads, which lock it themselves, must not be called
    // while it is held.
    std::mutex mutex;
    Json members = Json::object(); // uid → data, in order
    Json leads = Json::object(); // id → document
    // A status other than 200 makes its route answer with that code before the store is read or
    // changed, so a refused write leaves the data as it was.
    int rotationStatus = 200;
    int rotationPutStatus = 200;
    int leadPutStatus = 200;
};

// The defaults make a plain member: weight 1 and active. The screen leaves both out of the row's
// text, so such a member reads just "назначено 0 · без ответа 0".
Json member(const char *name, double weight = 1, bool active = true)
{
    return Json { { "name", name }, { "weight", weight }, { "active", active } };
}

// One change of owner in a lead's history. A null from stands for a lead that had no owner and is
// written as JSON null, because a null pointer cannot be turned into a JSON string. Without a
// reason the key is left out altogether.
Json ownerEntry(const char *at, const char *from, const char *to, const char *reason)
{
    Json entry { { "kind", "OWNER" }, { "at", at }, { "from", from ? Json(from) : Json(nullptr) },
        { "to", to }, { "by", "u-1" }, { "byName", "Анна Петрова" } };
    if (reason)
        entry["reason"] = reason;
    return entry;
}

// A lead in the first stage, not touched yet; owned when owner is given (an automatic
// assignment at received).
Json lead(const char *id, const char *name, const char *received, const char *owner = nullptr,
    const char *ownerName = nullptr)
{
    Json history
        = Json::array({ Json { { "kind", "STAGE" }, { "at", received }, { "from", nullptr },
            { "to", "INQUIRY" }, { "by", "u-1" }, { "byName", "Анна Петрова" } } });
    Json document { { "id", id }, { "contactName", name }, { "stage", "INQUIRY" },
        { "receivedAt", received } };
    // ownerName has to be given together with owner, since it is turned into a JSON string as it
    // is. The history gets the matching "auto" entry at the time of receipt, so the assignment and
    // the receipt share one moment.
    if (owner) {
        document["ownerId"] = owner;
        document["ownerName"] = ownerName;
        history.push_back(ownerEntry(received, nullptr, owner, "auto"));
    }
    // The history is copied into the document here, so entries added to the local array later
    // would be lost. Callers that need more hand-offs append to the returned document's own
    // history.
    document["history"] = history;
    return document;
}

// Two hand-offs away from uid after missed deadlines: an automatic pause until 14:00.
Json twoMissesOf(const char *uid)
{
    // lead() records u-9 as the owner from the start, and the entry added next is the one that
    // takes the lead away from uid. With u-9 as the current owner, uid's row still counts 0
    // assigned and 0 unanswered, so the pause is the one thing the row adds.
    Json first = lead("M1", "Пропуск 1", "2026-01-15T10:00:00", "u-9", "Дина");
    first["history"].push_back(ownerEntry("2026-01-15T10:30:00", uid, "u-9", "sla"));
    Json second = lead("M2", "Пропуск 2", "2026-01-15T10:10:00", "u-9", "Дина");
    // The later miss is at 11:00 and the pause shown for it lasts until 14:00, so it is still
    // running at the test clock's 12:00.
    second["history"].push_back(ownerEntry("2026-01-15T11:00:00", uid, "u-9", "sla"));
    return Json::array({ first, second });
}

} // namespace

// The test class with its helpers. The usual order in a test is setMembers and setLeads, then
// open, then choose and answer, then the waits, because open loads whatever the store holds at
// that moment.
class TestLeadRotationScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the route handlers, which hold their own copies of the pointer, so the store
    // lives as long as a handler that may still use it.
    std::shared_ptr<Server> m_server;
    std::unique_ptr<QWidget> m_host;
    // Set by launch and cleared by cleanup; the helpers that search the screen need it to be set.
    LeadRotationScreen *m_screen = nullptr;

    // Registers the routes, each handler locking the store for the whole of its answer. List
    // replies wrap the data in "items" and a single lead in "data", and a PUT of a lead carries
    // the whole document, while a PUT of a member carries just the changed fields.
    void serveBackend()
    {
        auto server = m_server;
        m_app.backend->on(u"GET"_s, u"/api/leads"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            Json items = Json::array();
            for (const auto &[id, document] : server->leads.items())
                items.push_back(document);
            return FakeReply::json(Json { { "items", items } });
        });
        m_app.backend->on(u"GET"_s, QRegularExpression(u"^/api/leads/([^/]+)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                // Capture 0 is the first group of the pattern, the id itself, and not the whole
                // match.
                const std::string id = request.captures.value(0).toStdString();
                if (!server->leads.contains(id))
                    return FakeReply::json(Json { { "message", "нет" } }, 404);
                return FakeReply::json(Json { { "data", server->leads[id] } });
            });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/leads/([^/]+)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                if (server->leadPutStatus != 200)
                    return FakeReply::json(Json { { "message", "сбой" } }, server->leadPutStatus);
                // The document sent replaces the stored one as a whole, history included, so a key
                // missing from the request is gone at the next read.
                server->leads[request.captures.value(0).toStdString()] = request.json()["data"];
                return FakeReply::json(Json::object());
            });
        // After the routes of single leads, which would take "rotation" for an id.
        m_app.backend->on(u"GET"_s, u"/api/leads/rotation"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            if (server->rotationStatus != 200)
                return FakeReply::json(Json { { "message", "сбой" } }, server->rotationStatus);
            Json items = Json::array();
            for (const auto &[uid, data] : server->members.items())
                items.push_back(Json { { "uid", uid }, { "data", data } });
            return FakeReply::json(Json { { "items", items } });
        });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/leads/rotation/([^/]+)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                if (server->rotationPutStatus != 200)
                    return FakeReply::json(
                        Json { { "message", "Нет прав" } }, server->rotationPutStatus);
                const std::string uid = request.captures.value(0).toStdString();
                // Looking up an unknown uid adds a null entry, which is made an object below. This
                // is how joining creates a member that was not in the list before.
                Json &data = server->members[uid];
                if (!data.is_object())
                    data = Json::object();
                // The body is kept in a local because items() refers to the JSON it walks, which
                // has to outlive the loop.
                const Json body = request.json();
                // Fields are merged one by one, so a pause leaves the name and weight alone. A
                // null is stored as null and the key is not removed; lifting a pause relies on the
                // screen reading a null pausedUntil as no pause.
                for (const auto &[key, value] : body["fields"].items())
                    data[key] = value;
                return FakeReply::json(Json::object());
            });
        // These settings stand behind many expected values. With 15 minutes for the first touch, a
        // lead received at 11:00 is overdue from 11:15, and with hours from 9 to 18 a pause for
        // the day ends at 18:00.
        m_app.backend->on(u"GET"_s, u"/api/settings/leadSla"_s,
            FakeReply::json(Json { { "value",
                Json { { "firstTouchMinutes", 15 }, { "workStartHour", 9 },
                    { "workEndHour", 18 } } } }));
    }

    // Replaces the whole list on the server. An open screen does not learn of it until
    // leadRotationProvider is invalidated or the screen reloads by itself.
    void setMembers(Json members)
    {
        const std::lock_guard lock(m_server->mutex);
        m_server->members = std::move(members);
    }

    // Replaces all leads, keyed by their ids; of two documents with the same id the later one
    // stays.
    void setLeads(const Json &leads)
    {
        const std::lock_guard lock(m_server->mutex);
        m_server->leads = Json::object();
        for (const Json &document : leads)
            m_server->leads[document["id"].get<std::string>()] = document;
    }

    // The screen over a page of its own.
    void launch(const AppScreenFixture::Options &options)
    {
        // The app has to be started first, as the screen is built on its container. The screen
        // then lies over a host widget, and menus and dialogs are looked up from that host, not
        // from the screen.
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
        m_screen = new LeadRotationScreen(*m_app.container);
        openPageOver(m_host.get(), m_screen);
    }

    // Signs in as Anna (u-1) with the role, or as the given user; the shares of the day are
    // the given ones.
    void open(const QString &role, ShiftShares shares = {}, std::optional<User> user = {})
    {
        // Two things are overridden before the start: the shares, so that they come from the test
        // and not from a calculation, and the signed-in user when a test needs a particular name
        // or e-mail.
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        // Answers with the fixed shares whatever members, time and settings it is asked for. A
        // member missing from the map simply has no share given, as Борис in ownerView.
        options.overrides.push_back(rotationSharesProvider.overrideWithValue(RotationSharesFunction(
            [shares](QList<RotationMember>, DateTime, LeadSlaSettings) -> QCoro::Task<ShiftShares> {
                co_return shares;
            })));
        if (user) {
            // signedInAs supplies the rest of the state and the user alone is replaced, so the
            // role inside the given user should agree with role.
            AuthState state = signedInAs(role);
            state.user = *user;
            options.overrides.push_back(
                authProvider.overrideWith([state] { return std::make_shared<FixedAuth>(state); }));
        }
        launch(options);
        // The card of the next member shows that the list itself has arrived; settle then waits
        // for the other loads. A list that fails at first shows no such card, so a test of that
        // case calls launch instead.
        QVERIFY(waitUntil([this] { return m_screen->findChild<QWidget *>(u"rotation-next"_s); }));
        settle();
    }

    // Waits until the leads, settings and shares have arrived and are shown.
    void settle() { QVERIFY(waitForLoads(*m_app.container)); }

    // Gives an empty string when there is no such label, so a comparison fails with a readable
    // difference and polling can start before the row exists.
    QString textOf(const QString &name) const
    {
        auto *label = m_screen->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    QString titleOf(const QString &row) const { return textOf(row + u"-title"_s); }
    QString subtitleOf(const QString &row) const { return textOf(row + u"-subtitle"_s); }

    // Looks the label up again on every try, since a reload may replace the row's widgets and a
    // kept pointer could go stale.
    bool waitForSubtitle(const QString &row, const QString &text)
    {
        return waitUntil([&] { return subtitleOf(row) == text; });
    }

    // False both for a widget that does not exist and for one that is hidden, itself or through a
    // parent. Tests that need the widget to be absent use findChild directly.
    bool shows(const QString &name) const
    {
        auto *widget = m_screen->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }

    // Opens the row's menu, reads its entries and closes it again. A row without a menu button
    // gives an empty list, while a button that opens nothing gives "(no menu)", so a failed
    // comparison tells the two apart.
    QStringList menuOf(const QString &uid)
    {
        auto *button = m_screen->findChild<QToolButton *>(u"rotation-menu-"_s + uid);
        if (!button)
            return {};
        button->click();
        auto *menu = m_host->findChild<PopupMenu *>(u"rotation-member-menu"_s);
        if (!menu)
            return { u"(no menu)"_s };
        const QStringList texts = menu->texts();
        menu->close();
        // Lets work queued by the closing run before the caller goes on.
        QCoreApplication::processEvents();
        return texts;
    }

    // Clicks the row's menu button and then the entry, whose widget name ends in the action, such
    // as "pause3h" or "resume". The entry is searched from the host because the menu opens outside
    // the screen.
    void choose(const QString &uid, const QString &action)
    {
        requireChild<QToolButton>(m_screen, u"rotation-menu-"_s + uid)->click();
        QTest::mouseClick(requireChild<QWidget>(m_host.get(), u"rotation-member-menu-"_s + action),
            Qt::LeftButton);
    }

    // Waits for a visible question dialog and returns null if none comes. The visibility check
    // matters when a test asks twice, as a dialog already answered may still be among the host's
    // children.
    InWindowDialog *askDialog()
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            for (auto *dialog : m_host->findChildren<InWindowDialog *>(u"rotation-ask"_s))
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Answers the open input dialog with text ("Готово"), or cancels it.
    void answer(const std::optional<QString> &text)
    {
        InWindowDialog *dialog = askDialog();
        QVERIFY(dialog);
        auto *input = requireChild<QLineEdit>(dialog, u"rotation-input"_s);
        // Keys are sent straight to the field, so its focus is checked separately: the user must
        // be able to type without clicking first.
        QCOMPARE(m_host->focusWidget(), input);
        // No value cancels with Escape, whereas an empty string is a real answer sent with Return.
        // pauseForTheDay relies on the difference to save a pause without a reason.
        if (!text) {
            QTest::keyClick(input, Qt::Key_Escape);
            return;
        }
        retypeText(input, *text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    // Collects the fields of the member writes in the order of the recorded requests. The trailing
    // slash in the prefix keeps out writes of leads, which go to /api/leads/ and an id.
    QList<Json> rotationWrites() const
    {
        QList<Json> fields;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.method == u"PUT" && request.path.startsWith(u"/api/leads/rotation/"))
                fields.append(request.json()["fields"]);
        return fields;
    }

    // Compares the newest message, so a text that is already showing passes at once. Steps that
    // follow one another need different texts to be told apart.
    bool waitForSnack(const QString &text)
    {
        return waitUntil([&] { return latestSnackText(m_screen) == text; });
    }

    // Anna (u-1) plain; Борис (u-2) weight 1.5, paused until 14:00 for a trip; Вера (u-3)
    // weight 2 on two thirds of the day with an overdue lead; Глеб (u-4) out of the rotation.
    // One lead waits without an owner.
    void serveTeam()
    {
        Json boris = member("Борис", 1.5);
        boris["pausedUntil"] = "2026-01-15T14:00:00";
        boris["pauseReason"] = "Выезд";
        setMembers(Json { { "u-1", member("Анна Петрова") }, { "u-2", boris },
            { "u-3", member("Вера", 2) }, { "u-4", member("Глеб", 1, false) } });
        setLeads(Json::array({ lead("L1", "Иван", "2026-01-15T11:30:00"),
            lead("L2", "Мария", "2026-01-15T11:00:00", "u-3", "Вера") }));
    }

private Q_SLOTS:
    // Deadlines, pauses and the texts on the screen are in local time, so the zone is fixed to
    // make them the same on any machine. tzset makes the C library read the new value, and it has
    // to happen before a test makes its first local time.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    // QtTest runs this before every test and every data row. The app comes first because
    // serveBackend registers its routes on the app's backend, and the new store has to exist
    // before the handlers copy the pointer to it.
    void init()
    {
        m_app.init(DateTime::local(2026, 1, 15, 12, 0));
        m_server = std::make_shared<Server>();
        serveBackend();
    }

    // The widgets go before the app stops, because the screen works on the app's container.
    // m_screen is cleared first so that it does not point into the host being destroyed.
    void cleanup()
    {
        m_screen = nullptr;
        m_host.reset();
        m_app.stop();
    }

    // Before the end of work the result is today's end, otherwise the next day's start. 18:00
    // sharp already counts as over, and 31 January at 20:00 with a start at 8 gives 1 February at
    // 08:00.
    void endOfDay_data()
    {
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<DateTime>("expected");
        QTest::newRow("before the end")
            << DateTime::local(2026, 1, 15, 17, 30) << 9 << 18 << DateTime::local(2026, 1, 15, 18);
        QTest::newRow("after the end")
            << DateTime::local(2026, 1, 15, 18, 30) << 9 << 18 << DateTime::local(2026, 1, 16, 9);
        QTest::newRow("at the end")
            << DateTime::local(2026, 1, 15, 18) << 9 << 18 << DateTime::local(2026, 1, 16, 9);
        QTest::newRow("month's last day")
            << DateTime::local(2026, 1, 31, 20) << 8 << 18 << DateTime::local(2026, 2, 1, 8);
        // Hour 24 of the 15th is 00:00 on the 16th. At 23:00 the day is not over yet, so the
        // result is that midnight and not 09:00.
        QTest::newRow("hours to midnight")
            << DateTime::local(2026, 1, 15, 23) << 9 << 24 << DateTime::local(2026, 1, 16, 0);
    }

    // The function under test is static and depends on its two arguments alone, so no screen is
    // opened here.
    void endOfDay()
    {
        QFETCH(DateTime, now);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(DateTime, expected);
        LeadSlaSettings settings;
        settings.workStartHour = start;
        settings.workEndHour = end;
        QCOMPARE(LeadRotationScreen::endOfDay(now, settings), expected);
    }

    // The head sees the next member, every measure, both bulk buttons and a menu on each row.
    void ownerView()
    {
        serveTeam();
        // Анна has 0 ÷ (1 × 1) = 0 and Вера 1 ÷ (2 × 0.667) ≈ 0.75, so Анна comes next. Борис is
        // paused and Глеб is out, so neither competes although both have no leads.
        open(u"ADMIN"_s, ShiftShares { { u"u-3"_s, 0.667 }, { u"u-1"_s, 1.0 } });
        QCOMPARE(titleOf(u"rotation-next"_s), u"Следующий: Анна Петрова (по очереди)"_s);
        QCOMPARE(subtitleOf(u"rotation-next"_s),
            u"Счёт с 18:00 14.01: меньше всего «назначено ÷ (вес × доля смены)» получает "
            u"следующее; у кого 5 без ответа — пропускается."_s);
        QVERIFY(waitForSubtitle(
            u"rotation-u-3"_s, u"назначено 1 · без ответа 1 · вес 2 · смена 67 % дня"_s));
        // Weight 1 and a full share of the day are not mentioned; the weight of 2 and the share of
        // 0.667, shown as 67 %, are.
        QCOMPARE(subtitleOf(u"rotation-u-1"_s), u"назначено 0 · без ответа 0"_s);
        QCOMPARE(subtitleOf(u"rotation-u-2"_s),
            u"назначено 0 · без ответа 0 · вес 1,5 · пауза до 14:00 — Выезд"_s);
        QCOMPARE(subtitleOf(u"rotation-u-4"_s), u"назначено 0 · без ответа 0 · снят с раздачи"_s);
        // L1 waits without an owner and L2 of Вера ran out at 11:15. L1 is 30 minutes old too but
        // has nobody to be taken from, so it counts here and not among the overdue ones.
        QCOMPARE(requireChild<QPushButton>(m_screen, u"rotation-assign-unowned"_s)->text(),
            u"Раздать без ответственного (1)"_s);
        QCOMPARE(requireChild<QPushButton>(m_screen, u"rotation-hand-off"_s)->text(),
            u"Передать просроченные (1)"_s);
        // Anna is in the rotation; others can hand the lead on: no join, no hand-off card.
        QVERIFY(!shows(u"rotation-join"_s));
        QVERIFY(!shows(u"rotation-nohandoff"_s));
        for (const char *uid : { "u-1", "u-2", "u-3", "u-4" })
            QVERIFY2(shows(u"rotation-menu-"_s + QLatin1String(uid)), uid);
        // The spy has to be in place before the click, or the signal would go unseen.
        QSignalSpy back(m_screen, &LeadRotationScreen::backRequested);
        requireChild<QToolButton>(m_screen, u"page-back"_s)->click();
        QCOMPARE(back.count(), 1);
    }

    // Anyone else sees no owner's cards or buttons and a menu on his own row only.
    void memberView()
    {
        serveTeam();
        // Here one lead has no owner, and the other is Анна's, overdue, with nobody else to take
        // it. A head would have something to give out and to hand off, so the missing buttons and
        // cards come from the role and not from a lack of leads.
        setLeads(Json::array({ lead("L1", "Иван", "2026-01-15T11:30:00"),
            lead("L2", "Мария", "2026-01-15T11:00:00", "u-1", "Анна Петрова") }));
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        open(u"MANAGER"_s);
        QCOMPARE(titleOf(u"rotation-next"_s), u"Следующий: Анна Петрова (по очереди)"_s);
        QVERIFY(shows(u"rotation-u-1"_s));
        QVERIFY(shows(u"rotation-menu-u-1"_s));
        for (const char *name : { "rotation-assign-unowned", "rotation-hand-off",
                 "rotation-nohandoff", "rotation-stuck", "rotation-join" })
            QVERIFY2(!shows(QLatin1String(name)), name);

        // The list grows on the server behind the app's back, so the provider is invalidated to
        // fetch it. The wait for the row of u-2 comes first, since missing menus prove nothing
        // until the other rows are there.
        serveTeam();
        m_app.container->invalidate(leadRotationProvider);
        QVERIFY(waitUntil([&] { return shows(u"rotation-u-2"_s); }));
        QVERIFY(shows(u"rotation-menu-u-1"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"rotation-menu-u-2"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"rotation-menu-u-3"_s));
    }

    // A member can lift a pause he set himself but not an automatic one, where leaving is all that
    // remains. The head can lift both and can also set the weight. Someone out of the rotation is
    // offered the way back in place of leaving.
    void menuEntries_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("entries");
        const QString pause3 = u"Пауза на 3 часа"_s;
        const QString pauseDay = u"Пауза до конца дня"_s;
        const QString resume = u"Снять паузу"_s;
        const QString weight = u"Вес в очереди"_s;
        const QString leave = u"Снять с раздачи"_s;
        QTest::newRow("member, plain")
            << u"MANAGER"_s << u"plain"_s << QStringList { pause3, pauseDay, leave };
        QTest::newRow("member, paused")
            << u"MANAGER"_s << u"paused"_s << QStringList { resume, leave };
        QTest::newRow("member, auto-paused") << u"MANAGER"_s << u"auto"_s << QStringList { leave };
        QTest::newRow("member, out")
            << u"MANAGER"_s << u"out"_s << QStringList { pause3, pauseDay, u"Вернуть в раздачу"_s };
        QTest::newRow("head, plain")
            << u"ADMIN"_s << u"plain"_s << QStringList { pause3, pauseDay, weight, leave };
        QTest::newRow("head, auto-paused")
            << u"ADMIN"_s << u"auto"_s << QStringList { resume, weight, leave };
    }

    void menuEntries()
    {
        QFETCH(QString, role);
        QFETCH(QString, state);
        QFETCH(QStringList, entries);
        Json anna = member("Анна Петрова", 1, state != u"out");
        // 13:00 is an hour ahead of the test clock, so the pause is running.
        if (state == u"paused") {
            anna["pausedUntil"] = "2026-01-15T13:00:00";
        }
        setMembers(Json { { "u-1", anna } });
        // An automatic pause is not a field of the member; it is worked out from the history of
        // the leads, so the member's own data stay plain in this case.
        setLeads(state == u"auto" ? twoMissesOf("u-1") : Json::array());
        open(role);
        // The leads load apart from the members, so the menu is opened only when the row shows the
        // pause that came from them.
        if (state == u"auto")
            QVERIFY(waitForSubtitle(u"rotation-u-1"_s,
                u"назначено 0 · без ответа 0 · пауза до 14:00 — авто: 2 пропуска подряд"_s));
        QCOMPARE(menuOf(u"u-1"_s), entries);
    }

    // A user out of the list joins under his full name, or his e-mail when it is blank.
    void join_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("listed");
        QTest::newRow("full name") << u"  Анна Петрова "_s << u"Анна Петрова"_s;
        QTest::newRow("no name") << u"  "_s << u"anna@example.com"_s;
    }

    void join()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, listed);
        // The list is empty though a lead is waiting, which brings up the notice that new leads
        // get no owner as well as the empty text.
        setMembers(Json::object());
        setLeads(Json::array({ lead("L1", "Иван", "2026-01-15T11:30:00") }));
        open(u"MANAGER"_s, {},
            User { u"u-1"_s, u"anna@example.com"_s, fullName, u"MANAGER"_s, u"t-1"_s });
        QCOMPARE(titleOf(u"rotation-next"_s),
            u"В раздаче никого — новые обращения без ответственного"_s);
        QVERIFY(shows(u"rotation-empty"_s));
        requireChild<QPushButton>(m_screen, u"rotation-join"_s)->click();
        QVERIFY(waitForSnack(u"Вы в раздаче"_s));
        QCOMPARE(rotationWrites().size(), 1);
        // The name is sent trimmed, and a name of spaces gives way to the e-mail. No weight is
        // sent, and the reloaded list still names the new member as next.
        QCOMPARE(rotationWrites().value(0),
            (Json { { "name", listed.toStdString() }, { "active", true } }));
        QVERIFY(waitUntil([&] { return titleOf(u"rotation-u-1"_s) == listed; }));
        QVERIFY(!shows(u"rotation-join"_s));
        QVERIFY(!shows(u"rotation-empty"_s));
        QCOMPARE(titleOf(u"rotation-next"_s), u"Следующий: "_s + listed + u" (по очереди)"_s);
    }

    // A member pauses himself with a reason and lifts the pause again; a cancelled question
    // sends nothing.
    void pauseAndResume()
    {
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        open(u"MANAGER"_s);
        choose(u"u-1"_s, u"pause3h"_s);
        answer(std::nullopt);
        // Gives queued work a turn, so that a write started by the cancelled question would show
        // up in the check below.
        QTest::qWait(0);
        QVERIFY(rotationWrites().isEmpty());

        // 12:00 plus three hours gives 15:00, and the reason is saved without the spaces around
        // it. The sole member is now paused, so the card on top reports that nobody receives
        // leads.
        choose(u"u-1"_s, u"pause3h"_s);
        answer(u"  Выезд "_s);
        QVERIFY(waitForSnack(u"Анна Петрова: пауза до 15:00"_s));
        QCOMPARE(rotationWrites().value(0),
            (Json { { "pausedUntil", "2026-01-15T15:00:00.000" }, { "pauseReason", "Выезд" } }));
        QVERIFY(waitForSubtitle(
            u"rotation-u-1"_s, u"назначено 0 · без ответа 0 · пауза до 15:00 — Выезд"_s));
        QCOMPARE(titleOf(u"rotation-next"_s),
            u"В раздаче никого — новые обращения без ответственного"_s);

        // Lifting the pause sends explicit nulls, as the server merges fields and would keep the
        // old values of any that were left out.
        choose(u"u-1"_s, u"resume"_s);
        QVERIFY(waitForSnack(u"Анна Петрова: пауза снята"_s));
        // Only the head clears the misses.
        QCOMPARE(rotationWrites().value(1),
            (Json { { "pausedUntil", nullptr }, { "pauseReason", nullptr } }));
        QVERIFY(waitForSubtitle(u"rotation-u-1"_s, u"назначено 0 · без ответа 0"_s));
    }

    // The day's pause ends at the end of the working hours, or at the next day's start.
    void pauseForTheDay_data()
    {
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("notice");
        // The same rule as in endOfDay, followed through to the saved value. The message gives the
        // time without the date, so 09:00 of the next day reads just "до 09:00".
        QTest::newRow("17:30") << DateTime::local(2026, 1, 15, 17, 30)
                               << u"2026-01-15T18:00:00.000"_s << u"Анна Петрова: пауза до 18:00"_s;
        QTest::newRow("18:30") << DateTime::local(2026, 1, 15, 18, 30)
                               << u"2026-01-16T09:00:00.000"_s << u"Анна Петрова: пауза до 09:00"_s;
    }

    void pauseForTheDay()
    {
        QFETCH(DateTime, now);
        QFETCH(QString, until);
        QFETCH(QString, notice);
        // The clock is moved before the screen opens, so everything the screen works out starts
        // from the row's time.
        m_app.clock->setNow(now);
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        open(u"MANAGER"_s);
        choose(u"u-1"_s, u"pauseDay"_s);
        // An empty answer is accepted and saved as a null reason, not as an empty string.
        answer(QString());
        QVERIFY(waitForSnack(notice));
        QCOMPARE(rotationWrites().value(0),
            (Json { { "pausedUntil", until.toStdString() }, { "pauseReason", nullptr } }));
    }

    // The head's lifting of an automatic pause clears the misses, which ends it.
    void ownerLiftsAutomaticPause()
    {
        setMembers(Json { { "u-1", member("Анна Петрова") }, { "u-2", member("Борис") } });
        setLeads(twoMissesOf("u-2"));
        open(u"ADMIN"_s);
        QVERIFY(waitForSubtitle(u"rotation-u-2"_s,
            u"назначено 0 · без ответа 0 · пауза до 14:00 — авто: 2 пропуска подряд"_s));
        choose(u"u-2"_s, u"resume"_s);
        QVERIFY(waitForSnack(u"Борис: пауза снята"_s));
        // pausedUntil was not set here, so clearing it would change nothing. The moment of 12:00
        // lies after both misses, 10:30 and 11:00, so they no longer count and the pause they
        // caused is gone.
        QCOMPARE(rotationWrites().value(0),
            (Json { { "pausedUntil", nullptr }, { "pauseReason", nullptr },
                { "missesClearedAt", "2026-01-15T12:00:00.000" } }));
        QVERIFY(waitForSubtitle(u"rotation-u-2"_s, u"назначено 0 · без ответа 0"_s));
        // With the pause gone the row is plain again, so the two pauses are offered in place of
        // lifting one.
        QCOMPARE(menuOf(u"u-2"_s),
            (QStringList { u"Пауза на 3 часа"_s, u"Пауза до конца дня"_s, u"Вес в очереди"_s,
                u"Снять с раздачи"_s }));
    }

    // Comma and point are both taken as the decimal mark. Accepted values run from 0.1 to 10, so 0
    // and 11 are refused like a text that is no number.
    void weight_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("saved"); // 0: nothing saved
        QTest::newRow("comma") << u"1,5"_s << 1.5;
        QTest::newRow("point") << u"1.5"_s << 1.5;
        QTest::newRow("whole") << u"3"_s << 3.0;
        QTest::newRow("zero") << u"0"_s << 0.0;
        QTest::newRow("above 10") << u"11"_s << 0.0;
        QTest::newRow("no number") << u"abc"_s << 0.0;
    }

    void weight()
    {
        QFETCH(QString, typed);
        QFETCH(double, saved);
        setMembers(Json { { "u-2", member("Борис", 2) } });
        open(u"ADMIN"_s);
        QVERIFY(waitForSubtitle(u"rotation-u-2"_s, u"назначено 0 · без ответа 0 · вес 2"_s));
        choose(u"u-2"_s, u"weight"_s);
        InWindowDialog *dialog = askDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Вес в очереди"_s);
        auto *input = requireChild<QLineEdit>(dialog, u"rotation-input"_s);
        // The field opens with the current weight, written as the row shows it.
        QCOMPARE(input->text(), u"2"_s);
        QCOMPARE(input->placeholderText(), u"1 — как все, 2 — вдвое больше"_s);
        // answer looks the dialog up again and finds the same one, so the pointer kept here can be
        // used to check how it reacts.
        answer(typed);
        if (saved == 0) {
            // The dialog keeps what was typed and says why; nothing is saved.
            QVERIFY(waitUntil([&] { return dialog->failureText() == u"Вес — число от 0,1 до 10"_s; }));
            QVERIFY(dialog->isVisible());
            QCOMPARE(input->text(), typed);
            QTest::qWait(0);
            QVERIFY(rotationWrites().isEmpty());
            // A refused value leaves the dialog open, so it is closed by hand before the test
            // ends.
            dialog->reject();
            return;
        }
        // The expected text uses the screen's own formatting, so 1.5 is looked for as "1,5" and
        // 3.0 as "3"; weightText checks that formatting by itself.
        const QString shown = LeadRotationScreen::weightText(saved);
        QVERIFY(waitForSnack(u"Борис: вес "_s + shown));
        QCOMPARE(rotationWrites().size(), 1);
        QCOMPARE(rotationWrites().value(0), (Json { { "weight", saved } }));
        QVERIFY(waitForSubtitle(u"rotation-u-2"_s, u"назначено 0 · без ответа 0 · вес "_s + shown));
    }

    // One decimal at most, with a comma, and none for whole numbers. 1.25 is exact in binary and
    // so a true tie: rounding half up gives 1,3, where half to even would give 1,2.
    void weightText_data()
    {
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2.0 << u"2"_s;
        QTest::newRow("half") << 1.5 << u"1,5"_s;
        QTest::newRow("tenth") << 0.1 << u"0,1"_s;
        QTest::newRow("two decimals, half up") << 1.25 << u"1,3"_s;
        QTest::newRow("ten") << 10.0 << u"10"_s;
    }

    void weightText()
    {
        QFETCH(double, weight);
        QFETCH(QString, text);
        QCOMPARE(LeadRotationScreen::weightText(weight), text);
    }

    // Leaving keeps the member in the list and sends the active flag alone, so name and weight
    // survive until the return. Both directions use the same menu action, and the current state
    // decides which value is written.
    void leaveAndRejoin()
    {
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        open(u"MANAGER"_s);
        choose(u"u-1"_s, u"toggleActive"_s);
        QVERIFY(waitForSnack(u"Анна Петрова снят с раздачи"_s));
        QVERIFY(
            waitForSubtitle(u"rotation-u-1"_s, u"назначено 0 · без ответа 0 · снят с раздачи"_s));
        // Listed but out: the join button comes back beside the row's menu.
        QVERIFY(waitUntil([&] { return shows(u"rotation-join"_s); }));
        choose(u"u-1"_s, u"toggleActive"_s);
        QVERIFY(waitForSnack(u"Анна Петрова в раздаче"_s));
        QCOMPARE(rotationWrites().size(), 2);
        QCOMPARE(rotationWrites().value(0), (Json { { "active", false } }));
        QCOMPARE(rotationWrites().value(1), (Json { { "active", true } }));
        QVERIFY(waitUntil([&] { return !shows(u"rotation-join"_s); }));
    }

    // A refused save says why and reads the list again.
    void refusedSave()
    {
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        open(u"MANAGER"_s);
        // Refusal starts after the screen has loaded, and the reads are counted before the click,
        // so a higher count afterwards can only come from a later read.
        m_server->rotationPutStatus = 403;
        const int reads = int(m_app.requests(u"GET"_s, u"/api/leads/rotation"_s).size());
        choose(u"u-1"_s, u"toggleActive"_s);
        QVERIFY(
            waitUntil([&] { return latestSnackText(m_screen).startsWith(u"Не сохранено: "_s); }));
        QVERIFY(waitUntil(
            [&] { return m_app.requests(u"GET"_s, u"/api/leads/rotation"_s).size() > reads; }));
        // The server refused before merging anything, so the row still shows the member in the
        // rotation.
        QCOMPARE(subtitleOf(u"rotation-u-1"_s), u"назначено 0 · без ответа 0"_s);
    }

    // A failed list shows only the reload button, which reads it again.
    void failedList()
    {
        // The very first load has to fail, so the status is set before the launch. open would wait
        // for the card of the next member, which must not appear here.
        m_server->rotationStatus = 500;
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        launch(options);
        QVERIFY(waitUntil([&] { return shows(u"rotation-retry"_s); }));
        auto *retry = requireChild<QPushButton>(m_screen, u"rotation-retry"_s);
        QCOMPARE(retry->text(), u"Список не загрузился — повторить"_s);
        QVERIFY(!shows(u"rotation-next"_s));
        m_server->rotationStatus = 200;
        retry->click();
        QVERIFY(waitUntil([&] { return shows(u"rotation-u-1"_s); }));
        QVERIFY(!shows(u"rotation-retry"_s));
    }

    void failedReloadKeepsTheMembers_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A failed reload keeps the members and the next in line on screen and says why above
    // them; its retry reads them again and the banner goes once they come.
    void failedReloadKeepsTheMembers()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        setMembers(Json { { "u-1", member("Анна Петрова") }, { "u-3", member("Вера") } });
        open(u"ADMIN"_s);
        QVERIFY(shows(u"rotation-u-3"_s));
        const bool firstShown = shows(u"rotation-u-1"_s);
        // The banner is part of the screen from the start and just hidden, so the pointer can be
        // kept across the failure and the retry.
        auto *failed = requireChild<ReloadFailureBanner>(m_screen, u"rotation-reload-failed"_s);
        QVERIFY(!failed->isVisible());
        const QString next = requireChild<QLabel>(m_screen, u"rotation-next-title"_s)->text();

        // The two ways of failing differ in the reason shown: with no server there is no answer at
        // all, while a 500 is an answer with an error.
        if (offline) {
            m_app.backend->stopListening();
        } else {
            const std::lock_guard lock(m_server->mutex);
            m_server->rotationStatus = 500;
        }
        m_app.container->invalidate(leadRotationProvider);
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Список не загрузился: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(shows(u"rotation-u-1"_s), firstShown);
        QVERIFY(shows(u"rotation-u-3"_s));
        QCOMPARE(requireChild<QLabel>(m_screen, u"rotation-next-title"_s)->text(), next);
        // The large reload button belongs to a first load without any members. Here old members
        // remain, so neither it nor the empty text may take their place.
        QVERIFY(!shows(u"rotation-retry"_s));
        QVERIFY(!shows(u"rotation-empty"_s));

        if (offline)
            m_app.backend->startListening();
        // Вера is dropped from the list on the server, so the disappearance of her row shows that
        // the retry brought new data and did not merely hide the banner.
        setMembers(Json { { "u-1", member("Анна Петрова") } });
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->rotationStatus = 200;
        }
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !m_screen->findChild<QWidget *>(u"rotation-u-3"_s); }));
        QVERIFY(!failed->isVisible());
        QVERIFY(m_screen->findChild<QWidget *>(u"rotation-u-1"_s));
    }

    // With nobody in the list the bulk buttons stay hidden, leads waiting or not.
    void noMembersNoBulk()
    {
        // A lead without an owner is waiting and a head is signed in, so the empty list alone
        // accounts for the missing button.
        setLeads(Json::array({ lead("L1", "Иван", "2026-01-15T11:30:00") }));
        open(u"ADMIN"_s);
        QVERIFY(shows(u"rotation-empty"_s));
        QVERIFY(shows(u"rotation-join"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"rotation-assign-unowned"_s));
    }

    // Leads without an owner go out by the rotation; with nobody receiving, nothing does.
    void giveOut()
    {
        // With one member receiving, both leads must go to her, which makes the message and the
        // count of 2 predictable. The button then goes, as no lead is left without an owner.
        setMembers(Json { { "u-3", member("Вера") } });
        setLeads(Json::array({ lead("L1", "Иван", "2026-01-15T11:30:00"),
            lead("L3", "Пётр", "2026-01-15T11:40:00") }));
        open(u"ADMIN"_s);
        requireChild<QPushButton>(m_screen, u"rotation-assign-unowned"_s)->click();
        QVERIFY(waitForSnack(u"Роздано: Вера — 2"_s));
        QVERIFY(waitForSubtitle(u"rotation-u-3"_s, u"назначено 2 · без ответа 2"_s));
        QVERIFY(!m_screen->findChild<QWidget *>(u"rotation-assign-unowned"_s));

        // The only member is paused until 13:00, so there is a lead to give out and nobody to take
        // it. Both providers are invalidated because both the members and the leads were changed
        // on the server directly.
        Json paused = member("Вера");
        paused["pausedUntil"] = "2026-01-15T13:00:00";
        setMembers(Json { { "u-3", paused } });
        setLeads(Json::array({ lead("L1", "Иван", "2026-01-15T11:30:00") }));
        m_app.container->invalidate(leadRotationProvider);
        m_app.container->invalidate(leadsProvider);
        QVERIFY(waitUntil([&] { return shows(u"rotation-assign-unowned"_s); }));
        requireChild<QPushButton>(m_screen, u"rotation-assign-unowned"_s)->click();
        QVERIFY(waitForSnack(u"Раздать некому: в раздаче никого"_s));

        setMembers(Json { { "u-3", member("Вера") } });
        m_server->leadPutStatus = 500;
        m_app.container->invalidate(leadRotationProvider);
        // The click has to wait until the screen knows that the pause is gone; before that it
        // would report that nobody receives leads and would not try a write at all.
        QVERIFY(waitForSubtitle(u"rotation-u-3"_s, u"назначено 0 · без ответа 0"_s));
        requireChild<QPushButton>(m_screen, u"rotation-assign-unowned"_s)->click();
        // Only the beginning of the message is checked, since the rest gives the reason for the
        // failure.
        QVERIFY(waitUntil([&] { return latestSnackText(m_screen).startsWith(u"Не роздано: "_s); }));
    }

    // Overdue leads move to another member; one whose owner is the only one left stays, and
    // the head is told, and sees it on the hand-off card meanwhile.
    void handOff()
    {
        // With Вера paused Анна is the only one receiving. So Вера's L2 can go to Анна, while
        // Анна's own L5 has nobody else to go to.
        Json paused = member("Вера");
        paused["pausedUntil"] = "2026-01-15T13:00:00";
        setMembers(Json { { "u-1", member("Анна Петрова") }, { "u-3", paused } });
        // Handed on twice already: the head's to give out by hand.
        Json stuck = lead("L6", "Тамара", "2026-01-15T10:00:00", "u-8", "Олег");
        stuck["history"].push_back(ownerEntry("2026-01-15T10:20:00", "u-8", "u-9", "sla"));
        stuck["history"].push_back(ownerEntry("2026-01-15T10:40:00", "u-9", "u-1", "sla"));
        // Adding to the history does not move the lead, and lead() had set u-8 as the owner, so
        // the current owner is set here to agree with the last entry.
        stuck["ownerId"] = "u-1";
        stuck["ownerName"] = "Анна Петрова";
        setLeads(Json::array({ lead("L2", "Мария", "2026-01-15T11:00:00", "u-3", "Вера"),
            lead("L5", "Семён", "2026-01-15T10:45:00", "u-1", "Анна Петрова"), stuck }));
        open(u"ADMIN"_s);
        QVERIFY(waitUntil([&] { return shows(u"rotation-stuck-L6"_s); }));
        QCOMPARE(textOf(u"rotation-stuck-heading"_s), u"Нужно вмешаться: 1"_s);
        QVERIFY(waitUntil([&] { return shows(u"rotation-nohandoff"_s); }));
        QCOMPARE(titleOf(u"rotation-nohandoff-head"_s), u"Срок вышел, передать некому: 1"_s);
        QCOMPARE(titleOf(u"rotation-nohandoff-L5"_s), u"Семён"_s);
        QCOMPARE(subtitleOf(u"rotation-nohandoff-L5"_s), u"у Анна Петрова · пришло 10:45 15.01"_s);
        // L2 and L5 are counted. L6 is not, having been handed on twice, and it is listed under
        // its own heading instead.
        QCOMPARE(requireChild<QPushButton>(m_screen, u"rotation-hand-off"_s)->text(),
            u"Передать просроченные (2)"_s);
        // The button acts on both leads but can move just L2, which gives one handed on and one
        // with nobody to take it.
        requireChild<QPushButton>(m_screen, u"rotation-hand-off"_s)->click();
        QVERIFY(waitForSnack(u"Передано: 1 · передать некому: 1"_s));
        // The leads are read again: only the one nobody can take is left to hand off.
        QVERIFY(waitUntil([&] {
            // The button is looked up on every try, since the reload may rebuild it and for a
            // moment there may be none.
            auto *button = m_screen->findChild<QPushButton *>(u"rotation-hand-off"_s);
            return button && button->text() == u"Передать просроченные (1)"_s;
        }));
        // The store is read directly here, and the lock stays held to the end of the test, so a
        // wait for the backend must not follow. L2 has moved from u-3 to u-1, and L5 is still with
        // its owner.
        const std::lock_guard lock(m_server->mutex);
        QCOMPARE(m_server->leads["L2"]["ownerId"], Json("u-1"));
        QCOMPARE(m_server->leads["L5"]["ownerId"], Json("u-1"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it, at the end, for its signals, slots and meta-object to be built.
LAPIDOR_TEST_MAIN(TestLeadRotationScreen)

} // namespace tst_lead_rotation_screen

#include "tst_lead_rotation_screen.moc"
