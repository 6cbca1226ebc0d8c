// The installation calendar against the fake backend on loopback, in virtual time and a time
// zone with daylight saving. The surveyors' visits come through a fake site visits entry that
// records the windows it is asked for.
#include "core/app/feature_entries.h"
#include "core/network/backend_api_exception.h"
#include "core/widgets/banner.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/month_calendar.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/orders/presentation/order_picker_sheet.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/add_installation_sheet.h"
#include "features/tasks/presentation/scheduler_screen.h"
#include "features/tasks/presentation/scheduler_tiles.h"
#include "support/app_screen_fixture.h"
#include "support/qtest_json.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <mutex>

namespace tst_installation_calendar {

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Expected when a tile action or the form's save passes its 15-second limit. A list reload against
// a server that cannot be reached is worded differently, so failedReloadKeepsTheSchedule() spells
// out its own text.
const QString noConnection = u"Нет связи с сервером. Проверьте подключение и попробуйте ещё раз."_s;
// Expected when the server answers a status change with 409; statusChangedNotice() compares the
// notice with it twice, before and after a minute of virtual time.
const QString statusChanged
    = u"Статус монтажа изменился или не распознан — действие недоступно. Обновите расписание."_s;

// An event as the server lists it, on 15 January 2026 unless told otherwise.
Json eventJson(const QString &id, const QString &status = u"planned"_s, Json extra = Json::object())
{
    // The date has no zone suffix and is read as local time: 09:00 here is 09:00 on the tile's
    // day. A date ending in Z is converted first, which daysAndMarkers() relies on.
    Json made { { "id", id }, { "orderId", "o1" }, { "orderNumber", "ORD-7" },
        { "customerName", "Петрова Анна" }, { "address", "ул. Ленина, 1" },
        { "scheduledDate", "2026-01-15T09:00:00.000" }, { "type", "installation" },
        { "status", status }, { "notes", nullptr }, { "reschedules", Json::array() },
        { "deleted", false }, { "createdAt", nullptr }, { "updatedAt", nullptr } };
    // Applied last, so a key in `extra` replaces the default and also beats the `status` argument:
    // tilesByStatus() passes "planned" for every row and lets `extra` turn it into "done" or
    // "cancelled".
    for (const auto &[key, value] : extra.items())
        made[key] = value;
    return made;
}

// Builds the body of the list route. `truncated` is what makes the screen show its banner about
// events left out.
Json listOf(const QList<Json> &events, bool truncated = false)
{
    // Made an array explicitly: a default Json is null, and an empty schedule would then go out as
    // null rather than as [].
    Json items = Json::array();
    for (const Json &made : events)
        items.push_back(made);
    return Json { { "items", items }, { "truncated", truncated } };
}

// A visit of 90 minutes, so one planned at 09:30 is expected to read 09:30–11:00. Passing
// std::nullopt as the address checks that the subtitle leaves that part out.
CalendarVisit visit(const QString &id, const QString &status, DateTime plannedAt,
    std::optional<QString> address = u"д. Ждановичи"_s)
{
    // Visits spell the status "canceled", with one l, while installations use "cancelled". A
    // status that is not in the map gets an empty label, as QMap::value() returns a default-made
    // string.
    static const QMap<QString, QString> labels { { u"planned"_s, u"Запланирован"_s },
        { u"confirmed"_s, u"Подтверждён"_s }, { u"failed"_s, u"Сорвался"_s },
        { u"canceled"_s, u"Отменён"_s }, { u"rescheduled"_s, u"Перенесён"_s } };
    return CalendarVisit { id, u"Сидоров Олег"_s, std::move(address), u"Ковалёв"_s, plannedAt, 90,
        status, labels.value(status) };
}

// The site visits feature as the calendar sees it: the windows asked for, the visits given.
struct VisitsSource
{
    // One window per load, in the order of the calls, failed loads included; tests compare its
    // size before and after an action.
    QList<VisitsWindow> asked;
    QList<CalendarVisit> visits;
    // While true, each load throws, whatever `visits` holds.
    bool fails = false;
    // One day per opened surveyor's page, added by the factory that start() registers.
    QList<QDate> daysOpened;
};

// Takes the source by value: the coroutine's frame then holds its own reference, and the data
// outlives the lambda that made the call. The window's ends are copied into the frame for the same
// reason.
QCoro::Task<QList<CalendarVisit>> answerVisits(
    std::shared_ptr<VisitsSource> source, DateTime from, DateTime to)
{
    // Recorded before the failure check, so a load that fails still counts as asked.
    source->asked.append({ from, to });
    // Thrown inside a coroutine, the exception is stored in the task and reaches whoever awaits
    // it, not the code that made the call. This is how a failed request would arrive.
    if (source->fails)
        throw BackendApiException(500, u"down"_s);
    co_return QList<CalendarVisit>(source->visits); // a copy: co_return of a member moves it away
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so no row sees
// replies, visits or requests of another. A test usually sets the replies first, calls start(),
// acts through the helpers and then checks the screen and the recorded requests. The helpers
// settle the queued work themselves, so a check may follow a click directly, while anything that
// waits for the backend needs waitUntil().
class TestInstallationCalendar : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Guards the four replies below: the test thread replaces them through answer() while the
    // route handlers copy them. Writing to one of them directly would be a data race once the
    // backend is serving.
    std::mutex m_lock;
    // What the server's routes answer now; read on its threads.
    FakeReply m_listReply = FakeReply::json(listOf({}));
    // Answers both marking done and cancelling, which share one route and differ in the body sent.
    FakeReply m_statusReply = FakeReply::json(Json::object());
    FakeReply m_deleteReply = FakeReply::json(Json::object());
    FakeReply m_createReply = FakeReply::json(Json::object());
    // Made anew in init() and captured by start(). After the start, change its fields and leave
    // the pointer alone: the registered entries keep the object they captured.
    std::shared_ptr<VisitsSource> m_visits;

    // Swaps one route's reply under the lock. A handler returns a copy taken under the same lock,
    // so a request gets the old reply or the new one whole, and a request already held at a gate
    // is not affected by a later call.
    void answer(FakeReply &slot, FakeReply reply)
    {
        const std::lock_guard lock(m_lock);
        slot = std::move(reply);
    }
    // Sets what the next read of the list returns; the screen keeps its old events until something
    // makes it read again.
    void serve(const QList<Json> &events, bool truncated = false)
    {
        answer(m_listReply, FakeReply::json(listOf(events, truncated)));
    }

    // withVisits: the site visits entry and the surveyor's day are registered.
    void start(bool withVisits = true)
    {
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"order-detail"_s });
        auto entries = std::make_shared<FeatureEntries>();
        if (withVisits) {
            // The lambdas capture this copy of the pointer rather than `this`, so they share
            // ownership of the source.
            std::shared_ptr<VisitsSource> source = m_visits;
            entries->calendarVisits = [source](ProviderContainer &, DateTime from, DateTime to) {
                return answerVisits(source, from, to);
            };
            // Notes the day it was asked for, which is how surveyorDay() tells the day chosen in
            // the calendar from the day of a visit.
            entries->surveyorDayScreen = [source](ProviderContainer &, QDate day) {
                source->daysOpened.append(day);
                auto *page = new QWidget;
                // The name by which surveyorDay() finds the page inside the scheduler screen.
                page->setObjectName(u"surveyor-day"_s);
                return page;
            };
        }
        options.overrides.push_back(featureEntriesProvider.overrideWithValue(
            std::shared_ptr<const FeatureEntries>(entries)));
        m_app.start(u"/scheduler"_s, options);
        // Waits for the load to end, not to succeed: loadFailureAndRefresh() starts on a 503 and
        // passes here too. The visits may still be on their way, so tests that need them wait
        // again. A QVERIFY that fails in a helper leaves the helper alone; the calling test
        // function goes on.
        QVERIFY(waitUntil([this] { return screen() && !listLoading(); }));
        settle();
    }

    void settle()
    {
        // Works off what is queued against the virtual clock, so that the effects of an input are
        // in place before the next check.
        runQueuedWork(m_app.clock.get());
    }
    // Moves virtual time, then runs what came due. Nothing waits in real time, so a 15-second
    // limit or a minute's pause costs a test nothing.
    void advance(int ms)
    {
        m_app.clock->advance(std::chrono::milliseconds(ms));
        settle();
    }
    // Reads the provider, not the widgets, so settle() is still needed before looking at tiles.
    bool listLoading() const { return m_app.container->read(installationsProvider).isLoading(); }
    // Counts the reads the backend recorded since the test began. Take the number before an action
    // and compare afterwards; the absolute value includes the load made by start().
    int listReads() const { return int(m_app.requests(u"GET"_s, u"/api/installations"_s).size()); }
    // Waits until the list was read again after `before` reads and is shown.
    bool reloaded(int before)
    {
        // Two waits in this order: right after a click the reload may not have begun, and asking
        // about loading alone would then pass at once with the old list. A new recorded request
        // proves that it began.
        const bool done = waitUntil([&] { return listReads() > before; })
            && waitUntil([this] { return !listLoading(); });
        // Settles even when a wait ran out, so the screen is up to date for the checks that
        // follow.
        settle();
        return done;
    }

    // Null until the route has built its page, which is why start() waits for it.
    SchedulerScreen *screen() const { return m_app.view->findChild<SchedulerScreen *>(); }
    // Menus, dialogs, sheets and notices are looked up from the window, since they lie outside the
    // screen's own widget tree.
    QWidget *window() const { return m_app.view->window(); }
    MonthCalendar *calendar() const
    {
        return requireChild<MonthCalendar>(screen(), u"month-calendar"_s);
    }
    // Null when the shown day has no such event, and tests use that to prove absence. Look the
    // tile up again after a reload instead of keeping the pointer, as the list may have been
    // rebuilt.
    InstallationTile *tile(const QString &id) const
    {
        return screen()->findChild<InstallationTile *>(u"installation-"_s + id);
    }
    QString text(QWidget *root, const QString &name) const
    {
        // Tried first, because an elided label may paint a shortened text and fullText() gives the
        // whole one whatever the width.
        if (auto *elided = root->findChild<ElidedLabel *>(name))
            return elided->fullText();
        auto *label = root->findChild<QLabel *>(name);
        // A hidden label and a missing one both give an empty string, so a row expecting no tag
        // passes in either case. Visibility is taken relative to `root`, so a hidden parent above
        // it does not matter.
        return label && label->isVisibleTo(root) ? label->text() : QString();
    }
    QString notice() const { return latestSnackText(window()); }
    // Clicks the middle of the widget through real mouse events, so a disabled button does not
    // react, which loadFailureAndRefresh() uses. A null widget fails the test here instead of
    // crashing.
    void click(QWidget *widget)
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    PopupMenu *openMenu(const QString &id)
    {
        // The tile is used unchecked: the event has to be on the day now shown.
        click(tile(id)->menuButton());
        return window()->findChild<PopupMenu *>(u"installation-actions-"_s + id);
    }
    // Picks an entry of the tile's menu by its key, not its text: choose("i1", "done") clicks the
    // row named "installation-actions-i1-done".
    void choose(const QString &id, const QString &action)
    {
        PopupMenu *menu = openMenu(id);
        QVERIFY(menu);
        click(requireChild<ListTile>(menu, menu->objectName() + u'-' + action));
    }
    InWindowDialog *dialog(const QString &name) const
    {
        // A dialog that was closed can still be a child of the window for a while, so hidden ones
        // are passed over. Null therefore means that none is open.
        for (InWindowDialog *open : window()->findChildren<InWindowDialog *>(name))
            if (open->isVisible())
                return open;
        return nullptr;
    }
    QPushButton *button(QWidget *root, const QString &text) const
    {
        // Exact match of the whole text, first hit wins, so pass the dialog as root rather than
        // the window. With no match the result is null, which click() reports.
        for (QPushButton *found : root->findChildren<QPushButton *>())
            if (found->text() == text)
                return found;
        return nullptr;
    }
    // Collects the status changes of all events, not of one: a size of 1 also proves that no other
    // event was written to.
    QList<RecordedRequest> statusWrites() const
    {
        QList<RecordedRequest> writes;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.method == u"PUT"_s && request.path.endsWith(u"/status"_s))
                writes.append(request);
        return writes;
    }
    // Names of the day's tiles in child order, which the tests take as the order on screen and
    // compare with the order by time.
    QStringList dayIds() const
    {
        QStringList ids;
        auto *list = requireChild<QWidget>(screen(), u"scheduler-day-list"_s);
        // Direct children only, because parts inside a tile share the prefix: "installation-tag"
        // and "installation-busy-i1" would otherwise be counted as events.
        for (QWidget *child : list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->objectName().startsWith(u"installation-"_s)
                || child->objectName().startsWith(u"visit-"_s))
                ids.append(child->objectName());
        return ids;
    }
    // The day has to be on the month now shown; daysAndMarkers() presses the next button before it
    // picks 3 February.
    void pickCalendarDay(const QDate &day)
    {
        auto *days = requireChild<QWidget>(calendar(), u"month-calendar-days"_s);
        // dayRect() is in the calendar's coordinates while the click goes to the child that draws
        // the days, so the point is mapped into that child. Without the mapping the click would be
        // off by the child's offset within the calendar.
        QTest::mouseClick(
            days, Qt::LeftButton, {}, days->mapFrom(calendar(), calendar()->dayRect(day).center()));
        settle();
    }

    // The form's sheet, open now.
    AddInstallationSheet *form() const
    {
        // Closed sheets may still exist under the same name, so the open one is taken. The cast is
        // unchecked and rests on the name "add-installation-sheet" being used for this content.
        for (BottomSheet *open : window()->findChildren<BottomSheet *>(u"add-installation-sheet"_s))
            if (open->isOpen())
                return static_cast<AddInstallationSheet *>(open->content());
        return nullptr;
    }
    void openForm()
    {
        // The form takes the day chosen in the calendar at this moment, so pick the day first.
        click(requireChild<QPushButton>(screen(), u"scheduler-create"_s));
        QVERIFY(form());
    }
    // Types the time into the picker and confirms with Return. The wait at the end matters: while
    // the picker is open, later keys and clicks would meet it instead of the form.
    void pickFormTime(const QTime &time)
    {
        click(requireChild<QPushButton>(form(), u"add-installation-time"_s));
        const OpenTimePicker picker = openTimePicker(window());
        QVERIFY(picker.hours && picker.minutes);
        // Two digits as the field shows them: 14:05 is typed as "14" and "05", not "5".
        retypeText(picker.hours, QString::number(time.hour()).rightJustified(2, u'0'));
        retypeText(picker.minutes, QString::number(time.minute()).rightJustified(2, u'0'));
        QTest::keyClick(picker.minutes, Qt::Key_Return);
        settle();
        QVERIFY(waitUntil([this] { return !openTimePicker(window()).hours; }));
    }
    // Selects the date in the picker's calendar and confirms with Return, then waits for the
    // picker to go, as for the time.
    void pickFormDay(const QDate &day)
    {
        click(requireChild<QPushButton>(form(), u"add-installation-date"_s));
        QCalendarWidget *picker = openDatePickerCalendar(window());
        QVERIFY(picker);
        picker->setSelectedDate(day);
        QTest::keyClick(picker, Qt::Key_Return);
        settle();
        QVERIFY(waitUntil([this] { return !openDatePickerCalendar(window()); }));
    }
    void escape()
    {
        // Goes to whatever has the focus, like a real key press, so something inside the part to
        // be closed has to be focused beforehand.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
    }

private Q_SLOTS:
    // Runs once before any test. The offset is +1 hour in January and +2 from 29 March 2026, and
    // the expected times and windows are computed for it.
    void initTestCase()
    {
        // Days are local: a zone with daylight saving and east of UTC.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the new TZ, as the process may already have read the old
        // one.
        tzset();
    }

    // Sets a fresh fixture at noon on 15 January 2026, the day eventJson() uses, so default events
    // fall on "today" and show without picking a day. The replies are reset here because the
    // object is shared by all tests.
    void init()
    {
        m_app.init(DateTime::local(2026, 1, 15, 12, 0, 0));
        m_visits = std::make_shared<VisitsSource>();
        serve({});
        answer(m_statusReply, FakeReply::json(Json::object()));
        answer(m_deleteReply, FakeReply::json(Json::object()));
        // The create route answers 201 with the event wrapped in "data", the shape the form
        // accepts as stored.
        answer(m_createReply, FakeReply::json(Json { { "data", eventJson(u"new"_s) } }, 201));
        // The handler reads the reply at the time of the request, so answer() changes the route
        // without registering it again. The other three work the same way.
        m_app.backend->on(u"GET"_s, u"/api/installations"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return m_listReply;
        });
        m_app.backend->on(u"POST"_s, u"/api/installations"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return m_createReply;
        });
        // One pattern for the status of any event: `[^/]+` stands for a single path segment, the
        // id. The recorded path then tells which event was meant.
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"/api/installations/[^/]+/status"_s),
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_statusReply;
            });
        m_app.backend->on(u"POST"_s, QRegularExpression(u"/api/installations/[^/]+/delete"_s),
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_deleteReply;
            });
    }

    // Qt Test calls this after failed tests as well, so the fixture is stopped in any case.
    void cleanup() { m_app.stop(); }

    // A tile shows the type, the order, who and where, and the status by colour, label and
    // menu; a status this client does not know shows in a tag instead, with no action but
    // deletion (and the order).
    void tilesByStatus_data()
    {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("menu");
        // Order matters: the menu's texts are compared as a list. An event that is planned offers
        // all five entries.
        const QStringList planned { u"Открыть заказ"_s, u"Отметить выполненным"_s, u"Перенести"_s,
            u"Отменить"_s, u"Удалить"_s };
        // A done event, like one with an unknown status, keeps the order and the deletion but
        // loses the three entries that would change it.
        const QStringList settled { u"Открыть заказ"_s, u"Удалить"_s };
        QTest::newRow("planned") << Json::object() << u"Монтаж • ORD-7"_s
                                 << u"Петрова Анна · ул. Ленина, 1 · Запланирован"_s << QString()
                                 << planned;
        QTest::newRow("done measurement")
            << Json { { "status", "done" }, { "type", "measurement" } } << u"Замер • ORD-7"_s
            << u"Петрова Анна · ул. Ленина, 1 · Выполнен"_s << QString() << settled;
        // Empty parts vanish with their separators: no number leaves "Монтаж" without the dot, and
        // a customer of one space plus a null address leave the status alone in the subtitle.
        // Without an order id its menu entry goes too.
        QTest::newRow("cancelled, no order")
            << Json { { "status", "cancelled" }, { "orderId", nullptr }, { "orderNumber", nullptr },
                   { "customerName", " " }, { "address", nullptr } }
            << u"Монтаж"_s << u"Отменён"_s << QString() << QStringList { u"Удалить"_s };
        // Values are compared with case: "Planned" counts as unknown and is quoted in the tag as
        // it came, the subtitle has no status, and the type "Measurement" falls back to "Монтаж".
        QTest::newRow("status in other letters")
            << Json { { "status", "Planned" }, { "type", "Measurement" } } << u"Монтаж • ORD-7"_s
            << u"Петрова Анна · ул. Ленина, 1"_s << u"Статус неизвестен: «Planned»"_s << settled;
        // A status of spaces has nothing to quote, so the tag says that no value was given. With
        // the customer and address null as well, the subtitle is empty.
        QTest::newRow("blank status")
            << Json { { "status", "  " }, { "customerName", nullptr }, { "address", nullptr } }
            << u"Монтаж • ORD-7"_s << QString() << u"Статус неизвестен (значение не указано)"_s
            << settled;
    }

    void tilesByStatus()
    {
        QFETCH(Json, extra);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, tag);
        QFETCH(QStringList, menu);
        serve({ eventJson(u"i1"_s, u"planned"_s, extra) });
        start();
        QCOMPARE(text(screen(), u"scheduler-day-heading"_s), u"15.01.2026"_s);
        // The word does not bend with the number: the tests expect the same form for 0, 1, 2 or 5
        // events... as the count comes from plain substitution.
        QCOMPARE(text(screen(), u"scheduler-day-count"_s), u"• 1 событий"_s);
        QVERIFY(tile(u"i1"_s));
        QCOMPARE(text(tile(u"i1"_s), u"tile-title"_s), title);
        QCOMPARE(text(tile(u"i1"_s), u"tile-subtitle"_s), subtitle);
        QCOMPARE(text(tile(u"i1"_s), u"installation-tag"_s), tag);
        PopupMenu *shown = openMenu(u"i1"_s);
        QVERIFY(shown);
        QCOMPARE(shown->texts(), menu);
        // Closes the menu before the calendar is looked at.
        escape();
        // Holds for all rows: cancelled events and those with an unknown status get a marker as
        // well.
        QCOMPARE(calendar()->markerCount(QDate(2026, 1, 15)), 1);
    }

    // The day list follows the chosen day; an event stored in UTC at 00:30 is 01:30 here and on
    // the 15th, not the 14th. The calendar marks up to four events a day.
    void daysAndMarkers()
    {
        // Given out of order on purpose: "late" at 16:00 comes first in the reply, and the day's
        // list has to put "utc", at 01:30 local time, before it.
        QList<Json> events { eventJson(u"late"_s, u"planned"_s,
                                 Json { { "scheduledDate", "2026-01-15T16:00:00.000" } }),
            eventJson(
                u"utc"_s, u"done"_s, Json { { "scheduledDate", "2026-01-15T00:30:00.000Z" } }) };
        // Five on one day, one more than the calendar marks, to tell the limit on markers from the
        // list, which has none.
        for (int n = 0; n < 5; ++n)
            events.append(eventJson(u"f"_s + QString::number(n), u"planned"_s,
                Json { { "scheduledDate", "2026-02-03T10:00:00.000" } }));
        serve(events);
        start();
        QCOMPARE(dayIds(), (QStringList { u"installation-utc"_s, u"installation-late"_s }));
        QCOMPARE(calendar()->markerCount(QDate(2026, 1, 15)), 2);
        QCOMPARE(calendar()->markerCount(QDate(2026, 1, 14)), 0);
        // At the start the chosen day is today, and today comes from the virtual clock, not from
        // the machine's date.
        QCOMPARE(calendar()->selectedDate(), QDate(2026, 1, 15));
        QCOMPARE(calendar()->today(), QDate(2026, 1, 15));
        // The range: a year back to the day before two years ahead.
        QCOMPARE(calendar()->firstDay(), QDate(2025, 1, 15));
        // From 15 January 2026 two years ahead is 15 January 2028, and the last day is the one
        // before it.
        QCOMPARE(calendar()->lastDay(), QDate(2028, 1, 14));

        // A day without events: the count reads 0 and the empty text takes the place of the tiles.
        pickCalendarDay(QDate(2026, 1, 16));
        QCOMPARE(text(screen(), u"scheduler-day-heading"_s), u"16.01.2026"_s);
        QCOMPARE(text(screen(), u"scheduler-day-count"_s), u"• 0 событий"_s);
        QVERIFY(requireChild<QLabel>(screen(), u"scheduler-day-empty"_s)->isVisible());
        QCOMPARE(text(screen(), u"scheduler-day-empty"_s), u"Нет монтажей и выездов на эту дату"_s);

        click(requireChild<QToolButton>(calendar(), u"month-calendar-next"_s));
        // Five events, four markers; the day's list below still holds all five.
        QCOMPARE(calendar()->markerCount(QDate(2026, 2, 3)), MonthCalendar::maxMarkers);
        pickCalendarDay(QDate(2026, 2, 3));
        QCOMPARE(dayIds().size(), 5);
        QCOMPARE(text(screen(), u"scheduler-day-count"_s), u"• 5 событий"_s);
    }

    void openOrder()
    {
        serve({ eventJson(u"i1"_s) });
        start();
        choose(u"i1"_s, u"order"_s);
        QVERIFY(
            waitUntil([this] { return m_app.view->findChild<QWidget *>(u"order-detail-page"_s); }));
        // The address is built from the event's "orderId", which eventJson() sets to "o1", not
        // from the number ORD-7 shown on the tile.
        QCOMPARE(m_app.router->location(), u"/orders/o1"_s);
    }

    // Marking done, cancelling and deleting: the tile spins and takes no other action while the
    // request runs; then a notice, and the list reloads. The 15-second limit and failures have
    // words of their own.
    void actionOutcomes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status"); // 0: held past the limit
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reloads");
        // `reloads` tells whether the test waits for a new read of the list after the notice.
        QTest::newRow("done") << u"done"_s << 200 << u"Установка отмечена выполненной"_s << true;
        QTest::newRow("cancel") << u"cancel"_s << 200 << u"Установка отменена"_s << true;
        QTest::newRow("delete") << u"delete"_s << 200 << u"Установка удалена"_s << true;
        QTest::newRow("done fails")
            << u"done"_s << 500
            << u"Не удалось отметить установку выполненной: Сервер временно не может выполнить "
               u"запрос. Повторите попытку позже."_s
            << false;
        // With a 403 the server's own message, "no", ends up in the notice; with a 500 the same
        // message is replaced by a general sentence.
        QTest::newRow("cancel fails")
            << u"cancel"_s << 403 << u"Не удалось отменить установку: no"_s << false;
        QTest::newRow("delete fails")
            << u"delete"_s << 500
            << u"Не удалось удалить установку: Сервер временно не может выполнить запрос. "
               u"Повторите попытку позже."_s
            << false;
        // Past the limit the client cannot know whether the server carried the change out, so
        // these rows expect a reload although they show an error.
        QTest::newRow("done late") << u"done"_s << 0 << noConnection << true;
        QTest::newRow("delete late") << u"delete"_s << 0 << noConnection << true;
    }

    void actionOutcomes()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, reloads);
        // The second event is there to show that work on one tile leaves the others usable.
        serve({ eventJson(u"i1"_s),
            eventJson(
                u"i2"_s, u"planned"_s, Json { { "scheduledDate", "2026-01-15T11:00:00.000" } }) });
        start();
        const bool deleting = action == u"delete"_s;
        auto gate = std::make_shared<FakeGate>();
        // Used as it stands for the 403 and 500 rows. For 200 and 0 it is replaced by a reply held
        // at the gate; those two differ later, in whether the gate opens before the limit.
        FakeReply reply = FakeReply::json(Json { { "message", "no" } }, status);
        if (status == 200)
            reply = FakeReply::json(Json::object()).heldBy(gate);
        else if (status == 0)
            reply = FakeReply::json(Json::object()).heldBy(gate);
        // Set after start() and before the action, so the request made by the action is the first
        // to meet it.
        answer(deleting ? m_deleteReply : m_statusReply, reply);
        const int reads = listReads();

        choose(u"i1"_s, action);
        if (deleting) {
            InWindowDialog *asked = dialog(u"scheduler-delete-dialog"_s);
            QVERIFY(asked);
            QCOMPARE(asked->title(), u"Удалить установку?"_s);
            QCOMPARE(asked->text(),
                u"Это действие нельзя отменить. Событие будет удалено из календаря."_s);
            // The request goes out once the dialog is confirmed; until then nothing is held at the
            // gate.
            click(button(asked, u"Удалить"_s));
        }
        if (status == 200 || status == 0) {
            // Waits until the request has reached the server. Checked earlier, the busy state
            // could be missed or be there for another reason.
            QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
            // In flight: a spinner in place of the menu, and only this tile.
            QVERIFY(screen()->isBusy(u"i1"_s));
            QVERIFY(tile(u"i1"_s)->isBusy());
            QVERIFY(!tile(u"i1"_s)->menuButton()->isEnabled());
            auto *busy = requireChild<QWidget>(tile(u"i1"_s), u"installation-busy-i1"_s);
            QVERIFY(busy->isVisible());
            QCOMPARE(busy->toolTip(), u"Сохраняем…"_s);
            QVERIFY(!tile(u"i2"_s)->isBusy());
            QVERIFY(tile(u"i2"_s)->menuButton()->isEnabled());
            if (status == 0) {
                // Tests the limit to the millisecond: at 14,999 ms there is no notice and the tile
                // still spins, and 1 ms more, at 15,000, ends it.
                advance(14999);
                QVERIFY(notice().isEmpty());
                QVERIFY(screen()->isBusy(u"i1"_s));
                advance(1);
            } else {
                gate->open();
            }
        }
        QVERIFY(waitUntil([&] { return notice() == text; }));
        QVERIFY(!screen()->isBusy(u"i1"_s));
        if (reloads)
            QVERIFY(reloaded(reads));
        // The fake list still names i1 even after a deletion, so the tile is there after the
        // reload, and it has to come back idle with its menu enabled.
        QCOMPARE(tile(u"i1"_s)->isBusy(), false);
        QVERIFY(tile(u"i1"_s)->menuButton()->isEnabled());
        if (deleting) {
            const QList<RecordedRequest> sent
                = m_app.requests(u"POST"_s, u"/api/installations/i1/delete"_s);
            QCOMPARE(sent.size(), 1);
            // The deletion is a POST with an empty object as its body, not a DELETE.
            QCOMPARE(sent.first().json(), Json::object());
        } else {
            QCOMPARE(statusWrites().size(), 1);
            QCOMPARE(statusWrites().first().path, u"/api/installations/i1/status"_s);
            // The menu's key "cancel" becomes the status "cancelled" in the body; "done" is the
            // same in both.
            QCOMPARE(statusWrites().first().json(),
                (Json { { "status", action == u"done"_s ? "done" : "cancelled" } }));
        }
        // For the late rows the server still holds the request here. Opening the gate lets it
        // finish, and the wait below makes sure that no handler is left at the gate when the
        // fixture stops.
        gate->open(); // a late request ends by itself
        QVERIFY(waitUntil([&] { return gate->waiting() == 0; }));
        settle();
    }

    // "Перенести" asks for the day and the reason, does not mark the tile busy, and reloads the
    // list once the event moved.
    void move()
    {
        serve({ eventJson(u"i1"_s) });
        // Moving an event uses the route of the single event, for reading as well as writing, so
        // both are registered here; init() covers just the shared ones.
        m_app.backend->on(u"GET"_s, u"/api/installations/i1"_s,
            FakeReply::json(Json { { "data", eventJson(u"i1"_s) } }));
        m_app.backend->on(u"PUT"_s, u"/api/installations/i1"_s,
            FakeReply::json(Json { { "data", eventJson(u"i1"_s) } }));
        start();
        const int reads = listReads();
        choose(u"i1"_s, u"move"_s);
        QVERIFY(!screen()->isBusy(u"i1"_s));
        InWindowDialog *picker = nullptr;
        // The dialog opens a little after the menu entry is chosen, so it is awaited. The
        // assignment inside the condition keeps the pointer found.
        QVERIFY(waitUntil([&] { return (picker = dialog(u"in-window-dialog"_s)) != nullptr; }));
        QCOMPARE(picker->title(), u"Новая дата"_s);
        QCalendarWidget *days = openDatePickerCalendar(window());
        QVERIFY(days);
        days->setSelectedDate(QDate(2026, 1, 20));
        QTest::keyClick(days, Qt::Key_Return);
        settle();
        QPlainTextEdit *reason = nullptr;
        QVERIFY(waitUntil([&] {
            return (reason = window()->findChild<QPlainTextEdit *>(u"reschedule-reason"_s))
                != nullptr;
        }));
        // typeText() sends keys, so the field is given the focus first.
        reason->setFocus();
        typeText(reason, u"Дождь"_s);
        click(window()->findChild<QPushButton *>(u"reschedule-reason-confirm"_s));
        QVERIFY(waitUntil([this] { return notice() == u"Перенесено на 20.01"_s; }));
        QVERIFY(reloaded(reads));
        const QList<RecordedRequest> put = m_app.requests(u"PUT"_s, u"/api/installations/i1"_s);
        QCOMPARE(put.size(), 1);
        // The day moves from the 15th to the 20th and the time of day stays 09:00, again written
        // as local time without an offset.
        QCOMPARE(
            put.first().json().at("data").at("scheduledDate"), Json("2026-01-20T09:00:00.000"));
    }

    // Deleting asks first: "Отмена" sends nothing.
    void deletionCancelled()
    {
        serve({ eventJson(u"i1"_s) });
        start();
        choose(u"i1"_s, u"delete"_s);
        InWindowDialog *asked = dialog(u"scheduler-delete-dialog"_s);
        QVERIFY(asked);
        click(button(asked, u"Отмена"_s));
        QVERIFY(!dialog(u"scheduler-delete-dialog"_s));
        // Checked together with the busy state: a declined question must leave neither a request
        // nor a spinning tile.
        QVERIFY(m_app.requests(u"POST"_s, u"/api/installations/i1/delete"_s).isEmpty());
        QVERIFY(!screen()->isBusy(u"i1"_s));
    }

    // The server refusing the change of a status that moved on: a notice that stays until the
    // user acts on it, whose "Обновить" reloads the list.
    void statusChangedNotice()
    {
        serve({ eventJson(u"i1"_s) });
        start();
        // The 409 is set after the start, so the list loads normally and the tile still offers the
        // change the server now refuses.
        answer(m_statusReply, FakeReply::json(Json { { "message", "status changed" } }, 409));
        choose(u"i1"_s, u"done"_s);
        QVERIFY(waitUntil([this] { return notice() == statusChanged; }));
        // A minute is far past the time an ordinary notice would stay; this one has to be there
        // unchanged.
        advance(60000);
        QCOMPARE(notice(), statusChanged);
        SnackBar *bar = SnackBar::current(window());
        QVERIFY(bar && bar->actionButton());
        QCOMPARE(bar->actionButton()->text(), u"Обновить"_s);
        // Taken right before the click, so reloaded() sees a read caused by the button.
        const int reads = listReads();
        click(bar->actionButton());
        QVERIFY(reloaded(reads));
        QVERIFY(notice().isEmpty());
    }

    // The list's failure, the retry, the truncation banner and the refresh that runs once at a
    // time: its button disabled with "Обновляем…" and the strip under the bar meanwhile.
    void loadFailureAndRefresh()
    {
        // Fails the very first load, so there is no earlier schedule to keep and the screen shows
        // its error state instead of the reload banner.
        answer(m_listReply, FakeReply::json(Json { { "message", "down" } }, 503));
        start();
        auto *state = requireChild<StateView>(screen(), u"scheduler-state"_s);
        QVERIFY(waitUntil(
            [&] { return state->isVisible() && state->state() == StateView::State::Error; }));
        QCOMPARE(state->title(), u"Не удалось загрузить расписание. Попробуйте обновить."_s);
        QCOMPARE(state->retryButton()->text(), u"Повторить"_s);

        auto gate = std::make_shared<FakeGate>();
        // Held at the gate so that the state during a refresh can be looked at; marked as
        // truncated for the banner checked further down.
        answer(m_listReply, FakeReply::json(listOf({ eventJson(u"i1"_s) }, true)).heldBy(gate));
        const int reads = listReads();
        click(state->retryButton());
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        auto *refresh = requireChild<QToolButton>(screen(), u"scheduler-refresh"_s);
        QVERIFY(screen()->isRefreshing());
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(refresh->toolTip(), u"Обновляем…"_s);
        QVERIFY(!state->retryButton()->isEnabled());
        auto *strip = requireChild<QProgressBar>(screen(), u"scheduler-refreshing"_s);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->height(), 4);
        // The button is disabled by now, so the click does nothing; the exact count of reads below
        // proves that no second request followed.
        click(refresh); // a second refresh does not start
        gate->open();
        QVERIFY(reloaded(reads));
        QVERIFY(waitUntil([this] { return !screen()->isRefreshing(); }));
        // Exactly one more read, although both the retry button and the refresh button were
        // clicked.
        QCOMPARE(listReads(), reads + 1);
        QVERIFY(refresh->isEnabled());
        QCOMPARE(refresh->toolTip(), u"Обновить"_s);
        QVERIFY(!state->isVisible());
        QVERIFY(tile(u"i1"_s));

        auto *banner = requireChild<Banner>(screen(), u"scheduler-truncated"_s);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(),
            u"Показаны не все монтажи: загружены первые 500 событий периода начиная с самых ранних, более поздние в календарь не попали. Сузьте период (обратитесь к администратору)."_s);
        serve({ eventJson(u"i1"_s) });
        click(requireChild<QPushButton>(banner, u"scheduler-truncated-refresh"_s));
        // One read already followed the retry, so the baseline is `reads + 1`. With plain `reads`
        // the wait would be met before the banner's button did anything.
        QVERIFY(reloaded(reads + 1));
        QVERIFY(!banner->isVisible());
    }

    void failedReloadKeepsTheSchedule_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::addColumn<QString>("reason");
        // Both rows expect the same opening words and differ in the reason after them; the second
        // has its own text for a server that gives no answer at all.
        QTest::newRow("server error")
            << false << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << true << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the day's events on screen and says why above them; the
    // banner's retry reads the list again and goes once it comes.
    void failedReloadKeepsTheSchedule()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        serve({ eventJson(u"i1"_s) });
        start();
        QVERIFY(waitUntil([this] { return tile(u"i1"_s) != nullptr; }));
        // The banner exists from the start and is shown or hidden, so one pointer serves for the
        // whole test.
        auto *failed = requireChild<ReloadFailureBanner>(screen(), u"scheduler-reload-failed"_s);
        QVERIFY(!failed->isVisible());

        if (offline)
            m_app.backend->stopListening();
        else
            answer(m_listReply, FakeReply::json(Json { { "message", "boom" } }, 500));
        const int reads = listReads();
        click(requireChild<QToolButton>(screen(), u"scheduler-refresh"_s));
        QVERIFY(waitUntil([&] { return failed->isVisible(); }));
        QCOMPARE(failed->text(), u"Не удалось загрузить расписание: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        // The old tile stays and the full-page error state stays hidden: that one is for a screen
        // with nothing to show.
        QVERIFY(tile(u"i1"_s) && tile(u"i1"_s)->isVisible());
        QVERIFY(!requireChild<StateView>(screen(), u"scheduler-state"_s)->isVisible());

        if (offline)
            m_app.backend->startListening();
        // A different event is served, so that i1 going and i2 coming proves that the new list is
        // shown and not the one kept.
        serve({ eventJson(u"i2"_s) });
        // A refresh still running would keep a second one from starting, so the retry has to wait
        // for its end.
        QVERIFY(waitUntil([this] { return !screen()->isRefreshing(); }));
        click(failed->retryButton());
        QVERIFY(waitUntil([this] { return tile(u"i2"_s) != nullptr; }));
        QVERIFY(listReads() > reads);
        QVERIFY(!tile(u"i1"_s));
        QVERIFY(!failed->isVisible());
    }

    // Visits come through the site visits entry for the window of the shown month: failed,
    // canceled and rescheduled ones stay off, the others join the day's events in time order.
    // Another month asks for its window; the installations are not read again.
    void visitsThroughTheEntry()
    {
        serve({ eventJson(
            u"i1"_s, u"planned"_s, Json { { "scheduledDate", "2026-01-15T11:00:00.000" } }) });
        // All five fall on 15 January. Of these v1 at 09:30 and v2 at 12:00 UTC, which is 13:00
        // here, remain, with the installation at 11:00 between them.
        m_visits->visits = { visit(u"v1"_s, u"planned"_s, DateTime::local(2026, 1, 15, 9, 30)),
            visit(u"v2"_s, u"confirmed"_s, DateTime::utc(2026, 1, 15, 12, 0), std::nullopt),
            visit(u"v3"_s, u"failed"_s, DateTime::local(2026, 1, 15, 10, 0)),
            visit(u"v4"_s, u"canceled"_s, DateTime::local(2026, 1, 15, 10, 0)),
            visit(u"v5"_s, u"rescheduled"_s, DateTime::local(2026, 1, 15, 10, 0)) };
        start();
        // start() waits for the installations only, so the visits need a wait of their own.
        QVERIFY(waitUntil([this] { return dayIds().size() == 3; }));
        QCOMPARE(dayIds(), (QStringList { u"visit-v1"_s, u"installation-i1"_s, u"visit-v2"_s }));
        // Visits count for the markers and for the day's number just like installations: two
        // visits and one installation make 3.
        QCOMPARE(calendar()->markerCount(QDate(2026, 1, 15)), 3);
        QCOMPARE(text(screen(), u"scheduler-day-count"_s), u"• 3 событий"_s);
        auto *first = requireChild<VisitTile>(screen(), u"visit-v1"_s);
        QCOMPARE(text(first, u"tile-title"_s), u"Выезд замерщика • 09:30–11:00"_s);
        QCOMPARE(text(first, u"tile-subtitle"_s),
            u"Сидоров Олег · д. Ждановичи · замерщик Ковалёв · Запланирован"_s);
        // Held in UTC, shown in local time; no address.
        auto *second = requireChild<VisitTile>(screen(), u"visit-v2"_s);
        QCOMPARE(text(second, u"tile-title"_s), u"Выезд замерщика • 13:00–14:30"_s);
        QCOMPARE(
            text(second, u"tile-subtitle"_s), u"Сидоров Олег · замерщик Ковалёв · Подтверждён"_s);

        QCOMPARE(m_visits->asked.size(), 1);
        // January's window starts seven days before the 1st, on 25 December, and ends fourteen
        // days after 1 February, on the 15th. February's, below, follows the same rule: 25 January
        // to 15 March.
        QCOMPARE(m_visits->asked.first(),
            (VisitsWindow { DateTime::local(2025, 12, 25), DateTime::local(2026, 2, 15) }));
        const int reads = listReads();
        click(requireChild<QToolButton>(calendar(), u"month-calendar-next"_s));
        QVERIFY(waitUntil([this] { return m_visits->asked.size() == 2; }));
        QCOMPARE(m_visits->asked.last(),
            (VisitsWindow { DateTime::local(2026, 1, 25), DateTime::local(2026, 3, 15) }));
        settle();
        // Checked after settling, so a read of the installations queued by the change of month
        // would have been noticed.
        QCOMPARE(listReads(), reads);
    }

    // A failed visits load leaves the installations: an orange note says so, and "Обновить"
    // asks for both again.
    void visitsFailure()
    {
        serve({ eventJson(u"i1"_s) });
        m_visits->fails = true;
        // Present from the beginning but withheld by `fails`; once that is cleared the same visit
        // appears.
        m_visits->visits = { visit(u"v1"_s, u"planned"_s, DateTime::local(2026, 1, 15, 9, 30)) };
        start();
        auto *note = requireChild<QLabel>(screen(), u"scheduler-visits-failed"_s);
        QVERIFY(waitUntil([&] { return note->isVisible(); }));
        QCOMPARE(note->text(),
            u"Выезды замерщика не загрузились — показаны только монтажи. «Обновить» — повторить."_s);
        QCOMPARE(dayIds(), QStringList { u"installation-i1"_s });

        m_visits->fails = false;
        const int reads = listReads();
        // Both baselines are taken before the click, since one press has to cause a new read of
        // the list and a new request for visits.
        const qsizetype asked = m_visits->asked.size();
        click(requireChild<QToolButton>(screen(), u"scheduler-refresh"_s));
        QVERIFY(reloaded(reads));
        QVERIFY(waitUntil([&] { return !note->isVisible(); }));
        QVERIFY(m_visits->asked.size() > asked);
        QVERIFY(waitUntil([this] { return dayIds().size() == 2; }));
        // The installation at 09:00 stands before the visit at 09:30.
        QCOMPARE(dayIds(), (QStringList { u"installation-i1"_s, u"visit-v1"_s }));
    }

    // The surveyor's day opens from the bar for the chosen day and from a visit for its day;
    // once it closes the visits are read again.
    void surveyorDay()
    {
        m_visits->visits = { visit(u"v1"_s, u"planned"_s, DateTime::local(2026, 1, 15, 9, 30)) };
        start();
        // A day other than today, so the page's day can be told from a default of today.
        pickCalendarDay(QDate(2026, 1, 20));
        auto *action = requireChild<QToolButton>(screen(), u"scheduler-visits"_s);
        QCOMPARE(action->toolTip(), u"Выезды замерщика"_s);
        click(action);
        QCOMPARE(m_visits->daysOpened, QList<QDate> { QDate(2026, 1, 20) });
        QWidget *page = screen()->findChild<QWidget *>(u"surveyor-day"_s);
        QVERIFY(page && page->isVisible());
        // The calendar's own button stays under the page, through a reload too.
        auto *create = requireChild<QPushButton>(screen(), u"scheduler-create"_s);
        const int reads = listReads();
        // Forces a reload while the page is open, as a change elsewhere would. Rebuilding the
        // screen must not bring the create button back on top of the page.
        m_app.container->invalidate(installationsProvider);
        QVERIFY(reloaded(reads));
        QVERIFY(!create->isVisible());
        const qsizetype asked = m_visits->asked.size();
        page->close();
        settle();
        // Exactly one more request than before closing, so the visits are read again once and not
        // twice.
        QVERIFY(waitUntil([&] { return m_visits->asked.size() == asked + 1; }));
        QVERIFY(create->isVisible());

        // The calendar still stands on the 20th, and the visit's tile exists only while the 15th
        // is chosen.
        pickCalendarDay(QDate(2026, 1, 15));
        QVERIFY(waitUntil([this] { return screen()->findChild<VisitTile *>(u"visit-v1"_s); }));
        click(screen()->findChild<VisitTile *>(u"visit-v1"_s));
        QCOMPARE(m_visits->daysOpened.last(), QDate(2026, 1, 15));
    }

    // Without the site visits feature: installations only, no visits action.
    void withoutVisits()
    {
        serve({ eventJson(u"i1"_s) });
        // Neither the visits entry nor the day's page is registered, so the screen has to leave
        // out the button as well as the request.
        start(false);
        QVERIFY(!screen()->findChild<QToolButton *>(u"scheduler-visits"_s));
        QCOMPARE(dayIds(), QStringList { u"installation-i1"_s });
        QVERIFY(m_visits->asked.isEmpty());
    }

    // The form counts as changed by an order, notes, a time other than 09:00 or another day,
    // not by the type: only then does leaving ask, and "Остаться" keeps it.
    void formLeaveRule_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("type only") << u"type"_s << false;
        // Spaces alone count as no notes, so the form closes without asking.
        QTest::newRow("blank notes") << u"blank notes"_s << false;
        QTest::newRow("notes") << u"notes"_s << true;
        QTest::newRow("time") << u"time"_s << true;
        QTest::newRow("day") << u"day"_s << true;
        QTest::newRow("order") << u"order"_s << true;
    }

    void formLeaveRule()
    {
        QFETCH(QString, change);
        QFETCH(bool, asks);
        // This order has neither customer nor address, so after choosing it the field shows the
        // bare "ORD-5"; formWithAnOrder() covers the longer text.
        m_app.backend->on(u"GET"_s, u"/api/orders"_s,
            FakeReply::json(
                Json { { "orders",
                           Json::array({ Json { { "id", "o5" }, { "orderNumber", "ORD-5" },
                               { "customerId", "c5" }, { "status", "NEW" }, { "currency", "BYN" },
                               { "totalAmount", "0.00" }, { "createdAt", "2026-01-10T10:00:00Z" },
                               { "updatedAt", "2026-01-10T10:00:00Z" } } }) },
                    { "page", 1 }, { "pageSize", 20 }, { "total", 1 }, { "pages", 1 } }));
        start();
        // The form starts from this day, not from today. An untouched 20 January is therefore
        // unchanged, and the "day" row has to move to the 21st.
        pickCalendarDay(QDate(2026, 1, 20));
        openForm();
        AddInstallationSheet *sheet = form();
        QCOMPARE(sheet->date(), QDate(2026, 1, 20));
        QCOMPARE(sheet->time(), QTime(9, 0));
        QVERIFY(sheet->type() == InstallationType::installation);
        QCOMPARE(
            requireChild<QPushButton>(sheet, u"add-installation-date"_s)->text(), u"20.01.2026"_s);
        QCOMPARE(requireChild<QPushButton>(sheet, u"add-installation-time"_s)->text(), u"09:00"_s);
        QCOMPARE(requireChild<QLineEdit>(sheet, u"add-installation-order"_s)->text(),
            u"— без заказа —"_s);
        if (change == u"type"_s) {
            auto *type = requireChild<SegmentedButton>(sheet, u"add-installation-type"_s);
            // The arrow key acts on the focused control; Left goes from installation to
            // measurement, the segment before it.
            type->setFocus(Qt::TabFocusReason);
            QTest::keyClick(type, Qt::Key_Left);
            QVERIFY(sheet->type() == InstallationType::measurement);
        } else if (change == u"notes"_s || change == u"blank notes"_s) {
            auto *notes = requireChild<QPlainTextEdit>(sheet, u"add-installation-notes"_s);
            notes->setFocus();
            typeText(notes, change == u"notes"_s ? u"Крест"_s : u"   "_s);
        } else if (change == u"time"_s) {
            pickFormTime(QTime(10, 0));
            QCOMPARE(
                requireChild<QPushButton>(sheet, u"add-installation-time"_s)->text(), u"10:00"_s);
        } else if (change == u"day"_s) {
            pickFormDay(QDate(2026, 1, 21));
        } else if (change == u"order"_s) {
            click(requireChild<QLineEdit>(sheet, u"add-installation-order"_s));
            OrderPickerSheet *picker = nullptr;
            // The picker opens first and gets its orders from the backend later, so the wait
            // covers both the sheet and the row.
            QVERIFY(waitUntil([&] {
                return (picker = window()->findChild<OrderPickerSheet *>()) != nullptr
                    && picker->findChild<ListTile *>(u"order-picker-row-o5"_s);
            }));
            click(requireChild<ListTile>(picker, u"order-picker-row-o5"_s));
            QVERIFY(waitUntil([&] {
                return requireChild<QLineEdit>(sheet, u"add-installation-order"_s)->text()
                    == u"ORD-5"_s;
            }));
        }
        QCOMPARE(sheet->isDirty(), asks);
        // The branches leave the focus in different places, or nowhere useful. Putting it on a
        // button of the form makes Escape reach the form in each row.
        requireChild<QPushButton>(sheet, u"add-installation-save"_s)->setFocus(Qt::TabFocusReason);
        escape();
        if (!asks) {
            QVERIFY(waitUntil([this] { return !form(); }));
            QVERIFY(!dialog(u"add-installation-leave-dialog"_s));
            return;
        }
        InWindowDialog *asked = dialog(u"add-installation-leave-dialog"_s);
        QVERIFY(asked);
        QCOMPARE(asked->title(), u"Отменить запись?"_s);
        QCOMPARE(asked->text(),
            u"Заполненные данные монтажа не сохранены и будут потеряны. Продолжить?"_s);
        click(requireChild<QPushButton>(asked, u"add-installation-leave-stay"_s));
        // The very same sheet is still open, not a new one, so what was entered is kept.
        QCOMPARE(form(), sheet);
        // Having stayed once does not switch the question off: the second Escape asks again, and
        // this time leaving is confirmed.
        escape();
        click(requireChild<QPushButton>(
            dialog(u"add-installation-leave-dialog"_s), u"add-installation-leave-confirm"_s));
        QVERIFY(waitUntil([this] { return !form(); }));
        QVERIFY(m_app.requests(u"POST"_s, u"/api/installations"_s).isEmpty());
    }

    // Saving sends the event whole; while it runs Escape does nothing and the button spins.
    // Stored (even when the answer does not read), the sheet closes and the list reloads;
    // a failure or the time limit keeps the form with its notice.
    void formSaves_data()
    {
        QTest::addColumn<int>("status"); // 0: held past the limit
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text");
        QTest::newRow("stored") << 201 << true << QString();
        QTest::newRow("stored, answer unreadable") << 200 << false << QString();
        // A server failure names its reason after what failed.
        QTest::newRow("refused") << 500 << true
                                 << u"Не удалось сохранить установку: Сервер временно не может "
                                    u"выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("late") << 0 << true << noConnection;
    }

    void formSaves()
    {
        QFETCH(int, status);
        QFETCH(bool, readable);
        QFETCH(QString, text);
        start();
        auto gate = std::make_shared<FakeGate>();
        // The status decides first: 400 and above is an error. Otherwise a readable answer carries
        // the event, and an unreadable one has a string where the event should be. The "late" row,
        // with status 0, gets the readable answer but is cut off before it arrives.
        FakeReply reply = status >= 400 ? FakeReply::json(Json { { "message", "no" } }, status)
            : readable ? FakeReply::json(Json { { "data", eventJson(u"new"_s) } }, 201)
                       : FakeReply::json(Json { { "data", "stored" } });
        answer(m_createReply, reply.heldBy(gate));
        openForm();
        AddInstallationSheet *sheet = form();
        auto *type = requireChild<SegmentedButton>(sheet, u"add-installation-type"_s);
        // Index 0 is the measurement, as the "type" in the body sent below shows.
        type->setCurrentIndex(0);
        pickFormDay(QDate(2026, 3, 29)); // the day the clocks go forward
        // The clocks jump from 02:00 to 03:00 that night. Adding 14 h 5 min to midnight as elapsed
        // time would give 15:05, so the 14:05 expected in the body checks that the day and the
        // time are joined as wall-clock values.
        pickFormTime(QTime(14, 5));
        auto *notes = requireChild<QPlainTextEdit>(sheet, u"add-installation-notes"_s);
        notes->setFocus();
        // The spaces at both ends are gone in the body that is sent.
        typeText(notes, u"  Позвонить заранее "_s);
        const int reads = listReads();
        auto *save = requireChild<QPushButton>(sheet, u"add-installation-save"_s);
        click(save);
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QVERIFY(sheet->isSaving());
        QVERIFY(!save->isEnabled());
        QVERIFY(save->findChild<ProgressRing *>()->isVisible());
        // Without the guard for a running save, Escape on this changed form would open the leave
        // question; neither that nor closing may happen now.
        escape();
        QCOMPARE(form(), sheet);
        QVERIFY(!dialog(u"add-installation-leave-dialog"_s));

        const QList<RecordedRequest> sent = m_app.requests(u"POST"_s, u"/api/installations"_s);
        QCOMPARE(sent.size(), 1);
        // Compared as a whole, so a missing or an extra key fails too. A new event goes out with
        // an empty id, the status "planned" and null for whatever the form has no value for.
        QCOMPARE(sent.first().json(),
            (Json { { "data",
                Json { { "id", "" }, { "orderId", nullptr }, { "orderNumber", nullptr },
                    { "customerName", nullptr }, { "address", nullptr },
                    { "scheduledDate", "2026-03-29T14:05:00.000" }, { "type", "measurement" },
                    { "status", "planned" }, { "notes", "Позвонить заранее" },
                    { "reschedules", Json::array() }, { "deleted", false },
                    { "createdAt", nullptr }, { "updatedAt", nullptr } } } }));
        if (status == 0) {
            // The same limit as for the tiles: the form is still open at 14,999 ms and the next
            // millisecond ends the wait.
            advance(14999);
            QCOMPARE(form(), sheet);
            advance(1);
        } else {
            gate->open();
        }
        // An empty expected text stands for success: the sheet goes, the list is read again and no
        // notice appears. The unreadable answer belongs here, because the server did accept the
        // event.
        if (text.isEmpty()) {
            QVERIFY(waitUntil([this] { return !form(); }));
            QVERIFY(reloaded(reads));
            QVERIFY(notice().isEmpty());
        } else {
            QVERIFY(waitUntil([&] { return notice() == text; }));
            // The same sheet remains with its button enabled, so the user can try again without
            // typing anything anew.
            QCOMPARE(form(), sheet);
            QVERIFY(!sheet->isSaving());
            QVERIFY(save->isEnabled());
            QCOMPARE(save->text(), u"Сохранить"_s);
            QCOMPARE(listReads(), reads);
        }
        // Lets the request of the "late" row finish, so that none is waiting at the gate when the
        // fixture stops; for the other rows the gate is already open.
        gate->open();
        QVERIFY(waitUntil([&] { return gate->waiting() == 0; }));
        settle();
    }

    // A chosen order gives the event its number, customer and address, trimmed.
    void formWithAnOrder()
    {
        // The address and the customer's name are padded with spaces here, so the trimmed values
        // below cannot pass by chance.
        m_app.backend->on(u"GET"_s, u"/api/orders"_s,
            FakeReply::json(
                Json { { "orders",
                           Json::array({ Json { { "id", "o5" }, { "orderNumber", "ORD-5" },
                               { "customerId", "c5" }, { "status", "NEW" }, { "currency", "BYN" },
                               { "totalAmount", "0.00" }, { "address", "  Минск, Победителей 1 " },
                               { "createdAt", "2026-01-10T10:00:00Z" },
                               { "updatedAt", "2026-01-10T10:00:00Z" },
                               { "customer",
                                   Json { { "id", "c5" }, { "fullName", " Иванов Иван " },
                                       { "createdAt", "2026-01-05T10:00:00Z" },
                                       { "updatedAt", "2026-01-06T10:00:00Z" } } } } }) },
                    { "page", 1 }, { "pageSize", 20 }, { "total", 1 }, { "pages", 1 } }));
        start();
        openForm();
        AddInstallationSheet *sheet = form();
        click(requireChild<QLineEdit>(sheet, u"add-installation-order"_s));
        OrderPickerSheet *picker = nullptr;
        QVERIFY(waitUntil([&] {
            return (picker = window()->findChild<OrderPickerSheet *>()) != nullptr
                && picker->findChild<ListTile *>(u"order-picker-row-o5"_s);
        }));
        click(requireChild<ListTile>(picker, u"order-picker-row-o5"_s));
        // With a customer known, the field joins the number and the trimmed name.
        QVERIFY(waitUntil([&] {
            return requireChild<QLineEdit>(sheet, u"add-installation-order"_s)->text()
                == u"ORD-5 · Иванов Иван"_s;
        }));
        click(requireChild<QPushButton>(sheet, u"add-installation-save"_s));
        QVERIFY(waitUntil([this] { return !form(); }));
        const Json data
            = m_app.requests(u"POST"_s, u"/api/installations"_s).first().json().at("data");
        QCOMPARE(data.at("orderId"), Json("o5"));
        QCOMPARE(data.at("orderNumber"), Json("ORD-5"));
        QCOMPARE(data.at("customerName"), Json("Иванов Иван"));
        QCOMPARE(data.at("address"), Json("Минск, Победителей 1"));
        // Nothing but the order was touched: the day is today, the time the default 09:00, and the
        // type stays installation.
        QCOMPARE(data.at("scheduledDate"), Json("2026-01-15T09:00:00.000"));
        QCOMPARE(data.at("type"), Json("installation"));
        // Notes left empty go out as null, not as an empty string.
        QCOMPARE(data.at("notes"), Json(nullptr));
    }
};

LAPIDOR_TEST_MAIN(TestInstallationCalendar)
} // namespace tst_installation_calendar
#include "tst_installation_calendar.moc"
