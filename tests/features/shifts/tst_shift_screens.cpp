// The shift page, the staff timesheet and one employee's month, over a fake server that keeps
// the days, approvals and settings it is sent, so a reload shows what was written.

#include "core/async/task_registry.h"
#include "core/platform/location_service_provider.h"
#include "core/platform/share_service.h"
#include "core/platform/share_service_provider.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "features/payroll/presentation/payroll_screen.h"
#include "features/shifts/data/work_place_stores.h"
#include "features/shifts/presentation/shift_screen.h"
#include "features/shifts/presentation/span_dialog.h"
#include "features/shifts/presentation/timesheet_person_screen.h"
#include "features/shifts/presentation/timesheet_screen.h"
#include "support/app_screen_fixture.h"
#include "support/environment_scope.h"
#include "support/fake_location_service.h"
#include "support/test_main.h"
#include "support/time_zone_scope.h"
#include "support/widget_helpers.h"
#include "support/xlsx_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <mutex>
#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_shift_screens {

namespace {

// What the server holds; every write lands here.
struct TimeServer
{
    // Each handler of serve() takes it, and so do put() and approve(), because a test may change
    // the data while a request is being answered. It is not recursive: code holding it must not
    // call those two.
    std::mutex mutex;
    // Keyed like "u-1_2024-05-14", user and date. A save uses the id the app sends, so a corrected
    // day replaces the stored one only if the app builds the same id.
    std::map<std::string, Json> days; // id → day
    // Grows only: approvals are appended by approve() and by the app's own request, and nothing
    // here takes one back.
    Json approvals = Json::array();
    // Null means that no office has been remembered yet, and is sent to the app as such.
    Json office = nullptr;
    // A user without an entry here is answered with a null value, not with an error.
    std::map<std::string, Json> schedules; // user id → value
    Json users = Json::array();
    // Month answers held until the test opens their gate.
    std::map<std::string, std::shared_ptr<FakeGate>> monthGates;
    // Null lets saves be answered at once. When set, the answer waits for the gate, but the day
    // has been stored by then.
    std::shared_ptr<FakeGate> saveGate;
    // Any other value turns saves down with this status and a fixed message, and leaves the stored
    // days alone.
    int saveStatus = 200;
};

// A null end makes an open span, one still running, and is written as JSON null. The flag marks a
// span that was closed for the employee and not by them.
Json span(const char *start, const char *end, Json breaks = Json::array(), bool autoClosed = false)
{
    return Json { { "start", start }, { "end", end ? Json(end) : Json(nullptr) },
        { "breaks", std::move(breaks) }, { "autoClosed", autoClosed } };
}

// Like span(), with a null end for a break that is not over yet.
Json lunch(const char *start, const char *end)
{
    return Json { { "start", start }, { "end", end ? Json(end) : Json(nullptr) },
        { "kind", "lunch" } };
}

// The month is cut from the date, "2024-05-15" giving "2024-05", so the two cannot disagree. The
// id is not part of the value; put() makes it.
Json day(const char *userId, const char *name, const char *date, Json spans)
{
    return Json { { "userId", userId }, { "userName", name }, { "date", date },
        { "month", std::string(date).substr(0, 7) }, { "spans", std::move(spans) } };
}

// A parameter the request lacks comes back as an empty string, which the approvals handler takes
// as "all users".
std::string query(const RecordedRequest &request, const char *key)
{
    return request.queryValue(QLatin1String(key)).value_or(QString()).toStdString();
}

// Hands the file on by reading it: the bytes and the name are what the share facility got.
class ReadingShareService final : public ShareService
{
public:
    QCoro::Task<bool> shareFile(QString filePath) override
    {
        // The content is read now and kept, so a test can still look into it when the exported
        // file itself no longer exists.
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly))
            shared.append({ QFileInfo(filePath).fileName(), file.readAll() });
        // Reports success even if the file could not be opened, but then nothing is added; the
        // tests go by what is in the list.
        co_return true;
    }

    // File name and bytes, in the order the files were handed over.
    QList<QPair<QString, QByteArray>> shared;
};

} // namespace

// A test first fills m_server, then calls launch() or openShift() with a role and a time, and
// opens its pages over m_host. From then on the app reads and writes the same TimeServer, so a
// test can change the data under an open page or look at what was saved. Times in the expected
// texts follow from the clock given at launch.
class TestShiftScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the request handlers, each of which holds its own reference, so the data lives
    // as long as any handler does.
    std::shared_ptr<TimeServer> m_server;
    // Put into the container by launch() in place of the real service. Tests keep this pointer to
    // change the permission while a page is open.
    std::shared_ptr<FakeLocationService> m_location;
    std::shared_ptr<ReadingShareService> m_share;
    // The pages are opened over this widget, and their dialogs and notices are searched for from
    // here.
    std::unique_ptr<QWidget> m_host;

    // Answers from the current data at each request, so nothing has to be registered again when a
    // test changes it. A test that needs a failure queues it over these handlers.
    void serve()
    {
        // A local copy for the lambdas to capture: they then hold the data itself and not a
        // pointer to the test object.
        auto server = m_server;
        m_app.backend->on(u"GET"_s, u"/api/timesheet/days"_s, [server](const RecordedRequest &r) {
            const std::lock_guard lock(server->mutex);
            const std::string user = query(r, "userId");
            const std::string from = query(r, "from");
            const std::string to = query(r, "to");
            Json days = Json::array();
            // Dates written as year-month-day sort as text in calendar order, so plain string
            // comparison does for the range. Both ends belong to it: a request from 2024-05-01 to
            // 2024-05-31 includes the 31st.
            for (const auto &[id, stored] : server->days) {
                const std::string date = stored["date"].get<std::string>();
                if (stored["userId"] == user && date >= from && date <= to)
                    days.push_back(stored);
            }
            return FakeReply::json(Json { { "days", days } });
        });
        m_app.backend->on(u"POST"_s, u"/api/timesheet/days"_s, [server](const RecordedRequest &r) {
            const std::lock_guard lock(server->mutex);
            // Tested before the body is read, so a refused save leaves no trace in the data,
            // though the request itself is still counted by savedCount().
            if (server->saveStatus != 200)
                return FakeReply::json(
                    Json { { "message", "Запись закрыта" } }, server->saveStatus);
            const Json body = r.json();
            // The whole day is replaced, never merged, so a save that dropped a span or a break
            // really loses it here and the next reload shows that.
            server->days[body["id"].get<std::string>()] = body["data"];
            FakeReply reply = FakeReply::json(Json { { "ok", true } });
            // Only the answer is held back. While the gate is closed the write has happened and
            // the app does not know it yet.
            return server->saveGate ? reply.heldBy(server->saveGate) : reply;
        });
        m_app.backend->on(u"GET"_s, u"/api/timesheet/month"_s, [server](const RecordedRequest &r) {
            const std::lock_guard lock(server->mutex);
            const std::string ym = query(r, "ym");
            Json days = Json::array();
            // All users' days of the month, picked by the first seven characters of the date.
            for (const auto &[id, stored] : server->days)
                if (stored["date"].get<std::string>().substr(0, 7) == ym)
                    days.push_back(stored);
            FakeReply reply = FakeReply::json(Json { { "days", days } });
            // Looked up at each request, so a gate holds back only the requests for its month that
            // come after it was put into the map.
            const auto gate = server->monthGates.find(ym);
            return gate == server->monthGates.end() ? reply : reply.heldBy(gate->second);
        });
        m_app.backend->on(
            u"GET"_s, u"/api/timesheet/approvals"_s, [server](const RecordedRequest &r) {
                const std::lock_guard lock(server->mutex);
                const std::string ym = query(r, "ym");
                const std::string user = query(r, "userId");
                Json list = Json::array();
                // One route for two readers: with a user id it gives that person's approvals for
                // the month, without one everybody's.
                for (const Json &approval : server->approvals)
                    if (approval["ym"] == ym && (user.empty() || approval["userId"] == user))
                        list.push_back(approval);
                return FakeReply::json(Json { { "approvals", list } });
            });
        m_app.backend->on(
            u"POST"_s, u"/api/timesheet/approve"_s, [server](const RecordedRequest &r) {
                const std::lock_guard lock(server->mutex);
                // Kept exactly as sent, so the name and minutes shown after a reload are those the
                // app itself wrote.
                server->approvals.push_back(r.json());
                return FakeReply::json(Json::object());
            });
        m_app.backend->on(
            u"GET"_s, u"/api/settings/officeLocation"_s, [server](const RecordedRequest &) {
                const std::lock_guard lock(server->mutex);
                return FakeReply::json(Json { { "value", server->office } });
            });
        m_app.backend->on(
            u"PUT"_s, u"/api/settings/officeLocation"_s, [server](const RecordedRequest &r) {
                const std::lock_guard lock(server->mutex);
                server->office = r.json()["value"];
                return FakeReply::json(Json::object());
            });
        // The pattern's group takes the user id out of the path: for workSchedule_u-2 it is "u-2",
        // the key used in the schedules map.
        m_app.backend->on(u"GET"_s, QRegularExpression(u"^/api/settings/workSchedule_(.+)$"_s),
            [server](const RecordedRequest &r) {
                const std::lock_guard lock(server->mutex);
                const auto found = server->schedules.find(r.captures.value(0).toStdString());
                return FakeReply::json(Json { { "value",
                    found == server->schedules.end() ? Json(nullptr) : found->second } });
            });
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"^/api/settings/workSchedule_(.+)$"_s),
            [server](const RecordedRequest &r) {
                const std::lock_guard lock(server->mutex);
                // Stores only the inner value, the same part that the read above wraps again.
                server->schedules[r.captures.value(0).toStdString()] = r.json()["value"];
                return FakeReply::json(Json::object());
            });
        m_app.backend->on(u"GET"_s, u"/api/users"_s, [server](const RecordedRequest &) {
            const std::lock_guard lock(server->mutex);
            return FakeReply::json(Json { { "items", server->users } });
        });
    }

    // Makes the id the way the app does, so a day put here is overwritten by the app's save of the
    // same day, and a second put() of that day replaces the first.
    void put(const Json &stored)
    {
        const std::lock_guard lock(m_server->mutex);
        m_server
            ->days[stored["userId"].get<std::string>() + "_" + stored["date"].get<std::string>()]
            = stored;
    }

    // The 600 minutes are a fixed figure and have nothing to do with the days stored; the tests
    // look at the month, the user and the name of the approver.
    void approve(const char *userId, const char *ym)
    {
        const std::lock_guard lock(m_server->mutex);
        m_server->approvals.push_back(Json { { "userId", userId }, { "ym", ym }, { "minutes", 600 },
            { "approvedByName", "Ольга" } });
    }

    // Brings the app up at the given time with a signed-in user of the given role. The order
    // matters: init() provides the backend and the clock, serve() needs that backend, and start()
    // comes last so that even its first requests find their handlers.
    void launch(const QString &role, DateTime now)
    {
        m_app.init(now);
        serve();
        AppScreenFixture::Options options;
        options.role = role;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        // Overrides belong to the options because the container gets them when it is made; the
        // pages then receive the fakes without knowing it.
        options.overrides.push_back(locationServiceProvider.overrideWithValue(
            std::shared_ptr<LocationService>(m_location)));
        options.overrides.push_back(
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)));
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 900);
        m_host->show();
    }

    // Builds the page on the app's container, with any further arguments passed on to its
    // constructor. The plain pointer returned is good only until the page is closed or m_host
    // goes.
    template <class Screen, class... Args> Screen *openOver(Args &&...args)
    {
        auto *screen = new Screen(*m_app.container, std::forward<Args>(args)...);
        openPageOver(m_host.get(), screen);
        return screen;
    }

    ShiftScreen *openShift(const QString &role, DateTime now)
    {
        launch(role, now);
        ShiftScreen *screen = openOver<ShiftScreen>();
        // The state label comes with the loaded card, so waiting for it means the first read is
        // over. A timeout is not reported here; the caller's first check shows it.
        waitUntil([screen] { return screen->findChild<QLabel *>(u"shift-state"_s) != nullptr; });
        return screen;
    }

    // A missing label reads as empty text, which lets QTRY_COMPARE poll for a label that a reload
    // has yet to create.
    static QString labelText(const QWidget *root, const QString &name)
    {
        auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // A tile's texts while it is there; "(none)" before it is.
    static QString subtitleOf(const QWidget *root, const QString &name)
    {
        // Searched for afresh each time, because a reload may replace the tiles and a kept pointer
        // would then dangle.
        auto *tile = root->findChild<ListTile *>(name);
        return tile ? tile->subtitle() : u"(none)"_s;
    }

    static QString trailingOf(const QWidget *root, const QString &name)
    {
        auto *tile = root->findChild<ListTile *>(name);
        return tile ? tile->trailingText() : u"(none)"_s;
    }

    // The buttons that change the shift, by name. The retry and the office buttons share the
    // prefix but do not depend on the shift's state, so they are left out.
    static QStringList shownButtons(const QWidget *root)
    {
        QStringList names;
        for (QPushButton *button : root->findChildren<QPushButton *>())
            if (button->objectName().startsWith(u"shift-"_s) && button->isVisibleTo(root)
                && button->objectName() != u"shift-retry"_s
                && button->objectName() != u"shift-office-remember"_s)
                names.append(button->objectName());
        // Sorted, so that the expected lists can be written alphabetically whatever order the page
        // creates its buttons in.
        names.sort();
        return names;
    }

    // Waits for a dialog that is visible, since one answered earlier may still be among the
    // children. Matches the start of the title only, and gives null if none turns up in time.
    InWindowDialog *dialogTitled(const QString &prefix)
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            for (InWindowDialog *dialog : m_host->findChildren<InWindowDialog *>())
                if (dialog->isVisible() && dialog->title().startsWith(prefix))
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Finds a button by its caption, for dialogs whose buttons are told apart only by that; null
    // when there is no such button.
    static QPushButton *action(InWindowDialog *dialog, const QString &text)
    {
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    // Despite its name the label also carries the complaints about the day and the times, as the
    // rows of theSpanDialogChecksWhatWasTyped show.
    static QString reasonError(InWindowDialog *dialog)
    {
        return labelText(dialog, u"ts-span-reason-error"_s);
    }

    void fillSpanDialog(InWindowDialog *dialog, const QString &dayText, const QString &start,
        const QString &end, const QString &reason)
    {
        // Only adding a span asks for the day. When an existing one is corrected the field is
        // absent and dayText is ignored.
        if (auto *field = dialog->findChild<QLineEdit *>(u"ts-span-day"_s))
            retypeText(field, dayText);
        retypeText(requireChild<QLineEdit>(dialog, u"ts-span-start"_s), start);
        retypeText(requireChild<QLineEdit>(dialog, u"ts-span-end"_s), end);
        auto *text = requireChild<QPlainTextEdit>(dialog, u"ts-span-reason"_s);
        // Replaces the whole text, so filling the dialog again does not add to an earlier reason.
        text->setPlainText(reason);
    }

    // Counts requests received, including refused ones and those whose answer is still held, so it
    // tells what the app sent and not what was stored.
    int savedCount() const { return m_app.requests(u"POST"_s, u"/api/timesheet/days"_s).size(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts are local times, so the zone is fixed for all tests instead of being
        // the machine's. tzset() makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    // Only the fakes are made here. The app is started by each test through launch(), after its
    // data is in place and with its own role and time.
    void init()
    {
        m_server = std::make_shared<TimeServer>();
        m_location = std::make_shared<FakeLocationService>();
        m_share = std::make_shared<ReadingShareService>();
    }

    void cleanup()
    {
        {
            const std::lock_guard lock(m_server->mutex);
            // A test may end, or fail, with answers still held. Opening the gates first lets those
            // requests finish before the app is stopped.
            for (auto &[ym, gate] : m_server->monthGates)
                gate->open();
            if (m_server->saveGate)
                m_server->saveGate->open();
        }
        // The pages use the app's container, so they go before it is stopped.
        m_host.reset();
        // The tests of parseHm() never launch the app and so have no container to stop.
        if (m_app.container)
            m_app.stop();
    }

    void parseHmReadsClockTexts_data()
    {
        QTest::addColumn<QString>("text");
        // Minutes since midnight: "9:05" is 9 × 60 + 5 = 545, and "23:59" gives 1439, the highest
        // value there is. A dot does as well as a colon, and one hour digit is enough, but minutes
        // need two.
        QTest::addColumn<int>("minutes"); // -1: none
        QTest::newRow("9:05") << u"9:05"_s << 545;
        QTest::newRow("09.30") << u"09.30"_s << 570;
        QTest::newRow("spaces around") << u"  18:00 "_s << 1080;
        QTest::newRow("midnight") << u"0:00"_s << 0;
        QTest::newRow("23:59") << u"23:59"_s << 1439;
        QTest::newRow("24:00") << u"24:00"_s << -1;
        QTest::newRow("one minute digit") << u"7:5"_s << -1;
        QTest::newRow("60 minutes") << u"7:60"_s << -1;
        QTest::newRow("dash") << u"18-00"_s << -1;
        QTest::newRow("three hour digits") << u"100:00"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }

    void parseHmReadsClockTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        // No valid time is negative, so -1 can stand for "not a time" without hiding a real result
        // such as 0 for midnight.
        QCOMPARE(parseHm(text).value_or(-1), minutes);
    }

    // Each row is the card as seen at 11:00 on 15 May. The buttons are listed alphabetically, as
    // shownButtons() returns them.
    void shiftCardFollowsTheState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("stateLine");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("today");

        QTest::newRow("off") << u"off"_s << u"Не на смене"_s << QString()
                             << QStringList { u"shift-start"_s } << u"0 ч 00 мин"_s;
        // From 07:05 to 11:00 is 3 h 55 min. The span has no coordinates, hence the unknown place.
        QTest::newRow("working, no position")
            << u"working"_s << u"На смене с 07:05"_s << u"Место: место не определено"_s
            << QStringList { u"shift-finish"_s, u"shift-lunch"_s, u"shift-meeting"_s }
            << u"3 ч 55 мин"_s;
        // From 07:00 to the break at 10:02 is 3 h 02 min; the 58 minutes of the open break up to
        // 11:00 do not count.
        QTest::newRow("on a break, 120 m from the office")
            << u"break"_s << u"Перерыв с 10:02"_s << u"Место: в офисе"_s
            << QStringList { u"shift-finish"_s, u"shift-resume"_s } << u"3 ч 02 мин"_s;
    }

    void shiftCardFollowsTheState()
    {
        QFETCH(QString, state);
        QFETCH(QString, stateLine);
        QFETCH(QString, place);
        QFETCH(QStringList, buttons);
        QFETCH(QString, today);
        if (state == u"working") {
            put(day("u-1", "Анна Петрова", "2024-05-15",
                Json::array({ span("2024-05-15T07:05:00", nullptr) })));
        } else if (state == u"break") {
            // The span stays open as well as its lunch: a break is a part of a running shift, not
            // its end.
            Json open = span("2024-05-15T07:00:00", nullptr,
                Json::array({ lunch("2024-05-15T10:02:00", nullptr) }));
            // 0.001° of latitude is about 111 m.
            open["startLat"] = 53.901;
            open["startLng"] = 27.56;
            put(day("u-1", "Анна Петрова", "2024-05-15", Json::array({ open })));
            // Taken only after put() has returned, because put() locks the same mutex. The block
            // ends before the page is opened, so the handlers find it free.
            const std::lock_guard lock(m_server->mutex);
            m_server->office = Json { { "lat", 53.9 }, { "lng", 27.56 } };
        }
        ShiftScreen *screen = openShift(u"ADMIN"_s, DateTime::local(2024, 5, 15, 11, 0));
        QCOMPARE(labelText(screen, u"shift-state"_s), stateLine);
        // Polled, unlike the state line: the place needs the stored office too, which is a read of
        // its own and may come later.
        QTRY_COMPARE(labelText(screen, u"shift-place"_s), place);
        QCOMPARE(shownButtons(screen), buttons);
        QCOMPARE(labelText(screen, u"shift-today"_s), u"Сегодня отработано: "_s + today);
        // The caption tells whether an office is stored, and only the "break" row has stored one.
        QCOMPARE(requireChild<QPushButton>(screen, u"shift-office-remember"_s)->text(),
            state == u"break" ? u"Обновить офис по текущему месту"_s
                              : u"Запомнить это место как офис"_s);
        QVERIFY(requireChild<QToolButton>(screen, u"shift-timesheet"_s)->isVisibleTo(screen));
        // The month in the title follows the app's clock.
        QCOMPARE(
            requireChild<ListTile>(screen, u"shift-month"_s)->title(), u"Мой табель за 05.2024"_s);
    }

    void failedLoadsOfferARetry_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::newRow("server error") << false;
        QTest::newRow("server unreachable") << true;
    }

    // A failed load shows the retry, and why when it is the connection; the retry brings the
    // page back.
    void failedLoadsOfferARetry()
    {
        QFETCH(bool, offline);
        // Only the beginning of the message is compared here, since the page may go on with advice
        // after it.
        const QString why = offline
            ? u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s
            : u"Сервер временно не может выполнить запрос."_s;
        // What the failure page tells besides its button.
        const auto reason = [](QPushButton *retry) {
            // Looked up from the button's parent, so the text belongs to the same failure page as
            // the button. Hidden text counts as none.
            auto *text = requireChild<QLabel>(retry->parentWidget(), u"state-text"_s);
            return text->isVisibleTo(retry->parentWidget()) ? text->text() : QString();
        };
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 11, 0));
        if (offline) {
            m_app.backend->stopListening();
        } else {
            // One failing answer each, so that the retry falls through to the usual handler.
            m_app.backend->onSequence(u"GET"_s, u"/api/timesheet/days"_s,
                { FakeReply::json(Json { { "message", "сбой" } }, 500) });
            // Meant for the timesheet opened further down; it is the page that reads this route.
            m_app.backend->onSequence(u"GET"_s, u"/api/timesheet/month"_s,
                { FakeReply::json(Json { { "message", "сбой" } }, 500) });
        }
        ShiftScreen *shift = openOver<ShiftScreen>();
        auto *retry = requireChild<QPushButton>(shift, u"shift-retry"_s);
        QTRY_VERIFY(retry->isVisibleTo(shift));
        QCOMPARE(retry->text(), u"Смены не загрузились · Повторить"_s);
        QVERIFY2(reason(retry).startsWith(why), qPrintable(reason(retry)));
        // Needed only after stopListening(). In the other row the server has been there all along,
        // and the retry works because its one failure is used up.
        m_app.backend->startListening();
        retry->click();
        QTRY_COMPARE(labelText(shift, u"shift-state"_s), u"Не на смене"_s);
        QVERIFY(!retry->isVisibleTo(shift));

        // Down again for the second page, as the shift page's retry needed the server back.
        if (offline)
            m_app.backend->stopListening();
        auto *timesheet = openOver<TimesheetScreen>();
        auto *again = requireChild<QPushButton>(timesheet, u"ts-retry"_s);
        QTRY_VERIFY(again->isVisibleTo(timesheet));
        QCOMPARE(again->text(), u"Табель не загрузился · Повторить"_s);
        QVERIFY2(reason(again).startsWith(why), qPrintable(reason(again)));
        m_app.backend->startListening();
        again->click();
        // No days were stored, so a successful load of the timesheet shows its empty page.
        QTRY_VERIFY(requireChild<QWidget>(timesheet, u"ts-empty"_s)->isVisibleTo(timesheet));
    }

    void failedReloadsKeepTheRows_data()
    {
        QTest::addColumn<QString>("screen"); // the own shift, the staff's month, one person's
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        const QString serverDown
            = u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        const QString noConnection
            = u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
        // Three pages with two kinds of failure each make six rows, and the two messages are the
        // same on each page.
        for (const QString &screen : { u"shift"_s, u"timesheet"_s, u"person"_s }) {
            QTest::addRow("%s, server error", qPrintable(screen)) << screen << false << serverDown;
            QTest::addRow("%s, server unreachable", qPrintable(screen))
                << screen << true << noConnection;
        }
    }

    // A reload that fails keeps the rows on screen and says why above them, never the failure
    // page; the banner's retry reads again and the banner goes once the rows come.
    void failedReloadsKeepTheRows()
    {
        QFETCH(QString, screen);
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        // What differs between the three pages, so that the steps below can be written once.
        struct Shape
        {
            // With "ts-" the names become ts-reload-failed and ts-retry; the one person's page
            // puts "ts-person-" in front instead.
            QString prefix; // of the banner's, the refresh's and the failure page's names
            QString row;
            QString route; // the read that fails
            QString title; // of the banner
        };
        // The own shift and the one person's page both read the days route and show a tile per
        // day; the staff's month reads the month route and shows a tile per employee.
        const Shape shape = screen == u"shift" ? Shape { u"shift-"_s, u"shift-day-2024-05-14"_s,
            u"/api/timesheet/days"_s, u"Смены не загрузились"_s }
            : screen == u"timesheet" ? Shape { u"ts-"_s, u"ts-row-u-1"_s, u"/api/timesheet/month"_s,
                  u"Табель не загрузился"_s }
                                     : Shape { u"ts-person-"_s, u"ts-day-2024-05-14"_s,
                                           u"/api/timesheet/days"_s, u"Смены не загрузились"_s };
        // Nine hours at first. The end is moved to 17:00 further down, so the two loads can be
        // told apart by their totals.
        put(day("u-1", "Анна Петрова", "2024-05-14",
            Json::array({ span("2024-05-14T09:00:00", "2024-05-14T18:00:00") })));
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 11, 0));
        QWidget *page = nullptr;
        if (screen == u"shift")
            page = openOver<ShiftScreen>();
        else if (screen == u"timesheet")
            page = openOver<TimesheetScreen>();
        else
            page = openOver<TimesheetPersonScreen>(u"u-1"_s, u"Анна Петрова"_s, u"2024-05"_s);
        QTRY_VERIFY(page->findChild<ListTile *>(shape.row));
        // Noted instead of taken for granted: a row may exist without being shown, and what counts
        // is that the failure does not change that.
        const bool rowShown = requireChild<ListTile>(page, shape.row)->isVisibleTo(page);
        const QString worked = trailingOf(page, shape.row);
        auto *failed = requireChild<ReloadFailureBanner>(page, shape.prefix + u"reload-failed"_s);
        QVERIFY(!failed->isVisibleTo(page));

        // Broken only after the first load has succeeded; earlier, the failure would have hit that
        // load and brought up the failure page.
        if (offline)
            m_app.backend->stopListening();
        else
            m_app.backend->onSequence(
                u"GET"_s, shape.route, { FakeReply::json(Json { { "message", "сбой" } }, 500) });
        // The person's page has the refresh of the timesheet's name.
        requireChild<QToolButton>(page, screen == u"shift" ? u"shift-refresh"_s : u"ts-refresh"_s)
            ->click();
        QTRY_VERIFY(failed->isVisibleTo(page));
        QCOMPARE(failed->text(), shape.title + u": "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(requireChild<ListTile>(page, shape.row)->isVisibleTo(page), rowShown);
        QCOMPARE(trailingOf(page, shape.row), worked);
        // The failure page's own retry must stay hidden: it would take the place of rows that are
        // still good to read.
        QVERIFY(!requireChild<QPushButton>(page, shape.prefix + u"retry"_s)->isVisibleTo(page));

        if (offline)
            m_app.backend->startListening();
        // The day changes on the server while the banner is up, so the new total proves that the
        // retry read again and did not just hide the banner.
        put(day("u-1", "Анна Петрова", "2024-05-14",
            Json::array({ span("2024-05-14T09:00:00", "2024-05-14T17:00:00") })));
        failed->retryButton()->click();
        // From 09:00 to 17:00 is 8 hours, against 9 before.
        QTRY_COMPARE(trailingOf(page, shape.row), u"8 ч 00 мин"_s);
        QVERIFY(!failed->isVisibleTo(page));
    }

    void aWorkerSeesNeitherTimesheetNorOffice()
    {
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 15, 11, 0));
        // The two are kept from a worker in different ways: the timesheet button exists but is
        // hidden, the office button is not made at all.
        QVERIFY(!requireChild<QToolButton>(screen, u"shift-timesheet"_s)->isVisibleTo(screen));
        QVERIFY(!screen->findChild<QPushButton *>(u"shift-office-remember"_s));
    }

    void aForgottenShiftIsReportedOnce()
    {
        // Begun the day before at 09:12 and never ended, so at 11:00 on the 15th it counts as
        // forgotten.
        put(day("u-1", "Анна Петрова", "2024-05-14",
            Json::array({ span("2024-05-14T09:12:00", nullptr) })));
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 15, 11, 0));
        QWidget *card = requireChild<QWidget>(screen, u"shift-autoclosed-2024-05-14"_s);
        QVERIFY(labelTexts(card).contains(
            u"Смена 14.05 не была закрыта — закрыта автоматически в 18:00"_s));
        // Loading the page also closes the shift on the server, with one save. This is why the
        // refresh below finds nothing left to report.
        QCOMPARE(savedCount(), 1);

        requireChild<QToolButton>(screen, u"shift-refresh"_s)->click();
        QTRY_VERIFY(!screen->findChild<QWidget *>(u"shift-autoclosed-2024-05-14"_s));
        auto *tile = requireChild<ListTile>(screen, u"shift-day-2024-05-14"_s);
        QCOMPARE(tile->subtitle(), u"09:12–18:00 · закрыта автоматически"_s);
        // From 09:12 to the automatic end at 18:00 is 8 h 48 min.
        QCOMPARE(tile->trailingText(), u"8 ч 48 мин"_s);
        QCOMPARE(savedCount(), 1);
    }

    void oneActionAtATimeThenTheNewState()
    {
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 15, 11, 0));
        {
            const std::lock_guard lock(m_server->mutex);
            // Set before the press, so that the save's answer stays out until the test has looked
            // at the page in between.
            m_server->saveGate = std::make_shared<FakeGate>();
        }
        auto *start = requireChild<QPushButton>(screen, u"shift-start"_s);
        // Gives the pressed button the keyboard focus. That button goes away with the new state,
        // which is the case the focus check below is about.
        start->setFocus(Qt::TabFocusReason);
        start->click();
        QVERIFY(screen->isBusy());
        // From here on the request has surely reached the server, so one save must be counted
        // while the page is still waiting.
        QTRY_COMPARE(m_server->saveGate->waiting(), 1);
        // While it runs, every button is off and a second press does nothing.
        QVERIFY(!requireChild<QPushButton>(screen, u"shift-start"_s)->isEnabled());
        requireChild<QPushButton>(screen, u"shift-start"_s)->click();
        QCOMPARE(savedCount(), 1);
        m_server->saveGate->open();
        // The shift begins at the time of the press, 11:00 on the app's clock, which has not
        // moved.
        QTRY_COMPARE(labelText(screen, u"shift-state"_s), u"На смене с 11:00"_s);
        QVERIFY(!screen->isBusy());
        // The focus stays on the page: the first button of the new state has it.
        QCOMPARE(m_host->focusWidget(), requireChild<QPushButton>(screen, u"shift-lunch"_s));
        const Json saved = m_app.requests(u"POST"_s, u"/api/timesheet/days"_s).constFirst().json();
        // The fake location service's latitude, so the position was asked for and sent along with
        // the start.
        QCOMPARE(saved["data"]["spans"][0]["startLat"].get<double>(), 53.9023);
    }

    // Zones on both sides of UTC, shared by the midnight tests. 00:10 on the 15th in Minsk is
    // 21:10 UTC on the 14th, and 23:50 on the 14th in New York is already 03:50 UTC on the 15th. A
    // date taken from UTC instead of local time would fail one way or the other.
    static void addZones()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Minsk") << QByteArray("Europe/Minsk");
        QTest::newRow("New York") << QByteArray("America/New_York");
    }

    // Loaded at 23:50 over a day with a finished shift, started at 00:10: the shift is today's.
    void aShiftStartedAfterMidnightIsKept_data() { addZones(); }
    void aShiftStartedAfterMidnightIsKept()
    {
        QFETCH(QByteArray, zone);
        // Comes before the first local time is made, as launch() and the page turn clock times
        // into moments by this zone.
        const TimeZoneScope scope(zone.constData());
        put(day("u-1", "Анна Петрова", "2024-05-14",
            Json::array({ span("2024-05-14T09:00:00", "2024-05-14T18:00:00") })));
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 14, 23, 50));
        QCOMPARE(labelText(screen, u"shift-state"_s), u"Не на смене"_s);
        // From 23:50 to 00:10, so the date changes under a page that was loaded the day before.
        m_app.clock->advance(std::chrono::minutes(20));
        requireChild<QPushButton>(screen, u"shift-start"_s)->click();
        QTRY_COMPARE(labelText(screen, u"shift-state"_s), u"На смене с 00:10"_s);
        // The ellipsis stands for the missing end of a running shift. The tile is filed under the
        // 15th, the day of the press.
        QTRY_COMPARE(subtitleOf(screen, u"shift-day-2024-05-15"_s), u"00:10–…"_s);
        // The shift of the 14th was properly ended, so it must not be reported as forgotten merely
        // because the day is over.
        QVERIFY(!screen->findChild<QWidget *>(u"shift-autoclosed-2024-05-14"_s));
        QCOMPARE(trailingOf(screen, u"shift-day-2024-05-14"_s), u"9 ч 00 мин"_s);
        const std::lock_guard lock(m_server->mutex);
        // Still a single span: the new one was not appended to the day the page had loaded.
        QCOMPARE(m_server->days.at("u-1_2024-05-14")["spans"].size(), 1u);
        QCOMPARE(m_server->days.at("u-1_2024-05-15")["spans"][0]["end"], Json(nullptr));
    }

    // Open since 22:30 when the page is loaded at 00:20, ended at 01:00: all of it on the 14th.
    void aShiftThroughMidnightKeepsItsMinutes_data() { addZones(); }
    void aShiftThroughMidnightKeepsItsMinutes()
    {
        QFETCH(QByteArray, zone);
        const TimeZoneScope scope(zone.constData());
        put(day("u-1", "Анна Петрова", "2024-05-14",
            Json::array({ span("2024-05-14T22:30:00", nullptr) })));
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 15, 0, 20));
        QCOMPARE(labelText(screen, u"shift-state"_s), u"На смене с 22:30"_s);
        // From 22:30 to 00:20 is 1 h 50 min, and the part before midnight counts in today's figure
        // too.
        QCOMPARE(labelText(screen, u"shift-today"_s), u"Сегодня отработано: 1 ч 50 мин"_s);
        QCOMPARE(subtitleOf(screen, u"shift-day-2024-05-14"_s), u"22:30–…"_s);
        // An open shift from the day before is not always a forgotten one: this one is still
        // running, so nothing is closed or saved on loading.
        QCOMPARE(savedCount(), 0);

        // On from 00:20 to 01:00, which makes the whole shift 2 h 30 min.
        m_app.clock->advance(std::chrono::minutes(40));
        requireChild<QPushButton>(screen, u"shift-finish"_s)->click();
        QTRY_COMPARE(labelText(screen, u"shift-state"_s), u"Не на смене"_s);
        QTRY_COMPARE(subtitleOf(screen, u"shift-day-2024-05-14"_s), u"22:30–01:00 (+1 день)"_s);
        QCOMPARE(trailingOf(screen, u"shift-day-2024-05-14"_s), u"2 ч 30 мин"_s);
        // The minutes after midnight are not split off into a day of their own, so the 15th has no
        // tile.
        QCOMPARE(subtitleOf(screen, u"shift-day-2024-05-15"_s), u"(none)"_s);
        // Ending the shift writes the 14th alone.
        QCOMPARE(savedCount(), 1);
    }

    // A page left open from 17:00 to 01:30 still shows the shift begun at 09:00; a pause finds it
    // forgotten, and the page shows it closed.
    void aStalePageShowsTheForgottenShift_data() { addZones(); }
    void aStalePageShowsTheForgottenShift()
    {
        QFETCH(QByteArray, zone);
        const TimeZoneScope scope(zone.constData());
        put(day("u-1", "Анна Петрова", "2024-05-14",
            Json::array({ span("2024-05-14T09:00:00", nullptr) })));
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 14, 17, 0));
        QCOMPARE(labelText(screen, u"shift-state"_s), u"На смене с 09:00"_s);
        // 510 minutes from 17:00 is 01:30 on the 15th. The page does not reload meanwhile, so it
        // still offers the buttons of a running shift.
        m_app.clock->advance(std::chrono::minutes(8 * 60 + 30));
        requireChild<QPushButton>(screen, u"shift-lunch"_s)->click();
        // The pause is judged by the shift as it stands at the press and not by what the page
        // shows, so it is refused.
        QVERIFY(snackShows(m_host.get(), u"Смена не начата"_s));
        QWidget *card = nullptr;
        // The inner parentheses hold an assignment: the poll keeps the card it finds for the check
        // that follows.
        QTRY_VERIFY((card = screen->findChild<QWidget *>(u"shift-autoclosed-2024-05-14"_s)));
        QVERIFY(labelTexts(card).contains(
            u"Смена 14.05 не была закрыта — закрыта автоматически в 18:00"_s));
        QCOMPARE(labelText(screen, u"shift-state"_s), u"Не на смене"_s);
        QTRY_VERIFY(!screen->isBusy());
        // The one save is the automatic closing; the refused pause sent nothing.
        QCOMPARE(savedCount(), 1);
    }

    void refusalsTellTheirReason_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("notice");
        QTest::newRow("approved month")
            << true << u"Табель за месяц утверждён — смену не изменить"_s;
        QTest::newRow("server refusal") << false << u"Запись закрыта"_s;
    }

    void refusalsTellTheirReason()
    {
        QFETCH(bool, approved);
        QFETCH(QString, notice);
        // Two refusals at different places. An approved month is known to the app, while the 409
        // comes from the server together with the text to show.
        if (approved)
            approve("u-1", "2024-05");
        else
            m_server->saveStatus = 409;
        ShiftScreen *screen = openShift(u"WORKER"_s, DateTime::local(2024, 5, 15, 11, 0));
        requireChild<QPushButton>(screen, u"shift-start"_s)->click();
        QVERIFY(snackShows(m_host.get(), notice));
        QTRY_VERIFY(!screen->isBusy());
        QCOMPARE(labelText(screen, u"shift-state"_s), u"Не на смене"_s);
        // The approved month is refused before anything is sent, whereas the server can refuse
        // only a save it has received.
        QCOMPARE(savedCount(), approved ? 0 : 1);
    }

    void rememberingTheOffice()
    {
        ShiftScreen *screen = openShift(u"ADMIN"_s, DateTime::local(2024, 5, 15, 11, 0));
        // Changed after the page has loaded, so the permission must be looked at on each press.
        m_location->permission = LocationPermission::DeniedForever;
        requireChild<QPushButton>(screen, u"shift-office-remember"_s)->click();
        QVERIFY(snackShows(
            m_host.get(), u"Геопозиция недоступна — проверьте разрешение и повторите"_s));
        // The page runs one action at a time, so the second press would be lost if the first were
        // still busy.
        QTRY_VERIFY(!screen->isBusy());

        m_location->permission = LocationPermission::Granted;
        requireChild<QPushButton>(screen, u"shift-office-remember"_s)->click();
        QVERIFY(snackShows(m_host.get(), u"Офис сохранён"_s));
        // The caption changes once the page knows of a stored office, which may be after the
        // notice.
        QTRY_COMPARE(requireChild<QPushButton>(screen, u"shift-office-remember"_s)->text(),
            u"Обновить офис по текущему месту"_s);
        const std::lock_guard lock(m_server->mutex);
        QCOMPARE(m_server->office["lat"].get<double>(), 53.9023);
    }

    void timesheetMonthsRowsAndApproval()
    {
        // Nine hours less a break of two and a half make 6 h 30 min, and the break is long enough
        // to be marked as over 2 hours.
        put(day("u-2", "Борис", "2024-01-09",
            Json::array({ span("2024-01-09T09:00:00", "2024-01-09T18:00:00",
                Json::array({ lunch("2024-01-09T12:00:00", "2024-01-09T14:30:00") })) })));
        // No name, an automatic end and, below, an approval: the one row that shows all three.
        put(day("u-3", "", "2024-01-10",
            Json::array(
                { span("2024-01-10T09:00:00", "2024-01-10T17:00:00", Json::array(), true) })));
        // One hour in December, to be found when the month is stepped back across the new year.
        put(day("u-2", "Борис", "2023-12-05",
            Json::array({ span("2023-12-05T09:00:00", "2023-12-05T10:00:00") })));
        approve("u-3", "2024-01");
        launch(u"ADMIN"_s, DateTime::local(2024, 1, 15, 12, 0));
        TimesheetScreen *screen = openOver<TimesheetScreen>();
        QTRY_VERIFY(screen->findChild<ListTile *>(u"ts-row-u-2"_s));
        QCOMPARE(labelText(screen, u"ts-month"_s), u"01.2024"_s);
        auto *boris = requireChild<ListTile>(screen, u"ts-row-u-2"_s);
        QCOMPARE(boris->subtitle(), u"дней: 1 · перерыв > 2 ч: 1"_s);
        QCOMPARE(boris->trailingText(), u"6 ч 30 мин"_s);
        auto *nameless = requireChild<ListTile>(screen, u"ts-row-u-3"_s);
        QCOMPARE(nameless->title(), u"Без имени"_s);
        QCOMPARE(nameless->subtitle(), u"дней: 1 · автозакрытие: 1 · утвердил Ольга"_s);
        // An approved month cannot be approved again, so its row has no button for it.
        QVERIFY(!screen->findChild<QPushButton *>(u"ts-approve-u-3"_s));

        // "Отмена" sends nothing and loads nothing.
        const int loads = m_app.requests(u"GET"_s, u"/api/timesheet/month"_s).size();
        requireChild<QPushButton>(screen, u"ts-approve-u-2"_s)->click();
        InWindowDialog *question = dialogTitled(u"Утвердить табель: Борис"_s);
        QVERIFY(question);
        // The question repeats the figures being approved, so they must match those of the row.
        QCOMPARE(question->text(),
            u"01.2024 — 6 ч 30 мин, дней: 1.\nПосле утверждения смены этого месяца не меняются."_s);
        action(question, u"Отмена"_s)->click();
        QTRY_VERIFY(!question->isVisible());
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/timesheet/approve"_s).size(), 0);
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/timesheet/month"_s).size(), loads);

        requireChild<QPushButton>(screen, u"ts-approve-u-2"_s)->click();
        // Searched for again, since the earlier dialog has been answered and each press asks anew.
        question = dialogTitled(u"Утвердить табель: Борис"_s);
        action(question, u"Утвердить"_s)->click();
        // Both conditions are needed: while the rows are being rebuilt the button is missing too,
        // so its absence alone would not show that the reload is over.
        QTRY_VERIFY(!screen->findChild<QPushButton *>(u"ts-approve-u-2"_s)
            && screen->findChild<ListTile *>(u"ts-row-u-2"_s));
        // 6 h 30 min go out as 390 minutes. The approver is the signed-in user, not the employee
        // whose time it is.
        QCOMPARE(m_app.requests(u"POST"_s, u"/api/timesheet/approve"_s).constFirst().json(),
            (Json { { "userId", "u-2" }, { "ym", "2024-01" }, { "minutes", 390 },
                { "approvedByName", "Анна Петрова" } }));
        QCOMPARE(requireChild<ListTile>(screen, u"ts-row-u-2"_s)->subtitle(),
            u"дней: 1 · перерыв > 2 ч: 1 · утвердил Анна Петрова"_s);

        // Back across the year, and an empty month.
        requireChild<QToolButton>(screen, u"ts-prev"_s)->click();
        // The month's label changes at once, while its rows are waited for; from January 2024 one
        // step back has to change the year as well.
        QCOMPARE(labelText(screen, u"ts-month"_s), u"12.2023"_s);
        QTRY_COMPARE(trailingOf(screen, u"ts-row-u-2"_s), u"1 ч 00 мин"_s);
        requireChild<QToolButton>(screen, u"ts-prev"_s)->click();
        QCOMPARE(labelText(screen, u"ts-month"_s), u"11.2023"_s);
        QTRY_VERIFY(requireChild<QWidget>(screen, u"ts-empty"_s)->isVisibleTo(screen));
        // An empty month has nothing to export.
        QVERIFY(!requireChild<QToolButton>(screen, u"ts-export"_s)->isEnabled());
        // Three steps from 11.2023 with no waiting in between end on 02.2024, one month past the
        // app's clock, so the future is not closed off.
        requireChild<QToolButton>(screen, u"ts-next"_s)->click();
        requireChild<QToolButton>(screen, u"ts-next"_s)->click();
        requireChild<QToolButton>(screen, u"ts-next"_s)->click();
        QCOMPARE(labelText(screen, u"ts-month"_s), u"02.2024"_s);
    }

    // Answers released in reverse order: only the month asked last shows, and the export takes it.
    void aLateAnswerNeverShowsUnderAnotherMonth()
    {
        // Borrows a different employee for each month, so that a single tile tells whose answer is
        // on screen.
        put(day("u-2", "Борис", "2024-04-09",
            Json::array({ span("2024-04-09T09:00:00", "2024-04-09T18:00:00") })));
        put(day("u-4", "Вера", "2024-03-11",
            Json::array({ span("2024-03-11T09:00:00", "2024-03-11T12:00:00") })));
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 12, 0));
        TimesheetScreen *screen = openOver<TimesheetScreen>();
        // May is loaded and empty before the gates are set, which leaves April and March as the
        // only held answers.
        QTRY_VERIFY(requireChild<QWidget>(screen, u"ts-empty"_s)->isVisibleTo(screen));
        auto april = std::make_shared<FakeGate>();
        auto march = std::make_shared<FakeGate>();
        {
            const std::lock_guard lock(m_server->mutex);
            m_server->monthGates["2024-04"] = april;
            m_server->monthGates["2024-03"] = march;
        }
        requireChild<QToolButton>(screen, u"ts-prev"_s)->click();
        // Waiting for the request to arrive makes sure that April was really asked for, and is
        // still unanswered, when March is asked.
        QTRY_COMPARE(april->waiting(), 1);
        requireChild<QToolButton>(screen, u"ts-prev"_s)->click();
        QTRY_COMPARE(march->waiting(), 1);
        // The later question is answered first, and April's answer then comes to a page that has
        // moved on.
        march->open();
        QTRY_VERIFY(screen->findChild<ListTile *>(u"ts-row-u-4"_s));
        april->open();
        QVERIFY(m_app.backend->waitForRequests(m_app.backend->requestCount() + 1));
        // The check below is for something that must not happen, so the late answer first gets
        // some turns of the event loop in which it could wrongly appear.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(labelText(screen, u"ts-month"_s), u"03.2024"_s);
        QVERIFY(!screen->findChild<ListTile *>(u"ts-row-u-2"_s));

        requireChild<QToolButton>(screen, u"ts-export"_s)->click();
        QTRY_COMPARE(m_share->shared.size(), 1);
        QCOMPARE(m_share->shared.constFirst().first, u"tabel-2024-03.xlsx"_s);
        // Opened with a separate reader in Python, so the workbook is judged by another program
        // than the one that wrote it.
        const QJsonObject book = readXlsxWithPython(m_share->shared.constFirst().second);
        const QJsonArray sheets = book.value(u"sheets"_s).toArray();
        QVERIFY2(!sheets.isEmpty(), "openpyxl did not open the workbook");
        const QStringList cells = xlsxCells(sheets.first().toObject());
        // One cell with the name of March's employee and none with April's: the export too goes by
        // the month shown.
        QVERIFY(cells.filter(u"Вера"_s).size() == 1);
        QVERIFY(cells.filter(u"Борис"_s).isEmpty());
    }

    // While the export runs the ring stands in for its button; the file comes after, and the
    // button is back. A write that fails says so; a page closed meanwhile hands nothing on.
    void theExportShowsItsProgress()
    {
        // Three hours on one day, the figure looked for in the workbook below.
        put(day("u-4", "Вера", "2024-03-11",
            Json::array({ span("2024-03-11T09:00:00", "2024-03-11T12:00:00") })));
        launch(u"ADMIN"_s, DateTime::local(2024, 3, 15, 12, 0));
        TimesheetScreen *screen = openOver<TimesheetScreen>();
        QTRY_VERIFY(screen->findChild<ListTile *>(u"ts-row-u-4"_s));
        auto *button = requireChild<QToolButton>(screen, u"ts-export"_s);
        auto *busy = requireChild<QWidget>(screen, u"ts-export-busy"_s);
        QVERIFY(!busy->isVisibleTo(screen));

        button->click();
        // Checked right after the click, so the ring must show before the work starts and not
        // after the first pause in it.
        QVERIFY(busy->isVisibleTo(screen));
        QCOMPARE(busy->toolTip(), u"Табель выгружается…"_s);
        // Disabled as well as hidden, so nothing can start a second export while one is running.
        QVERIFY(!button->isVisibleTo(screen) && !button->isEnabled());
        QTRY_COMPARE(m_share->shared.size(), 1);
        QTRY_VERIFY(button->isVisibleTo(screen) && button->isEnabled());
        QVERIFY(!busy->isVisibleTo(screen));
        const QJsonObject book = readXlsxWithPython(m_share->shared.constFirst().second);
        const QJsonArray sheets = book.value(u"sheets"_s).toArray();
        QVERIFY2(!sheets.isEmpty(), "openpyxl did not open the workbook");
        // The reader gives each cell as its value and its Python type. The name must be text, and
        // the time from 09:00 to 12:00 must be the number 3, which a spreadsheet can add up.
        const QMap<QString, QString> cells = xlsxCellMap(sheets.first().toObject());
        QCOMPARE(cells.value(u"B6"_s), u"Вера str"_s);
        QCOMPARE(cells.value(u"M6"_s), u"3 float"_s);

        {
            // No temporary folder can be made under a file.
            QTemporaryFile notAFolder;
            QVERIFY(notAFolder.open());
            // Qt takes the temporary folder from this variable on Unix, so the export has nowhere
            // to put its file. The setting lasts to the end of the block.
            const EnvironmentScope tmp("TMPDIR", QFile::encodeName(notAFolder.fileName()));
            button->click();
            // The failure is waited for inside the block, while the variable still points at the
            // file.
            QVERIFY(snackShows(
                screen, u"Табель не выгружен: Что-то пошло не так. Повторите попытку."_s));
        }
        // A failure must give the button back just as a success does.
        QTRY_VERIFY(button->isVisibleTo(screen) && button->isEnabled());
        QCOMPARE(m_share->shared.size(), 1);

        // Gone before the export's next step.
        button->click();
        // Deletes the page straight after the press, with the export begun and not finished.
        delete screen;
        // The task registry tells when the export has ended. Without this wait the unchanged count
        // would prove nothing, as the file might still be on its way.
        QVERIFY(waitUntil([] { return !runningTasks().contains(u"timesheet export"_s); }));
        QCOMPARE(m_share->shared.size(), 1);
    }

    // The shift page offers the timesheet, and the timesheet the payroll, each over the other.
    void pagesOpenOverTheirOpeners()
    {
        ShiftScreen *shift = openShift(u"ADMIN"_s, DateTime::local(2024, 5, 15, 11, 0));
        requireChild<QToolButton>(shift, u"shift-timesheet"_s)->click();
        TimesheetScreen *timesheet = nullptr;
        // Searched for among the shift page's children: a page opened over another belongs to the
        // one that opened it.
        QVERIFY(waitUntil(
            [&] { return (timesheet = shift->findChild<TimesheetScreen *>()) != nullptr; }));
        requireChild<QToolButton>(timesheet, u"ts-payroll"_s)->click();
        QVERIFY(waitUntil([&] { return timesheet->findChild<PayrollScreen *>() != nullptr; }));
        // Turns null when the page is deleted, which a plain pointer could not tell.
        QPointer<TimesheetScreen> page = timesheet;
        // Sends the signal a press on "back" would give. The payroll is still open over the
        // timesheet at this point.
        Q_EMIT timesheet->backRequested();
        QTRY_VERIFY(!page);
    }

    void thePickerOffersEveryone()
    {
        put(day("u-2", "Борис", "2024-05-09",
            Json::array({ span("2024-05-09T09:00:00", "2024-05-09T18:00:00") })));
        {
            const std::lock_guard lock(m_server->mutex);
            // Galina is in the list of users but has no day stored, so the month's rows alone
            // would not offer her.
            m_server->users = Json::array({ Json { { "id", "u-2" }, { "fullName", "Борис" } },
                Json { { "id", "u-5" }, { "fullName", "Галина" } } });
        }
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 12, 0));
        TimesheetScreen *screen = openOver<TimesheetScreen>();
        QTRY_VERIFY(screen->findChild<ListTile *>(u"ts-row-u-2"_s));
        requireChild<QToolButton>(screen, u"ts-pick-staff"_s)->click();
        InWindowDialog *picker = openDialogNamed(m_host.get(), u"ts-staff-dialog"_s);
        QVERIFY(picker);
        QCOMPARE(picker->title(), u"Смены сотрудника · 05.2024"_s);
        // No remark for someone who has shifts in the month; the subtitle is there to mark those
        // who have none.
        QCOMPARE(requireChild<ListTile>(picker, u"ts-staff-u-2"_s)->subtitle(), QString());
        auto *galina = requireChild<ListTile>(picker, u"ts-staff-u-5"_s);
        QCOMPARE(galina->subtitle(), u"смен в месяце нет"_s);
        QTest::mouseClick(galina, Qt::LeftButton);
        TimesheetPersonScreen *person = nullptr;
        QVERIFY(waitUntil(
            [&] { return (person = screen->findChild<TimesheetPersonScreen *>()) != nullptr; }));
        // The month goes along with the choice of the person, and hers is empty.
        QTRY_VERIFY(person->findChild<QLabel *>(u"ts-person-empty"_s));

        // A span added there shows in the timesheet on the way back.
        requireChild<QPushButton>(person, u"ts-add-span"_s)->click();
        InWindowDialog *dialog = openDialogNamed(m_host.get(), u"ts-span-dialog"_s);
        // Day 7 of the month on screen, so the new span is found below under 2024-05-07 with index
        // 0.
        fillSpanDialog(dialog, u"7"_s, u"09:00"_s, u"13:00"_s, u"забыла отметиться"_s);
        requireChild<QPushButton>(dialog, u"ts-span-save"_s)->click();
        QVERIFY(snackShows(m_host.get(), u"Смена исправлена"_s));
        QTRY_VERIFY(person->findChild<ListTile *>(u"ts-span-2024-05-07-0"_s));
        // A span added by hand says who added it, when by the app's clock, and the reason typed.
        QCOMPARE(requireChild<ListTile>(person, u"ts-span-2024-05-07-0"_s)->subtitle(),
            u"добавил Анна Петрова 15.05 12:00: забыла отметиться"_s);
        // Calls the signal by its name, which Qt allows for signals as well as slots.
        QMetaObject::invokeMethod(person, "backRequested");
        // From 09:00 to 13:00 is 4 hours. She had no row before, so the timesheet must have read
        // the month again on the way back.
        QTRY_COMPARE(trailingOf(screen, u"ts-row-u-5"_s), u"4 ч 00 мин"_s);
    }

    void theSpanDialogChecksWhatWasTyped_data()
    {
        QTest::addColumn<QString>("dayText");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("reason");
        // An empty message marks the row that gets past the checks of the fields and fails later,
        // for another reason.
        QTest::addColumn<QString>("message");
        QTest::newRow("no day") << QString() << u"09:00"_s << u"18:00"_s << u"x"_s
                                << u"Число месяца: от 1 до 31"_s;
        QTest::newRow("day 0") << u"0"_s << u"09:00"_s << u"18:00"_s << u"x"_s
                               << u"Число месяца: от 1 до 31"_s;
        QTest::newRow("day 32") << u"32"_s << u"09:00"_s << u"18:00"_s << u"x"_s
                                << u"Число месяца: от 1 до 31"_s;
        QTest::newRow("bad start")
            << u"3"_s << u"7:5"_s << u"18:00"_s << u"x"_s << u"Начало — ЧЧ:ММ"_s;
        QTest::newRow("empty end")
            << u"3"_s << u"09:00"_s << QString() << u"x"_s << u"Окончание — ЧЧ:ММ"_s;
        // Spaces alone are no reason, so the text must be trimmed before it is tested.
        QTest::newRow("blank reason")
            << u"3"_s << u"09:00"_s << u"18:00"_s << u"   "_s << u"Напишите причину правки"_s;
        // 31 is within the 1 to 31 that the field accepts, but April has 30 days, so this is found
        // out only when the date is put together.
        QTest::newRow("31 April") << u"31"_s << u"09:00"_s << u"18:00"_s << u"x"_s << QString();
    }

    void theSpanDialogChecksWhatWasTyped()
    {
        QFETCH(QString, dayText);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 12, 0));
        // The page is for April while the clock says May, so the day typed must be taken in the
        // page's month.
        auto *person = openOver<TimesheetPersonScreen>(u"u-2"_s, u"Борис"_s, u"2024-04"_s);
        QTRY_VERIFY(person->findChild<QLabel *>(u"ts-person-empty"_s));
        requireChild<QPushButton>(person, u"ts-add-span"_s)->click();
        InWindowDialog *dialog = openDialogNamed(m_host.get(), u"ts-span-dialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Добавить смену · 04.2024"_s);
        fillSpanDialog(dialog, dayText, start, end, reason);
        requireChild<QPushButton>(dialog, u"ts-span-save"_s)->click();
        if (!message.isEmpty()) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(reasonError(dialog), message);
        } else {
            // A day the month lacks: said in the dialog, which keeps what was typed.
            QVERIFY(waitUntil([&] { return dialog->failureText() == u"Такого числа в месяце нет"_s; }));
            QVERIFY(dialog->isVisible());
        }
        // Holds for each row: whichever check stops the input, no save is sent.
        QCOMPARE(savedCount(), 0);
    }

    void correctionsOfSpansAndBreaks()
    {
        // Nine hours with one for lunch, used for both corrections: the first must fail on account
        // of the break, the second removes it.
        put(day("u-2", "Борис", "2024-05-06",
            Json::array({ span("2024-05-06T09:00:00", "2024-05-06T18:00:00",
                Json::array({ lunch("2024-05-06T13:00:00", "2024-05-06T14:00:00") })) })));
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 12, 0));
        auto *person = openOver<TimesheetPersonScreen>(u"u-2"_s, u"Борис"_s, u"2024-05"_s);
        QTRY_VERIFY(person->findChild<ListTile *>(u"ts-span-2024-05-06-0"_s));
        QCOMPARE(requireChild<ListTile>(person, u"ts-span-2024-05-06-0"_s)->title(),
            u"09:00–18:00 · перерыв 60 мин"_s);
        // The name holds the date, the span's index in the day and the break's index in the span,
        // both from zero.
        QCOMPARE(requireChild<ListTile>(person, u"ts-break-2024-05-06-0-0"_s)->title(),
            u"перерыв 13:00–14:00"_s);

        // A rule the times break: its own words, nothing saved.
        QTest::mouseClick(
            requireChild<ListTile>(person, u"ts-span-2024-05-06-0"_s), Qt::LeftButton);
        InWindowDialog *dialog = openDialogNamed(m_host.get(), u"ts-span-dialog"_s);
        QCOMPARE(dialog->title(), u"Исправить смену 06.05"_s);
        // The dialog starts from the stored times, so a correction can leave alone what was right.
        QCOMPARE(requireChild<QLineEdit>(dialog, u"ts-span-start"_s)->text(), u"09:00"_s);
        // The times are well formed, so the fields accept them, but an end at 12:00 would leave
        // the break from 13:00 to 14:00 outside the shift.
        fillSpanDialog(dialog, {}, u"09:00"_s, u"12:00"_s, u"ушёл раньше"_s);
        requireChild<QPushButton>(dialog, u"ts-span-save"_s)->click();
        // It stays with what was typed, saying why.
        QVERIFY(waitUntil(
            [&] { return dialog->failureText() == u"Перерыв 13:00–14:00 выходит за смену"_s; }));
        QVERIFY(dialog->isVisible());
        QCOMPARE(requireChild<QLineEdit>(dialog, u"ts-span-end"_s)->text(), u"12:00"_s);
        QCOMPARE(savedCount(), 0);
        // Closed by hand, as a dialog that failed to save stays open.
        dialog->reject();

        // Removing a break needs a reason too.
        QTRY_VERIFY(person->findChild<ListTile *>(u"ts-break-2024-05-06-0-0"_s));
        QTest::mouseClick(
            requireChild<ListTile>(person, u"ts-break-2024-05-06-0-0"_s), Qt::LeftButton);
        dialog = openDialogNamed(m_host.get(), u"ts-span-dialog"_s);
        QCOMPARE(dialog->title(), u"Перерыв 06.05"_s);
        // Pressed with no reason yet, so the refusal is the same as for a changed span.
        requireChild<QPushButton>(dialog, u"ts-break-remove"_s)->click();
        QCOMPARE(reasonError(dialog), u"Напишите причину правки"_s);
        requireChild<QPlainTextEdit>(dialog, u"ts-span-reason"_s)->setPlainText(u"не обедал"_s);
        requireChild<QPushButton>(dialog, u"ts-break-remove"_s)->click();
        QVERIFY(snackShows(m_host.get(), u"Смена исправлена"_s));
        // The span's tile is waited for too, since during a reload the break's tile could be
        // missing along with all the others.
        QTRY_VERIFY(!person->findChild<ListTile *>(u"ts-break-2024-05-06-0-0"_s)
            && person->findChild<ListTile *>(u"ts-span-2024-05-06-0"_s));
        // The removed break leaves its times in the note on the span, so the page still tells what
        // was there.
        QCOMPARE(requireChild<ListTile>(person, u"ts-span-2024-05-06-0"_s)->subtitle(),
            u"убрал перерыв 13:00–14:00 Анна Петрова 15.05 12:00: не обедал"_s);
        // The lunch hour now counts as worked: nine hours from 09:00 to 18:00, where it would be
        // eight with the break.
        QCOMPARE(requireChild<ListTile>(person, u"ts-day-2024-05-06"_s)->trailingText(),
            u"9 ч 00 мин"_s);
    }

    void anApprovedMonthIsLocked()
    {
        put(day("u-2", "Борис", "2024-05-06",
            Json::array({ span("2024-05-06T09:00:00", "2024-05-06T18:00:00") })));
        approve("u-2", "2024-05");
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 12, 0));
        auto *person = openOver<TimesheetPersonScreen>(u"u-2"_s, u"Борис"_s, u"2024-05"_s);
        QTRY_VERIFY(person->findChild<QWidget *>(u"ts-person-approved"_s));
        // Nothing that changes the month is offered. This button is hidden, while the one for
        // adding a break is not made at all.
        QVERIFY(!requireChild<QPushButton>(person, u"ts-add-span"_s)->isVisibleTo(person));
        QVERIFY(!person->findChild<QPushButton *>(u"ts-add-break-2024-05-06-0"_s));
        // The span is still shown and can still be clicked, so the click itself has to lead
        // nowhere.
        QTest::mouseClick(
            requireChild<ListTile>(person, u"ts-span-2024-05-06-0"_s), Qt::LeftButton);
        // Gives a dialog the chance to open before the test looks for one.
        QCoreApplication::processEvents();
        for (InWindowDialog *dialog : m_host->findChildren<InWindowDialog *>())
            QVERIFY(!dialog->isVisible());
    }

    void theScheduleMarksAndKeepsItsAnchor()
    {
        // Saturday 11 May and Monday 13 May worked; a 5/2 schedule plans only the Monday.
        put(day("u-2", "Борис", "2024-05-11",
            Json::array({ span("2024-05-11T09:00:00", "2024-05-11T12:00:00") })));
        put(day("u-2", "Борис", "2024-05-13",
            Json::array({ span("2024-05-13T09:00:00", "2024-05-13T12:00:00") })));
        {
            const std::lock_guard lock(m_server->mutex);
            // No anchor: a 5/2 schedule goes by the days of the week.
            m_server->schedules["u-2"] = Json { { "pattern", "5/2" } };
        }
        launch(u"ADMIN"_s, DateTime::local(2024, 5, 15, 12, 0));
        auto *person = openOver<TimesheetPersonScreen>(u"u-2"_s, u"Борис"_s, u"2024-05"_s);
        // Polled, because the schedule is a read of its own and the mark may come after the day's
        // tile.
        QTRY_COMPARE(subtitleOf(person, u"ts-day-2024-05-11"_s), u"вне графика"_s);
        QCOMPARE(requireChild<ListTile>(person, u"ts-day-2024-05-13"_s)->subtitle(), QString());

        // 2/2 anchored on the 6th: the 11th is planned, the 13th is not; choosing 2/2 again
        // keeps the anchor.
        {
            const std::lock_guard lock(m_server->mutex);
            // The cycle of four days runs from the anchor: 6 and 7 May planned, 8 and 9 free, 10
            // and 11 planned, 12 and 13 free. The marks on the two days are thus the reverse of
            // those under 5/2.
            m_server->schedules["u-2"]
                = Json { { "pattern", "2/2" }, { "anchor", "2024-05-06T08:30:00.000" } };
        }
        // The server's copy was changed behind the app's back, so the value the container holds
        // has to be dropped before the page can see the new one.
        m_app.container->invalidate(workScheduleProvider(u"u-2"_s));
        QTRY_COMPARE(subtitleOf(person, u"ts-day-2024-05-13"_s), u"вне графика"_s);
        QCOMPARE(requireChild<ListTile>(person, u"ts-day-2024-05-11"_s)->subtitle(), QString());
        requireChild<QToolButton>(person, u"ts-schedule"_s)->click();
        InWindowDialog *choice = openDialogNamed(m_host.get(), u"ts-schedule-dialog"_s);
        QVERIFY(choice);
        QTest::mouseClick(requireChild<ListTile>(choice, u"ts-schedule-twoTwo"_s), Qt::LeftButton);
        QVERIFY(snackShows(m_host.get(), u"График сохранён"_s));
        const auto puts = m_app.requests(u"PUT"_s, u"/api/settings/workSchedule_u-2"_s);
        QCOMPARE(puts.size(), 1);
        // The anchor is compared as text, time of day included: it must go back just as it came. A
        // new one would move the planned days.
        QCOMPARE(puts.constFirst().json(),
            (Json { { "value",
                Json { { "pattern", "2/2" }, { "anchor", "2024-05-06T08:30:00.000" } } } }));
    }

    void aWorkerHasNoScheduleAction()
    {
        launch(u"WORKER"_s, DateTime::local(2024, 5, 15, 12, 0));
        auto *person = openOver<TimesheetPersonScreen>(u"u-2"_s, u"Борис"_s, u"2024-05"_s);
        // The button exists and is hidden, so only its visibility can be asked.
        QVERIFY(!requireChild<QToolButton>(person, u"ts-schedule"_s)->isVisibleTo(person));
    }
};

// Within the namespace, so that the class is found by its short name; the moc output has to follow
// the class it describes.
LAPIDOR_TEST_MAIN(TestShiftScreens)

} // namespace tst_shift_screens

#include "tst_shift_screens.moc"
