/*
 * Drives the day list of site visits, its sheet, dialogs and pages, the surveyor's schedule and
 * the calendar's entries by clicks and emitted signals, against an in-memory server. init() wires
 * the server, a fake location service and a file journal into the app's container before it
 * starts. A test then seeds the server, opens a screen under a host widget and waits for what
 * shows. Outcomes are judged from the notice text, the server's stored documents and the number of
 * requests. The server's data is shared with its request handlers, so the handlers and helpers
 * here take its mutex.
 */
#include "core/app/feature_entries.h"
#include "core/platform/location_service_provider.h"
#include "core/state/container.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_button.h"
#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/pending_visit_photos.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/presentation/plan_visit_dialog.h"
#include "features/site_visits/presentation/site_visits_screen.h"
#include "features/site_visits/presentation/surveyor_schedule_screen.h"
#include "features/site_visits/presentation/visit_checklist_screen.h"
#include "features/site_visits/presentation/visit_photos_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fake_location_service.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/site_visits_listing.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_site_visits_screen {

namespace {

// Thursday 15 January 2026, noon.
const DateTime now = DateTime::local(2026, 1, 15, 12, 0);
// The date of the clock above; openScreen() shows it by default, so a visit must be planned on it
// to appear without switching days.
const QDate today(2026, 1, 15);

// A visit in the server's own JSON form. The fixed 120 minutes is what later expectations add to
// the start: 09:00 gives "09:00–11:00" in the sheet, and 10:00 gives an end at 12:00. There is no
// checklist or photo list, so such a visit counts as having none of its checklist filled in.
Json visitDocument(
    const QString &id, const QString &status, const DateTime &at, bool clientPresent = true)
{
    return Json { { "id", id.toStdString() }, { "contactName", "Анна Петрова" },
        { "phone", "+375291112233" }, { "address", "Северное, участок 4" }, { "surveyor", "Олег" },
        { "plannedAt", at.toIso8601().toStdString() }, { "durationMin", 120 }, { "zone", "CITY" },
        { "status", status.toStdString() }, { "clientPresent", clientPresent },
        { "statusLog", Json::array() } };
}

// The server's visits and surveyors' hours, and what it was asked.
struct VisitsServer : SiteVisitsListing
{
    QMap<QString, Json> hours; // by surveyor key
    // Set by a test before the request it is to affect: a value other than the success code makes
    // that handler answer with an error of that status and a message.
    int putStatus = 200;
    int postStatus = 201;
    int onsiteStatus = 200;
    int onsiteCalls = 0;

    // Registers the handlers on the backend. They capture this object, so it has to outlive the
    // backend's use of them; cleanup() keeps that order.
    void serve(FakeBackend &server)
    {
        serveList(server);
        server.on(u"POST"_s, u"/api/site-visits"_s, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            // Refused before anything is stored, so a failed creation leaves no visit behind and a
            // later retry adds the first one.
            if (postStatus != 201)
                return FakeReply::json(Json { { "message", "Сервер занят" } }, postStatus);
            // The request's data becomes the stored visit, with a fixed id added. It is then in
            // the list too, as a real creation would be.
            Json data = request.json()["data"];
            data["id"] = "N1";
            visits.append(data);
            return FakeReply::json(Json { { "id", "N1" } }, 201);
        });
        // The id is a single path segment: the class without "/" keeps this pattern from also
        // taking ".../V1/onsite" or ".../availability/name", which have handlers of their own.
        const QRegularExpression one(u"^/api/site-visits/([^/]+)$"_s);
        server.on(u"GET"_s, one, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            for (const Json &visit : std::as_const(visits))
                if (asString(visit["id"]) == request.captures[0])
                    return FakeReply::json(Json { { "id", visit["id"] }, { "data", visit } });
            return FakeReply::json(Json { { "message", "Выезд не найден" } }, 404);
        });
        // Replaces the stored document as a whole with the one sent, which is how statusOf() later
        // sees a status change. An id that is not stored changes nothing and is still answered
        // with success.
        server.on(u"PUT"_s, one, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            if (putStatus != 200)
                return FakeReply::json(Json { { "message", "Сервер занят" } }, putStatus);
            // By non-const reference, since the assignment below has to reach the stored visit and
            // not a copy.
            for (Json &visit : visits)
                if (asString(visit["id"]) == request.captures[0])
                    visit = request.json()["data"];
            return FakeReply::json(Json { { "id", request.captures[0].toStdString() } });
        });
        server.on(u"POST"_s, QRegularExpression(u"^/api/site-visits/([^/]+)/onsite$"_s),
            [this](const RecordedRequest &) {
                std::lock_guard lock(mutex);
                // Counted before the answer is chosen, so a refused check-in counts as well: the
                // 422 row of checkInIsReported expects one post. The visit's status is left as it
                // was.
                ++onsiteCalls;
                if (onsiteStatus != 200)
                    return FakeReply::json(
                        Json { { "message", "Вы далеко от участка" } }, onsiteStatus);
                return FakeReply::json(Json::object());
            });
        const QRegularExpression hoursPath(u"^/api/site-visits/availability/(.+)$"_s);
        server.on(u"GET"_s, hoursPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            // The key is a surveyor's name, in these tests a Cyrillic one, and so is
            // percent-encoded in the path. Decoding it lets tests use the plain key, such as
            // "олег".
            const QString key = QUrl::fromPercentEncoding(request.captures[0].toUtf8());
            // A surveyor with nothing stored gets a null "data" with a success status, not a 404.
            // The schedule page answers that with its default week.
            return FakeReply::json(
                Json { { "data", hours.contains(key) ? hours[key] : Json(nullptr) } });
        });
        server.on(u"PUT"_s, hoursPath, [this](const RecordedRequest &request) {
            std::lock_guard lock(mutex);
            // Stores what was sent in place of the earlier hours, under the decoded key, so the
            // next GET and hoursOf() find it.
            hours.insert(
                QUrl::fromPercentEncoding(request.captures[0].toUtf8()), request.json()["data"]);
            return FakeReply::json(request.json());
        });
    }

    // What was last saved under that key, or null if nothing was. The key is the name trimmed and
    // in lower case: " Олег " is saved under "олег".
    Json hoursOf(const QString &key)
    {
        std::lock_guard lock(mutex);
        return hours.value(key);
    }

    // The status code as stored, such as "PLANNED"; empty if there is no visit with that id.
    QString statusOf(const QString &id)
    {
        std::lock_guard lock(mutex);
        for (const Json &visit : std::as_const(visits))
            if (asString(visit["id"]) == id)
                return asString(visit["status"]);
        return {};
    }
};

} // namespace

// Each test function gets a fresh app, server and host from init(). Functions ending in _data
// supply rows to the test of the same name, and each row runs with its own init() and cleanup().
class TestSiteVisitsScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Referred to by the backend's handlers, so it is released after m_app has stopped.
    std::unique_ptr<VisitsServer> m_server;
    // Also held by the container through an override; a test sets its failure to make finding the
    // position fail.
    std::shared_ptr<FakeLocationService> m_location;
    // The same journal the screens read, so a test can put entries in it beforehand and look at
    // what is left.
    std::shared_ptr<FilePendingVisitPhotosJournal> m_journal;
    // Parent of the screens the tests build themselves. Sheets, dialogs and notices are looked up
    // under it, not under the screen.
    std::unique_ptr<QWidget> m_host;
    // Becomes null when the screen is deleted. Tests that open no screen leave it null, and
    // deleting null in cleanup() does nothing.
    QPointer<SiteVisitsScreen> m_screen;

    // Returns before the visits have arrived; callers wait with row(), listShown() or a condition
    // of their own.
    SiteVisitsScreen *openScreen(QDate day = today)
    {
        m_screen = new SiteVisitsScreen(*m_app.container, day, m_host.get());
        m_screen->resize(m_host->size());
        m_screen->show();
        return m_screen;
    }

    // Waits for the progress indicator to be hidden, which tells that loading has ended even on a
    // day without rows to wait for.
    bool listShown()
    {
        return waitUntil([this] {
            const auto *progress = m_screen->findChild<QWidget *>(u"visits-progress"_s);
            return progress && !progress->isVisible();
        });
    }

    // Polls because rows are made after the server's answer. Returns null once the wait runs out,
    // and so also for a row of a long list that has not been scrolled to.
    ListTile *row(const QString &id)
    {
        ListTile *found = nullptr;
        waitUntil([&] { return (found = m_screen->findChild<ListTile *>(u"visit-"_s + id)); });
        return found;
    }

    // Clicks the visit's row and returns its sheet once that is open. The result is null if the
    // row never appears.
    BottomSheet *openSheet(const QString &id)
    {
        ListTile *tile = row(id);
        if (!tile)
            return nullptr;
        QTest::mouseClick(tile, Qt::LeftButton);
        BottomSheet *sheet = nullptr;
        waitUntil([&] {
            sheet = m_host->findChild<BottomSheet *>(u"visit-sheet"_s);
            // Existing is not enough: a sheet is returned once it reports itself open, so its rows
            // can be clicked and its texts compared straight away.
            return sheet && sheet->isOpen();
        });
        return sheet;
    }

    // Picks a row of the sheet by object name, such as "visit-sheet-status-confirmed", so the
    // choice does not depend on the row's wording.
    void choose(BottomSheet *sheet, const QString &key)
    {
        QTest::mouseClick(requireChild<ListTile>(sheet, key), Qt::LeftButton);
    }

    QString snackText() const { return latestSnackText(m_host.get()); }

    // The notice shown is that text, or that prefix (ending in ": ") and an error's text.
    bool noticeIs(const QString &notice) const
    {
        // For the prefix "Статус не изменён: " a notice of just those words does not pass;
        // something has to follow the colon.
        const QString shown = snackText();
        return notice.endsWith(u": "_s) ? shown.startsWith(notice) && shown != notice
                                        : shown == notice;
    }

    // Waits until the newest notice is exactly this text. Waiting for any notice would not do
    // where several follow each other, as an earlier one may still be showing. On failure the log
    // tells what was there instead.
    bool snackShows(const QString &text)
    {
        const bool shown = waitUntil([&] { return snackText() == text; });
        if (!shown)
            qWarning().noquote() << "the newest notice is" << snackText();
        return shown;
    }

    // The dialog now visible under the host, or null if none appears in time.
    InWindowDialog *openDialog()
    {
        InWindowDialog *found = nullptr;
        waitUntil([&] {
            // Hidden dialogs are skipped, so one dismissed earlier in the same test is not taken
            // for the one just opened.
            for (InWindowDialog *dialog : m_host->findChildren<InWindowDialog *>())
                if (dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Counts PUT requests to any path, both visits and surveyors' hours. Zero therefore means that
    // nothing at all was saved this way.
    int puts() const
    {
        int count = 0;
        for (const RecordedRequest &request : m_app.backend->requests())
            count += request.method == u"PUT"_s;
        return count;
    }

    // How many times the list of a period was asked for. Tests note it before an action and wait
    // for it to grow, which is how they see a reload even when the rows look the same.
    int periodsAsked()
    {
        std::lock_guard lock(m_server->mutex);
        return int(m_server->periods.size());
    }

private Q_SLOTS:
    // The order matters: the backend has to exist before the server registers on it, and the
    // overrides have to be in the options before the app starts with them.
    void init()
    {
        m_app.init(now);
        m_server = std::make_unique<VisitsServer>();
        m_server->serve(*m_app.backend);
        m_location = std::make_shared<FakeLocationService>();
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"home"_s });
        // Converted to a pointer to the interface, the type the provider deals in; m_location
        // keeps the fake's own type for the tests.
        options.overrides.push_back(locationServiceProvider.overrideWithValue(
            std::shared_ptr<LocationService>(m_location)));
        // A real file in the fixture's directory. The path is captured by value because the
        // journal calls the function after init() has returned.
        const QString journalPath = m_app.dir->filePath(u"pending_visit_photos.json"_s);
        m_journal = std::make_shared<FilePendingVisitPhotosJournal>(
            [journalPath]() -> QCoro::Task<QString> { co_return journalPath; });
        options.overrides.push_back(pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(m_journal)));
        m_app.start(u"/home"_s, options);
        m_host = std::make_unique<QWidget>();
        // The height bounds how many rows a lazy list has to make at first, which
        // aLongDayMakesItsRowsAsTheyAreScrolledTo relies on.
        m_host->resize(800, 1000);
        m_host->show();
    }

    // From the users to what they use: the screen and host work with the app's container, and the
    // app's backend calls the server's handlers. Releasing the server before stopping the app
    // would leave those handlers with a dangling pointer.
    void cleanup()
    {
        delete m_screen;
        m_host.reset();
        m_app.stop();
        m_server.reset();
    }

    // ---- The list ----

    void rowsShowTimeClientAndSubtitle()
    {
        // V1 and V2 share the day shown, V2 being without the client, and V3 is planned for the
        // next day.
        m_server->add(visitDocument(u"V1"_s, u"PLANNED"_s, DateTime::local(2026, 1, 15, 9, 30)));
        m_server->add(
            visitDocument(u"V2"_s, u"DONE"_s, DateTime::local(2026, 1, 15, 14, 0), false));
        m_server->add(visitDocument(u"V3"_s, u"PLANNED"_s, DateTime::local(2026, 1, 16, 9, 0)));
        openScreen();
        // Waiting for V2 means the day has loaded, so the check below that V3 is missing cannot
        // pass merely because nothing has arrived yet.
        QVERIFY(row(u"V2"_s));
        QCOMPARE(requireChild<QLabel>(m_screen, u"visits-day"_s)->text(), u"15.01.2026"_s);
        QCOMPARE(row(u"V1"_s)->subtitle(), u"Олег · Запланирован · 120 мин"_s);
        QCOMPARE(row(u"V2"_s)->subtitle(), u"Олег · Выполнен · 120 мин · без клиента"_s);
        QVERIFY(!m_screen->findChild<ListTile *>(u"visit-V3"_s));
        QStringList times;
        for (QLabel *label : m_screen->findChildren<QLabel *>(u"visit-time"_s))
            times << label->text();
        QCOMPARE(times, (QStringList { u"09:30"_s, u"14:00"_s }));
    }

    // A day of hundreds shows its first rows and makes the others as they are scrolled to, the
    // room for the floating button last.
    void aLongDayMakesItsRowsAsTheyAreScrolledTo()
    {
        // Ids V000 to V299, one minute apart from 07:00. The last starts 299 minutes later, at
        // 11:59, so the whole run stays within the day shown.
        for (int i = 0; i < 300; ++i) {
            m_server->add(visitDocument(u"V%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"PLANNED"_s,
                DateTime::local(2026, 1, 15, 7, 0).addSeconds(i * 60)));
        }
        openScreen();
        QVERIFY(row(u"V000"_s));
        auto *list = requireChild<LazyColumn>(m_screen, u"visits-list"_s);
        // 300 visits and the one item that leaves room for the floating button.
        QCOMPARE(list->itemCount(), 301);
        // A loose bound on purpose: it proves that rows are made lazily without depending on their
        // exact height.
        QVERIFY2(list->builtCount() < 100, qPrintable(QString::number(list->builtCount())));
        QVERIFY(!m_screen->findChild<ListTile *>(u"visit-V299"_s));
        // The bar is put to its maximum again on each poll, since that maximum can move as rows
        // are made. The counts become equal only when every item has been built.
        QVERIFY(waitUntil([list] {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return list->builtCount() == list->itemCount();
        }));
        QCOMPARE(row(u"V299"_s)->subtitle(), u"Олег · Запланирован · 120 мин"_s);
    }

    // Offline, a reload of the day on screen keeps its visits and says why above them; its
    // retry asks again.
    void failedReloadKeepsTheDay()
    {
        m_server->add(visitDocument(u"V1"_s, u"PLANNED"_s, DateTime::local(2026, 1, 15, 9, 30)));
        openScreen();
        QVERIFY(row(u"V1"_s));
        auto *failed = requireChild<ReloadFailureBanner>(m_screen, u"visits-reload-failed"_s);
        QVERIFY(!failed->isVisible());
        // From here on the list request fails. The visits already shown come from the answer
        // before this one.
        m_app.backend->on(
            u"GET"_s, u"/api/site-visits"_s, FakeReply::json(Json { { "message", "Сбой" } }, 500));
        // Counted from the backend's record and not by periodsAsked(), because the reply set above
        // does not go through the server's handler that notes periods.
        const int asked = int(m_app.requests(u"GET"_s, u"/api/site-visits"_s).size());
        // The provider is keyed by the start of the day, so this has to be local midnight of the
        // day on screen to hit the one it watches.
        m_app.container->invalidate(siteVisitsOfDayProvider(DateTime::local(2026, 1, 15)));
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QVERIFY(m_screen->findChild<ListTile *>(u"visit-V1"_s)->isVisible());
        // This button belongs to a day that failed with nothing to show; with visits on screen the
        // banner's own retry is used.
        QVERIFY(!requireChild<QPushButton>(m_screen, u"visits-retry"_s)->isVisible());
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            // The invalidation accounts for one request more and the retry for another: from 1
            // asked before, 2 would be the reload alone and 3 proves the retry.
            return int(m_app.requests(u"GET"_s, u"/api/site-visits"_s).size()) > asked + 1;
        }));
        QVERIFY(m_screen->findChild<ListTile *>(u"visit-V1"_s)->isVisible());
    }

    void emptyAndFailedDays()
    {
        // Set before the screen opens, so the very first load fails and there is no earlier day to
        // keep.
        m_app.backend->on(
            u"GET"_s, u"/api/site-visits"_s, FakeReply::json(Json { { "message", "Сбой" } }, 500));
        openScreen();
        auto *retry = requireChild<QPushButton>(m_screen, u"visits-retry"_s);
        QVERIFY(waitUntil([&] { return retry->isVisible(); }));
        // The answer changes before the click, so the retry is what brings the empty list.
        m_app.backend->on(
            u"GET"_s, u"/api/site-visits"_s, FakeReply::json(Json { { "items", Json::array() } }));
        QTest::mouseClick(retry, Qt::LeftButton);
        auto *empty = requireChild<QLabel>(m_screen, u"visits-empty"_s);
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        QCOMPARE(empty->text(), u"Выездов в этот день нет."_s);
    }

    // The period is the local start of the day and the start of the next one, joined by "|". Going
    // back from 1 March 2026 must give 28 February, as that year is not a leap year, and going on
    // from 31 December must change the year in both bounds.
    void daySwitchCrossesMonthAndYear_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("period");
        QTest::newRow("back from 1 March")
            << QDate(2026, 3, 1) << u"visits-prev-day"_s << u"28.02.2026"_s
            << u"2026-02-28T00:00:00.000|2026-03-01T00:00:00.000"_s;
        QTest::newRow("forward from 31 December")
            << QDate(2026, 12, 31) << u"visits-next-day"_s << u"01.01.2027"_s
            << u"2027-01-01T00:00:00.000|2027-01-02T00:00:00.000"_s;
    }

    void daySwitchCrossesMonthAndYear()
    {
        QFETCH(QDate, start);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        QFETCH(QString, period);
        openScreen(start);
        // The first day's request has to be in before the click, or the count of 2 and the last
        // period could not be put down to the switch.
        QVERIFY(waitUntil([this] { return periodsAsked() == 1; }));
        QTest::mouseClick(requireChild<QToolButton>(m_screen, button), Qt::LeftButton);
        // Compared without waiting: the heading changes with the click itself and does not depend
        // on the new day's visits.
        QCOMPARE(requireChild<QLabel>(m_screen, u"visits-day"_s)->text(), shown);
        QVERIFY(waitUntil([this] { return periodsAsked() == 2; }));
        // The handlers write to the same list under this mutex.
        std::lock_guard lock(m_server->mutex);
        QCOMPARE(m_server->periods.last(), period);
    }

    // ---- The visit sheet ----

    void sheetRowsFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("rows");
        const QString checklist = u"Чек-лист участка | не хватает пунктов: "_s;
        // The order is that of the sheet, as the lists are compared whole. A planned visit offers
        // the next statuses, with arrival worded as a check-in by location.
        QTest::newRow("planned") << u"PLANNED"_s
                                 << QStringList { u"checklist"_s, u"photos"_s,
                                        u"Отметить: Подтверждён"_s, u"Отметить: В пути"_s,
                                        u"На месте — по геолокации"_s, u"Отметить: Выполнен"_s,
                                        u"Отметить: Отменён"_s, u"Отметить: Перенесён"_s };
        // Closed to status changes, yet its checklist and photos stay reachable; a canceled or
        // rescheduled visit below has just the closed line.
        QTest::newRow("done") << u"DONE"_s
                              << QStringList { u"checklist"_s, u"photos"_s, u"Выезд закрыт"_s };
        QTest::newRow("canceled") << u"CANCELED"_s << QStringList { u"Выезд закрыт"_s };
        QTest::newRow("rescheduled") << u"RESCHEDULED"_s << QStringList { u"Выезд закрыт"_s };
        // A failed visit is not closed: it can still be rescheduled, and that is its one row.
        QTest::newRow("failed") << u"FAILED"_s << QStringList { u"Отметить: Перенесён"_s };
    }

    void sheetRowsFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, rows);
        m_server->add(visitDocument(u"V1"_s, status, DateTime::local(2026, 1, 15, 9, 0)));
        openScreen();
        BottomSheet *sheet = openSheet(u"V1"_s);
        QVERIFY(sheet);
        QStringList shown;
        // The checklist and photo rows are told by object name and the others by title, so the
        // expected lists hold short words for the first two and the visible wording for the rest.
        for (ListTile *tile : sheet->findChildren<ListTile *>()) {
            if (tile->objectName() == u"visit-sheet-checklist"_s)
                shown << u"checklist"_s;
            else if (tile->objectName() == u"visit-sheet-photos"_s)
                shown << u"photos"_s;
            else
                shown << tile->title();
        }
        QCOMPARE(shown, rows);
        // 09:00 plus 120 minutes gives 11:00, and the stored "+375291112233" is shown grouped.
        QCOMPARE(requireChild<QLabel>(sheet, u"visit-sheet-line"_s)->text(),
            u"09:00–11:00 · Олег · "_s + label(visitStatusFromCode(status))
                + u" · Северное, участок 4 · +375 (29) 111-22-33"_s);
        sheet->close();
    }

    // Works on the model alone, without a screen or server, as the texts follow from the visit and
    // the ids of its lost photos.
    void fieldWorkSubtitles()
    {
        const auto photo = [](const char *id, VisitPhotoAngle angle) {
            VisitPhoto shot;
            shot.id = QString::fromLatin1(id);
            shot.angle = angle;
            return shot;
        };
        SiteVisit visit;
        visit.status = VisitStatus::onsite;
        VisitSheetModel model = visitSheetModel(visit, {});
        // The number is taken from the checklist itself, so adding an item to it does not break
        // this test.
        QCOMPARE(model.checklistSubtitle(),
            u"не хватает пунктов: "_s + QString::number(visit.checklist.missing().size()));
        QCOMPARE(model.photosSubtitle(), u"не хватает ракурсов: 2"_s);

        // Five photos, one of them lost; the required angles are among the other four.
        visit.photos = { photo("p1", VisitPhotoAngle::overall),
            photo("p2", VisitPhotoAngle::fromFoot), photo("p3", VisitPhotoAngle::left),
            photo("p4", VisitPhotoAngle::fromHead), photo("p5", VisitPhotoAngle::right) };
        // Losing p5 leaves 5 − 1 = 4 photos. Overall and from the foot are still there, so nothing
        // required is missing.
        model = visitSheetModel(visit, { u"p5"_s });
        QCOMPARE(model.photosSubtitle(), u"обязательные сняты · фото: 4 · не сохранилось: 1"_s);
        // Set directly, which reaches the "filled" wording without filling in a whole checklist.
        model.missingItems = 0;
        QCOMPARE(model.checklistSubtitle(), u"заполнен"_s);
    }

    // Opening the sheet brings back the photos the server rejected, then asks it about those
    // still waiting: the ones on the record leave the journal.
    void sheetRestoresThenReconcilesLostPhotos()
    {
        const auto photo = [](const char *id, VisitPhotoAngle angle) {
            VisitPhoto shot;
            shot.id = QString::fromLatin1(id);
            shot.angle = angle;
            shot.chunks = 1;
            shot.takenAt = DateTime::local(2026, 1, 15, 9, 10);
            return shot;
        };
        const VisitPhoto overall = photo("p1", VisitPhotoAngle::overall);
        const VisitPhoto foot = photo("p2", VisitPhotoAngle::fromFoot);
        const VisitPhoto left = photo("p3", VisitPhotoAngle::left);
        Json document = visitDocument(u"V1"_s, u"ONSITE"_s, DateTime::local(2026, 1, 15, 9, 0));
        // The server's record has all three photos, while the journal below has two of them in
        // different states.
        document["photos"] = Json::array({ overall.toMap(), foot.toMap(), left.toMap() });
        m_server->add(document);
        // An entry with an error text is a photo the server rejected; the next one, without a
        // text, is still waiting for an answer.
        runTask(m_journal->put({ u"V1"_s, left, u"Сервер отказал"_s }));
        runTask(m_journal->put({ u"V1"_s, foot, std::nullopt }));

        openScreen();
        BottomSheet *sheet = openSheet(u"V1"_s);
        QVERIFY(sheet);
        // Three on record less the rejected p3 gives 2, with 1 lost. It is compared as soon as the
        // sheet is open, so the rejected photos have to be counted by then.
        QCOMPARE(requireChild<ListTile>(sheet, u"visit-sheet-photos"_s)->subtitle(),
            u"обязательные сняты · фото: 2 · не сохранилось: 1"_s);
        // The check with the server ends later, so it is waited for. p2 is on the record and
        // leaves the journal, while p3 stays because its rejection is still to be told.
        QVERIFY(waitUntil([this] { return runTask(m_journal->all()).size() == 1; }));
        QCOMPARE(runTask(m_journal->all()).first().photo.id, u"p3"_s);
        sheet->close();
    }

    // ---- Actions ----

    void statusChangesAreReported_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("stored");
        QTest::newRow("confirmed")
            << u"confirmed"_s << 200 << u"«Анна Петрова»: Подтверждён"_s << u"CONFIRMED"_s;
        // The server would accept a PUT here, so a stored status still at PLANNED shows that the
        // checklist rule stopped the change. The empty notice makes the test look for the rule's
        // words instead of one exact text.
        QTest::newRow("done with an empty checklist: the rule's words")
            << u"done"_s << 200 << QString() << u"PLANNED"_s;
        // The notice ends in ": ", so noticeIs() takes it as a prefix to be followed by the
        // error's text.
        QTest::newRow("the server fails")
            << u"canceled"_s << 503 << u"Статус не изменён: "_s << u"PLANNED"_s;
    }

    void statusChangesAreReported()
    {
        QFETCH(QString, status);
        QFETCH(int, putStatus);
        QFETCH(QString, notice);
        QFETCH(QString, stored);
        m_server->putStatus = putStatus;
        m_server->add(visitDocument(u"V1"_s, u"PLANNED"_s, DateTime::local(2026, 1, 15, 9, 0)));
        openScreen();
        QVERIFY(row(u"V1"_s));
        // Taken once the row is there, when the first load has already been counted; a later
        // increase is then a reload.
        const int before = periodsAsked();
        choose(openSheet(u"V1"_s), u"visit-sheet-status-"_s + status);
        QVERIFY(waitUntil([this] { return !snackText().isEmpty(); }));
        if (notice.isEmpty())
            QVERIFY2(snackText().startsWith(u"Чек-лист"_s) || snackText().contains(u"не хватает"_s),
                qPrintable(snackText()));
        else
            QVERIFY2(noticeIs(notice), qPrintable(snackText()));
        // Read after the notice, by which time the attempt is over whether it succeeded or failed.
        QCOMPARE(m_server->statusOf(u"V1"_s), stored);
        // The day is read again whatever came of it.
        QVERIFY(waitUntil([&] { return periodsAsked() > before; }));
    }

    void dismissedFailureSendsNothing()
    {
        m_server->add(visitDocument(u"V1"_s, u"ONSITE"_s, DateTime::local(2026, 1, 15, 9, 0)));
        openScreen();
        choose(openSheet(u"V1"_s), u"visit-sheet-status-failed"_s);
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), u"visit-fail-dialog"_s);
        dialog->reject();
        // Lets whatever the dismissal set off run before looking for its absence.
        QCoreApplication::processEvents();
        // Waiting for something not to happen uses up the whole time, hence 200 ms instead of the
        // usual limit.
        QVERIFY(!waitUntil([this] { return !snackText().isEmpty(); }, 200));
        QCOMPARE(puts(), 0);

        // Chosen with a reason, the visit fails.
        choose(openSheet(u"V1"_s), u"visit-sheet-status-failed"_s);
        // The sheet was opened afresh, as choosing a row the first time led on to the dialog that
        // was dismissed.
        dialog = openDialog();
        requireChild<QRadioButton>(dialog, u"visit-fail-WEATHER"_s)->click();
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"visit-fail-save"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"«Анна Петрова»: Сорвался"_s));
        QCOMPARE(m_server->statusOf(u"V1"_s), u"FAILED"_s);
    }

    void checkInIsReported_data()
    {
        QTest::addColumn<int>("server");
        // A LocationError::Kind as a number, or -1 when the position is found.
        QTest::addColumn<int>("fixFailure");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("reloaded");
        // A refusal by the server or a position that timed out still reloads the day; a platform
        // failure reports itself and does not. Without a position no request is sent, hence the 0
        // posts in the last two rows.
        QTest::newRow("arrived") << 200 << -1 << u"«Анна Петрова»: На месте"_s << 1 << true;
        QTest::newRow("the server refuses") << 422 << -1 << u"Вы далеко от участка"_s << 1 << true;
        QTest::newRow("no fix: the refusal's words")
            << 200 << int(LocationError::Kind::Timeout)
            << u"Не удалось определить место — попробуйте на открытом месте."_s << 0 << true;
        QTest::newRow("a platform failure is told too")
            << 200 << int(LocationError::Kind::Failed) << u"Отметка не отправлена: "_s << 0
            << false;
    }

    void checkInIsReported()
    {
        QFETCH(int, server);
        QFETCH(int, fixFailure);
        QFETCH(QString, notice);
        QFETCH(int, posts);
        QFETCH(bool, reloaded);
        m_server->onsiteStatus = server;
        // Kinds are not negative, so -1 leaves the fake service working.
        if (fixFailure >= 0)
            m_location->failure = LocationError::Kind(fixFailure);
        m_server->add(visitDocument(u"V1"_s, u"ENROUTE"_s, DateTime::local(2026, 1, 15, 9, 0)));
        openScreen();
        QVERIFY(row(u"V1"_s));
        const int before = periodsAsked();
        choose(openSheet(u"V1"_s), u"visit-sheet-status-onsite"_s);
        QVERIFY(waitUntil([this] { return !snackText().isEmpty(); }));
        QVERIFY2(noticeIs(notice), qPrintable(snackText()));
        QCOMPARE(m_server->onsiteCalls, posts);
        QCoreApplication::processEvents();
        // An expected reload may take up to the full limit and the wait ends as soon as it comes;
        // an unexpected one is watched for 200 ms. The result must equal the row's flag either
        // way.
        QCOMPARE(
            waitUntil([&] { return periodsAsked() > before; }, reloaded ? hangLimitMs : 200), reloaded);
    }

    void checklistSavesAreReported_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("notice");
        // Counted on an empty checklist, which is what the visit in this test has, so the expected
        // notice follows any change in the items.
        const QString missing = QString::number(VisitChecklist {}.missing().size());
        QTest::newRow("saved") << u"ONSITE"_s << 200 << true
                               << u"Чек-лист сохранён, не хватает пунктов: "_s + missing;
        QTest::newRow("the server fails")
            << u"ONSITE"_s << 503 << true << u"Чек-лист не сохранён: "_s;
        QTest::newRow("left without saving") << u"ONSITE"_s << 200 << false << QString();
    }

    void checklistSavesAreReported()
    {
        QFETCH(QString, status);
        QFETCH(int, putStatus);
        QFETCH(bool, save);
        QFETCH(QString, notice);
        m_server->putStatus = putStatus;
        m_server->add(visitDocument(u"V1"_s, status, DateTime::local(2026, 1, 15, 9, 0)));
        openScreen();
        choose(openSheet(u"V1"_s), u"visit-sheet-checklist"_s);
        VisitChecklistScreen *page = nullptr;
        // The page is found under the screen, unlike the sheet, which is found under the host.
        QVERIFY(waitUntil([&] { return (page = m_screen->findChild<VisitChecklistScreen *>()); }));
        const int before = periodsAsked();
        // The signal is emitted by hand: what is tested is how the screen saves and reports the
        // checklist, not how the page collects it.
        if (save)
            Q_EMIT page->saved(page->currentChecklist());
        page->close();
        // Left without saving there must be no notice, no PUT and no reload, the day being
        // unchanged.
        if (notice.isEmpty()) {
            QVERIFY(!waitUntil([this] { return !snackText().isEmpty(); }, 200));
            QCOMPARE(puts(), 0);
            QCOMPARE(periodsAsked(), before);
            return;
        }
        QVERIFY(waitUntil([this] { return !snackText().isEmpty(); }));
        QVERIFY2(noticeIs(notice), qPrintable(snackText()));
        // The day is read again after a failed save as well as a successful one.
        QVERIFY(waitUntil([&] { return periodsAsked() > before; }));
    }

    void photosReloadOnlyAfterAChange()
    {
        m_server->add(visitDocument(u"V1"_s, u"ONSITE"_s, DateTime::local(2026, 1, 15, 9, 0)));
        openScreen();
        // Both passes use one open screen: first a page left without changes, then one left with
        // them, with the page's signal emitted by hand.
        for (const bool changed : { false, true }) {
            choose(openSheet(u"V1"_s), u"visit-sheet-photos"_s);
            VisitPhotosScreen *page = nullptr;
            QVERIFY(waitUntil([&] { return (page = m_screen->findChild<VisitPhotosScreen *>()); }));
            const int before = periodsAsked();
            Q_EMIT page->left(changed);
            page->close();
            // For false this waits 200 ms and must see no request; for true it must see one within
            // the full limit.
            QCOMPARE(
                waitUntil([&] { return periodsAsked() > before; }, changed ? hangLimitMs : 200), changed);
        }
        QCOMPARE(snackText(), QString());
    }

    // A failed plan keeps the dialog open with the form and the reason; its retry repeats the
    // creation's key.
    void planningCreatesTheVisit_data()
    {
        // With 201 the visit is created at once; with 503 the first attempt fails and the test
        // lets the second succeed.
        QTest::addColumn<int>("postStatus");
        QTest::newRow("planned") << 201;
        QTest::newRow("the server fails first") << 503;
    }

    void planningCreatesTheVisit()
    {
        QFETCH(int, postStatus);
        const QString notice = u"Выезд запланирован на 12:00"_s;
        {
            // Taken for this assignment alone, since a handler needs the same mutex to answer the
            // screen opened next.
            std::lock_guard lock(m_server->mutex);
            m_server->postStatus = postStatus;
        }
        openScreen();
        // The first load has to be over before the count is noted, or it could pass for the reload
        // expected at the end.
        QVERIFY(listShown());
        const int before = periodsAsked();
        QTest::mouseClick(requireChild<QPushButton>(m_screen, u"visits-plan"_s), Qt::LeftButton);
        PlanVisitForm *form = nullptr;
        QVERIFY(waitUntil([&] { return (form = openPlanVisitForm(m_host.get())); }));
        requireChild<QLineEdit>(form, u"plan-visit-name"_s)->setText(u"Анна Петрова"_s);
        requireChild<QLineEdit>(form, u"plan-visit-surveyor"_s)->setText(u"Олег"_s);
        // Asks for the free starts directly. The result has no value until the search is done,
        // which is different from an empty list, a day with no room.
        form->search();
        QVERIFY(waitUntil([form] { return form->starts().has_value(); }));
        // Today from noon on: 12:00 is the first free start.
        QVERIFY(!form->starts()->isEmpty());
        form->chooseStart(form->starts()->first());
        InWindowDialog *dialog = openDialog();
        QTest::mouseClick(
            requireChild<QPushButton>(dialog, u"plan-visit-submit"_s), Qt::LeftButton);
        if (postStatus != 201) {
            // The reason appears in the dialog itself, so the form keeps its fields and no notice
            // is shown under the host.
            QTRY_VERIFY_WITH_TIMEOUT(dialog->failureText().startsWith(u"Выезд не сохранён: "_s), 10000);
            QVERIFY(dialog->isVisible());
            QCOMPARE(requireChild<QLineEdit>(form, u"plan-visit-name"_s)->text(), u"Анна Петрова"_s);
            QCOMPARE(requireChild<QLineEdit>(form, u"plan-visit-surveyor"_s)->text(), u"Олег"_s);
            QCOMPARE(snackText(), QString());
            {
                // The server recovers before the second click on the same dialog.
                std::lock_guard lock(m_server->mutex);
                m_server->postStatus = 201;
            }
            QTest::mouseClick(
                requireChild<QPushButton>(dialog, u"plan-visit-submit"_s), Qt::LeftButton);
        }
        QVERIFY(waitUntil([this] { return !snackText().isEmpty(); }));
        QVERIFY2(noticeIs(notice), qPrintable(snackText()));
        const QList<RecordedRequest> posts = m_app.requests(u"POST"_s, u"/api/site-visits"_s);
        // One request when it worked at once, two after a failure. Both carry the same key, which
        // lets a server recognise a repeated creation and not make a second visit.
        QCOMPARE(posts.size(), postStatus == 201 ? 1 : 2);
        QVERIFY(!posts.first().header("Idempotency-Key").isEmpty());
        QCOMPARE(posts.last().header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        QVERIFY(waitUntil([&] { return periodsAsked() > before; }));
    }

    void dayOffNeedsAName()
    {
        // A day other than today, so the title and the saved date must come from the day shown and
        // not from the clock.
        openScreen(QDate(2026, 1, 20));
        QTest::mouseClick(requireChild<QToolButton>(m_screen, u"visits-dayoff"_s), Qt::LeftButton);
        InWindowDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Выходной замерщика 20.01.2026"_s);
        // Spaces alone count as no name: nothing is sent and nothing is announced.
        requireChild<QLineEdit>(dialog, u"dayoff-surveyor"_s)->setText(u"   "_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"dayoff-save"_s), Qt::LeftButton);
        QVERIFY(!waitUntil([this] { return !snackText().isEmpty(); }, 200));
        QCOMPARE(puts(), 0);

        QTest::mouseClick(requireChild<QToolButton>(m_screen, u"visits-dayoff"_s), Qt::LeftButton);
        dialog = openDialog();
        // The spaces around the name must be gone from both the notice and the key it is saved
        // under.
        requireChild<QLineEdit>(dialog, u"dayoff-surveyor"_s)->setText(u" Олег "_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"dayoff-save"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Олег: выходной 20.01.2026"_s));
        // A null under the date stands for a day off, where a working day would have its hours.
        QCOMPARE(m_server->hoursOf(u"олег"_s)["exceptions"], (Json { { "2026-01-20", nullptr } }));
    }

    // ---- The surveyor's schedule ----

    void weeklyErrorNamesTheFirstBadDay_data()
    {
        QTest::addColumn<QList<int>>("windows"); // start, end per weekday; -1 for a day off
        QTest::addColumn<QString>("error");
        // Parentheses make a list of 14 values of -1, seven days off; with braces it would be a
        // list of just 14 and -1.
        QTest::newRow("no working day")
            << QList<int>(14, -1) << u"Нет ни одного рабочего дня — отметьте выходные на даты"_s;
        // Minutes from midnight, in pairs from Monday. The third pair is 1080 and 540, that is
        // 18:00 to 09:00, so Wednesday is the one named.
        QTest::newRow("wednesday backwards") << QList<int> { 540, 1080, 540, 1080, 1080, 540, 540,
            1080, 540, 540, -1, -1, -1, -1 } << u"Ср: начало должно быть раньше конца"_s;
        // Wednesday is 09:15–17:45, off the half-hour grid, and Sunday runs from 0 to 1440, the
        // whole day. Both are accepted, as are the days off between them.
        QTest::newRow("a good week") << QList<int> { 540, 1080, -1, -1, 555, 1065, -1, -1, -1, -1,
            -1, -1, 0, 1440 } << QString();
    }

    void weeklyErrorNamesTheFirstBadDay()
    {
        QFETCH(QList<int>, windows);
        QFETCH(QString, error);
        // Days left without a window are days off, so just the pairs that do not start with -1 are
        // filled in below.
        EditedWeek week;
        for (size_t day = 0; day < 7; ++day)
            if (windows[qsizetype(day * 2)] >= 0)
                week[day]
                    = DayWindow { windows[qsizetype(day * 2)], windows[qsizetype(day * 2 + 1)] };
        // No error comes as an empty optional, turned here into the empty string the data row
        // gives.
        QCOMPARE(weeklyError(week).value_or(QString()), error);
    }

    void scheduleOpensTheDefaultWeekAndKeepsOffGridTimes()
    {
        // Monday from 555 to 1065 minutes, 09:15–17:45. Олег has nothing stored and so shows the
        // default week.
        m_server->hours.insert(
            u"виктор"_s, Json { { "weekly", Json { { "1", Json::array({ 555, 1065 }) } } } });
        // 19 January 2026 is a Monday, so the page's single date follows the Monday row of the
        // week, schedule-day-1.
        auto *page = new SurveyorScheduleScreen(*m_app.container,
            m_app.container->read(siteVisitsStoreProvider), QDate(2026, 1, 19), m_host.get());
        page->resize(m_host->size());
        page->show();
        // Asked relative to the page, so it tells the week's own state: hidden until a surveyor is
        // opened.
        QVERIFY(!requireChild<QWidget>(page, u"schedule-week"_s)->isVisibleTo(page));

        requireChild<QLineEdit>(page, u"schedule-surveyor"_s)->setText(u"  Олег "_s);
        QTest::mouseClick(requireChild<QPushButton>(page, u"schedule-open"_s), Qt::LeftButton);
        // The name is set once the hours have been loaded, and trimmed. The combo boxes are read
        // after that.
        QVERIFY(waitUntil([page] { return page->loadedName() == u"Олег"_s; }));
        // The default week is Monday to Saturday from 09:00, with Sunday off.
        for (int day = 1; day <= 6; ++day)
            QCOMPARE(
                requireChild<QComboBox>(page, u"schedule-day-%1-start"_s.arg(day))->currentText(),
                u"09:00"_s);
        QVERIFY(requireChild<QLabel>(page, u"schedule-day-7-off"_s));
        QCOMPARE(requireChild<QLabel>(page, u"schedule-day-heading"_s)->text(),
            u"На 19.01: 09:00–18:00"_s);

        requireChild<QLineEdit>(page, u"schedule-surveyor"_s)->setText(u"Виктор"_s);
        QTest::mouseClick(requireChild<QPushButton>(page, u"schedule-open"_s), Qt::LeftButton);
        QVERIFY(waitUntil([page] { return page->loadedName() == u"Виктор"_s; }));
        auto *start = requireChild<QComboBox>(page, u"schedule-day-1-start"_s);
        QCOMPARE(start->currentText(), u"09:15"_s);
        QCOMPARE(start->count(), 34); // 06:00 to 22:00 every half hour, and 09:15
        // 06:00 is at 0 and 09:00 at 6, so 09:15 takes place 7, in order of time and not at the
        // end.
        QCOMPARE(start->itemText(7), u"09:15"_s);
        QCOMPARE(requireChild<QComboBox>(page, u"schedule-day-start"_s)->currentText(), u"09:15"_s);
        // 1320 minutes is 22:00, already on the grid, so nothing is added to the 33 choices: 16
        // hours of two halves each, and the closing one.
        QCOMPARE(halfHourChoices(1320).size(), 33);
        delete page;
    }

    void scheduleSavesToTheLoadedSurveyor()
    {
        auto *page = new SurveyorScheduleScreen(*m_app.container,
            m_app.container->read(siteVisitsStoreProvider), QDate(2026, 1, 19), m_host.get());
        page->resize(m_host->size());
        page->show();
        auto *name = requireChild<QLineEdit>(page, u"schedule-surveyor"_s);
        name->setText(u"Олег"_s);
        QTest::mouseClick(requireChild<QPushButton>(page, u"schedule-open"_s), Qt::LeftButton);
        QVERIFY(waitUntil([page] { return page->loadedName().has_value(); }));
        // Another name typed but not opened: saves stay with Олег.
        name->setText(u"Виктор"_s);

        // Every day off: refused, nothing sent.
        for (int day = 1; day <= 6; ++day) {
            auto *works = requireChild<Switch>(page, u"schedule-day-%1-switch"_s.arg(day));
            QTest::mouseClick(works, Qt::LeftButton);
            // The row shows its "off" label in place of the hours a little after the click, so it
            // is waited for before going on to the next day.
            QVERIFY(waitUntil([page, day] {
                return page->findChild<QLabel *>(u"schedule-day-%1-off"_s.arg(day));
            }));
        }
        QTest::mouseClick(requireChild<QPushButton>(page, u"schedule-save-week"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Нет ни одного рабочего дня — отметьте выходные на даты"_s));
        QCOMPARE(puts(), 0);

        // Sunday on: 09:00–18:00.
        QTest::mouseClick(requireChild<Switch>(page, u"schedule-day-7-switch"_s), Qt::LeftButton);
        // The end box of Sunday does not exist while the day is off; its appearance tells that the
        // day has its default hours.
        QVERIFY(
            waitUntil([page] { return page->findChild<QComboBox *>(u"schedule-day-7-end"_s); }));
        QTest::mouseClick(requireChild<QPushButton>(page, u"schedule-save-week"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Олег: график сохранён"_s));
        // Days off are left out of the saved week altogether, which leaves Sunday's 540 to 1080
        // alone.
        QCOMPARE(
            m_server->hoursOf(u"олег"_s)["weekly"], (Json { { "7", Json::array({ 540, 1080 }) } }));
        // Still null under the name that was typed but not opened, so the save went to the loaded
        // surveyor.
        QVERIFY(m_server->hoursOf(u"виктор"_s).is_null());

        // Monday is now off: the heading says so, and the day off goes away again.
        auto *heading = requireChild<QLabel>(page, u"schedule-day-heading"_s);
        // Offers to drop the date's own entry, so it is visible just while there is one. Monday
        // being off by the week does not count; the same day off set for the date does, though the
        // heading reads the same.
        auto *asWeek = requireChild<QPushButton>(page, u"schedule-day-as-week"_s);
        QCOMPARE(heading->text(), u"На 19.01: не работает"_s);
        QVERIFY(!asWeek->isVisibleTo(page));
        // Gives the date hours of its own, which win over the week's day off.
        QTest::mouseClick(
            requireChild<QPushButton>(page, u"schedule-day-window"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Олег: 19.01 09:00–18:00"_s));
        QCOMPARE(heading->text(), u"На 19.01: 09:00–18:00"_s);
        QVERIFY(asWeek->isVisibleTo(page));
        QTest::mouseClick(requireChild<QPushButton>(page, u"schedule-day-off"_s), Qt::LeftButton);
        QVERIFY(snackShows(u"Олег: выходной 19.01"_s));
        QCOMPARE(heading->text(), u"На 19.01: не работает"_s);
        QVERIFY(asWeek->isVisibleTo(page));
        QTest::mouseClick(asWeek, Qt::LeftButton);
        QVERIFY(snackShows(u"Олег: 19.01 — как по графику"_s));
        QVERIFY(!asWeek->isVisibleTo(page));
        // An empty object: the date's entry is removed, not stored as null, which would mean a day
        // off.
        QCOMPARE(m_server->hoursOf(u"олег"_s)["exceptions"], Json::object());
        delete page;
    }

    // ---- The calendar's entries ----

    void calendarReadsTheVisitsOfItsWindow()
    {
        m_server->add(visitDocument(u"V1"_s, u"CONFIRMED"_s, DateTime::local(2026, 1, 16, 10, 0)));
        // The calendar reaches visits through these functions, which can be empty, so they are
        // checked before being called.
        const std::shared_ptr<const FeatureEntries> entries = defaultFeatureEntries();
        QVERIFY(entries->calendarVisits && entries->surveyorDayScreen);
        const QList<CalendarVisit> visits = runTask(entries->calendarVisits(
            *m_app.container, DateTime::local(2026, 1, 12), DateTime::local(2026, 1, 19)));
        QCOMPARE(visits.size(), 1);
        // The app's own lower-case code, not the server's "CONFIRMED".
        QCOMPARE(visits[0].status, u"confirmed"_s);
        QCOMPARE(visits[0].statusLabel, u"Подтверждён"_s);
        QCOMPARE(visits[0].endsAt(), DateTime::local(2026, 1, 16, 12, 0));
        // Created without a parent, so the test deletes it itself.
        QWidget *page = entries->surveyorDayScreen(*m_app.container, QDate(2026, 1, 16));
        QCOMPARE(qobject_cast<SiteVisitsScreen *>(page)->shownDay(), QDate(2026, 1, 16));
        delete page;
    }

    // The installation calendar shows today's visit and opens the day page for the day chosen.
    void calendarOpensTheDayPage()
    {
        m_server->add(visitDocument(u"V1"_s, u"PLANNED"_s, DateTime::local(2026, 1, 15, 10, 0)));
        m_app.router->go(u"/scheduler"_s);
        // This is the calendar's own mark for the visit, found in the app's view and not in the
        // host. The day page below has a ListTile of the same object name, looked for inside that
        // page.
        QVERIFY(waitUntil([this] { return m_app.view->findChild<QWidget *>(u"visit-V1"_s); }));
        auto *action = requireChild<QToolButton>(m_app.view.get(), u"scheduler-visits"_s);
        QTest::mouseClick(action, Qt::LeftButton);
        SiteVisitsScreen *day = nullptr;
        QVERIFY(waitUntil([&] { return (day = m_app.view->findChild<SiteVisitsScreen *>()); }));
        QCOMPARE(day->shownDay(), today);
        QVERIFY(waitUntil([&] { return day->findChild<ListTile *>(u"visit-V1"_s); }));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included after it, as done at the end.
LAPIDOR_TEST_MAIN(TestSiteVisitsScreen)
} // namespace tst_site_visits_screen
#include "tst_site_visits_screen.moc"
