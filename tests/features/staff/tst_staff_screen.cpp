/*
 * Drives the staff screen through clicks and keys on real widgets, against a fake server that
 * keeps its state between requests. A test adjusts that state, opens the page over a host window,
 * waits for the rows, and then checks texts, switches and recorded requests. Changes sent by the
 * screen land in the same state, so the reload that follows shows their effect. What the first
 * load should meet has to be set before open(). Replies arrive later than the click that caused
 * them, so results are waited for rather than read at once.
 */
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/utils/errors.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/user_error_text.h"
#include "features/staff/presentation/staff_screen.h"
#include "features/staff/presentation/staff_tile.h"
#include "support/app_screen_fixture.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>
#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_staff_screen {

namespace {

// The staff and the rotation the server holds; the writes land in them, so a reload shows them.
struct Server
{
    // Guards the fields below, which are used both by the route handlers and by the test body.
    std::mutex mutex;
    Json staff = Json::array();
    Json rotation = Json::object(); // uid → data
    // Anything but 200 makes the staff list fail with this status.
    int listStatus = 200;
    // Anything but 200 refuses a change of the active flag. The reply then carries activeAnswer,
    // and the stored member stays as it was.
    int activeStatus = 200;
    Json activeAnswer = Json::object();
    int rotationPutStatus = 200;
    // When set, replies to accepted changes of the active flag are held until the gate opens; null
    // lets them go at once.
    std::shared_ptr<FakeGate> activeGate;
};

// Leaves out the access keys, which stands for access without a limit: the row then shows the role
// and the state alone.
Json person(const char *id, const char *name, const char *role, bool active = true)
{
    return Json { { "id", id }, { "fullName", name }, { "role", role }, { "active", active } };
}

// Anna (u-1, signed in) without limit; Борис until ten days ahead, changed by Anna; вера
// expired yesterday, changed by someone unnamed; Глеб plain; a nameless member switched off.
Json team()
{
    Json boris = person("u-2", "Борис", "MANAGER");
    boris["accessUntil"] = "2026-01-25T12:00:00";
    boris["accessChangedAt"] = "2026-01-10T09:00:00";
    boris["accessChangedByName"] = "Анна Петрова";
    Json vera = person("u-3", "вера", "USER");
    vera["accessUntil"] = "2026-01-14T18:00:00";
    vera["accessChangedAt"] = "2026-01-10T09:00:00";
    // Blanks count as no name, so the row says руководитель instead.
    vera["accessChangedByName"] = "  ";
    // The members are given out of display order, so the order on screen shows that the client
    // sorted them.
    return Json::array({ person("u-5", "Глеб", "MANAGER"), person("u-4", "", "WORKER", false), vera,
        boris, person("u-1", "Анна Петрова", "ADMIN") });
}

} // namespace

class TestStaffScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // The route handlers hold copies of this pointer, so the state lives as long as one of them
    // may still run.
    std::shared_ptr<Server> m_server;
    std::unique_ptr<QWidget> m_host;
    // A plain pointer to the page laid over m_host; cleanup clears it before the host is
    // destroyed.
    StaffScreen *m_screen = nullptr;

    void serveBackend()
    {
        // The handlers capture this copy and not the fixture, so they keep their own state when
        // init assigns a new one to m_server.
        auto server = m_server;
        m_app.backend->on(u"GET"_s, u"/api/staff"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            if (server->listStatus != 200)
                return FakeReply::json(Json { { "message", "сбой" } }, server->listStatus);
            return FakeReply::json(Json { { "items", server->staff } });
        });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/staff/([^/]+)/(access|active)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                // The captures hold the groups without the whole match: value(0) is the id and
                // value(1) is access or active.
                const std::string id = request.captures.value(0).toStdString();
                const Json body = request.json();
                const bool access = request.captures.value(1) == u"access";
                // Checked before the loop, so a refused change leaves no trace and the reload
                // shows the member as before.
                if (!access && server->activeStatus != 200)
                    return FakeReply::json(server->activeAnswer, server->activeStatus);
                // An id that matches no member changes nothing and is still answered with success.
                for (Json &member : server->staff) {
                    if (member["id"] != id)
                        continue;
                    if (access) {
                        member["accessUntil"] = body["until"];
                        // The same moment as the fake clock in init, so a changed row reads as
                        // changed today.
                        member["accessChangedAt"] = "2026-01-15T12:00:00";
                        member["accessChangedByName"] = body["byName"];
                    } else {
                        member["active"] = body["active"];
                    }
                }
                FakeReply reply = FakeReply::json(Json::object());
                // The member has been changed by this point, so the gate delays just what the
                // screen learns of it. Replies about access are not held.
                return access || !server->activeGate ? reply : reply.heldBy(server->activeGate);
            });
        m_app.backend->on(u"GET"_s, u"/api/leads/rotation"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            Json items = Json::array();
            for (const auto &[uid, data] : server->rotation.items())
                items.push_back(Json { { "uid", uid }, { "data", data } });
            return FakeReply::json(Json { { "items", items } });
        });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/leads/rotation/([^/]+)$"_s),
            [server](const RecordedRequest &request) {
                const std::lock_guard lock(server->mutex);
                if (server->rotationPutStatus != 200)
                    return FakeReply::json(
                        Json { { "message", "Нет прав" } }, server->rotationPutStatus);
                const Json body = request.json();
                // Merges the sent fields into the stored data, so {"active": false} leaves the
                // member's name in place. An unknown uid would get a new entry.
                for (const auto &[key, value] : body["fields"].items())
                    server->rotation[request.captures.value(0).toStdString()][key] = value;
                return FakeReply::json(Json::object());
            });
    }

    // The way for a test to change the server while the app is running. The callback must not take
    // the mutex again, since std::mutex is not recursive.
    template <typename F> void withServer(F change)
    {
        const std::lock_guard lock(m_server->mutex);
        change(*m_server);
    }

    // Returns before the list has arrived, so a test waits for listed() or for another visible
    // sign before it looks at rows. The app starts first because the screen is built on its
    // container.
    void open(const QString &role = u"ADMIN"_s)
    {
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
        m_screen = new StaffScreen(*m_app.container);
        openPageOver(m_host.get(), m_screen);
    }

    // The member u-1 is in each list these tests serve, so that row stands for a loaded list.
    bool listed() const { return m_screen->findChild<QWidget *>(u"staff-u-1"_s) != nullptr; }

    // A missing label gives an empty text and no failure, so this can be polled while rows are
    // being rebuilt.
    QString textOf(const QString &name) const
    {
        auto *label = m_screen->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    QStringList rowOrder() const
    {
        QStringList ids;
        auto *list = m_screen->findChild<QWidget *>(u"staff-list"_s);
        // Direct children alone, because widgets inside a row, such as staff-switch-u-2, have
        // names with the same beginning. Cutting the six characters of "staff-" leaves the id.
        for (QWidget *row : list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (row->objectName().startsWith(u"staff-"_s))
                ids.append(row->objectName().mid(6));
        }
        return ids;
    }

    // Looked up anew on each call, so a row rebuilt by a reload is not reached through an old
    // pointer.
    Switch *switchOf(const char *id) const
    {
        return requireChild<Switch>(m_screen, u"staff-switch-"_s + QLatin1String(id));
    }

    QToolButton *accessOf(const char *id) const
    {
        return requireChild<QToolButton>(m_screen, u"staff-access-"_s + QLatin1String(id));
    }

    // Waits for a visible dialog of that name and gives null when none appears in time. Hidden
    // ones are passed over, because a dialog closed earlier in the test may still exist under the
    // same name.
    InWindowDialog *dialog(const QString &name)
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            for (auto *each : m_host->findChildren<InWindowDialog *>(name))
                if (each->isVisible())
                    found = each;
            return found != nullptr;
        });
        return found;
    }

    // Compares the whole text of the latest message, so an earlier message does not satisfy the
    // wait.
    bool waitForSnack(const QString &text)
    {
        return waitUntil([&] { return latestSnackText(m_screen) == text; });
    }

    // The first load counts as one, so a single reload shows as 2.
    int staffReads() const { return m_app.requests(u"GET"_s, u"/api/staff"_s).size(); }

    // Requests other than GET, in the order they were recorded, so the tests can index them by
    // step.
    QList<RecordedRequest> writes() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.method != u"GET")
                found.append(request);
        return found;
    }

    // Turns the member's switch off and answers the question with the button.
    void switchOff(const char *id, const char *button)
    {
        switchOf(id)->click();
        InWindowDialog *question = dialog(u"staff-deactivate-dialog"_s);
        QVERIFY(question);
        QTest::mouseClick(
            requireChild<QPushButton>(question, QLatin1String(button)), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before a DateTime is made, so the dates on screen do not depend on the machine's own
        // zone.
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    void init()
    {
        m_app.init(DateTime::local(2026, 1, 15, 12, 0));
        // Filled without the lock, since no handler knows the new object until serveBackend
        // registers the routes.
        m_server = std::make_shared<Server>();
        m_server->staff = team();
        m_server->rotation = Json { { "u-2", Json { { "name", "Борис" }, { "active", true } } } };
        serveBackend();
    }

    void cleanup()
    {
        // A test that stopped halfway may have left the gate shut; opening it lets the held reply
        // finish before the app stops.
        if (m_server->activeGate)
            m_server->activeGate->open();
        m_screen = nullptr;
        // The screen works on the app's container, so the host and its page go before the app
        // does.
        m_host.reset();
        m_app.stop();
    }

    // Active members by name, then the switched-off ones; the own row cannot be switched off
    // but its access can be changed; access lines on the fake clock.
    void showsStaff()
    {
        open();
        QVERIFY(waitUntil([&] { return listed(); }));
        QCOMPARE(rowOrder(), (QStringList { u"u-1"_s, u"u-2"_s, u"u-3"_s, u"u-5"_s, u"u-4"_s }));
        QCOMPARE(textOf(u"staff-u-1-subtitle"_s), u"Администратор · это вы — себя не отключить"_s);
        QCOMPARE(textOf(u"staff-u-2-subtitle"_s),
            u"Менеджер · активен\nдоступ до 25.01.2026 · срок менял Анна Петрова 10.01.2026"_s);
        QCOMPARE(textOf(u"staff-u-3-subtitle"_s),
            u"Сотрудник · активен\nсрок истёк 14.01.2026 · срок менял руководитель 10.01.2026"_s);
        QCOMPARE(textOf(u"staff-u-4-title"_s), u"Без имени"_s);
        QCOMPARE(textOf(u"staff-u-4-subtitle"_s), u"Рабочий · отключён"_s);
        QCOMPARE(textOf(u"staff-u-5-subtitle"_s), u"Менеджер · активен"_s);
        QVERIFY(!switchOf("u-1")->isEnabled());
        // The own switch is disabled yet still shows on: the lock must not look like a member who
        // is off.
        QVERIFY(switchOf("u-1")->isChecked());
        QVERIFY(accessOf("u-1")->isEnabled());
        QVERIFY(switchOf("u-2")->isEnabled());
        QVERIFY(!switchOf("u-4")->isChecked());

        // F5 reads the list again.
        auto *refresh = requireChild<QToolButton>(m_screen, u"staff-refresh"_s);
        // The key is sent to a focused button inside the page, so the shortcut has to work from
        // there as well.
        refresh->setFocus();
        QTest::keyClick(refresh, Qt::Key_F5);
        QVERIFY(waitUntil([&] { return staffReads() == 2; }));
        QSignalSpy back(m_screen, &StaffScreen::backRequested);
        requireChild<QToolButton>(m_screen, u"page-back"_s)->click();
        QCOMPARE(back.count(), 1);
    }

    void notForOthers()
    {
        open(u"MANAGER"_s);
        auto *notice = requireChild<QLabel>(m_screen, u"staff-not-admin"_s);
        QVERIFY(waitUntil([&] { return notice->isVisible(); }));
        QCOMPARE(notice->text(), u"Сотрудниками управляет только администратор."_s);
        // Checked after the notice is visible: a manager can open the page, but the staff list is
        // not requested for that role.
        QCOMPARE(staffReads(), 0);
    }

    void retriesFailedList()
    {
        // Set before open(), because the first load starts there and has to fail.
        withServer([](Server &server) { server.listStatus = 500; });
        open();
        auto *retry = requireChild<QPushButton>(m_screen, u"staff-retry"_s);
        QVERIFY(waitUntil([&] { return retry->isVisible(); }));
        QCOMPARE(retry->text(), u"Список не загрузился. Повторить"_s);
        withServer([](Server &server) { server.listStatus = 200; });
        retry->click();
        QVERIFY(waitUntil([&] { return listed(); }));
    }

    void failedReloadKeepsTheList_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A failed reload keeps the staff on screen, their switches working, and says why above
    // them; the banner's retry reads the list again and goes once it comes.
    void failedReloadKeepsTheList()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        open();
        QVERIFY(waitUntil([&] { return listed(); }));
        // Remembered before the failure, to be compared with what remains afterwards.
        const QStringList order = rowOrder();
        auto *failed = requireChild<ReloadFailureBanner>(m_screen, u"staff-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        if (offline)
            m_app.backend->stopListening();
        else
            withServer([](Server &server) { server.listStatus = 500; });
        requireChild<QToolButton>(m_screen, u"staff-refresh"_s)->click();
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Список не загрузился: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(rowOrder(), order);
        QVERIFY(m_screen->findChild<QWidget *>(u"staff-u-2"_s)->isVisible());
        QVERIFY(switchOf("u-2")->isEnabled());
        // This button belongs to a list that has not loaded yet. With rows on screen the banner
        // offers the retry instead.
        QVERIFY(!requireChild<QPushButton>(m_screen, u"staff-retry"_s)->isVisible());

        if (offline)
            m_app.backend->startListening();
        withServer([](Server &server) {
            // The new list is shorter than the old one, so the wait below cannot be satisfied by
            // rows that were kept. With the same five members it would pass before the reload
            // came.
            server.listStatus = 200;
            server.staff = Json::array({ person("u-1", "Анна Петрова", "ADMIN") });
        });
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return rowOrder() == QStringList { u"u-1"_s }; }));
        QVERIFY(!failed->isVisible());
    }

    // The dialog explains the period and offers dates on the fake clock: an expired period is
    // extended from today, a running one from its end.
    void changesAccess()
    {
        open();
        QVERIFY(waitUntil([&] { return listed(); }));
        accessOf("u-3")->click();
        InWindowDialog *choice = dialog(u"staff-access-dialog"_s);
        QVERIFY(choice);
        QCOMPARE(choice->title(), u"Срок доступа: вера"_s);
        QCOMPARE(choice->text(), u"Срок истёк 14.01.2026. Продление — от сегодня."_s);
        QStringList options;
        for (const char *key : { "14", "30", "90", "365", "forever" })
            options.append(
                requireChild<ListTile>(choice, u"staff-access-"_s + QLatin1String(key))->title());
        // The months are fixed numbers of days, as the keys show: from 15 January, 30 days end on
        // 14 February and not on the 15th. Likewise 90 days end on 15 April and 365 on 15 January
        // 2027.
        QCOMPARE(options,
            (QStringList { u"14 дней — до 29.01.2026"_s, u"1 месяц — до 14.02.2026"_s,
                u"3 месяца — до 15.04.2026"_s, u"1 год — до 15.01.2027"_s, u"Бессрочно"_s }));
        QTest::keyClick(choice, Qt::Key_Escape);
        // The closing is waited for, since dialog() would otherwise find this one again under the
        // same name.
        QVERIFY(waitUntil([&] { return !choice->isVisible(); }));

        accessOf("u-2")->click();
        choice = dialog(u"staff-access-dialog"_s);
        QVERIFY(choice);
        QCOMPARE(choice->text(), u"Сейчас до 25.01.2026. Продление — от этой даты."_s);
        QTest::mouseClick(requireChild<ListTile>(choice, u"staff-access-30"_s), Qt::LeftButton);
        QVERIFY(waitForSnack(u"Доступ до 24.02.2026"_s));
        QCOMPARE(writes().size(), 1);
        // 25 January 12:00 plus 30 days is 24 February 12:00, so the time of day carries over. The
        // old end travels along as previous.
        QCOMPARE(writes()[0].body,
            QByteArray(
                R"({"until":"2026-02-24T12:00:00.000","previous":"2026-01-25T12:00:00.000","staffName":"Борис","byId":"u-1","byName":"Анна Петрова"})"));
        // The message and the row are waited for separately, because the row changes when its new
        // data is shown and not with the message.
        QVERIFY(waitUntil(
            [&] { return textOf(u"staff-u-2-subtitle"_s).contains(u"доступ до 24.02.2026"_s); }));

        // Without a limit already: nothing to send.
        accessOf("u-5")->click();
        choice = dialog(u"staff-access-dialog"_s);
        QVERIFY(choice);
        QCOMPARE(choice->text(), u"Сейчас бессрочно."_s);
        QTest::mouseClick(
            requireChild<ListTile>(choice, u"staff-access-forever"_s), Qt::LeftButton);
        QVERIFY(waitForSnack(u"Доступ и так бессрочный"_s));
        // Still the one write from Борис above, so choosing no limit for Глеб sent nothing.
        QCOMPARE(writes().size(), 1);
    }

    // Switching off asks first; a yes makes the three requests and reads the list again.
    void switchesOffAndOn()
    {
        open();
        QVERIFY(waitUntil([&] { return listed(); }));
        switchOff("u-2", "staff-deactivate-cancel");
        // Cancelling sends no request, and the switch, which the click had turned, shows on again.
        QVERIFY(writes().isEmpty());
        QVERIFY(switchOf("u-2")->isChecked());

        switchOf("u-2")->click();
        InWindowDialog *question = dialog(u"staff-deactivate-dialog"_s);
        QVERIFY(question);
        QCOMPARE(question->title(), u"Отключить Борис?"_s);
        QTest::mouseClick(
            requireChild<QPushButton>(question, u"staff-deactivate-confirm"_s), Qt::LeftButton);
        QVERIFY(waitForSnack(u"Сотрудник отключён"_s));
        // List reads are left out, so that the order of the three requests of the switch-off can
        // be compared exactly.
        QStringList sent;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.path != u"/api/staff")
                sent.append(request.method + u' ' + request.path);
        QCOMPARE(sent,
            (QStringList { u"PUT /api/staff/u-2/active"_s, u"GET /api/leads/rotation"_s,
                u"PUT /api/leads/rotation/u-2"_s }));
        QCOMPARE(writes()[0].body, QByteArray(R"({"active":false,"byId":"u-1"})"));
        QCOMPARE(writes()[1].body, QByteArray(R"({"fields":{"active":false}})"));
        // The new order comes with the reload: Борис moves to the inactive group and stands before
        // u-4, since a nameless member goes last there.
        QVERIFY(waitUntil([&] {
            return rowOrder() == QStringList { u"u-1"_s, u"u-3"_s, u"u-5"_s, u"u-2"_s, u"u-4"_s };
        }));
        QVERIFY(!switchOf("u-2")->isChecked());

        // Switching on asks nothing and leaves the rotation alone.
        m_app.backend->clearRequests();
        // The recorded requests were cleared just before, so the counts below belong to this click
        // alone.
        switchOf("u-4")->click();
        QVERIFY(waitForSnack(u"Сотрудник включён"_s));
        QCOMPARE(writes().size(), 1);
        QCOMPARE(writes()[0].body, QByteArray(R"({"active":true,"byId":"u-1"})"));
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/leads/rotation"_s).size(), 0);
    }

    // While a change runs its row's controls are off; the other rows stay usable.
    void busyRow()
    {
        // Set before open(), when no request can be using the field yet.
        m_server->activeGate = std::make_shared<FakeGate>();
        open();
        QVERIFY(waitUntil([&] { return listed(); }));
        switchOf("u-4")->click();
        // One waiting reply means that the change has reached the server and is not finished for
        // the screen, which is the state to be checked.
        QVERIFY(waitUntil([&] { return m_server->activeGate->waiting() == 1; }));
        QVERIFY(!switchOf("u-4")->isEnabled());
        QVERIFY(!accessOf("u-4")->isEnabled());
        QVERIFY(switchOf("u-2")->isEnabled());
        QVERIFY(accessOf("u-2")->isEnabled());
        m_server->activeGate->open();
        QVERIFY(waitForSnack(u"Сотрудник включён"_s));
        QVERIFY(waitUntil([&] { return switchOf("u-4")->isEnabled(); }));
    }

    // A refusal says its own words; a failed switch-off reads the list again, since the member
    // may be off already.
    void failedSwitchOff_data()
    {
        QTest::addColumn<int>("activeStatus");
        QTest::addColumn<int>("rotationStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("offAfter");
        // The first request is refused, so the member stays active and the reload shows the switch
        // on.
        QTest::newRow("refused") << 409 << 200 << u"Нельзя отключить"_s << false;
        // Here the switch-off itself succeeds and the rotation write after it fails. The message
        // is that of the refusal, yet the member is off after the reload.
        QTest::newRow("rotation refused") << 200 << 403 << u"Нет прав"_s << true;
        // The 500 reply carries the same message text as the refusal, but the user sees the
        // general wording behind a prefix. The expected text is built with userErrorText, so it
        // follows changes to that wording.
        QTest::newRow("server failure") << 500 << 200
                                        << u"Не сохранилось: "_s
                + userErrorText(std::make_exception_ptr(BackendApiException(500, QString())))
                                        << false;
    }

    void failedSwitchOff()
    {
        QFETCH(int, activeStatus);
        QFETCH(int, rotationStatus);
        QFETCH(QString, notice);
        QFETCH(bool, offAfter);
        // Set before open() through the lock; the list itself keeps answering 200, so that the
        // rows appear and the later reload works.
        withServer([&](Server &server) {
            server.activeStatus = activeStatus;
            server.activeAnswer = Json { { "message", "Нельзя отключить" } };
            server.rotationPutStatus = rotationStatus;
        });
        open();
        QVERIFY(waitUntil([&] { return listed(); }));
        switchOf("u-2")->click();
        InWindowDialog *question = dialog(u"staff-deactivate-dialog"_s);
        QVERIFY(question);
        QTest::mouseClick(
            requireChild<QPushButton>(question, u"staff-deactivate-confirm"_s), Qt::LeftButton);
        QVERIFY(waitForSnack(notice));
        // The second read is the reload after the failure; the switch is checked afterwards
        // because its final position comes from that answer.
        QVERIFY(waitUntil([&] { return staffReads() == 2; }));
        QVERIFY(waitUntil([&] { return switchOf("u-2")->isChecked() == !offAfter; }));
        QVERIFY(switchOf("u-2")->isEnabled());
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // A missing connection and a time-out share one text, as both call for the same thing from
        // the user.
        QTest::newRow("no connection")
            << u"socket"_s << u"Не сохранилось: нужна связь с сервером"_s;
        QTest::newRow("time-out") << u"timeout"_s << u"Не сохранилось: нужна связь с сервером"_s;
        QTest::newRow("state error") << u"state"_s << u"Участник не найден"_s;
        // The text is taken out of the JSON body of the reply and shown without the prefix that
        // connection failures get.
        QTest::newRow("refusal") << u"403"_s << u"Недостаточно прав"_s;
    }

    void failureTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // failureText takes an exception_ptr, and make_exception_ptr builds one without a throw
        // and catch in the test.
        std::exception_ptr error;
        if (kind == u"socket")
            error
                = std::make_exception_ptr(NetworkException(NetworkException::Kind::Socket, u"x"_s));
        else if (kind == u"timeout")
            error = std::make_exception_ptr(
                NetworkException(NetworkException::Kind::Timeout, u"x"_s));
        else if (kind == u"state")
            error = std::make_exception_ptr(StateError(u"Участник не найден"_s));
        else
            error = std::make_exception_ptr(
                BackendApiException(403, uR"({"message":"Недостаточно прав"})"_s));
        QCOMPARE(StaffScreen::failureText(error), text);
    }

    // Every role reads in words: the organisation has more roles than the three of the page.
    void roleLabels_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("admin") << u"ADMIN"_s << u"Администратор"_s;
        QTest::newRow("manager") << u"MANAGER"_s << u"Менеджер"_s;
        QTest::newRow("user") << u"USER"_s << u"Сотрудник"_s;
        QTest::newRow("worker") << u"WORKER"_s << u"Рабочий"_s;
        QTest::newRow("foreman, short") << u"FOREMAN"_s << u"Бригадир"_s;
        // A role outside the table gets a general wording, so its raw code does not reach the
        // page.
        QTest::newRow("unknown") << u"SOMETHING"_s << u"Роль не определена"_s;
    }

    void roleLabels()
    {
        QFETCH(QString, role);
        QFETCH(QString, label);
        QCOMPARE(StaffTile::roleLabel(role), label);
    }
};

LAPIDOR_TEST_MAIN(TestStaffScreen)
} // namespace tst_staff_screen
#include "tst_staff_screen.moc"
